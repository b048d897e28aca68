// Start-up of the real game in a window: the wall time from spawning `tarnwick` to its first
// presented home frame, beside the bare SDL program that opens the same 540 x 960 window and
// presents one frame. Both are told to write one byte on a pipe the benchmark hands them
// (`--first-frame-fd 3`) right after that present returns, so the clock stops when the
// picture is up, not when the process has torn everything down. The two alternate in one
// run, round after round, until the median ratio is known to within 2 % (at most
// --max-runs rounds). A returning player: the terms accepted, the sprite cache warm.
//
//   startup_bench [--game PATH] [--bare PATH] [--runs N] [--max-runs M] [--quick]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/alternate.h"
#include "support/figures.h"
#include "support/options.h"
#include "support/stats.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kSignalFd = 3;  // where the child finds the pipe's write end
constexpr int kFirstFrameTimeoutMs = 20000;

struct Start {
  double seconds = -1;  // spawn to the first-frame byte; negative when it never came
  double rssMiB = -1;   // peak resident set of the child up to its first frame; -1 when unread
};

// The peak resident set of a running process (VmHWM), in MiB; -1 once it has gone. Read from
// /proc while the child runs: the kernel's figure at exit (wait4's ru_maxrss) also counts the
// benchmark's own pages, which a spawned child shares until its exec.
double PeakRssMiB(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (!f) return -1;
  char line[256];
  double kib = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atof(line + 6);
  std::fclose(f);
  return kib < 0 ? -1 : kib / 1024.0;
}

// Spawns `args` with the write end of a pipe on descriptor 3 and stdout and stderr sent to
// /dev/null, waits for the child's byte, then for its exit (which is not timed).
Start Run(std::vector<std::string> args) {
  args.push_back("--first-frame-fd");
  args.push_back(std::to_string(kSignalFd));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Start out;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return out;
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
    return out;
  }
  pollfd p{fds[0], POLLIN, 0};
  char byte = 0;
  double seconds = -1;
  if (poll(&p, 1, kFirstFrameTimeoutMs) == 1 && read(fds[0], &byte, 1) == 1) {
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.rssMiB = PeakRssMiB(pid);
  } else {
    kill(pid, SIGKILL);  // it never showed a frame: do not wait for it forever
  }
  close(fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return out;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) out.seconds = seconds;
  return out;
}

// Half the width of a 95 % confidence interval of the median of `values`, from the order
// statistics around it (no assumption about the shape of the distribution).
double MedianHalfWidth(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const double n = static_cast<double>(values.size());
  const double spread = 1.96 * std::sqrt(n) / 2;
  const int lo = std::max(0, static_cast<int>(std::floor(n / 2 - spread)));
  const int hi = std::min(static_cast<int>(n) - 1, static_cast<int>(std::ceil(n / 2 + spread)));
  return (values[hi] - values[lo]) / 2;
}

void Append(bench::Alternated& all, const bench::Alternated& more) {
  all.ratios.insert(all.ratios.end(), more.ratios.begin(), more.ratios.end());
  all.ours.insert(all.ours.end(), more.ours.begin(), more.ours.end());
  all.reference.insert(all.reference.end(), more.reference.begin(), more.reference.end());
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ReadOptions(argc, argv, {"--runs", "--max-runs"});
  const int minRuns = std::max(3, options.OwnInt("--runs", options.quick ? 3 : 15));
  const int maxRuns = std::max(minRuns, options.OwnInt("--max-runs", options.quick ? 3 : 120));
  if (options.game.empty() || options.bare.empty() || !options.display) {
    std::fprintf(stderr, "usage: startup_bench --game PATH --bare PATH [--runs N] [--max-runs M] (with DISPLAY set)\n");
    return 2;
  }
  const std::string game = fs::absolute(options.game).string(), bare = fs::absolute(options.bare).string();

  // The game keeps its preferences and sprite cache in a data folder of its own and reads no
  // user config; the warm-up runs fill both, so the timed runs are a returning player's.
  const bench::TempDir home("tw-startup-bench-");
  fs::create_directories(fs::path(home.path()) / "config");
  fs::create_directories(fs::path(home.path()) / "data");
  setenv("XDG_CONFIG_HOME", (fs::path(home.path()) / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (fs::path(home.path()) / "data").c_str(), 1);
  const std::vector<std::string> gameArgs = {game, "--frames", "1", "--pref", "Policy=1"};
  const std::vector<std::string> bareArgs = {bare};
  if (Run(gameArgs).seconds < 0 || Run(bareArgs).seconds < 0) {
    bench::PrintFailure("startup_bench", "the game or the bare window did not present a frame and exit cleanly");
    return 1;
  }

  std::vector<double> gameRss, bareRss;
  const bench::Measure ours = [&] {
    const Start s = Run(gameArgs);
    if (s.rssMiB > 0) gameRss.push_back(s.rssMiB);
    return s.seconds;
  };
  const bench::Measure reference = [&] {
    const Start s = Run(bareArgs);
    if (s.rssMiB > 0) bareRss.push_back(s.rssMiB);
    return s.seconds;
  };
  // As many rounds as the median needs: a first batch, then more until it settles.
  bench::Alternated all = bench::Alternate(minRuns, ours, reference);
  double halfWidth = all.ok() ? MedianHalfWidth(all.ratios) : 0;
  while (all.ok() && static_cast<int>(all.ratios.size()) < maxRuns && halfWidth > 0.02 * all.ratio()) {
    const int more = std::min(10, maxRuns - static_cast<int>(all.ratios.size()));
    Append(all, bench::Alternate(more, ours, reference, false));
    halfWidth = MedianHalfWidth(all.ratios);
  }
  if (!all.ok() || static_cast<int>(all.ratios.size()) < minRuns) {
    bench::PrintFailure("startup_bench", "runs of the game or of the bare window failed");
    return 1;
  }

  const double gameMs = all.oursMedian() * 1000, bareMs = all.referenceMedian() * 1000;
  std::printf("startup: spawn to the first presented frame, %zu alternating rounds (game: home scene, terms accepted)\n",
              all.ratios.size());
  std::printf("  game  %.1f ms (min %.1f, max %.1f), peak RSS to the first frame %.1f MiB\n", gameMs,
              1000 * *std::min_element(all.ours.begin(), all.ours.end()),
              1000 * *std::max_element(all.ours.begin(), all.ours.end()), bench::Median(gameRss));
  std::printf("  bare  %.1f ms (min %.1f, max %.1f), peak RSS to the first frame %.1f MiB\n", bareMs,
              1000 * *std::min_element(all.reference.begin(), all.reference.end()),
              1000 * *std::max_element(all.reference.begin(), all.reference.end()), bench::Median(bareRss));
  std::printf("  ratio of each round: median %.3f, 95 %% interval of the median +-%.3f\n", all.ratio(), halfWidth);
  bench::PrintFigure("startup_first_present_ratio", all.ratio());
  bench::PrintFigure("startup_first_present_game_ms", gameMs, 1);
  bench::PrintFigure("startup_first_present_bare_ms", bareMs, 1);
  bench::PrintFigure("startup_game_rss_mib", bench::Median(gameRss), 1);
  bench::PrintFigure("startup_bare_rss_mib", bench::Median(bareRss), 1);
  return 0;
}
