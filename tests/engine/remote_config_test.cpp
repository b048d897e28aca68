// The desktop's remote-configuration service: the content server's document, fetch outcomes
// (success, server errors, malformed answers, time-outs, throttling), activation and the
// dependency check.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "engine/sim/ContentRemoteConfig.h"
#include "engine/sim/MainThreadQueue.h"
#include "engine/sim/RemoteConfigDocument.h"
#include "engine/sim/ServiceClock.h"
#include "engine/sim/WorkerThread.h"
#include "support/LogCapture.h"
#include "support/ScriptedHttp.h"
#include "support/TempDir.h"

namespace tw {
namespace {

using namespace std::chrono_literals;

// --- The document ---------------------------------------------------------------------------

struct DocumentCase {
  // Becomes part of the gtest test name through the lambda at the end of the table, so it must be
  // unique there and hold only letters, digits or underscores.
  const char* name;
  std::string text;
  const char* errorPart;  // nullptr: the document is valid
};

class RemoteConfigDocumentTest : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(RemoteConfigDocumentTest, AcceptsOnlyWellFormedDocuments) {
  const DocumentCase& c = GetParam();
  RemoteConfigDocument doc;
  // Seeds the output so that a parser that clears or fills it before finding the error is caught.
  doc.values.emplace("kept", "until a valid parse");
  std::string error;
  const bool ok = RemoteConfigDocument::Parse(c.text, doc, error);
  // A valid case ends here: only acceptance is checked, and the parsed values themselves are left
  // to the service tests below.
  if (!c.errorPart) {
    EXPECT_TRUE(ok) << error;
    return;
  }
  EXPECT_FALSE(ok);
  EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
  EXPECT_EQ(doc.values.count("kept"), 1u) << "a rejected document must leave the output alone";
}

// The limits are tried from just outside: 604801 is one second more than a week (7 × 86400 =
// 604800), and -1 is one below zero. The TooLarge text is well-formed JSON with a value of 70 ×
// 1024 = 71680 characters, so only its size can get it rejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteConfigDocumentTest,
    ::testing::Values(
        DocumentCase{"Full", R"({"version": 1, "throttleSeconds": 30, "values": {"launchad": "2"}})", nullptr},
        DocumentCase{"ValuesOnly", R"({"values": {}})", nullptr},
        DocumentCase{"MalformedJson", R"({"values": {"launchad": "1")", "not valid JSON"},
        DocumentCase{"NotAnObject", R"(["launchad", "1"])", "expected a JSON object"},
        DocumentCase{"NoValues", R"({"version": 1})", "values: missing"},
        DocumentCase{"NumberInsteadOfText", R"({"values": {"launchad": 1}})", "values.launchad: expected a text"},
        DocumentCase{"MisspeltKey", R"({"throttle": 5, "values": {}})", "throttle: unknown key"},
        DocumentCase{"LaterVersion", R"({"version": 2, "values": {}})", "only version 1"},
        DocumentCase{"NegativeThrottle", R"({"throttleSeconds": -1, "values": {}})", "outside 0 to"},
        DocumentCase{"ThrottleOverAWeek", R"({"throttleSeconds": 604801, "values": {}})", "outside 0 to"},
        DocumentCase{"FractionalThrottle", R"({"throttleSeconds": 1.5, "values": {}})", "whole number"},
        DocumentCase{"TooLarge", "{\"values\": {\"k\": \"" + std::string(70 * 1024, 'x') + "\"}}", "larger than"}),
    [](const auto& info) { return std::string(info.param.name); });

// A throttling answer need not have "values", which Parse would reject as missing, so its seconds
// are read separately. An answer that is not JSON, or has a negative number, gives nullopt rather
// than an error.
TEST(RemoteConfigDocumentThrottle, ReadsTheThrottleOfAThrottlingAnswer) {
  EXPECT_EQ(RemoteConfigDocument::ParseThrottle(R"({"throttleSeconds": 120})"), 120);
  EXPECT_EQ(RemoteConfigDocument::ParseThrottle("Too Many Requests"), std::nullopt);
  EXPECT_EQ(RemoteConfigDocument::ParseThrottle(R"({"throttleSeconds": -5})"), std::nullopt);
}

// --- The service ------------------------------------------------------------------------------

class ContentRemoteConfigTest : public ::testing::Test {
 protected:
  ContentRemoteConfigTest() { clock_.Install(); }
  // Waiting comes first: a worker still running could post to the queue after it was cleared, and
  // that work would then run in the next test.
  ~ContentRemoteConfigTest() override {
    WorkerThread::WaitIdle();
    MainThreadQueue::Clear();
  }

  std::string ContentUrl() const { return "file://" + content_.path().string(); }
  // The file name must match the one the service appends to its content address.
  void WriteDocument(const std::string& text) { WriteFileBytes(content_ / "remote_config.json", text); }

  // Runs the service's frame work until `done` holds.
  static void PumpUntil(ContentRemoteConfig& service, const std::function<bool()>& done) {
    // Bounded by rounds, not by time, and clock_ is not moved here. A task that never ends leaves
    // the loop after 500 rounds, and the caller's own check then fails.
    for (int i = 0; i < 500 && !done(); ++i) {
      // Workers finish before the queue is drained, so what they post is handled in the same
      // round, before the service's Poll.
      WorkerThread::WaitIdle();
      MainThreadQueue::Drain();
      service.Poll();
    }
  }
  // May return a task that has not ended if the rounds run out, so callers check its outcome.
  static Task<> FetchAndWait(ContentRemoteConfig& service) {
    Task<> task = service.Fetch(0s);
    PumpUntil(service, [&] { return task.IsCompleted(); });
    return task;
  }
  // A service that has fetched and activated {"launchad": "1"} over the scripted client.
  void FetchOnce(ContentRemoteConfig& service, ScriptedHttp& http) {
    // The fetch must come before Answer, which replies to a request already waiting. A failed
    // ASSERT leaves only this helper, not the test that called it.
    Task<> task = service.Fetch(0s);
    http.Answer(200, R"({"values": {"launchad": "1"}})");
    PumpUntil(service, [&] { return task.IsCompleted(); });
    ASSERT_TRUE(task.IsCompletedSuccessfully()) << task.Error();
    service.Activate();
    ASSERT_EQ(service.GetValue("launchad").text, "1");
  }

  TempDir content_;
  ManualServiceClock clock_{ServiceClock::FromUnixSeconds(1'800'000'000)};
};

TEST_F(ContentRemoteConfigTest, FetchedValuesBecomeActiveOnlyWhenActivated) {
  WriteDocument(R"({"version": 1, "values": {"launchad": "2", "app_resume_appopenad": "0"}})");
  ContentRemoteConfig service({ContentUrl()});
  EXPECT_EQ(service.Info().lastFetchStatus, LastFetchStatus::Failure);  // nothing fetched yet

  Task<> task = service.Fetch(0s);
  // Checked before any pumping, so the status has to change within Fetch itself.
  EXPECT_EQ(service.Info().lastFetchStatus, LastFetchStatus::Pending);
  PumpUntil(service, [&] { return task.IsCompleted(); });
  ASSERT_TRUE(task.IsCompletedSuccessfully()) << task.Error();
  EXPECT_EQ(service.Info().lastFetchStatus, LastFetchStatus::Success);
  // An exact comparison works because the manual clock stands still while the fetch is pumped.
  EXPECT_EQ(service.Info().fetchTime, clock_.now());
  EXPECT_TRUE(service.GetValue("launchad").text.empty()) << "fetched values wait for activation";

  Task<bool> activated = service.Activate();
  // Activation needs no frames: the task has already ended when Activate returns it.
  ASSERT_TRUE(activated.IsCompletedSuccessfully());
  EXPECT_TRUE(activated.Result());
  EXPECT_EQ(service.GetValue("launchad").text, "2");
  EXPECT_EQ(service.GetValue("launchad").source, ConfigValueSource::Remote);
  EXPECT_EQ(service.GetValue("app_resume_appopenad").text, "0");
  // A key that the document does not have still gives a value, marked Static instead of Remote.
  EXPECT_EQ(service.GetValue("unknown").source, ConfigValueSource::Static);
  EXPECT_FALSE(service.Activate().Result()) << "activating the same values again changes nothing";
}

TEST_F(ContentRemoteConfigTest, MissingDocumentFailsTheFetchAndKeepsTheActiveValues) {
  WriteDocument(R"({"values": {"launchad": "1"}})");
  ContentRemoteConfig service({ContentUrl()});
  ASSERT_TRUE(FetchAndWait(service).IsCompletedSuccessfully());
  service.Activate();
  // Removed only after "1" is active, so that the failing fetch has an earlier value it could
  // damage.
  std::filesystem::remove(content_ / "remote_config.json");

  Task<> task = FetchAndWait(service);
  EXPECT_TRUE(task.IsFaulted());
  // A missing file is reported as a 404, as a web server would report it.
  EXPECT_NE(task.Error().find("404"), std::string::npos) << task.Error();
  EXPECT_EQ(service.Info().lastFetchStatus, LastFetchStatus::Failure);
  EXPECT_EQ(service.Info().lastFetchFailureReason, FetchFailureReason::Error);
  service.Activate();
  EXPECT_EQ(service.GetValue("launchad").text, "1");
}

TEST_F(ContentRemoteConfigTest, ServerThrottleHoldsOffFetchesUntilItEnds) {
  WriteDocument(R"({"throttleSeconds": 300, "values": {"launchad": "1"}})");
  ContentRemoteConfig service({ContentUrl()});
  ASSERT_TRUE(FetchAndWait(service).IsCompletedSuccessfully());
  ASSERT_EQ(service.fetchRequests(), 1);

  // One second short of the document's 300.
  clock_.Advance(299s);
  Task<> throttled = service.Fetch(0s);
  ASSERT_TRUE(throttled.IsFaulted()) << "a throttled fetch ends at once";
  EXPECT_NE(throttled.Error().find("throttled until"), std::string::npos);
  const ConfigInfo info = service.Info();
  EXPECT_EQ(info.lastFetchStatus, LastFetchStatus::Failure);
  EXPECT_EQ(info.lastFetchFailureReason, FetchFailureReason::Throttled);
  // The end stays fixed at the fetch time + 300 s; with the clock at + 299 s that is one second
  // from now. The refused fetch must not push it back.
  EXPECT_EQ(info.throttledEndTime, clock_.now() + 1s);
  EXPECT_EQ(service.fetchRequests(), 1) << "no request while throttled";

  clock_.Advance(1s);
  EXPECT_TRUE(FetchAndWait(service).IsCompletedSuccessfully());
  EXPECT_EQ(service.fetchRequests(), 2);
}

TEST_F(ContentRemoteConfigTest, CacheExpirationReusesRecentValuesAndZeroAlwaysAsks) {
  WriteDocument(R"({"values": {"launchad": "1"}})");
  ContentRemoteConfig service({ContentUrl()});
  ASSERT_TRUE(FetchAndWait(service).IsCompletedSuccessfully());
  clock_.Advance(10min);
  // The values are ten minutes old and up to an hour is accepted, so the task succeeds without
  // pumping and the request count stays at 1. The zero in FetchAndWait accepts no age and sends
  // the second request.
  EXPECT_TRUE(service.Fetch(1h).IsCompletedSuccessfully());
  EXPECT_EQ(service.fetchRequests(), 1);
  ASSERT_TRUE(FetchAndWait(service).IsCompletedSuccessfully());
  EXPECT_EQ(service.fetchRequests(), 2);
}

TEST_F(ContentRemoteConfigTest, OneRequestAtATimeSharesItsAnswer) {
  ScriptedHttp http;
  ContentRemoteConfig service({"https://content.example"});
  Task<> first = service.Fetch(0s);
  // Joins the request already under way instead of sending its own, so one client request is
  // waiting and the single Answer below must end both tasks.
  Task<> second = service.Fetch(0s);
  EXPECT_EQ(http.waiting(), 1u);
  EXPECT_EQ(http.urls().front(), "https://content.example/remote_config.json");
  http.Answer(200, R"({"values": {}})");
  PumpUntil(service, [&] { return second.IsCompleted(); });
  EXPECT_TRUE(first.IsCompletedSuccessfully());
  EXPECT_TRUE(second.IsCompletedSuccessfully());
}

// How the server answered, and what the fetch must end with.
struct FailureCase {
  const char* name;
  // Called once the fetch is under way. It gets the clock as well as the client, so that a case
  // can play a silent server by moving time and answering nothing.
  std::function<void(ScriptedHttp&, ManualServiceClock&)> answer;
  FetchFailureReason reason;
  const char* errorPart;
  std::chrono::seconds throttle;  // expected throttle from now; 0: none
};

// The base fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RemoteFetchFailureTest : public ContentRemoteConfigTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RemoteFetchFailureTest, FaultsTheFetchAndKeepsTheEarlierValues) {
  const FailureCase& c = GetParam();
  ScriptedHttp http;
  ContentRemoteConfig service({"http://127.0.0.1:8080", 10s, 60s});
  // Leaves "1" active. Its document sets no throttle, so the next fetch really sends a request
  // instead of being refused.
  FetchOnce(service, http);

  Task<> task = service.Fetch(0s);
  c.answer(http, clock_);
  PumpUntil(service, [&] { return task.IsCompleted(); });
  ASSERT_TRUE(task.IsFaulted());
  EXPECT_NE(task.Error().find(c.errorPart), std::string::npos) << task.Error();
  const ConfigInfo info = service.Info();
  EXPECT_EQ(info.lastFetchStatus, LastFetchStatus::Failure);
  EXPECT_EQ(info.lastFetchFailureReason, c.reason);
  // Cases with 0s skip this check; they do not assert that no throttle was set.
  if (c.throttle.count() > 0) {
    EXPECT_EQ(info.throttledEndTime, clock_.now() + c.throttle);
  }
  service.Activate();
  EXPECT_EQ(service.GetValue("launchad").text, "1") << "a failed fetch never replaces the values";
}

// The expected times follow from the service built in the test: advancing 10s uses up its
// time-out, and a 429 without readable seconds falls back to its 60s. With {"throttleSeconds":
// 120} the answer's own number wins.
INSTANTIATE_TEST_SUITE_P(
    Answers, RemoteFetchFailureTest,
    ::testing::Values(
        FailureCase{"ServerError", [](ScriptedHttp& h, ManualServiceClock&) { h.Answer(500, "oops"); },
                    FetchFailureReason::Error, "500 Internal Server Error", 0s},
        FailureCase{"MalformedJson", [](ScriptedHttp& h, ManualServiceClock&) { h.Answer(200, "{\"values\": {"); },
                    FetchFailureReason::Error, "not valid JSON", 0s},
        FailureCase{"TextThatIsNotANumberIsStillAText",
                    [](ScriptedHttp& h, ManualServiceClock&) { h.Answer(200, R"({"values": {"launchad": 2}})"); },
                    FetchFailureReason::Error, "expected a text", 0s},
        FailureCase{"NoAnswer", [](ScriptedHttp& h, ManualServiceClock&) { h.Fail("Connection refused"); },
                    FetchFailureReason::Error, "Connection refused", 0s},
        FailureCase{"TimeOut", [](ScriptedHttp&, ManualServiceClock& clock) { clock.Advance(10s); },
                    FetchFailureReason::Error, "no answer from http://127.0.0.1:8080/remote_config.json within 10 s",
                    0s},
        FailureCase{"ThrottledWithSeconds",
                    [](ScriptedHttp& h, ManualServiceClock&) { h.Answer(429, R"({"throttleSeconds": 120})"); },
                    FetchFailureReason::Throttled, "throttles fetches until", 120s},
        FailureCase{"ThrottledWithoutSeconds", [](ScriptedHttp& h, ManualServiceClock&) { h.Answer(429, "slow down"); },
                    FetchFailureReason::Throttled, "throttles fetches until", 60s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContentRemoteConfigTest, TimedOutRequestIsAborted) {
  ScriptedHttp http;
  ContentRemoteConfig service({"http://127.0.0.1:8080", 10s});
  Task<> task = service.Fetch(0s);
  // At 9 s of 10 the request may still be answered; one more second reaches the limit exactly, and
  // that already counts as timed out. A single Poll must notice it, with no worker or queue
  // involved.
  clock_.Advance(9s);
  service.Poll();
  EXPECT_FALSE(task.IsCompleted());
  clock_.Advance(1s);
  service.Poll();
  EXPECT_TRUE(task.IsFaulted());
  EXPECT_TRUE(http.OldestAborted()) << "the request must not go on after its time-out";
}

TEST_F(ContentRemoteConfigTest, ClosingWithAFetchRunningCancelsIt) {
  ScriptedHttp http;
  // Declared outside the block so that it outlives the service, whose destructor has to end the
  // task; otherwise a caller would wait on it for ever.
  Task<> task;
  {
    ContentRemoteConfig service({"http://127.0.0.1:8080"});
    task = service.Fetch(0s);
  }
  EXPECT_TRUE(task.IsCanceled());
}

// --- The dependency check --------------------------------------------------------------------

TEST_F(ContentRemoteConfigTest, DependencyCheckAsksTheContentAddressAndEndsOnAWorker) {
  WriteDocument(R"({"values": {}})");
  ContentRemoteConfig service({ContentUrl()});
  // Atomic because the continuation writes them on another thread while the test thread reads.
  // onWorker is set before ended, so once ended is seen true, onWorker holds its final value.
  std::atomic<bool> ended = false;
  std::atomic<bool> onWorker = false;
  Task<DependencyStatus> task = service.CheckDependencies();
  task.ContinueWith([&](const Task<DependencyStatus>&) {
    onWorker = !MainThreadQueue::IsMainThread();
    ended = true;
  });
  // Waits for the continuation, not just the task: it writes to local variables by reference, so
  // the test must not go on or return before it has run.
  PumpUntil(service, [&] { return ended.load(); });
  ASSERT_TRUE(task.IsCompletedSuccessfully());
  EXPECT_EQ(task.Result(), DependencyStatus::Available);
  EXPECT_TRUE(onWorker);
}

struct DependencyCase {
  const char* name;
  // Part of the case because one of them tests an address the service cannot use at all.
  std::string address;
  std::function<void(ScriptedHttp&, ManualServiceClock&)> answer;
  DependencyStatus expected;
};

class DependencyCheckTest : public ContentRemoteConfigTest, public ::testing::WithParamInterface<DependencyCase> {};

TEST_P(DependencyCheckTest, Answers) {
  const DependencyCase& c = GetParam();
  ScriptedHttp http;
  ContentRemoteConfig service({c.address, 10s});
  Task<DependencyStatus> task = service.CheckDependencies();
  c.answer(http, clock_);
  PumpUntil(service, [&] { return task.IsCompleted(); });
  // The check succeeds as a task in every case, and the bad outcomes are told apart by its result
  // alone.
  ASSERT_TRUE(task.IsCompletedSuccessfully());
  EXPECT_EQ(task.Result(), c.expected);
}

// ServerSilent moves the clock by the full 10s time-out given in the test. NotAnAddress has no
// scheme and its answer does nothing: the status has to come from the address itself, and it
// differs from that of a server that cannot be reached.
INSTANTIATE_TEST_SUITE_P(
    Addresses, DependencyCheckTest,
    ::testing::Values(
        // Any answer means the server is there, even one without the document.
        DependencyCase{"ServerAnswersWithAnError", "http://127.0.0.1:8080",
                       [](ScriptedHttp& h, ManualServiceClock&) { h.Answer(500); }, DependencyStatus::Available},
        DependencyCase{"NoServer", "http://127.0.0.1:8080", [](ScriptedHttp& h, ManualServiceClock&) { h.Fail(); },
                       DependencyStatus::UnavailableOther},
        DependencyCase{"ServerSilent", "http://127.0.0.1:8080",
                       [](ScriptedHttp&, ManualServiceClock& clock) { clock.Advance(10s); },
                       DependencyStatus::UnavailableOther},
        DependencyCase{"NotAnAddress", "content", [](ScriptedHttp&, ManualServiceClock&) {},
                       DependencyStatus::UnavailableInvalid}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tw
