// Copies the two remote advert switches into the preference store, where the launch advert
// and the resume advert read them: fetched at start-up and on every return to the
// foreground. Also registers the app for push messages, which are only acknowledged in the
// log. Lives on a start-up object for the whole run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fields.h"
#include "platform/remote.h"

namespace tw {

class RemoteConfigTracker : public Component {
  TW_COMPONENT(RemoteConfigTracker)
 public:
  static inline Ref<RemoteConfigTracker> instance;

  // True once the services' dependency check has succeeded; set on the main thread.
  bool isServiceInitialized = false;
  // Run once, when the dependency check succeeds.
  std::vector<std::function<void()>> ServiceInitialized;
  // Run each time remote values are ready to be read.
  std::vector<std::function<void()>> RemoteConfigSuccess;
  // Last values read for "launchad" and "app_resume_appopenad".
  std::int32_t launchAdState = 0;
  std::int32_t appOpenState = 0;
  // Fetches started this run (the report's "fetches").
  int fetchesStarted = 0;

  void ActivateRemoteConfig();
  // Starts one fetch that always asks the server; the task ends after FetchComplete ran.
  Task<> FetchDataAsync();
  // On the main thread when a fetch ends: logs the outcome and, unless the fetch is still
  // pending, runs RemoteConfigSuccess.
  void FetchComplete(const Task<>& fetchTask);
  // Reads both switches and stores them; a value that is not a decimal integer stores neither.
  void AssignLaunchAdStatusValues();
  void OnTokenReceived(const std::string& token);
  void OnMessageReceived(const PushMessage& message);

  // "2" -> 2; nothing for a missing, non-decimal or out-of-range text.
  static std::optional<std::int32_t> ParseDecimal(std::string_view text);

 protected:
  // Created at app start: a second tracker removes its own object; the first registers and
  // survives scene loads.
  void Awake() override;
  // First frame: wires the callback lists and starts the dependency check.
  void Start() override;
  // Removed: stops listening to the push events.
  void OnDestroy() override;
  // Paused (minimised) or resumed: a resume starts a new fetch once the services are up.
  void OnApplicationPause(bool paused) override;

 private:
  // The dependency check's answer, handed over to the main thread.
  void OnDependencyStatus(DependencyStatus status);
  void RunAll(const std::vector<std::function<void()>>& callbacks);
};

}  // namespace tw
