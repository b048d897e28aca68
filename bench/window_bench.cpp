// What the game costs a player's machine in its window: CPU per wall second of an idle home
// screen and of a level at rest, at the phone's 540 x 960 and at 1080 x 1920, and the drawn
// frame of level 36 with vsync off. Each is read from the report of a real run of the game
// (`--frames N --report`), so it is the program a player starts, window and all. Needs a
// display (bench/run starts Xvfb). The CPU figures are fractions of one core; the frame
// figure is milliseconds from the start of a frame's work to the return of its present.
//
//   window_bench --game build-bench/tarnwick [--seconds S]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/options.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
  nlohmann::json report;  // null on failure
  double cpu = 0;         // user + system seconds of the child
  double wall = 0;        // seconds from spawn to exit
};

// Runs the game with `args` to its end.
Run RunGame(const std::string& game, std::vector<std::string> args) {
  std::random_device rd;
  const fs::path dir = fs::temp_directory_path() / ("tw-window-bench-" + std::to_string(rd()));
  fs::create_directories(dir);
  const fs::path report = dir / "report.json";
  // A player who has accepted the terms, with no advert filled: the screens themselves.
  std::vector<std::string> all = {game,       "--data-dir",    (dir / "data").string(),
                                  "--report", report.string(), "--pref",
                                  "Policy=1", "--set",         "ads.sim.fill_rate=0"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t io;
  posix_spawn_file_actions_init(&io);
  posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  Run out;
  const auto start = std::chrono::steady_clock::now();
  if (posix_spawn(&pid, game.c_str(), &io, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    out.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    std::ifstream in(report);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && in) out.report = nlohmann::json::parse(in, nullptr, false);
    if (out.report.is_discarded()) out.report = nlohmann::json();
  }
  posix_spawn_file_actions_destroy(&io);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ReadOptions(argc, argv, {"--seconds"});
  const std::string game = options.game;
  const int seconds = options.OwnInt("--seconds", options.quick ? 2 : 10);
  if (game.empty() || !options.display) {
    std::fprintf(stderr, "usage: window_bench --game PATH [--seconds S] (with DISPLAY set)\n");
    return 2;
  }
  const std::string frames = std::to_string(seconds * 60);
  struct Case {
    const char* figure;
    std::vector<std::string> args;
  };
  const std::vector<std::string> big = {"--set", "window.width=1080", "--set", "window.height=1920"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<Case> cases = {
      {"idle_home_cpu_540", {"--frames", frames}},
      {"idle_home_cpu_1080", with({"--frames", frames}, big)},
      {"level_at_rest_cpu_540", {"--frames", frames, "--level", "36"}},
      {"level_at_rest_cpu_1080", with({"--frames", frames, "--level", "36"}, big)},
  };
  // Steady state: a run of twice the length against one of the length, so start-up and
  // shutdown cancel out: (cpu2 - cpu1) / (wall2 - wall1).
  const std::string twice = std::to_string(seconds * 120);
  int failed = 0;
  for (const Case& c : cases) {
    const Run shorter = RunGame(game, c.args);
    std::vector<std::string> longer = c.args;
    longer[1] = twice;
    const Run run = RunGame(game, longer);
    if (!shorter.report.contains("cpuPerWallSecond") || !run.report.contains("cpuPerWallSecond") ||
        run.wall <= shorter.wall) {
      std::fprintf(stderr, "window_bench: %s: the game did not report\n", c.figure);
      ++failed;
      continue;
    }
    std::printf("figure %s %.3f\n", c.figure, (run.cpu - shorter.cpu) / (run.wall - shorter.wall));
    std::printf("figure %s_with_startup %.3f\n", c.figure, run.report["cpuPerWallSecond"].get<double>());
  }
  // The drawn frame of level 36 without the refresh wait, at both sizes.
  for (const auto& [figure, size] :
       {std::pair{"level36_frame_ms_540", std::vector<std::string>{}}, std::pair{"level36_frame_ms_1080", big}}) {
    const nlohmann::json r =
        RunGame(game, with({"--frames", "600", "--level", "36", "--set", "window.vsync=false"}, size)).report;
    if (!r.contains("frameMs")) {
      std::fprintf(stderr, "window_bench: %s: the game did not report\n", figure);
      ++failed;
      continue;
    }
    std::printf("figure %s %.2f\n", figure, r["frameMs"]["median"].get<double>());
    std::printf("figure %s_p99 %.2f\n", figure, r["frameMs"]["p99"].get<double>());
  }
  return failed ? 1 : 0;
}
