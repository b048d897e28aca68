// The program as scripts and players start it: exit codes, the report, the screenshot and
// a recorded session replayed to the same end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/json.h"

extern char** environ;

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
    args.insert(args.begin(), TW_GAME_BINARY);
    const bool ownFolder =
        std::any_of(args.begin(), args.end(), [](const std::string& a) { return a.rfind("--data-dir", 0) == 0; });
    if (!ownFolder) args.push_back("--data-dir=" + (dir_ / "data").string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string err = (dir_ / "stderr.txt").string();
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Stderr() {
    std::ifstream in(dir_ / "stderr.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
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
  ASSERT_EQ(
      Run({"--headless", "--level", "3", "--frames", "30", "--report", Path("r.json"), "--screenshot", Path("s.png")}),
      0)
      << Stderr();
  const Json r = Report("r.json");
  EXPECT_EQ(r["scene"], "game");
  EXPECT_EQ(r["level"], 3);
  EXPECT_EQ(r["CurrentGameState"], "Playing");
  EXPECT_EQ(r["TotalBallCount"], 4);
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

TEST_F(Program, RecordedInputReplaysToTheSameEnd) {
  // A scripted drag on the ball of level 1, recorded, then the recording replayed.
  std::ofstream(Path("in.txt"))
      << "# pull and throw\n40 down @/SlingShot/WaitPosition\n41 move 150 360\n42 move 100 330\n43 up 100 330\n";
  ASSERT_EQ(Run({"--headless", "--level", "1", "--frames", "520", "--input", Path("in.txt"), "--record",
                 Path("rec.txt"), "--report", Path("a.json")}),
            0)
      << Stderr();
  ASSERT_EQ(
      Run({"--headless", "--level", "1", "--frames", "520", "--input", Path("rec.txt"), "--report", Path("b.json")}), 0)
      << Stderr();
  const Json a = Report("a.json"), b = Report("b.json");
  EXPECT_LT(a["TotalBallCount"].get<int>(), 4) << "the scripted pull threw the ball";
  for (const char* key : {"CurrentGameState", "TotalBallCount", "TotalBottleCount", "currentBirdIndex"})
    EXPECT_EQ(a[key], b[key]) << key;
}

}  // namespace
}  // namespace tw::test
