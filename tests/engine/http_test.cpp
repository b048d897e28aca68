// The libcurl HTTP client against a server inside the test process: answers, error statuses,
// broken connections, slow and endless bodies, redirects, file:// and routines awaiting.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/core/World.h"
#include "engine/curl/CurlHttp.h"
#include "engine/sim/MainThreadQueue.h"
#include "platform/fields.h"
#include "platform/files.h"
#include "platform/net.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

namespace tw {
namespace {

using test::TestHttpServer;
using Fault = TestHttpServer::Fault;
using Clock = std::chrono::steady_clock;

// Drives the curl client against a local server that can misbehave on request. Requests go through
// the global Http front end, and they advance when a test calls Poll on the client, usually
// through Await. The short limits set here make time-outs, oversized bodies and redirect loops end
// quickly; the body limit of 1 << 20 is the 1048576 in the expected error texts. Tests that use a
// client of their own must put the fixture's back as backend before that client is destroyed.
CurlHttpOptions TestOptions() {
  CurlHttpOptions o;
  o.timeoutSeconds = 1.0;
  o.connectTimeoutSeconds = 1.0;
  o.maxBodyBytes = 1 << 20;
  o.maxRedirects = 3;
  return o;
}

class HttpTest : public testing::Test {
 protected:
  // Members are built before this body runs and destroyed after the destructor's body, so the
  // global pointer never refers to a client that does not exist.
  HttpTest() { Http::SetBackend(&http_); }
  ~HttpTest() override { Http::SetBackend(nullptr); }

  // Polls as a frame loop would until the request ends (at most `limit` seconds).
  HttpRequest Await(HttpRequest request, double limit = 5.0) {
    const auto until = Clock::now() + std::chrono::duration<double>(limit);
    // Nothing moves without Poll. The deadline keeps a stuck request from hanging the test run; it
    // is reported as a failure instead.
    while (!request.isDone() && Clock::now() < until) {
      http_.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(request.isDone()) << request.url() << " still running after " << limit << " s";
    return request;
  }
  HttpRequest Get(const std::string& url) { return Await(Http::Get(url)); }

  // Declared before the client, so the client is destroyed first, while the server still exists.
  TestHttpServer server_;
  CurlHttp http_{TestOptions()};
};

TEST_F(HttpTest, AnswersTheBodyByteForByte) {
  // The length is given because the text holds a zero byte: 4 letters, 3 raw bytes and 6 more
  // characters make 13. Without it the string would end after "icon".
  std::string binary("icon\0\xff\x01 bytes", 13);
  server_.Serve("/games/a.bin", binary);
  HttpRequest r = Get(server_.url("/games/a.bin"));
  EXPECT_EQ(r.result(), HttpResult::Success) << r.error();
  EXPECT_EQ(r.responseCode(), 200);
  EXPECT_EQ(r.bytes(), binary);
  EXPECT_EQ(r.error(), "");
  EXPECT_EQ(http_.pending(), 0u);
}

TEST_F(HttpTest, ErrorStatusesBecomeProtocolErrorsWithTheStatusLine) {
  struct Case {
    int status;
    // The 418 case expects a status line without a reason phrase.
    std::string error;
  } const cases[] = {{404, "HTTP/1.1 404 Not Found"}, {500, "HTTP/1.1 500 Internal Server Error"},
                     {503, "HTTP/1.1 503 Service Unavailable"}, {418, "HTTP/1.1 418"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    server_.Serve("/s", "the server's own page", c.status);
    HttpRequest r = Get(server_.url("/s"));
    EXPECT_EQ(r.result(), HttpResult::ProtocolError);
    EXPECT_EQ(r.responseCode(), c.status);
    EXPECT_EQ(r.error(), c.error);
    // Unlike a broken transfer, an error status still hands over the body the server sent.
    EXPECT_EQ(r.bytes(), "the server's own page");
  }
}

// Every way a transfer can break ends as a connection error with a text for the log and the
// address it was for; none is ever reported as a success.
TEST_F(HttpTest, BrokenTransfersFailWithTextAndAddress) {
  server_.Serve("/drip", {std::string(200, 'd'), 200, Fault::Drip});
  server_.Serve("/hang", {"", 200, Fault::Hang});
  server_.Serve("/cut", {std::string(4000, 'c'), 200, Fault::Truncate});
  server_.Serve("/huge", {"", 200, Fault::Endless});
  // The limit must hold both when the length is announced up front and when the body just keeps
  // coming.
  server_.Serve("/huge-announced", {.body = "", .fault = Fault::Endless, .announceLength = true});
  server_.Serve("/loop", {"/loop", 200, Fault::Redirect});
  // A file address is accepted when asked for directly, as a later test does, but a web server
  // must not be able to redirect a request to one.
  server_.Serve("/to-file", {"file:///etc/hostname", 200, Fault::Redirect});
  struct Case {
    std::string url;
    std::string errorHas;
  } const cases[] = {
      {server_.url("/drip"), "timed out"},
      {server_.url("/hang"), "timed out"},
      {server_.url("/cut"), "transfer closed"},
      {server_.url("/huge"), "response larger than 1048576 bytes"},
      {server_.url("/huge-announced"), "response larger than 1048576 bytes"},
      {server_.url("/loop"), "redirects"},
      {server_.url("/to-file"), "file"},
      {server_.resetUrl("/catalogue"), "reset"},
      {"http://127.0.0.1:1/closed", "127.0.0.1"},
      {"ftp://127.0.0.1/x", "unsupported address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const auto started = Clock::now();
    HttpRequest r = Get(c.url);
    EXPECT_EQ(r.result(), HttpResult::ConnectionError);
    EXPECT_NE(r.error().find(c.errorHas), std::string::npos) << r.error();
    // The request keeps the address it was made with, even after redirects.
    EXPECT_EQ(r.url(), c.url);
    EXPECT_EQ(r.bytes(), "") << "a failed request hands over no partial body";
    // The time-out bounds every request, however the server behaves.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - started).count(), 2.5);
  }
  EXPECT_EQ(http_.pending(), 0u);
}

TEST_F(HttpTest, FollowsAFewRedirects) {
  server_.Serve("/new", "moved content");
  // Two hops, within the limit of 3: the first target is a bare path that has to be resolved
  // against the server, the second a full address.
  server_.Serve("/old", {"/older", 200, Fault::Redirect});
  server_.Serve("/older", {server_.url("/new"), 200, Fault::Redirect});
  HttpRequest r = Get(server_.url("/old"));
  EXPECT_EQ(r.result(), HttpResult::Success) << r.error();
  EXPECT_EQ(r.bytes(), "moved content");
}

TEST_F(HttpTest, ReadsBundledFilesThroughFileAddresses) {
  TempDir dir;
  ASSERT_TRUE(Files::WriteAllBytes((dir / "a b.json").string(), R"({"GameDetails": []})"));
  // The file name holds a space, so the %20 must be decoded before the file is opened.
  HttpRequest r = Get("file://" + (dir / "a%20b.json").string());
  EXPECT_EQ(r.result(), HttpResult::Success) << r.error();
  EXPECT_EQ(r.bytes(), R"({"GameDetails": []})");

  // A missing bundled file answers as a server does for it, on every backend.
  HttpRequest missing = Get("file://" + (dir / "missing.json").string());
  EXPECT_EQ(missing.result(), HttpResult::ProtocolError) << "a missing file reads as a server's 404";
  EXPECT_EQ(missing.error(), "HTTP/1.1 404 Not Found");
}

TEST_F(HttpTest, PicturesAreDecodedOrRefused) {
  Picture dot;
  dot.width = dot.height = 2;
  // Four bytes for each of the 2 by 2 pixels.
  dot.rgba.assign(16, 200);
  std::string jpeg;
  ASSERT_TRUE(PictureCodec::EncodeJpeg(dot, 75, jpeg));
  server_.Serve("/icon.jpg", jpeg);
  server_.Serve("/broken.jpg", "not a picture");

  HttpRequest good = Await(Http::GetPicture(server_.url("/icon.jpg")));
  EXPECT_EQ(good.result(), HttpResult::Success) << good.error();
  EXPECT_EQ(good.picture().width, 2);
  HttpRequest bad = Await(Http::GetPicture(server_.url("/broken.jpg")));
  // The transfer itself succeeds here; it is the decoding that fails, hence a result of its own
  // and an empty picture.
  EXPECT_EQ(bad.result(), HttpResult::DataProcessingError);
  EXPECT_TRUE(bad.picture().empty());
}

// A frame never waits for the network: while the server holds its answer, each poll returns
// at once and the request stays open.
TEST_F(HttpTest, PollingNeverWaitsForTheServer) {
  // Eight bytes at 0.03 seconds each take about 0.24 seconds, far longer than the 0.04 allowed for
  // a single poll below.
  server_.Serve("/slow", {std::string(8, 's'), 200, Fault::Drip, "text/plain", 0.03});
  HttpRequest r = Http::Get(server_.url("/slow"));
  double longest = 0;
  int polls = 0;
  while (!r.isDone() && polls < 5000) {
    const auto t0 = Clock::now();
    http_.Poll();
    longest = std::max(longest, std::chrono::duration<double>(Clock::now() - t0).count());
    ++polls;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(r.result(), HttpResult::Success) << r.error();
  EXPECT_GT(polls, 20) << "the answer took about a quarter of a second of polls";
  EXPECT_LT(longest, 0.04) << "one poll waited for the server";
}

TEST_F(HttpTest, AbortedRequestsAreDroppedAndNeverAnswered) {
  server_.Serve("/hang", {"", 200, Fault::Hang});
  HttpRequest r = Http::Get(server_.url("/hang"));
  // Polls once before aborting, so that the client has had a chance to take the request up, and
  // once after, so that it can drop it.
  http_.Poll();
  r.Abort();
  http_.Poll();
  EXPECT_EQ(r.result(), HttpResult::Aborted);
  EXPECT_EQ(http_.pending(), 0u);
}

// More requests than may run at once wait their turn; their time-out starts when they do.
TEST_F(HttpTest, ManyRequestsAtOnceAllFinish) {
  // Time-outs of a busy machine, not the fixture's short ones: this is about every answer.
  CurlHttpOptions patient = TestOptions();
  patient.timeoutSeconds = patient.connectTimeoutSeconds = 10;
  patient.maxConnections = 4;  // below the test server's listen backlog
  CurlHttp http{patient};
  Http::SetBackend(&http);
  std::vector<HttpRequest> requests;
  // With 4 connections for 24 requests, at least 20 have to wait for a free one.
  for (int i = 0; i < 24; ++i) {
    server_.Serve("/icon" + std::to_string(i), "icon " + std::to_string(i));
    requests.push_back(Http::Get(server_.url("/icon" + std::to_string(i))));
  }
  const auto until = Clock::now() + std::chrono::seconds(20);
  auto allDone = [&] { return std::all_of(requests.begin(), requests.end(), [](auto& r) { return r.isDone(); }); };
  while (!allDone() && Clock::now() < until) {
    http.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Each body names its own index, so answers handed to the wrong request would show up too.
  for (int i = 0; i < 24; ++i) EXPECT_EQ(requests[i].bytes(), "icon " + std::to_string(i)) << requests[i].error();
  // The local client ends with this test, so the fixture's is put back first.
  Http::SetBackend(&http_);
}

TEST_F(HttpTest, ShuttingDownFailsRunningRequests) {
  server_.Serve("/hang", {"", 200, Fault::Hang});
  // The handle is returned out of the lambda and outlives its client. Destroying the client must
  // finish the open request with an error, or whoever holds the handle would wait for good.
  HttpRequest r = [&] {
    CurlHttp local(TestOptions());
    Http::SetBackend(&local);
    HttpRequest running = Http::Get(server_.url("/hang"));
    local.Poll();
    Http::SetBackend(&http_);
    return running;
  }();
  EXPECT_EQ(r.result(), HttpResult::ConnectionError);
  EXPECT_EQ(r.error(), "HTTP client shut down");
}

// A routine that awaits a request resumes in the frame in which the answer was handed over.
class Fetcher : public Component {
  TW_COMPONENT(Fetcher)
 public:
  std::string got;
  // The address is taken by value, so the coroutine keeps its own copy while it is suspended
  // across frames.
  Routine Fetch(std::string url) {
    HttpRequest r = co_await Http::Get(url);
    // A failure also fills the text, which ends the test's waiting loop and shows the reason in
    // the comparison.
    got = r.succeeded() ? r.bytes() : "error: " + r.error();
  }
};
TW_REGISTER_COMPONENT(Fetcher)

TEST_F(HttpTest, RoutinesAwaitTheAnswer) {
  server_.Serve("/games/android/newcrosspromotion/gamespromotion.JSON", R"({"GameDetails": []})");
  World world;
  Fetcher* f = CreateGameObject("F")->AddComponent<Fetcher>();
  world.Frame(1.0 / 60);
  f->StartCoroutine(f->Fetch(server_.url("/games/android/newcrosspromotion/gamespromotion.JSON")));
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (f->got.empty() && Clock::now() < until) {
    // Both calls are needed in each round: Poll completes the request, and the world's frame then
    // resumes the routine waiting for it.
    http_.Poll();
    world.Frame(1.0 / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(f->got, R"({"GameDetails": []})");
}

}  // namespace
}  // namespace tw
