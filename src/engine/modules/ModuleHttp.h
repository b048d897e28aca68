// The HTTP backend the engine installs: the curl client of the HTTP module, loaded when the
// first network request needs it (file:// addresses are read from disk without it). Requests
// made before it is there wait in a queue (a window's first frame never waits for curl and
// its TLS libraries); without the module every network request fails with the reason.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "engine/curl/CurlHttp.h"
#include "engine/modules/ModuleLoading.h"
#include "engine/modules/PolledHttpBackend.h"

namespace tw {

class Module;

class ModuleHttp final : public PolledHttpBackend {
 public:
  // `module` nullptr: the HTTP module.
  ModuleHttp(CurlHttpOptions options, ModuleLoading loading, Module* module = nullptr);
  // Requests still waiting fail with "HTTP client shut down".
  ~ModuleHttp() override;

  void Start(HttpCompletion completion) override;
  // Hands the waiting requests over once the client is there, then moves the client on.
  void Poll() override;
  std::size_t pending() const override;
  // The first frame is up: loading may start (InBackgroundAfterAllow).
  void Allow();

  bool hasClient() const { return client_ != nullptr; }
  // Why there is no client ("" while there may still be one).
  const std::string& failure() const { return failure_; }

 private:
  bool Connect();  // true once the client is there
  void Serve(HttpCompletion completion);

  Module& module_;
  const CurlHttpOptions options_;
  const ModuleLoading loading_;
  bool allowed_ = false;
  std::unique_ptr<PolledHttpBackend> client_;
  std::string failure_;
  std::deque<HttpCompletion> waiting_;
};

}  // namespace tw
