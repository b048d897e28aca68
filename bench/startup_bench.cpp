// Start-up of the real game in a window: the wall time from spawning `tarnwick` to its first
// presented home frame, beside a bare SDL program that opens the same 540 x 960 window and
// presents one frame. Both are told to write one byte on a pipe the benchmark hands them
// (`--first-frame-fd 3`) right after that present returns, so the clock stops when the
// picture is up, not when the process has torn everything down. The two are alternated in
// one run, pair after pair, until the median ratio is known to a few per cent. Needs a
// display (bench/run starts Xvfb with -noreset, so no run pays for the server's reset).
//
//   startup_bench --game build-bench/tarnwick --bare build-bench/bare_window [--runs N] [--max-runs M]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

constexpr int kSignalFd = 3;            // where the child finds the pipe's write end
constexpr int kFirstFrameTimeoutMs = 20000;

struct Result {
  bool ok = false;
  double ms = 0;      // spawn to the byte that says the first frame is presented, wall clock
  double rssMiB = 0;  // peak resident set of the child over its whole run
};

// Spawns `args` with the write end of a pipe on descriptor 3 and stdout and stderr sent to
// /dev/null, waits for the child's byte, then for its exit.
Result Run(std::vector<std::string> args) {
  args.push_back("--first-frame-fd");
  args.push_back(std::to_string(kSignalFd));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Result r;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], kSignalFd);  // the copy is not close-on-exec
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  const int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (err != 0) {
    close(fds[0]);
    return r;
  }
  pollfd p{fds[0], POLLIN, 0};
  char byte = 0;
  bool signalled = false;
  if (poll(&p, 1, kFirstFrameTimeoutMs) == 1 && read(fds[0], &byte, 1) == 1) {
    r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    signalled = true;
  } else {
    kill(pid, SIGKILL);  // it never showed a frame: do not wait for it forever
  }
  close(fds[0]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return r;
  r.rssMiB = usage.ru_maxrss / 1024.0;  // KiB on Linux
  r.ok = signalled && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

using bench::Median;

// Half the width of a 95 % confidence interval of the median of `sorted`, from the order
// statistics around it (no assumption about the shape of the distribution).
double MedianHalfWidth(const std::vector<double>& sorted) {
  const double n = static_cast<double>(sorted.size());
  const double spread = 1.96 * std::sqrt(n) / 2;
  const int lo = std::max(0, static_cast<int>(std::floor(n / 2 - spread)));
  const int hi = std::min(static_cast<int>(n) - 1, static_cast<int>(std::ceil(n / 2 + spread)));
  return (sorted[hi] - sorted[lo]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ReadOptions(argc, argv, {"--runs", "--max-runs"});
  std::string game = options.game, bare = options.bare;
  const int minRuns = std::max(3, options.OwnInt("--runs", options.quick ? 3 : 15));
  const int maxRuns = std::max(minRuns, options.OwnInt("--max-runs", options.quick ? 3 : 120));
  if (game.empty() || bare.empty() || !options.display) {
    std::fprintf(stderr,
                 "usage: startup_bench --game PATH --bare PATH [--runs N] [--max-runs M] (with DISPLAY set)\n");
    return 2;
  }
  game = fs::absolute(game).string();
  bare = fs::absolute(bare).string();

  // The game keeps its preferences in a data folder of its own and reads no user config:
  // the first (untimed) runs create the preference database and the sprite cache, so the
  // timed runs are the start of a returning player who has accepted the terms.
  std::random_device rd;
  const fs::path home = fs::temp_directory_path() / ("tw-startup-bench-" + std::to_string(rd()));
  fs::create_directories(home / "config");
  fs::create_directories(home / "data");
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  const std::vector<std::string> gameArgs = {game, "--frames", "1", "--pref", "Policy=1"};
  const std::vector<std::string> bareArgs = {bare};

  // Untimed runs of each: files in the page cache, the database and sprite cache written.
  for (int i = 0; i < 2; ++i) {
    const Result warmGame = Run(gameArgs), warmBare = Run(bareArgs);
    if (!warmGame.ok || !warmBare.ok) {
      std::fprintf(stderr, "startup_bench: %s did not present a frame and exit cleanly\n",
                   !warmGame.ok ? game.c_str() : bare.c_str());
      return 1;
    }
  }
  std::vector<double> gameMs, bareMs, ratios, gameRss, bareRss;
  double halfWidth = 0;
  for (int i = 0; i < maxRuns; ++i) {
    // Alternating order, so neither side always runs right after the other.
    const bool gameFirst = i % 2 == 0;
    const Result a = Run(gameFirst ? gameArgs : bareArgs);
    const Result b = Run(gameFirst ? bareArgs : gameArgs);
    const Result& g = gameFirst ? a : b;
    const Result& s = gameFirst ? b : a;
    if (!g.ok || !s.ok) {
      std::fprintf(stderr, "startup_bench: a run of %s failed\n", !g.ok ? game.c_str() : bare.c_str());
      return 1;
    }
    gameMs.push_back(g.ms);
    bareMs.push_back(s.ms);
    ratios.push_back(g.ms / s.ms);
    gameRss.push_back(g.rssMiB);
    bareRss.push_back(s.rssMiB);
    if (static_cast<int>(ratios.size()) < minRuns) continue;
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    halfWidth = MedianHalfWidth(sorted);
    if (halfWidth <= 0.02 * Median(ratios)) break;  // the median is known to within 2 %
  }
  std::error_code ec;
  fs::remove_all(home, ec);

  const int runs = static_cast<int>(ratios.size());
  std::printf("startup: spawn to the first presented frame, %d alternating pairs (game: home scene)\n", runs);
  std::printf("  game  %.1f ms (min %.1f, max %.1f), peak RSS %.1f MiB\n", Median(gameMs),
              *std::min_element(gameMs.begin(), gameMs.end()), *std::max_element(gameMs.begin(), gameMs.end()),
              Median(gameRss));
  std::printf("  bare  %.1f ms (min %.1f, max %.1f), peak RSS %.1f MiB\n", Median(bareMs),
              *std::min_element(bareMs.begin(), bareMs.end()), *std::max_element(bareMs.begin(), bareMs.end()),
              Median(bareRss));
  std::printf("  ratio of each pair: median %.3f, 95 %% interval of the median +-%.3f\n", Median(ratios), halfWidth);
  std::printf("figure startup_first_present_ratio %.3f\n", Median(ratios));
  std::printf("figure startup_first_present_game_ms %.1f\n", Median(gameMs));
  std::printf("figure startup_first_present_bare_ms %.1f\n", Median(bareMs));
  std::printf("figure startup_game_rss_mib %.1f\n", Median(gameRss));
  std::printf("figure startup_bare_rss_mib %.1f\n", Median(bareRss));
  return 0;
}
