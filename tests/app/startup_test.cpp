// The program's start as a launcher sees it: the byte that says the first frame is up, and
// the modules found beside the program, or missing and leaving their feature off while the
// game plays on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/json.h"
#include "support/ProgramRunner.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

extern char** environ;

namespace tw::test {
namespace {

namespace fs = std::filesystem;

struct Spawned {
  int exitCode = -1;
  std::string signal;  // every byte read from the pipe on descriptor 3, until it closed
};

// Runs `binary` with `args`, the write end of a pipe on descriptor 3 and stderr in
// `stderrPath`; reads the pipe until the program closes it (10 s at most), then waits.
Spawned RunWithSignalPipe(const std::string& binary, std::vector<std::string> args, const fs::path& stderrPath) {
  args.insert(args.begin(), binary);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Spawned out;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return out;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return out;
  }
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) break;
    char buf[16];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.signal.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

class Startup : public ::testing::Test {
 protected:
  std::vector<std::string> Headless(int frames) {
    return {"--headless", "--frames", std::to_string(frames), "--data-dir", (dir_ / "data").string(),
            "--report", (dir_ / "r.json").string()};
  }
  Json Report() { return ReadJsonFile(dir_ / "r.json"); }
  std::string Stderr() { return ReadText(dir_ / "err.txt"); }
  TempDir dir_;
};

TEST_F(Startup, TheFirstFrameIsSignalledOnceOnTheDescriptorGiven) {
  std::vector<std::string> args = Headless(30);
  args.push_back("--first-frame-fd=3");
  const Spawned run = RunWithSignalPipe(TW_GAME_BINARY, args, dir_ / "err.txt");
  EXPECT_EQ(run.exitCode, 0) << Stderr();
  EXPECT_EQ(run.signal, "F") << "one byte, then the descriptor is closed";
  EXPECT_EQ(Report()["frames"], 30) << "the game goes on after it";
}

TEST_F(Startup, ADescriptorThatCannotBeWrittenIsToldAndTheGameGoesOn) {
  std::vector<std::string> args = Headless(5);
  args.push_back("--first-frame-fd=250");  // nothing is open there
  ASSERT_EQ(RunGameBinary(args, dir_ / "err.txt"), 0) << Stderr();
  EXPECT_NE(Stderr().find("tarnwick: --first-frame-fd 250: Bad file descriptor"), std::string::npos) << Stderr();
  EXPECT_EQ(Report()["frames"], 5);
}

TEST_F(Startup, ModulesAreTakenFromBesideTheProgramOrLeftOutWithTheReason) {
  // The game as built, and the same program alone in a folder without its modules; the
  // content served over HTTP (the client is loaded for it) or the bundled folder (read from
  // disk: curl is not loaded at all).
  const fs::path alone = dir_ / "alone";
  fs::create_directories(alone);
  fs::copy_file(TW_GAME_BINARY, alone / "tarnwick");
  TestHttpServer server;
  server.ServeFolder(TW_SOURCE_CONTENT);
  const std::string served = server.url("");
  struct Case {
    std::string binary;
    std::string contentUrl;  // "" for the bundled folder
    std::string httpState;
    std::string detail;  // the module's path, or the start of its error
    bool remoteArrives;  // the remote switches are read within the run's 5 frames
  } const cases[] = {
      {TW_GAME_BINARY, served, "loaded", (fs::path(TW_BUILD_DIR) / "tarnwick-http.so").string(), false},
      {(alone / "tarnwick").string(), served, "failed",
       "tarnwick-http.so is not installed (looked in " + alone.string() + ", " +
           (alone.parent_path() / "lib/tarnwick").string() + ")",
       false},
      {TW_GAME_BINARY, "", "not loaded", "", true},
      {(alone / "tarnwick").string(), "", "not loaded", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.binary + " " + c.contentUrl);
    std::vector<std::string> args = Headless(5);
    args.insert(args.end(), {"--set", "log.keep_on=true"});
    if (!c.contentUrl.empty()) args.insert(args.end(), {"--set", "content.base_url=" + c.contentUrl});
    const Spawned run = RunWithSignalPipe(c.binary, args, dir_ / "err.txt");
    ASSERT_EQ(run.exitCode, 0) << Stderr();
    const Json r = Report();
    EXPECT_EQ(r["scene"], "main");
    EXPECT_EQ(r["modules"]["http"]["state"], c.httpState) << r["modules"].dump();
    if (!c.detail.empty()) {
      const Json& detail = c.httpState == "loaded" ? r["modules"]["http"]["path"] : r["modules"]["http"]["error"];
      ASSERT_TRUE(detail.is_string()) << r["modules"].dump();
      EXPECT_EQ(detail.get<std::string>().rfind(c.detail, 0), 0u) << detail;
    }
    // Without the client the bundled content is still read from disk: the remote switches
    // arrive as in every run.
    if (c.remoteArrives) EXPECT_EQ(r["prefs"]["LaunchAdStatusInRemoteConfig"], 1) << r["prefs"].dump();
    if (c.httpState == "failed")
      EXPECT_NE(Stderr().find("[modules] " + c.detail + "; only file:// addresses are fetched"), std::string::npos)
          << Stderr();
  }
}

}  // namespace
}  // namespace tw::test
