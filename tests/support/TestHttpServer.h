// An HTTP server on 127.0.0.1 (an ephemeral port) inside the test process, for the network
// tests: it serves what the test puts in it and misbehaves on purpose when told to (error
// statuses, dripping, hanging, cutting a body short, endless bodies, redirects, resets).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace httplib {
class Server;
}

namespace tw::test {

class TestHttpServer {
 public:
  enum class Fault {
    None,        // status and body as given
    Drip,        // the body one byte every `dripSeconds`
    Hang,        // headers never sent; the connection stays open until the server stops
    Truncate,    // Content-Length of the whole body, then half the body and a close
    Endless,     // `endlessBytes` of zeros, chunked (no length announced)
    Redirect,    // 302 to the body's text (an address or a path)
  };
  struct Route {
    std::string body;
    int status = 200;
    Fault fault = Fault::None;
    std::string contentType = "application/octet-stream";
    double dripSeconds = 0.05;
    std::int64_t endlessBytes = 50ll << 20;
    bool announceLength = false;  // Endless: send Content-Length first
  };

  // Starts listening at once; throws nothing, fails the test when it cannot bind.
  TestHttpServer();
  // Stops every handler (hanging and dripping ones too) and joins the threads.
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  // "http://127.0.0.1:<port>" + path.
  std::string url(std::string_view path) const;
  // An address on another port of 127.0.0.1 where every connection is accepted and reset.
  std::string resetUrl(std::string_view path = "/") const;

  void Serve(const std::string& path, Route route);
  void Serve(const std::string& path, std::string body, int status = 200) {
    Serve(path, Route{std::move(body), status});
  }
  // Serves every file under `folder` at its relative path ("/games/a.json").
  void ServeFolder(const std::string& folder);
  // Requests seen for `path` (any route, served or not).
  int hits(const std::string& path) const;

 private:
  void RunResetter();

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::map<std::string, int> hits_;

  int resetSocket_ = -1;
  int resetPort_ = 0;
  std::thread resetThread_;
};

}  // namespace tw::test
