// The remote switches and the reminder notification as the program reports them: starts of
// a fresh data folder on a content folder whose remote_config.json sets the launch advert
// switch, up to the launch advert the switch brings on the next start.
#include <gtest/gtest.h>

#include "support/ProgramRunner.h"
#include "support/TempDir.h"

namespace tw::test {
namespace {

class RemoteReport : public ::testing::TestWithParam<int> {
 protected:
  // One headless start on the test's data folder and content; returns the report.
  Json Start(const std::string& reportName, std::vector<std::string> extra = {}) {
    const std::string content = "file://" + (dir_ / "content").string();
    std::vector<std::string> args = {"--headless", "--data-dir=" + (dir_ / "data").string(),
                                     "--set",      "content.base_url=" + content,
                                     "--report",   (dir_ / reportName).string()};
    if (extra.empty()) extra = {"--frames", "90"};
    args.insert(args.end(), extra.begin(), extra.end());
    const int code = RunGameBinary(args, dir_ / "stderr.txt");
    EXPECT_EQ(code, 0) << ReadText(dir_ / "stderr.txt");
    return ReadJsonFile(dir_ / reportName);
  }
  // The test's content folder: the bundled advert creatives and a remote_config.json
  // setting "launchad" to `launchAd`.
  void WriteSwitch(int launchAd) {
    std::filesystem::create_directories(dir_ / "content");
    std::filesystem::copy(std::filesystem::path(TW_SOURCE_CONTENT) / "ads", dir_ / "content" / "ads",
                          std::filesystem::copy_options::recursive);
    WriteFileBytes(dir_ / "content" / "remote_config.json", R"({"version": 1, "values": {"launchad": ")" +
                                                                std::to_string(launchAd) +
                                                                R"(", "app_resume_appopenad": "1"}})");
  }
  // Scripted input of the run; returns the --input option for it.
  std::vector<std::string> Script(const std::string& name, const std::string& text, int frames) {
    WriteFileBytes(dir_ / name, text);
    return {"--level", "1", "--input", (dir_ / name).string(), "--frames", std::to_string(frames)};
  }
  static bool Shows(const Json& report, const char* format) {
    for (const Json& f : report["ads"]["shown"])
      if (f == format) return true;
    return false;
  }
  TempDir dir_;
};

TEST_P(RemoteReport, SwitchFromTheContentServerIsStoredAndReported) {
  const int launchAd = GetParam();
  WriteSwitch(launchAd);
  for (const char* run : {"first.json", "second.json"}) {
    SCOPED_TRACE(run);
    const Json r = Start(run);
    ASSERT_TRUE(r.is_object());
    EXPECT_EQ(r["remote"]["launchad"], launchAd);
    EXPECT_EQ(r["remote"]["app_resume_appopenad"], 1);
    EXPECT_EQ(r["remote"]["fetches"], 1);
    EXPECT_EQ(r["prefs"]["LaunchAdStatusInRemoteConfig"], launchAd);
    EXPECT_EQ(r["prefs"]["AppResumeAppOpenAdStatusInRemoteConfig"], 1);
    EXPECT_EQ(r["notification"], Json::parse(R"({"scheduled": true, "firstTrigger": 1800, "interval": 86400,
                                                 "badge": 0})"));
  }
}

// The first start takes the player's consent (and the switch); the second start shows the
// launch interstitial when the switch is 1 and no advert when it is 0. Level 1 is played so
// that the home screen's startup interstitial stays out of the picture.
TEST_P(RemoteReport, SwitchDecidesTheLaunchInterstitialOfTheNextStart) {
  const int launchAd = GetParam();
  WriteSwitch(launchAd);
  const Json first =
      Start("first.json", Script("consent.txt", "30 tap @/LaunchAds/LoadingCanvas/Cover/Consent/PlayButton\n", 90));
  ASSERT_TRUE(first.is_object());
  ASSERT_EQ(first["prefs"]["Policy"], 1) << "the consent panel's Play was tapped";
  EXPECT_FALSE(Shows(first, "interstitial")) << "no launch advert before consent";
  EXPECT_EQ(first["remote"]["launchad"], launchAd);
  EXPECT_EQ(first["prefs"]["LaunchAdStatusInRemoteConfig"], launchAd);

  const Json second = Start("second.json", {"--level", "1", "--frames", "240"});
  ASSERT_TRUE(second.is_object());
  EXPECT_EQ(Shows(second, "interstitial"), launchAd == 1) << second["ads"].dump();
  EXPECT_EQ(second["remote"]["launchad"], launchAd);
}

// Minimised and restored three times: three more fetches, each reported.
TEST_P(RemoteReport, EveryReturnFromTheHomeButtonFetchesAgain) {
  WriteSwitch(GetParam());
  const Json r = Start("home.json", Script("home.txt", "30 home\n60 home\n90 home\n", 150));
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["remote"]["fetches"], 4) << ReadText(dir_ / "stderr.txt");
}

INSTANTIATE_TEST_SUITE_P(LaunchAdSwitch, RemoteReport, ::testing::Values(0, 1));

}  // namespace
}  // namespace tw::test
