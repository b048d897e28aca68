// The game's remote-configuration and push entry points, and the fallback of a build without
// these services.
#include "platform/remote.h"

#include <charconv>
#include <ctime>

#include "engine/sim/WorkerThread.h"

namespace tw {
namespace {

constexpr const char* kUnavailable = "remote services are not available on this build";

// Answers in place of a real backend while none is installed, so callers need no null check: a
// fetch gives a failed task, activation gives false and values come back default-constructed.
class UnavailableRemoteServices final : public RemoteServicesBackend {
 public:
  Task<DependencyStatus> CheckDependencies() override {
    TaskSource<DependencyStatus> source;
    // The result is set from the worker thread, possibly after the task has been returned. The
    // lambda holds its own copy of source, so this relies on copies sharing one task state.
    WorkerThread::Run([source]() mutable { source.SetResult(DependencyStatus::UnavailableOther); });
    return source.task();
  }
  Task<> Fetch(std::chrono::seconds) override { return Task<>::FromError(kUnavailable); }
  Task<bool> Activate() override { return Task<bool>::FromResult(false); }
  ConfigValue GetValue(std::string_view) override { return {}; }
  ConfigInfo Info() override {
    ConfigInfo info;
    info.lastFetchStatus = LastFetchStatus::Failure;
    info.lastFetchFailureReason = FetchFailureReason::Error;
    return info;
  }
};

// Not owned: an installed backend must outlive its use here, or be replaced first. Null selects
// the fallback in Backend().
RemoteServicesBackend* g_backend = nullptr;

}  // namespace

std::string_view DependencyStatusName(DependencyStatus status) {
  switch (status) {
    case DependencyStatus::Available:
      return "Available";
    case DependencyStatus::UnavailableDisabled:
      return "UnavailableDisabled";
    case DependencyStatus::UnavailableInvalid:
      return "UnavailableInvalid";
    case DependencyStatus::UnavailableMissing:
      return "UnavailableMissing";
    case DependencyStatus::UnavailablePermission:
      return "UnavailablePermission";
    case DependencyStatus::UnavailableUpdateRequired:
      return "UnavailableUpdateRequired";
    case DependencyStatus::UnavailableUpdating:
      return "UnavailableUpdating";
    case DependencyStatus::UnavailableOther:
      return "UnavailableOther";
  }
  // Reached only by a value outside the cases above, such as one cast from an integer.
  return "Unknown";
}

// The whole text has to be a decimal number that fits: "12" gives 12 and "-3" gives -3, while
// "12s", "+5", " 5", an empty text and an overflow all give 0. A caller cannot tell these from a
// real 0.
long long ConfigValue::LongValue() const {
  long long value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return (ec == std::errc() && ptr == end) ? value : 0;
}

// True for "1" and for "true" in any mix of ASCII case; "yes", "2" and "true " are false. The
// length test spares longer texts the lowering, which does not depend on the locale.
bool ConfigValue::BooleanValue() const {
  if (text == "1") return true;
  if (text.size() != 4) return false;
  std::string lower;
  for (char c : text) lower += static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  return lower == "true";
}

// The result has the form 2024-03-05 07:08:09, 19 characters and a terminator, well within the
// buffer. localtime_r fills the caller's own tm, so threads do not overwrite each other's result.
std::string FormatLocalTime(std::chrono::system_clock::time_point t) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

Task<DependencyStatus> RemoteServices::CheckAndFixDependenciesAsync() {
  return RemoteServicesSetup::Backend().CheckDependencies();
}

Task<> RemoteConfig::FetchAsync(std::chrono::seconds cacheExpiration) {
  return RemoteServicesSetup::Backend().Fetch(cacheExpiration);
}
Task<bool> RemoteConfig::ActivateAsync() { return RemoteServicesSetup::Backend().Activate(); }
ConfigValue RemoteConfig::GetValue(std::string_view key) { return RemoteServicesSetup::Backend().GetValue(key); }
ConfigInfo RemoteConfig::Info() { return RemoteServicesSetup::Backend().Info(); }

void RemoteServicesSetup::SetBackend(RemoteServicesBackend* backend) { g_backend = backend; }

// Looked up on each call, so a newly set backend serves the very next request. The fallback is
// built on first use and is never deleted by callers.
RemoteServicesBackend& RemoteServicesSetup::Backend() {
  static UnavailableRemoteServices fallback;
  return g_backend ? *g_backend : fallback;
}

}  // namespace tw
