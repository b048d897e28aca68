/*
 * Answers GET requests from a table of routes through one httplib handler, which counts the path,
 * copies the matching route under the mutex and then acts on the copy. Tests can therefore change
 * routes or read hit counts while another request is still hanging or dripping. Connection resets
 * come from a separate raw socket with its own thread. Both sides watch stopping_, which the
 * destructor sets before it stops the server and joins the threads.
 */
#include "support/TestHttpServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tw::test {
namespace {

// Sleeps `seconds` in small steps; false as soon as the server is stopping.
bool Nap(const std::atomic<bool>& stopping, double seconds) {
  // The steady clock keeps the wait right even if the system time is changed meanwhile.
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (stopping) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Reads the flag once more, so a stop that came during the last short sleep is still reported.
  return !stopping;
}

}  // namespace

TestHttpServer::TestHttpServer() : server_(std::make_unique<httplib::Server>()) {
  // One request a connection: a stopping server never waits for an idle kept-alive client.
  server_->set_keep_alive_max_count(1);
  // The pattern matches any path, so unknown ones also reach this handler and are counted before
  // they get their 404.
  server_->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    Route route;
    bool found = false;
    {
      std::lock_guard lock(mutex_);
      ++hits_[req.path];
      auto it = routes_.find(req.path);
      if (it != routes_.end()) {
        // Copied so that the lock ends with this block; holding it through a Hang would block
        // Serve and hits for as long as the request lasts.
        route = it->second;
        found = true;
      }
    }
    if (!found) {
      res.status = 404;
      res.set_content("not here", "text/plain");
      return;
    }
    res.status = route.status;
    // Content providers run after this handler has returned and route is gone, so they share
    // ownership of the body instead of referring to the local.
    auto body = std::make_shared<std::string>(std::move(route.body));
    switch (route.fault) {
      case Fault::None:
        res.set_content(*body, route.contentType.c_str());
        break;
      case Fault::Redirect:
        // Replaces the status set from the route, so a redirect is a 302 whatever status the test
        // gave.
        res.status = 302;
        res.set_header("Location", *body);
        break;
      case Fault::Hang:
        // The hour is only an upper limit; in practice the wait ends within milliseconds of
        // stopping_ being set.
        Nap(stopping_, 3600);
        res.status = 503;
        break;
      case Fault::Drip:
        res.set_content_provider(body->size(), route.contentType.c_str(),
                                 [this, body, step = route.dripSeconds](std::size_t offset, std::size_t,
                                                                        httplib::DataSink& sink) {
                                   // Returning false abandons the response, so a long drip cannot
                                   // hold up the destructor. The nap comes before each byte, the
                                   // first included: 10 bytes at 0.05 seconds take about half a
                                   // second.
                                   if (!Nap(stopping_, step)) return false;
                                   sink.write(body->data() + offset, 1);
                                   return true;
                                 });
        break;
      case Fault::Truncate:
        res.set_content_provider(body->size(), route.contentType.c_str(),
                                 [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                   // With a 10-byte body the first call sends bytes 0 to 4, and
                                   // the second, at offset 5, returns false. The client was
                                   // promised 10 bytes and sees the connection end early.
                                   if (offset >= body->size() / 2) return false;  // cut here
                                   sink.write(body->data() + offset, body->size() / 2 - offset);
                                   return true;
                                 });
        break;
      case Fault::Endless: {
        const std::int64_t total = route.endlessBytes;
        // One zeroed 64 KiB block is sent again and again, so a huge body costs no matching
        // memory.
        auto chunk = std::make_shared<std::string>(64 * 1024, '\0');
        auto provider = [this, total, chunk](std::size_t offset, httplib::DataSink& sink) {
          if (stopping_) return false;
          if (static_cast<std::int64_t>(offset) >= total) {
            sink.done();
            return true;
          }
          // The last piece is shortened to end exactly at total: for 100000 bytes the calls send
          // 65536 and then 34464.
          const auto n = std::min<std::int64_t>(static_cast<std::int64_t>(chunk->size()), total - offset);
          return sink.write(chunk->data(), static_cast<std::size_t>(n));
        };
        if (route.announceLength)
          res.set_content_provider(static_cast<std::size_t>(total), route.contentType.c_str(),
                                   [provider](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     return provider(offset, sink);
                                   });
        else
          res.set_chunked_content_provider(route.contentType.c_str(), provider);
        break;
      }
    }
  });
  // Binding happens before the listening thread starts, so port_ is already known when url() is
  // first used.
  port_ = server_->bind_to_any_port("127.0.0.1");
  EXPECT_GT(port_, 0) << "test server cannot bind 127.0.0.1";
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // The resetting listener: a plain socket that accepts and closes with a reset.
  resetSocket_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname then writes the chosen one back into
  // addr, in network byte order.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  const bool bound = resetSocket_ >= 0 && bind(resetSocket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                     listen(resetSocket_, 16) == 0 &&
                     getsockname(resetSocket_, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
  EXPECT_TRUE(bound) << "resetting listener cannot bind 127.0.0.1";
  resetPort_ = ntohs(addr.sin_port);
  resetThread_ = std::thread([this] { RunResetter(); });
}

TestHttpServer::~TestHttpServer() {
  // Must come first: handlers in a nap or a provider leave only when they see this flag, and
  // joining the threads waits for them.
  stopping_ = true;
  server_->stop();
  if (thread_.joinable()) thread_.join();
  if (resetThread_.joinable()) resetThread_.join();
  // Closed only after the join, because the resetter thread polls and accepts on this descriptor
  // until it ends.
  if (resetSocket_ >= 0) close(resetSocket_);
}

void TestHttpServer::RunResetter() {
  while (!stopping_) {
    pollfd p{resetSocket_, POLLIN, 0};
    // The 10 ms timeout lets the loop look at stopping_ again even when nobody connects.
    if (poll(&p, 1, 10) <= 0) continue;
    const int client = accept(resetSocket_, nullptr, nullptr);
    if (client < 0) continue;
    // Wait for the request so the reset lands on a connection in use.
    pollfd c{client, POLLIN, 0};
    poll(&c, 1, 500);
    char buffer[512];
    // The bytes are thrown away; MSG_DONTWAIT keeps a client that connected but sent nothing from
    // blocking the thread here.
    [[maybe_unused]] const auto got = recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
    // Lingering switched on with a time of zero makes close send a reset instead of the normal
    // orderly shutdown.
    linger hard{1, 0};
    setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(client);
  }
}

std::string TestHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string TestHttpServer::resetUrl(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(resetPort_) + std::string(path);
}

void TestHttpServer::Serve(const std::string& path, Route route) {
  std::lock_guard lock(mutex_);
  // Serving a path again replaces its route for later requests; one already being answered keeps
  // its own copy.
  routes_[path] = std::move(route);
}

void TestHttpServer::ServeFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The key is relative to the folder with a leading slash and forward slashes, to match request
    // paths: "games/a.json" inside it becomes "/games/a.json". Contents are read now, so later
    // edits on disk are not served.
    Serve("/" + fs::relative(entry.path(), folder).generic_string(), std::move(bytes));
  }
}

int TestHttpServer::hits(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = hits_.find(path);
  // Looks up without inserting, so a path never requested gives 0.
  return it == hits_.end() ? 0 : it->second;
}

}  // namespace tw::test
