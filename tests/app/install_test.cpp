// `cmake --install` into a staging folder (DESTDIR), as a package build does: the program,
// its modules, its assets and content, the menu entry and the icon land under the standard
// prefixes, and the installed program plays from the installed files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/json.h"
#include "support/TestHttpServer.h"

extern char** environ;

namespace tw::test {
namespace {

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs `args` (no shell) with `extraEnv` added; stdout and stderr go to `log`.
int RunProgram(std::vector<std::string> args, const std::vector<std::string>& extraEnv, const std::filesystem::path& log) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Install, StagesTheGameUnderTheStandardPrefixesAndTheInstalledGameRuns) {
  const auto dir = std::filesystem::temp_directory_path() / ("tw-install-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  const auto stage = dir / "stage";
  ASSERT_EQ(RunProgram({TW_CMAKE_COMMAND, "--install", TW_BUILD_DIR, "--prefix", "/usr"}, {"DESTDIR=" + stage.string()},
                dir / "install.log"),
            0)
      << ReadFile(dir / "install.log");
  const auto usr = stage / "usr";
  for (const char* file : {"bin/tarnwick", "share/tarnwick/assets/scenes/main.json",
                           "share/tarnwick/assets/levels/level_01.json", "share/tarnwick/content/remote_config.json",
                           "share/applications/tarnwick.desktop", "share/icons/hicolor/scalable/apps/tarnwick.svg"})
    EXPECT_TRUE(std::filesystem::is_regular_file(usr / file)) << file;
  const std::string entry = ReadFile(usr / "share/applications/tarnwick.desktop");
  for (const char* line : {"[Desktop Entry]", "\nType=Application\n", "\nExec=tarnwick\n", "\nIcon=tarnwick\n",
                           "\nCategories=Game;"})
    EXPECT_NE(entry.find(line), std::string::npos) << line;

  const std::string game = (usr / "bin/tarnwick").string();
  const std::vector<std::string> common = {"--headless", "--frames", "5", "--data-dir", (dir / "data").string()};
  // The content over HTTP, so that the game loads its HTTP module.
  TestHttpServer server;
  server.ServeFolder(TW_SOURCE_CONTENT);
  std::vector<std::string> args = {game};
  args.insert(args.end(), common.begin(), common.end());
  args.insert(args.end(), {"--report", (dir / "r.json").string(), "--set", "content.base_url=" + server.url("")});
  ASSERT_EQ(RunProgram(args, {}, dir / "run.log"), 0) << ReadFile(dir / "run.log");
  const Json report = Json::parse(ReadFile(dir / "r.json"), nullptr, false);
  EXPECT_EQ(report["scene"], "main");
  // Its modules are installed with it and found there (the build folder is not looked in).
  const auto modules = usr / TW_MODULE_INSTALL_DIR;
  for (const char* file : {"tarnwick-video.so", "tarnwick-http.so", "tarnwick-notify.so"})
    EXPECT_TRUE(std::filesystem::is_regular_file(modules / file)) << file;
  EXPECT_EQ(report["modules"]["http"]["state"], "loaded") << report["modules"].dump();
  EXPECT_EQ(report["modules"]["http"]["path"], (modules / "tarnwick-http.so").lexically_normal().string());

  // It reads the installed scenes, not the source tree's (which still has them): without the
  // installed home scene it cannot start.
  std::filesystem::remove(usr / "share/tarnwick/assets/scenes/main.json");
  args = {game};
  args.insert(args.end(), common.begin(), common.end());
  EXPECT_EQ(RunProgram(args, {}, dir / "broken.log"), 1);
  EXPECT_NE(ReadFile(dir / "broken.log").find("scenes/main.json"), std::string::npos) << ReadFile(dir / "broken.log");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace tw::test
