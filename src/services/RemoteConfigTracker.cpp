/*
 * Chains a dependency check, a fetch and a store of two switches through two callback lists. Start
 * fills the lists and launches the check; its answer runs ServiceInitialized, which starts a
 * fetch. The end of the fetch reaches FetchComplete, which runs RemoteConfigSuccess, and there
 * AssignLaunchAdStatusValues parses the switches and writes them to PlayerPrefs. Later returns to
 * the foreground join this path at the fetch. Callbacks hold a Ref and test it, since the
 * component may be gone when they run.
 */
#include "services/RemoteConfigTracker.h"

#include <charconv>
#include <chrono>

#include "core/GameNames.h"
#include "platform/format.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace tw {

TW_REGISTER_COMPONENT(RemoteConfigTracker)

namespace {
constexpr std::string_view kSubsystem = "remote";
constexpr const char* kLaunchAdKey = "launchad";
constexpr const char* kAppResumeKey = "app_resume_appopenad";
}  // namespace

std::optional<std::int32_t> RemoteConfigTracker::ParseDecimal(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // std::from_chars accepts a leading minus but no plus, so one plus is dropped first: " +7 "
  // gives 7.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
  // The whole text has to be consumed: "2x" stops at the x and 3000000000 does not fit 32 bits, so
  // both give nothing.
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

void RemoteConfigTracker::Awake() {
  if (instance) {
    Destroy(&gameObject());
    return;
  }
  instance = this;
  DontDestroyOnLoad(&gameObject());
}

void RemoteConfigTracker::Start() {
  if (instance.get() != this) return;  // a second copy, already on its way out
  const Ref<RemoteConfigTracker> self = this;
  // Both lists are filled before the check starts, because its answer runs ServiceInitialized once
  // and a callback added after that would miss it.
  ServiceInitialized.push_back([self] {
    if (self) self->ActivateRemoteConfig();
  });
  RemoteConfigSuccess.push_back([self] {
    if (self) self->AssignLaunchAdStatusValues();
  });
  // The check ends on a worker thread. Starting a fetch, setting the flag and subscribing
  // to the push events would race the main thread there, so the worker only hands the
  // status over.
  RemoteServices::CheckAndFixDependenciesAsync().ContinueWith([self](const Task<DependencyStatus>& task) {
    // Result is read only after a successful end; a cancelled or faulted check counts as
    // UnavailableOther and takes the error branch of OnDependencyStatus.
    const DependencyStatus status = task.IsCompletedSuccessfully() ? task.Result() : DependencyStatus::UnavailableOther;
    PostToMainThread([self, status] {
      if (self) self->OnDependencyStatus(status);
    });
  });
}

void RemoteConfigTracker::OnDependencyStatus(DependencyStatus status) {
  // Any other status leaves isServiceInitialized false, so returning to the foreground starts no
  // fetch either.
  if (status != DependencyStatus::Available) {
    Log::Error(kSubsystem,
               Format("Could not resolve all remote service dependencies: {}", DependencyStatusName(status)));
    return;
  }
  Log::Info(kSubsystem, "Remote configuration and push messaging are initialized");
  RunAll(ServiceInitialized);
  isServiceInitialized = true;
  const Ref<RemoteConfigTracker> self = this;
  // The component's pointer is the key of both subscriptions; OnDestroy removes them by the same
  // key.
  Messaging::TokenReceived.Add(this, [self](const std::string& token) {
    if (self) self->OnTokenReceived(token);
  });
  Messaging::MessageReceived.Add(this, [self](const PushMessage& message) {
    if (self) self->OnMessageReceived(message);
  });
}

void RemoteConfigTracker::OnDestroy() {
  Messaging::TokenReceived.Remove(this);
  Messaging::MessageReceived.Remove(this);
  // Only the registered tracker clears the shared pointer: a second copy being destroyed must
  // leave the first one's registration in place.
  if (instance.get() == this) instance.Reset();
}

void RemoteConfigTracker::RunAll(const std::vector<std::function<void()>>& callbacks) {
  // Growing a vector while iterating over it can invalidate the iterators. Callbacks added during
  // this run are first called in the next one.
  const auto snapshot = callbacks;  // a callback may add to the list
  for (const auto& callback : snapshot) callback();
}

void RemoteConfigTracker::ActivateRemoteConfig() { FetchDataAsync(); }

Task<> RemoteConfigTracker::FetchDataAsync() {
  Log::Info(kSubsystem, "Fetching data...");
  ++fetchesStarted;
  const Ref<RemoteConfigTracker> self = this;
  return RemoteConfig::FetchAsync(std::chrono::seconds(0)).ContinueWithOnMainThread([self](const Task<>& fetch) {
    if (self) self->FetchComplete(fetch);
  });
}

void RemoteConfigTracker::FetchComplete(const Task<>& fetchTask) {
  // Cancelled and faulted fetches run RemoteConfigSuccess too, so listeners read whatever values
  // are at hand. Control then goes on to the status switch below, where a Failure status only
  // logs.
  if (fetchTask.IsCanceled()) {
    RemoteConfig::ActivateAsync();
    RunAll(RemoteConfigSuccess);
    Log::Info(kSubsystem, "Fetch canceled.");
  } else if (fetchTask.IsFaulted()) {
    RemoteConfig::ActivateAsync();
    RunAll(RemoteConfigSuccess);
    Log::Info(kSubsystem, "Fetch encountered an error.");
  } else if (fetchTask.IsCompleted()) {
    // Reports only that the task ended; on this path activation and the callbacks come from the
    // Success case below.
    Log::Info(kSubsystem, "Fetch completed successfully!");
  }

  const ConfigInfo info = RemoteConfig::Info();
  switch (info.lastFetchStatus) {
    case LastFetchStatus::Pending:
      Log::Info(kSubsystem, "Latest Fetch call still pending.");
      return;
    case LastFetchStatus::Failure:
      if (info.lastFetchFailureReason == FetchFailureReason::Throttled)
        Log::Info(kSubsystem, "Fetch throttled until " + FormatLocalTime(info.throttledEndTime));
      else if (info.lastFetchFailureReason == FetchFailureReason::Error)
        Log::Info(kSubsystem, "Fetch failed for unknown reason");
      return;
    case LastFetchStatus::Success:
      RemoteConfig::ActivateAsync();
      Log::Info(kSubsystem,
                Format("Remote data loaded and ready (last fetch time {}).", FormatLocalTime(info.fetchTime)));
      RunAll(RemoteConfigSuccess);
      return;
  }
}

void RemoteConfigTracker::AssignLaunchAdStatusValues() {
  const ConfigValue launchAd = RemoteConfig::GetValue(kLaunchAdKey);
  const std::optional<std::int32_t> launch = ParseDecimal(launchAd.StringValue());
  if (!launch) {
    Log::Warning(
        kSubsystem,
        Format("remote value \"{}\" is missing or not a decimal integer; the switches stay as stored", kLaunchAdKey));
    return;
  }
  // This field changes before the second switch is checked: with "1" and "x", launchAdState
  // becomes 1 while PlayerPrefs keeps both old values.
  launchAdState = *launch;
  const ConfigValue appResume = RemoteConfig::GetValue(kAppResumeKey);
  const std::optional<std::int32_t> resume = ParseDecimal(appResume.StringValue());
  if (!resume) {
    Log::Warning(
        kSubsystem,
        Format("remote value \"{}\" is missing or not a decimal integer; the switches stay as stored", kAppResumeKey));
    return;
  }
  appOpenState = *resume;
  // Both writes wait until both texts have parsed, so the stored pair comes from the same reading.
  PlayerPrefs::SetInt(Prefs::AppResumeAppOpenAdStatusInRemoteConfig, appOpenState);
  PlayerPrefs::SetInt(Prefs::LaunchAdStatusInRemoteConfig, launchAdState);
  Log::Info(kSubsystem, Format("--launchAdState---{}", launchAdState));
  Log::Info(kSubsystem, Format("--appOpenState---{}", appOpenState));
}

void RemoteConfigTracker::OnTokenReceived(const std::string&) {
  // The token identifies this install to the push service: it never goes into the log.
  Log::Info(kSubsystem, "Received Registration Token: ");
}

void RemoteConfigTracker::OnMessageReceived(const PushMessage& message) {
  Log::Info(kSubsystem, "Received a new message from: " + message.from);
}

void RemoteConfigTracker::OnApplicationPause(bool paused) {
  if (paused) {
    Log::Info(kSubsystem, "The game is now in the background");
    return;
  }
  Log::Info(kSubsystem, "The game is now in the foreground");
  // A resume before the dependency check has passed starts nothing; the check's own answer starts
  // the first fetch.
  if (isServiceInitialized) FetchDataAsync();
}

}  // namespace tw
