// The HTTP client of the game on libcurl: one multi handle, moved on once a frame from the
// frame loop without ever waiting, so a slow server never stalls a frame. Answers are handed
// to the game on the main thread, inside Poll.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/modules/PolledHttpBackend.h"

namespace tw {

// Limits that every request carries. Read from the settings "http.*" by FromSettings.
struct CurlHttpOptions {
  double timeoutSeconds = 20;          // whole request, first byte to last
  double connectTimeoutSeconds = 10;   // name lookup, connection and TLS handshake
  std::int64_t maxBodyBytes = 16 << 20;  // larger bodies fail the request
  int maxRedirects = 5;                // http(s) redirects only; never to file://
  int maxConnections = 8;              // running at once; further requests wait their turn

  // The settings' values, each checked (finite, in range); a bad one is logged and the
  // built-in default is used instead. (Part of the engine, not of the HTTP module.)
  static CurlHttpOptions FromSettings();
};

class CurlHttp final : public PolledHttpBackend {
 public:
  explicit CurlHttp(CurlHttpOptions options = {});
  // Running requests fail with "HTTP client shut down".
  ~CurlHttp() override;
  CurlHttp(const CurlHttp&) = delete;
  CurlHttp& operator=(const CurlHttp&) = delete;

  // Queues a GET of http://, https:// (verified against the system's certificates) or
  // file://; any other scheme fails at the next Poll. Returns at once. Main thread.
  void Start(HttpCompletion completion) override;

  // Moves every transfer on as far as it can go without waiting, drops aborted ones and
  // finishes the ended ones (their routines resume in this frame's Update). Main thread, once
  // a frame, before the world runs.
  void Poll() override;

  // Requests started and not yet finished.
  std::size_t pending() const override;

  const CurlHttpOptions& options() const { return options_; }

 private:
  struct Transfer;
  struct Multi;
  void Finish(Transfer& transfer, int curlCode);

  CurlHttpOptions options_;
  std::unique_ptr<Multi> multi_;
};

}  // namespace tw
