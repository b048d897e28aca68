// The remote switches in the running game: fetched from the content server at start and on
// every return to the foreground, copied into the preference store only when both are
// decimal integers; push registration and messages acknowledged in the log.
#include <gtest/gtest.h>

#include "support/RemoteServicesFixture.h"
#include "support/TestHttpServer.h"

namespace tw::test {
namespace {

using namespace std::chrono_literals;

// Apart from the direct parser checks, these tests put a settings document in place, run the home
// scene frame by frame and read the outcome from the preference store, the tracker's fields and
// the captured log. The document or server address has to be set before Start, because starting
// already triggers the first fetch. WaitForFetchesEnded takes the total since the start, not the
// number still to come, and most tests run a further frame before reading what was stored.
class RemoteConfigTrackerTest : public RemoteServicesFixture {};

TEST_F(RemoteConfigTrackerTest, SwitchesFromTheServerLandInThePreferenceStore) {
  OpenOnContent(R"({"values": {"launchad": "2", "app_resume_appopenad": "0"}})");
  // The first-run values are 0 and 1, the opposite of a lucky match: the document's 2 and 0 differ
  // from both, so the checks below pass only if both switches were really written.
  StoreFirstRunSwitches();
  Start(Scenes::Home);
  ASSERT_TRUE(WaitForFetchesEnded(1)) << log_.Text();
  Frames(1);
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::LaunchAdStatusInRemoteConfig), 2);
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::AppResumeAppOpenAdStatusInRemoteConfig), 0);
  ASSERT_TRUE(RemoteConfigTracker::instance);
  EXPECT_TRUE(RemoteConfigTracker::instance->isServiceInitialized);
  EXPECT_EQ(RemoteConfigTracker::instance->launchAdState, 2);
  EXPECT_EQ(RemoteConfigTracker::instance->appOpenState, 0);
  EXPECT_TRUE(log_.Contains("[remote] --launchAdState---2")) << log_.Text();
  EXPECT_TRUE(log_.Contains("[remote] --appOpenState---0"));
}

struct BadValuesCase {
  const char* name;
  // A complete JSON object, braces included, because the test splices it in unquoted as the
  // "values" member.
  const char* values;
};

class RemoteValuesNotStoredTest : public RemoteServicesFixture, public ::testing::WithParamInterface<BadValuesCase> {};

// The switches are stored as a pair or not at all. In each case the intact switch differs from its
// first-run value, for example resume "0" against a stored 1, so storing just the good half would
// fail here.
TEST_P(RemoteValuesNotStoredTest, NeitherSwitchChanges) {
  OpenOnContent(std::string(R"({"values": )") + GetParam().values + "}");
  StoreFirstRunSwitches();
  Start(Scenes::Home);
  ASSERT_TRUE(WaitForFetchesEnded(1)) << log_.Text();
  Frames(1);
  // The fetch itself succeeds, so the values are refused for their content and not for want of a
  // document.
  EXPECT_TRUE(log_.Contains("Remote data loaded and ready")) << log_.Text();
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::LaunchAdStatusInRemoteConfig), 0);
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::AppResumeAppOpenAdStatusInRemoteConfig), 1);
  EXPECT_TRUE(log_.Contains("is missing or not a decimal integer")) << log_.Text();
}

// The faults sit in either switch, so checking and storing one before looking at the other would
// be caught. "1.5" must not be cut to 1, and 2147483648 is one more than a 32-bit int can hold.
INSTANTIATE_TEST_SUITE_P(
    Values, RemoteValuesNotStoredTest,
    ::testing::Values(BadValuesCase{"LaunchAdMissing", R"({"app_resume_appopenad": "0"})"},
                      BadValuesCase{"LaunchAdNotANumber", R"({"launchad": "two", "app_resume_appopenad": "0"})"},
                      BadValuesCase{"LaunchAdFraction", R"({"launchad": "1.5", "app_resume_appopenad": "0"})"},
                      BadValuesCase{"LaunchAdEmpty", R"({"launchad": "", "app_resume_appopenad": "0"})"},
                      BadValuesCase{"LaunchAdBeyondInt32",
                                    R"({"launchad": "2147483648", "app_resume_appopenad": "0"})"},
                      BadValuesCase{"ResumeMissing", R"({"launchad": "2"})"},
                      BadValuesCase{"ResumeNotANumber", R"({"launchad": "2", "app_resume_appopenad": "on"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Bad text gives nullopt and not 0, since 0 is a valid switch value.
TEST(RemoteConfigTrackerParse, ReadsDecimalIntegersOnly) {
  EXPECT_EQ(RemoteConfigTracker::ParseDecimal("2"), 2);
  EXPECT_EQ(RemoteConfigTracker::ParseDecimal("-1"), -1);
  EXPECT_EQ(RemoteConfigTracker::ParseDecimal(" +7 "), 7);
  EXPECT_EQ(RemoteConfigTracker::ParseDecimal("2147483647"), 2147483647);
  // The whole text has to be a number: stopping at the first odd character would read this as 0
  // and the next one as 1.
  EXPECT_EQ(RemoteConfigTracker::ParseDecimal("0x10"), std::nullopt);
  EXPECT_EQ(RemoteConfigTracker::ParseDecimal("1e3"), std::nullopt);
  EXPECT_EQ(RemoteConfigTracker::ParseDecimal("+"), std::nullopt);
}

TEST_F(RemoteConfigTrackerTest, EveryReturnToTheForegroundFetchesAgain) {
  OpenOnContent(R"({"values": {"launchad": "1", "app_resume_appopenad": "1"}})");
  Start(Scenes::Home);
  ASSERT_TRUE(WaitForFetchesEnded(1)) << log_.Text();
  // The returns follow each other without waiting for a fetch to end, and each still counts: 1 at
  // start plus 3 makes the 4 awaited below.
  for (int i = 0; i < 3; ++i) SendToBackgroundAndBack();
  WriteDocument(R"({"values": {"launchad": "2", "app_resume_appopenad": "0"}})");
  ASSERT_TRUE(WaitForFetchesEnded(4)) << log_.Text();
  Frames(1);
  EXPECT_EQ(RemoteConfigTracker::instance->fetchesStarted, 4) << "one at start and three returns";
  EXPECT_EQ(log_.Count("The game is now in the foreground"), 3);
  EXPECT_EQ(log_.Count("Fetching data..."), 4);

  // The switch values are checked only after this fifth fetch, which surely begins after the
  // document was rewritten; the earlier ones may have read either version.
  SendToBackgroundAndBack();
  ASSERT_TRUE(WaitForFetchesEnded(5)) << log_.Text();
  Frames(1);
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::LaunchAdStatusInRemoteConfig), 2) << "a return refreshes the switches";
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::AppResumeAppOpenAdStatusInRemoteConfig), 0);
}

TEST_F(RemoteConfigTrackerTest, ThrottledReturnLogsTheEndAndReStoresTheActiveValues) {
  OpenOnContent(R"({"throttleSeconds": 3600, "values": {"launchad": "1", "app_resume_appopenad": "1"}})");
  Start(Scenes::Home);
  ASSERT_TRUE(WaitForFetchesEnded(1)) << log_.Text();
  Frames(1);
  // The server never sent 5, so finding 1 afterwards proves that the active value was written
  // again.
  PlayerPrefs::SetInt(Prefs::LaunchAdStatusInRemoteConfig, 5);
  // Ten minutes are 600 of the 3600 seconds, so the return falls well inside the throttle window.
  clock_.Advance(10min);
  SendToBackgroundAndBack();
  ASSERT_TRUE(WaitForFetchesEnded(2)) << log_.Text();
  Frames(1);
  EXPECT_TRUE(log_.Contains("Fetch encountered an error."));
  // The window runs from the first fetch at kStart; the refused attempt does not extend it.
  EXPECT_TRUE(
      log_.Contains("[remote] Fetch throttled until " + FormatLocalTime(ServiceClock::FromUnixSeconds(kStart) + 3600s)))
      << log_.Text();
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::LaunchAdStatusInRemoteConfig), 1)
      << "a faulted fetch stores the values that are still active";
  // The refused attempt counts as an ended fetch, hence the wait for 2, but not as a request.
  EXPECT_EQ(session_.remoteConfig().fetchRequests(), 1) << "no request while throttled";
}

TEST_F(RemoteConfigTrackerTest, SwitchesComeOverHttpFromTheContentServer) {
  TestHttpServer server;
  server.Serve("/remote_config.json", R"({"values": {"launchad": "2", "app_resume_appopenad": "0"}})");
  OpenOn(server.url(""));
  StoreFirstRunSwitches();
  Start(Scenes::Home);
  ASSERT_TRUE(WaitForFetchesEnded(1)) << log_.Text();
  Frames(1);
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::LaunchAdStatusInRemoteConfig), 2);
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::AppResumeAppOpenAdStatusInRemoteConfig), 0);
  // The server is local to this body and is destroyed before the fixture is torn down, so
  // connections are dropped while it still exists.
  DropConnections();
}

// A first run that cannot reach the content server, in its two forms.
struct OfflineCase {
  const char* name;
  bool serverAnswers;  // a content server that answers but has no document
};

class FirstRunOfflineTest : public RemoteServicesFixture, public ::testing::WithParamInterface<OfflineCase> {};

TEST_P(FirstRunOfflineTest, KeepsTheFirstRunSwitches) {
  TestHttpServer server;  // serves nothing: every request is answered 404
  OpenOn(GetParam().serverAnswers ? server.url("") : server.resetUrl(""));
  // Nothing is seeded here, unlike in the tests above, so the values checked below must come from
  // the game's own start.
  ASSERT_FALSE(PlayerPrefs::HasKey(Prefs::LaunchAdStatusInRemoteConfig)) << "a fresh install";
  Start(Scenes::Home);  // the launch and resume adverts write the first-run switches
  // The two forms fail at different points. A 404 still lets the fetch begin and end in failure,
  // while without a server the dependency check fails first, so waiting for a fetch would time out
  // and the log is watched instead.
  if (GetParam().serverAnswers) {
    ASSERT_TRUE(WaitForFetchesEnded(1)) << log_.Text();
    EXPECT_TRUE(log_.Contains("Fetch failed for unknown reason")) << log_.Text();
  } else {
    ASSERT_TRUE(FramesUntil([&] { return log_.Contains("Could not resolve all remote service dependencies"); }, 900))
        << log_.Text();
  }
  // Coming back gives the game a second chance to overwrite the switches, which must still hold 0
  // and 1.
  SendToBackgroundAndBack();
  Frames(30);
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::LaunchAdStatusInRemoteConfig), 0);
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::AppResumeAppOpenAdStatusInRemoteConfig), 1);
  if (!GetParam().serverAnswers) {
    EXPECT_FALSE(RemoteConfigTracker::instance->isServiceInitialized);
    EXPECT_EQ(session_.remoteConfig().fetchCalls(), 0) << "a failed dependency check never fetches, not even on resume";
    EXPECT_EQ(log_.Count("Fetching data..."), 0);
  }
  DropConnections();
}

INSTANTIATE_TEST_SUITE_P(Network, FirstRunOfflineTest,
                         ::testing::Values(OfflineCase{"NoServer", false}, OfflineCase{"NoDocument", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RemoteConfigTrackerTest, SecondTrackerRemovesItselfAndChecksNothing) {
  OpenOnContent(R"({"values": {"launchad": "1", "app_resume_appopenad": "1"}})");
  Start(Scenes::Home);
  ASSERT_TRUE(WaitForFetchesEnded(1)) << log_.Text();
  RemoteConfigTracker* first = RemoteConfigTracker::instance.get();
  // The Ref tests false once its object is destroyed, which is how the copy's removal is seen
  // below.
  Ref<GameObject> copy = Instantiate(first->gameObject());
  Frames(30);
  EXPECT_FALSE(copy) << "the copy destroys its own object";
  EXPECT_EQ(RemoteConfigTracker::instance.get(), first);
  // A count of 1 shows that the copy did not run the initialization a second time before it went.
  EXPECT_EQ(log_.Count("Remote configuration and push messaging are initialized"), 1);
  EXPECT_EQ(session_.remoteConfig().fetchCalls(), 1);
}

TEST_F(RemoteConfigTrackerTest, RegistersForPushWithoutLoggingTheTokenAndAcknowledgesMessages) {
  OpenOnContent(R"({"values": {"launchad": "1", "app_resume_appopenad": "1"}})");
  Start(Scenes::Home);
  ASSERT_TRUE(FramesUntil([&] { return log_.Contains("Received Registration Token"); }, 600)) << log_.Text();
  const std::string token = ReadFileBytes(session_.push().tokenPath());
  // The file holds 64 token characters and one more byte. The searches below cut that byte off,
  // since a log line could contain the token without it and slip through.
  ASSERT_EQ(token.size(), 65u);
  // The registration is still announced once, so the loop below is not passing merely because
  // nothing was logged.
  EXPECT_EQ(log_.Count("[remote] Received Registration Token: "), 1);
  for (const std::string& line : log_.lines()) {
    EXPECT_EQ(line.find(token.substr(0, 64)), std::string::npos) << "the token reached the log: " << line;
    EXPECT_NE(line, "[remote] Received Registration Token: " + token.substr(0, 64));
  }

  // A message arrives as a file in the inbox, and its "from" field is what the log repeats.
  WriteFileBytes(session_.push().inbox() / "welcome.json", R"({"from": "/topics/news", "data": {"level": "3"}})");
  ASSERT_TRUE(FramesUntil([&] { return log_.Contains("Received a new message from"); }, 120)) << log_.Text();
  EXPECT_TRUE(log_.Contains("[remote] Received a new message from: /topics/news"));
  // The file is already gone when the acknowledgement is seen, so the same message is not left to
  // be picked up again.
  EXPECT_FALSE(std::filesystem::exists(session_.push().inbox() / "welcome.json"));
}

}  // namespace
}  // namespace tw::test
