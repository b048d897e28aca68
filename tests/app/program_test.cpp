// The program as scripts and players start it: exit codes, the report, the screenshot and
// a recorded session replayed to the same end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "level/LifeManagement.h"
#include "platform/json.h"
#include "platform/net.h"
#include "support/ProgramRunner.h"

namespace tw::test {
namespace {

// The program's own messages ("tarnwick: ..."), leaving out the log lines of start-up.
long ErrorLines(const std::string& err) {
  long lines = 0;
  for (std::size_t at = 0; (at = err.find("tarnwick: ", at)) != std::string::npos; at += 10)
    if (at == 0 || err[at - 1] == '\n') ++lines;
  return lines;
}

class Program : public ::testing::Test {
 protected:
  Program() {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("tw-program-" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
  }
  ~Program() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Runs the game binary with `args` (no shell); returns its exit code.
  int Run(std::vector<std::string> args) {
    const bool ownFolder =
        std::any_of(args.begin(), args.end(), [](const std::string& a) { return a.rfind("--data-dir", 0) == 0; });
    if (!ownFolder) args.push_back("--data-dir=" + (dir_ / "data").string());
    return RunGameBinary(std::move(args), dir_ / "stderr.txt");
  }
  std::string Stderr() { return ReadText(dir_ / "stderr.txt"); }
  Json Report(const std::string& name) {
    std::ifstream in(dir_ / name);
    return Json::parse(in, nullptr, false);
  }
  std::string Path(const std::string& name) { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

TEST_F(Program, HeadlessRunWritesTheReport) {
  ASSERT_EQ(Run({"--headless", "--frames", "60", "--report", Path("r.json")}), 0) << Stderr();
  const Json r = Report("r.json");
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["scene"], "main");
  EXPECT_EQ(r["frames"], 60);
  EXPECT_TRUE(r["prefs"].is_object());
}

TEST_F(Program, BadCommandLinesAndSettingsExitWithTwoAndOneMessage) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--scene", "7"}, "--scene"},
      {{"--set", "no.such.key=1"}, "no.such.key"},
      {{"--set", "window.width=wide"}, "window.width"},
      {{"--headless", "--level", "1", "--throws", "1,2;x"}, "--throws: throw 2"},
      {{"--headless", "--pref", "Policy=on"}, "--pref: the value of Policy must be a whole number"},
      {{"--headless", "--set", "ads.sim.fill_rate=1.5"}, "setting 'ads.sim.fill_rate' must be from 0 to 1"},
      {{"--headless", "--set", "ads.sim.failure=often"}, "setting 'ads.sim.failure' must be none, no_fill"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    EXPECT_EQ(Run(c.args), 2);
    EXPECT_NE(Stderr().find(c.message), std::string::npos) << Stderr();
  }
  EXPECT_EQ(Run({"--help"}), 0);
}

// Output that does not reach its file is a failure of the run: one message, exit 1. Names
// that cannot be what they should are bad arguments: exit 2.
TEST_F(Program, OutputThatCannotBeWrittenFailsTheRun) {
  std::filesystem::create_symlink("/dev/full", dir_ / "full.png");
  std::filesystem::create_directories(dir_ / "folder.png");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {"screenshot on a full disk", {"--screenshot", Path("full.png")}, 1, "Error writing"},
      {"report on a full disk", {"--report", "/dev/full"}, 1, "No space left on device"},
      {"recording on a full disk", {"--record", "/dev/full"}, 1, "No space left on device"},
      {"report into a folder", {"--report", Path("folder.png")}, 1, "it is a folder"},
      {"screenshot into a folder", {"--screenshot", Path("folder.png")}, 1, "cannot save the screenshot"},
      {"input script that is a folder", {"--input", Path("folder.png")}, 2, "is a folder, not an input script"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"--headless", "--frames", "3"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Run(args), c.code);
    const std::string err = Stderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(ErrorLines(err), 1) << err;
  }
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full")) << "a device is written in place, never replaced";
}

// A data folder that cannot even be looked at is one message and exit 1, not an exception.
TEST_F(Program, UnusableDataFoldersFailWithOneMessage) {
  std::filesystem::create_symlink(dir_ / "loop", dir_ / "loop");
  const std::string tooLong = "/tmp/" + std::string(300, 'n') + "/data";
  for (const std::string& folder : {Path("loop"), tooLong, Path("loop") + "/data"}) {
    SCOPED_TRACE(folder.substr(0, 60));
    std::vector<std::string> args{"--headless", "--frames", "1", "--data-dir=" + folder};
    EXPECT_EQ(Run(args), 1);
    const std::string err = Stderr();
    EXPECT_NE(err.find("cannot use the data folder"), std::string::npos) << err;
    EXPECT_EQ(ErrorLines(err), 1) << err;
  }
}

// What a message repeats of the command line cannot drive the terminal or flood it.
TEST_F(Program, EchoedArgumentsAreEscapedAndCut) {
  EXPECT_EQ(Run({"--bogus\x1b[2J\x07" + std::string(100000, 'x')}), 2);
  const std::string err = Stderr();
  EXPECT_EQ(err.find('\x1b'), std::string::npos);
  EXPECT_NE(err.find("--bogus\\x1b[2J\\x07"), std::string::npos) << err.substr(0, 200);
  EXPECT_LT(err.size(), 500u);
}

// A first run shows the consent panel over the level: throws that can never be made end the
// run with a message instead of waiting for ever.
TEST_F(Program, ThrowsThatCanNeverBeMadeEndTheRun) {
  EXPECT_EQ(Run({"--headless", "--level", "1", "--throws", "-1.5,-0.8"}), 1);
  EXPECT_NE(Stderr().find("--throws: throw 1 could not be made"), std::string::npos) << Stderr();
}

TEST_F(Program, LevelRunReportsTheLevelAndSavesAScreenshot) {
  ASSERT_EQ(Run({"--headless", "--level", "3", "--frames", "30", "--report", Path("r.json"), "--screenshot",
                 Path("s.png"), "--set", "level.intro=false"}),
            0)
      << Stderr();
  const Json r = Report("r.json");
  EXPECT_EQ(r["scene"], "game");
  EXPECT_EQ(r["level"], 3);
  EXPECT_EQ(r["CurrentGameState"], "Playing");
  LifeManagement::LevelSetup setup;
  ASSERT_TRUE(LifeManagement::SetupFor(3, setup));
  EXPECT_EQ(r["TotalBallCount"], setup.balls);
  EXPECT_EQ(r["currentBirdIndex"], 0);
  EXPECT_GT(r["TotalBottleCount"].get<int>(), 0);
  EXPECT_EQ(r["prefs"]["SelectedLevelNumber"], 3);
  // A 540 x 960 PNG: check the signature and the size in its header.
  std::ifstream png(Path("s.png"), std::ios::binary);
  unsigned char head[24] = {};
  png.read(reinterpret_cast<char*>(head), sizeof head);
  ASSERT_EQ(head[1], 'P');
  ASSERT_EQ(head[2], 'N');
  EXPECT_EQ((head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19], 540);
  EXPECT_EQ((head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23], 960);
}

// A scripted tap must land on its object: one that is missing, hidden, inactive or covered by
// another control is a fault of the script, reported in one message with exit code 2, and
// nothing else is tapped in its place.
TEST_F(Program, ScriptTappingAnObjectThatCannotBeTappedExitsWithTwoAndOneMessage) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* script;
    const char* message;
  };
  // The terms are accepted and the start-up cover is down by frame 200, as for a returning player.
  const Case cases[] = {
      {"hidden panel's button",
       {"--level", "31"},
       "200 tap @/Canvas/PausePanel/Buttons/Home\n",
       "in.txt:1: tap @/Canvas/PausePanel/Buttons/Home: the object is hidden"},
      {"inactive world object",
       {"--level", "31"},
       "200 tap \"@/Main Camera/Picture/Image\"\n",
       "in.txt:1: tap @/Main Camera/Picture/Image: the object is hidden"},
      {"missing object",
       {"--scene", "0"},
       "200 tap @/UICanvas/NoSuchButton\n",
       "in.txt:1: tap @/UICanvas/NoSuchButton: there is no such object"},
      {"covered control",
       {"--scene", "0"},
       "200 tap @/UICanvas/BottomBar/SettingsButton\n220 tap @/UICanvas/PlayButton\n",
       "in.txt:2: tap @/UICanvas/PlayButton: the object is covered by UICanvas/SettingsPanel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(Path("in.txt")) << c.script;
    std::vector<std::string> args{"--headless", "--frames",     "300",      "--pref",      "Policy=1",
                                  "--input",    Path("in.txt"), "--report", Path("r.json")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::filesystem::remove(Path("r.json"));
    EXPECT_EQ(Run(args), 2);
    const std::string err = Stderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    int messages = 0;
    for (std::size_t at = err.find("tarnwick: "); at != std::string::npos; at = err.find("tarnwick: ", at + 1))
      ++messages;
    EXPECT_EQ(messages, 1) << "one message:\n" << err;
    EXPECT_FALSE(std::filesystem::exists(Path("r.json"))) << "the run stopped at the fault";
  }
  // A tap on what is there works: level 31 stays level 31, paused.
  std::ofstream(Path("in.txt")) << "200 tap @/Canvas/HUD/PauseButton\n";
  ASSERT_EQ(Run({"--headless", "--level", "31", "--frames", "240", "--pref", "Policy=1", "--input", Path("in.txt"),
                 "--report", Path("r.json")}),
            0)
      << Stderr();
  const Json r = Report("r.json");
  EXPECT_EQ(r["level"], 31);
  EXPECT_NE(r.dump().find("PausePanel"), std::string::npos) << r.dump();
}

TEST_F(Program, RecordedInputReplaysToTheSameEnd) {
  // A scripted drag on the ball of level 1, recorded, then the recording replayed.
  std::ofstream(Path("in.txt"))
      << "# pull and throw\n40 down @/SlingShot/WaitPosition\n41 move 150 360\n42 move 100 330\n43 up 100 330\n";
  // The script's frames count from a ball loaded at once: no level intro.
  // A returning player without adverts: the first-run consent panel, or on the second run the
  // launch advert the first run's remote switches turn on, would cover the ball.
  ASSERT_EQ(Run({"--headless", "--level", "1", "--frames", "520", "--input", Path("in.txt"), "--record",
                 Path("rec.txt"), "--report", Path("a.json"), "--set", "level.intro=false", "--pref", "Policy=1",
                 "--pref", "TarnwickNoAds=1"}),
            0)
      << Stderr();
  ASSERT_EQ(Run({"--headless", "--level", "1", "--frames", "520", "--input", Path("rec.txt"), "--report",
                 Path("b.json"), "--set", "level.intro=false", "--pref", "Policy=1", "--pref", "TarnwickNoAds=1"}),
            0)
      << Stderr();
  const Json a = Report("a.json"), b = Report("b.json");
  EXPECT_LT(a["TotalBallCount"].get<int>(), 4) << "the scripted pull threw the ball";
  for (const char* key : {"CurrentGameState", "TotalBallCount", "TotalBottleCount", "currentBirdIndex"})
    EXPECT_EQ(a[key], b[key]) << key;
}

TEST_F(Program, PrefsAreStoredBeforeTheFirstSceneAndTheReportShowsAdsTimeAndPanels) {
  ASSERT_EQ(Run({"--headless", "--level", "1", "--pref", "Policy=1", "--pref", "LaunchAdTimeoutInRemoteConfig=9",
                 "--pref", "Policy=1", "--frames", "150", "--report", Path("r.json")}),
            0)
      << Stderr();
  const Json r = Report("r.json");
  EXPECT_EQ(r["prefs"]["Policy"], 1);
  EXPECT_EQ(r["prefs"]["LaunchAdTimeoutInRemoteConfig"], 9);
  EXPECT_EQ(r["timeScale"], 1.0);
  EXPECT_EQ(r["panels"], Json::array({"HUD"})) << "only the level's HUD is on screen while playing";
  ASSERT_TRUE(r["ads"].is_object());
  // The level asks for its game-over interstitial; the app keeps a rewarded video loaded.
  const Json& requested = r["ads"]["requested"];
  ASSERT_TRUE(requested.is_array());
  EXPECT_NE(std::find(requested.begin(), requested.end(), "interstitial"), requested.end()) << requested.dump();
  EXPECT_NE(std::find(requested.begin(), requested.end(), "rewarded"), requested.end()) << requested.dump();
  EXPECT_EQ(r["ads"]["shown"], Json::array());
  EXPECT_TRUE(r["ads"]["onScreen"].is_null());
}

TEST_F(Program, ThrowsWithFramesGoOnToThatFrame) {
  const std::string throws = "-1.3,-0.6";
  ASSERT_EQ(Run({"--headless", "--level", "1", "--pref", "Policy=1", "--throws", throws, "--frames", "900", "--report",
                 Path("r.json")}),
            0)
      << Stderr();
  const Json r = Report("r.json");
  EXPECT_EQ(r["frames"], 900) << "the run does not stop when the throws are done";
  EXPECT_LT(r["TotalBallCount"].get<int>(), 4) << "the throw was made";
}

TEST_F(Program, RecordedFocusAndMinimisingReplayInTheirFrames) {
  std::ofstream(Path("in.txt")) << "20 home\n30 focus lost\n35 focus gained / focus lost\n";
  ASSERT_EQ(Run({"--headless", "--level", "1", "--frames", "40", "--input", Path("in.txt"), "--record", Path("rec.txt"),
                 "--report", Path("a.json")}),
            0)
      << Stderr();
  std::ifstream rec(Path("rec.txt"));
  std::stringstream lines;
  lines << rec.rdbuf();
  for (const char* line : {"20 minimise\n20 focus lost\n21 restore\n21 focus gained\n", "30 focus lost\n",
                           "35 focus gained\n35 focus lost\n"})
    EXPECT_NE(lines.str().find(line), std::string::npos) << line << " in:\n" << lines.str();
  ASSERT_EQ(
      Run({"--headless", "--level", "1", "--frames", "40", "--input", Path("rec.txt"), "--report", Path("b.json")}), 0)
      << Stderr();
  EXPECT_EQ(Report("a.json")["focus"], false);
  EXPECT_EQ(Report("b.json")["focus"], false);
}

TEST_F(Program, ScriptedFocusLossAndTheHomeButtonReachTheGame) {
  struct Case {
    const char* script;
    bool focus;
  };
  const Case cases[] = {
      {"30 focus lost\n", false},
      {"30 focus lost\n40 focus gained\n", true},
      {"30 focus lost\n39 home\n", true},  // back from the home screen (frame 40) with focus
      {"40 home\n", false},                // minimised in the last frame: the run ends in the background
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::ofstream(Path("in.txt")) << c.script;
    ASSERT_EQ(
        Run({"--headless", "--level", "1", "--frames", "41", "--input", Path("in.txt"), "--report", Path("r.json")}), 0)
        << Stderr();
    const Json r = Report("r.json");
    EXPECT_EQ(r["frames"], 41);
    EXPECT_EQ(r["focus"], c.focus);
  }
  std::ofstream(Path("bad.txt")) << "30 focus maybe\n";
  EXPECT_EQ(Run({"--headless", "--frames", "5", "--input", Path("bad.txt")}), 2);
  EXPECT_NE(Stderr().find("focus: expected lost or gained"), std::string::npos) << Stderr();
}

// The start-up advert flows as a script sees them in the report: a first run waits on the
// consent panel; with the terms accepted and the launch switch at 1 the launch interstitial
// comes from the desktop's ad network and the cover is gone.
TEST_F(Program, ReportShowsTheConsentWaitingAndThenTheLaunchInterstitial) {
  ASSERT_EQ(Run({"--headless", "--frames", "1200", "--report", Path("first.json")}), 0) << Stderr();
  const Json first = Report("first.json");
  ASSERT_TRUE(first.is_object() && first["ads"].is_object());
  EXPECT_EQ(first["ads"]["launchCover"], true) << "the consent panel waits for the player";
  EXPECT_EQ(first["ads"]["welcomeBack"], false);

  ASSERT_EQ(Run({"--headless", "--pref", "Policy=1", "--pref", "LaunchAdStatusInRemoteConfig=1", "--frames", "600",
                 "--report", Path("second.json")}),
            0)
      << Stderr();
  const Json second = Report("second.json");
  ASSERT_TRUE(second.is_object() && second["ads"].is_object());
  EXPECT_EQ(second["ads"]["launchCover"], false);
  EXPECT_EQ(second["ads"]["startupCover"], false);
  const Json& shown = second["ads"]["shown"];
  ASSERT_TRUE(shown.is_array());
  const bool interstitial = std::find(shown.begin(), shown.end(), Json("interstitial")) != shown.end();
  // Without a network interface the launch advert is skipped and the cover goes at once.
  const bool online = Network::reachability() != NetworkReachability::NotReachable;
  EXPECT_EQ(interstitial, online) << second["ads"].dump();
}

}  // namespace
}  // namespace tw::test
