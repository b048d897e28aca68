// The remote switches and the reminder notification as the program reports them: two
// starts of a fresh data folder on a content folder whose remote_config.json sets the
// launch advert switch.
#include <gtest/gtest.h>

#include "support/ProgramRunner.h"
#include "support/TempDir.h"

namespace tw::test {
namespace {

class RemoteReport : public ::testing::TestWithParam<int> {
 protected:
  // One headless start on the test's data folder and content; returns the report.
  Json Start(const std::string& reportName) {
    const std::string content = "file://" + (dir_ / "content").string();
    const int code = RunGameBinary({"--headless", "--frames", "90", "--data-dir=" + (dir_ / "data").string(),
                                    "--set", "content.base_url=" + content, "--report", (dir_ / reportName).string()},
                                   dir_ / "stderr.txt");
    EXPECT_EQ(code, 0) << ReadText(dir_ / "stderr.txt");
    return ReadJsonFile(dir_ / reportName);
  }
  TempDir dir_;
};

TEST_P(RemoteReport, SwitchFromTheContentServerIsStoredAndReported) {
  const int launchAd = GetParam();
  std::filesystem::create_directories(dir_ / "content");
  WriteFileBytes(dir_ / "content" / "remote_config.json",
                 R"({"version": 1, "values": {"launchad": ")" + std::to_string(launchAd) +
                     R"(", "app_resume_appopenad": "1"}})");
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

INSTANTIATE_TEST_SUITE_P(LaunchAdSwitch, RemoteReport, ::testing::Values(0, 1));

}  // namespace
}  // namespace tw::test
