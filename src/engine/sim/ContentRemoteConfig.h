// The desktop's remote-configuration service: the values live in remote_config.json on the
// content server (see RemoteConfigDocument.h), fetched over the game's HTTP client.
//
// Dependency check: the content address answers a request for the document (any HTTP
// status counts: the server is there; a file:// folder answers 404 without the document). Fetch: one request at a time; a fetch asked for
// while one is running shares its answer. The server's throttle (the document's
// "throttleSeconds" after a success, or a 429 answer) holds off every fetch until it ends;
// such a fetch faults at once without a request and the information record says throttled.
// Activation applies the last fetched values at once: a read right after it sees them.
// Values are kept for the run only; the game keeps what it needs in its preferences.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "platform/net.h"
#include "platform/remote.h"

namespace tw {

class ContentRemoteConfig final : public RemoteServicesBackend {
 public:
  struct Options {
    std::string contentBaseUrl;  // the setting "content.base_url"; file://, http:// or https://
    std::chrono::seconds requestTimeout{10};
    // How long a 429 answer throttles when its body names no "throttleSeconds".
    std::chrono::seconds defaultThrottle{60};
  };

  explicit ContentRemoteConfig(Options options);
  // Tasks still running end cancelled.
  ~ContentRemoteConfig() override;
  ContentRemoteConfig(const ContentRemoteConfig&) = delete;
  ContentRemoteConfig& operator=(const ContentRemoteConfig&) = delete;

  // Main thread. The dependency check's task ends on the worker thread.
  Task<DependencyStatus> CheckDependencies() override;
  Task<> Fetch(std::chrono::seconds cacheExpiration) override;
  Task<bool> Activate() override;
  ConfigValue GetValue(std::string_view key) override;
  ConfigInfo Info() override { return info_; }

  // Main thread, once a frame after posted work ran: ends the tasks whose request is
  // answered, and aborts a request that has had no answer for `requestTimeout`.
  void Poll();

  // remote_config.json on the content server.
  const std::string& documentUrl() const { return documentUrl_; }
  // Requests sent for the document by fetches (not counting throttled or cached ones).
  int fetchRequests() const { return fetchRequests_; }
  int fetchCalls() const { return fetchCalls_; }

 private:
  struct PendingCheck {
    HttpRequest request;
    TaskSource<DependencyStatus> source;
    std::chrono::system_clock::time_point deadline;
  };
  struct PendingFetch {
    HttpRequest request;
    TaskSource<> source;
    std::chrono::system_clock::time_point deadline;
  };
  using Values = std::map<std::string, std::string, std::less<>>;

  void FinishCheck(PendingCheck& check, bool answered);
  void FinishFetch(PendingFetch& fetch, bool timedOut);
  void Fail(TaskSource<>& source, FetchFailureReason reason, std::string error);

  Options options_;
  std::string documentUrl_;
  bool addressUsable_ = false;
  std::optional<PendingCheck> check_;
  std::optional<PendingFetch> fetch_;
  ConfigInfo info_;
  Values fetched_;
  Values active_;
  bool hasFetched_ = false;
  bool fetchedIsNewer_ = false;
  int fetchRequests_ = 0;
  int fetchCalls_ = 0;
};

}  // namespace tw
