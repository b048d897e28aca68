// Start-up cost of the real game in a window: the time from process start to the exit of
// `tarnwick --frames 1` (it opens the window, loads the home scene, presents its first
// frame and quits), beside a bare SDL program that opens the same 540 x 960 window and
// presents one frame; run alternately in the same run, with the peak resident memory of
// each child. Needs a display (bench/run starts Xvfb).
//
//   startup_bench --game build-bench/tarnwick --bare build-bench/bare_window [--runs N]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/options.h"
#include "support/stats.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Result {
  bool ok = false;
  double ms = 0;      // process start to exit, wall clock
  double rssMiB = 0;  // peak resident set of the child
};

// Runs `args` to its end with stdout and stderr sent to /dev/null.
Result Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Result r;
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  const int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return r;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return r;
  r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  r.rssMiB = usage.ru_maxrss / 1024.0;  // KiB on Linux
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

using bench::Median;

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ReadOptions(argc, argv, {"--runs"});
  std::string game = options.game, bare = options.bare;
  const int runs = options.OwnInt("--runs", options.quick ? 3 : 15);
  if (game.empty() || bare.empty() || !options.display) {
    std::fprintf(stderr, "usage: startup_bench --game PATH --bare PATH [--runs N] (with DISPLAY set)\n");
    return 2;
  }
  game = fs::absolute(game).string();
  bare = fs::absolute(bare).string();

  // The game keeps its preferences in a data folder of its own and reads no user config:
  // the first (untimed) run creates the preference database, so the timed runs are the
  // start of a returning player.
  std::random_device rd;
  const fs::path home = fs::temp_directory_path() / ("tw-startup-bench-" + std::to_string(rd()));
  fs::create_directories(home / "config");
  fs::create_directories(home / "data");
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  const std::vector<std::string> gameArgs = {game, "--frames", "1"};
  const std::vector<std::string> bareArgs = {bare};

  // One untimed run of each: files in the page cache, the database created.
  const Result warmGame = Run(gameArgs), warmBare = Run(bareArgs);
  if (!warmGame.ok || !warmBare.ok) {
    std::fprintf(stderr, "startup_bench: %s failed to run\n", !warmGame.ok ? game.c_str() : bare.c_str());
    return 1;
  }
  std::vector<double> gameMs, bareMs, ratios, gameRss, bareRss;
  for (int i = 0; i < runs; ++i) {
    // Alternating order, so neither side always runs right after the other.
    const bool gameFirst = i % 2 == 0;
    const Result a = Run(gameFirst ? gameArgs : bareArgs);
    const Result b = Run(gameFirst ? bareArgs : gameArgs);
    const Result& g = gameFirst ? a : b;
    const Result& s = gameFirst ? b : a;
    if (!g.ok || !s.ok) {
      std::fprintf(stderr, "startup_bench: a run failed\n");
      return 1;
    }
    gameMs.push_back(g.ms);
    bareMs.push_back(s.ms);
    ratios.push_back(g.ms / s.ms);
    gameRss.push_back(g.rssMiB);
    bareRss.push_back(s.rssMiB);
  }
  std::error_code ec;
  fs::remove_all(home, ec);

  std::printf("startup: process start to exit, %d alternating runs each (game: --frames 1, home scene)\n", runs);
  std::printf("  game  %.1f ms (min %.1f, max %.1f), peak RSS %.1f MiB\n", Median(gameMs),
              *std::min_element(gameMs.begin(), gameMs.end()), *std::max_element(gameMs.begin(), gameMs.end()),
              Median(gameRss));
  std::printf("  bare  %.1f ms (min %.1f, max %.1f), peak RSS %.1f MiB\n", Median(bareMs),
              *std::min_element(bareMs.begin(), bareMs.end()), *std::max_element(bareMs.begin(), bareMs.end()),
              Median(bareRss));
  std::printf("figure startup_ratio %.3f\n", Median(ratios));
  std::printf("figure startup_game_ms %.1f\n", Median(gameMs));
  std::printf("figure startup_bare_ms %.1f\n", Median(bareMs));
  std::printf("figure startup_game_rss_mib %.1f\n", Median(gameRss));
  std::printf("figure startup_bare_rss_mib %.1f\n", Median(bareRss));
  return 0;
}
