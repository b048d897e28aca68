// The remote-configuration service and the push-messaging service.
//
// Threading: RemoteServices::CheckAndFixDependenciesAsync() ends on a worker thread, and a
// plain ContinueWith on it runs on the worker thread too (never on the main thread): such a
// continuation may only set flags and start service calls. ContinueWithOnMainThread
// continuations, and the two messaging events, run on the main thread.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>

#include "platform/async.h"

namespace tw {

// 0 means the services can be used; every other value is a failure (see Name()).
enum class DependencyStatus {
  Available = 0,
  UnavailableDisabled = 1,
  UnavailableInvalid = 2,
  UnavailableMissing = 3,
  UnavailablePermission = 4,
  UnavailableUpdateRequired = 5,
  UnavailableUpdating = 6,
  UnavailableOther = 7,
};

// "Available", "UnavailableOther"...: for log lines.
std::string_view DependencyStatusName(DependencyStatus status);

class RemoteServices {
 public:
  // Checks (and where it can, repairs) what the services need. Ends on a worker thread.
  static Task<DependencyStatus> CheckAndFixDependenciesAsync();
};

enum class ConfigValueSource { Static = 0, Remote = 1, Default = 2 };

// One remote value. The game parses its text form itself.
struct ConfigValue {
  std::string text;  // empty for a key the service does not know
  ConfigValueSource source = ConfigValueSource::Static;

  const std::string& StringValue() const { return text; }
  // The text as a decimal integer; 0 when it is not one.
  long long LongValue() const;
  // "true"/"1" (any case) is true; everything else false.
  bool BooleanValue() const;
};

enum class LastFetchStatus { Success = 0, Failure = 1, Pending = 2 };
enum class FetchFailureReason { Invalid = 0, Throttled = 1, Error = 2 };

// What the service knows about the last fetch.
struct ConfigInfo {
  LastFetchStatus lastFetchStatus = LastFetchStatus::Failure;
  FetchFailureReason lastFetchFailureReason = FetchFailureReason::Invalid;
  std::chrono::system_clock::time_point throttledEndTime{};  // no fetch before this moment
  std::chrono::system_clock::time_point fetchTime{};         // last successful fetch
};

// Time points as the log shows them: "2024-05-01 14:03:22" (local time).
std::string FormatLocalTime(std::chrono::system_clock::time_point t);

// The default remote-configuration instance. Main thread only.
class RemoteConfig {
 public:
  // Fetches the remote values; values younger than `cacheExpiration` may be reused without
  // asking the server (zero always asks). Ends completed, faulted or cancelled; the
  // fetched values become the active ones only through ActivateAsync().
  static Task<> FetchAsync(std::chrono::seconds cacheExpiration);
  // Makes the last fetched values the active ones; the result tells whether anything
  // changed. GetValue reads the active values, so a read just after this call may still
  // see the previous ones until the task has ended.
  static Task<bool> ActivateAsync();
  static ConfigValue GetValue(std::string_view key);
  static ConfigInfo Info();
};

struct PushMessage {
  std::string from;  // the sender field
  std::string messageId;
  std::map<std::string, std::string> data;
};

// Push messaging. Subscribing to the two events is what registers the app for push
// messages; both are raised on the main thread.
class Messaging {
 public:
  static inline Signal<const std::string&> TokenReceived;    // a new registration token
  static inline Signal<const PushMessage&> MessageReceived;  // a message while the app runs
};

// The services the engine installs. CheckDependencies must end its task on a worker thread.
class RemoteServicesBackend {
 public:
  virtual ~RemoteServicesBackend() = default;
  virtual Task<DependencyStatus> CheckDependencies() = 0;
  virtual Task<> Fetch(std::chrono::seconds cacheExpiration) = 0;
  virtual Task<bool> Activate() = 0;
  virtual ConfigValue GetValue(std::string_view key) = 0;
  virtual ConfigInfo Info() = 0;
};

class RemoteServicesSetup {
 public:
  // Borrows `backend`, which must stay alive until replaced. nullptr restores the built-in
  // fallback: the dependency check answers UnavailableOther ("remote services are not
  // available on this build"), fetches fault, values are empty, no message ever arrives.
  static void SetBackend(RemoteServicesBackend* backend);
  static RemoteServicesBackend& Backend();
};

}  // namespace tw
