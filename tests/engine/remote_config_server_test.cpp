// The remote-configuration service over the game's real HTTP client against a server inside
// the test process: the document served, server errors, malformed answers, a server that
// never answers, and throttling.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine/curl/CurlHttp.h"
#include "engine/sim/ContentRemoteConfig.h"
#include "engine/sim/MainThreadQueue.h"
#include "engine/sim/ServiceClock.h"
#include "engine/sim/WorkerThread.h"
#include "support/TestHttpServer.h"

namespace tw {
namespace {

using namespace std::chrono_literals;
using test::TestHttpServer;

// The service appends this path to its base address. The server's routes and hit counts are keyed
// by it, so the dependency check's request counts here as well as the fetch's.
constexpr const char* kDocument = "/remote_config.json";

class RemoteConfigServerTest : public ::testing::Test {
 protected:
  // Members are built before this body runs, so service_ already exists when the HTTP backend and
  // the clock are installed. Work added to its constructor that sends a request or reads the clock
  // would miss both.
  RemoteConfigServerTest() {
    Http::SetBackend(&http_);
    clock_.Install();
  }
  // Runs while http_ and service_ still exist. The workers are waited for before the queue is
  // cleared, so that whatever they post last is thrown away too and cannot run in a later test.
  ~RemoteConfigServerTest() override {
    Http::SetBackend(nullptr);
    WorkerThread::WaitIdle();
    MainThreadQueue::Clear();
  }

  // Runs frames as the game does until `done` holds or five seconds have passed.
  void PumpUntil(const std::function<bool()>& done) {
    // The limit is on the real clock: clock_ moves only through Advance, so a limit measured on it
    // would never be reached.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!done() && std::chrono::steady_clock::now() < until) {
      http_.Poll();
      WorkerThread::WaitIdle();
      MainThreadQueue::Drain();
      service_.Poll();
      std::this_thread::sleep_for(1ms);
    }
  }
  Task<> FetchAndWait() {
    Task<> task = service_.Fetch(0s);
    PumpUntil([&] { return task.IsCompleted(); });
    // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(task.IsCompleted());
    return task;
  }
  // A check that fails or never ends is turned into UnavailableOther, so a test that expects
  // Available cannot pass by accident, and Result is read only after success.
  DependencyStatus Check() {
    Task<DependencyStatus> task = service_.CheckDependencies();
    PumpUntil([&] { return task.IsCompleted(); });
    return task.IsCompletedSuccessfully() ? task.Result() : DependencyStatus::UnavailableOther;
  }

  TestHttpServer server_;
  CurlHttp http_;
  ManualServiceClock clock_{ServiceClock::FromUnixSeconds(1'800'000'000)};
  // Takes the address from server_, which must therefore be declared earlier. 10s is the time
  // allowed for an answer.
  ContentRemoteConfig service_{{server_.url(""), 10s, 60s}};
};

TEST_F(RemoteConfigServerTest, ServedDocumentIsFetchedAndActivated) {
  server_.Serve(kDocument, R"({"version": 1, "values": {"launchad": "2", "app_resume_appopenad": "0"}})");
  EXPECT_EQ(Check(), DependencyStatus::Available);
  Task<> task = FetchAndWait();
  ASSERT_TRUE(task.IsCompletedSuccessfully()) << task.Error();
  service_.Activate();
  EXPECT_EQ(service_.GetValue("launchad").text, "2");
  EXPECT_EQ(service_.GetValue("app_resume_appopenad").text, "0");
  EXPECT_EQ(server_.hits(kDocument), 2) << "one request for the check, one for the fetch";
}

TEST_F(RemoteConfigServerTest, ServerErrorFaultsTheFetch) {
  server_.Serve(kDocument, "database down", 500);
  EXPECT_EQ(Check(), DependencyStatus::Available) << "a server that answers is there, whatever it says";
  Task<> task = FetchAndWait();
  ASSERT_TRUE(task.IsFaulted());
  EXPECT_NE(task.Error().find("HTTP/1.1 500 Internal Server Error"), std::string::npos) << task.Error();
  EXPECT_EQ(service_.Info().lastFetchFailureReason, FetchFailureReason::Error);
}

TEST_F(RemoteConfigServerTest, MalformedJsonFaultsTheFetchAndChangesNoValue) {
  server_.Serve(kDocument, R"({"values": {"launchad": "1"}})");
  ASSERT_TRUE(FetchAndWait().IsCompletedSuccessfully());
  service_.Activate();
  // Both closing braces are missing. The "2" is readable all the same, so the Activate below would
  // show it if any part of a broken document were kept.
  server_.Serve(kDocument, R"({"values": {"launchad": "2")");
  Task<> task = FetchAndWait();
  ASSERT_TRUE(task.IsFaulted());
  EXPECT_NE(task.Error().find("not valid JSON"), std::string::npos) << task.Error();
  service_.Activate();
  EXPECT_EQ(service_.GetValue("launchad").text, "1");
}

TEST_F(RemoteConfigServerTest, ServerThatNeverAnswersTimesOut) {
  server_.Serve(kDocument, TestHttpServer::Route{"", 200, TestHttpServer::Fault::Hang});
  Task<> task = service_.Fetch(0s);
  // Waits until the request has reached the server before moving the clock; otherwise the time-out
  // could strike before there was a hanging request to drop.
  PumpUntil([&] { return server_.hits(kDocument) > 0; });
  ASSERT_EQ(server_.hits(kDocument), 1);
  EXPECT_FALSE(task.IsCompleted());
  clock_.Advance(10s);  // the service's own time-out, on its clock
  PumpUntil([&] { return task.IsCompleted(); });
  ASSERT_TRUE(task.IsFaulted());
  EXPECT_NE(task.Error().find("within 10 s"), std::string::npos) << task.Error();
  // The client may need further polls to let go of the request after the task has faulted.
  PumpUntil([&] { return http_.pending() == 0; });
  EXPECT_EQ(http_.pending(), 0u) << "the hanging request is dropped";
}

TEST_F(RemoteConfigServerTest, ThrottlingAnswerHoldsOffFetchesForItsSeconds) {
  server_.Serve(kDocument, R"({"throttleSeconds": 90})", 429);
  Task<> task = FetchAndWait();
  ASSERT_TRUE(task.IsFaulted());
  ConfigInfo info = service_.Info();
  EXPECT_EQ(info.lastFetchFailureReason, FetchFailureReason::Throttled);
  // The 90 seconds come from the body of the 429 answer, not from the 60s given to the service.
  EXPECT_EQ(info.throttledEndTime, clock_.now() + 90s);

  // From here the server would answer well, so the refusal at 89 s can only come from the
  // service's own hold.
  server_.Serve(kDocument, R"({"values": {"launchad": "1"}})");
  clock_.Advance(89s);
  EXPECT_TRUE(service_.Fetch(0s).IsFaulted());
  EXPECT_EQ(server_.hits(kDocument), 1) << "no request while throttled";
  // 89 s + 1 s = 90 s: a fetch at the exact end of the throttle is let through.
  clock_.Advance(1s);
  EXPECT_TRUE(FetchAndWait().IsCompletedSuccessfully());
  EXPECT_EQ(server_.hits(kDocument), 2);
}

TEST_F(RemoteConfigServerTest, DocumentThrottleSpacesTheFetches) {
  server_.Serve(kDocument, R"({"throttleSeconds": 60, "values": {"launchad": "1"}})");
  ASSERT_TRUE(FetchAndWait().IsCompletedSuccessfully());
  // Half of the document's 60 seconds: the next fetch is refused although the last one succeeded.
  // The second 30 s reaches the end exactly, and fetching works again.
  clock_.Advance(30s);
  Task<> early = service_.Fetch(0s);
  ASSERT_TRUE(early.IsFaulted());
  EXPECT_EQ(service_.Info().lastFetchFailureReason, FetchFailureReason::Throttled);
  clock_.Advance(30s);
  EXPECT_TRUE(FetchAndWait().IsCompletedSuccessfully());
}

TEST_F(RemoteConfigServerTest, ConnectionResetFailsTheDependencyCheck) {
  ContentRemoteConfig unreachable({server_.resetUrl(""), 10s});
  Task<DependencyStatus> task = unreachable.CheckDependencies();
  // PumpUntil polls service_, not this local service, so its loop is repeated here with the same
  // five-second limit.
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (!task.IsCompleted() && std::chrono::steady_clock::now() < until) {
    http_.Poll();
    WorkerThread::WaitIdle();
    MainThreadQueue::Drain();
    unreachable.Poll();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(task.IsCompletedSuccessfully());
  // A connection that breaks is a result of the check, not a fault of its task.
  EXPECT_EQ(task.Result(), DependencyStatus::UnavailableOther);
}

}  // namespace
}  // namespace tw
