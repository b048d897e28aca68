// Programs run as a player runs them: spawned, waited for, and what they cost read from
// the kernel (CPU time, peak resident memory) and from the wall clock.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace bench {

struct ChildRun {
  bool started = false;
  bool exitedZero = false;
  int exitCode = -1;       // -1 when killed by a signal
  double wallSeconds = 0;  // spawn to exit
  double cpuSeconds = 0;   // user + system
  double peakRssMiB = 0;
  // CPU seconds the child had used at each of ChildOptions::cpuSampleTimes (-1 where it had
  // already ended), read from /proc while it runs.
  std::vector<double> cpuSamples;
};

struct ChildOptions {
  std::vector<std::string> env;  // NAME=VALUE added to (or replacing in) this process's environment
  std::string output = "/dev/null";  // where stdout and stderr go
  double timeoutSeconds = 120;       // killed after this (then exitCode is -1)
  std::vector<double> cpuSampleTimes;  // seconds after the spawn, ascending
};

ChildRun RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

// CPU seconds (user + system) process `pid` has used so far; -1 when it cannot be read.
double ProcessCpuSeconds(int pid);

// The real game, as bench/run built it, run to its end with a report: a player who has
// accepted the terms, in a fresh data folder, with no advert filled, so the screen itself
// is measured. `args` are the game's own flags (`--frames 600 --level 36`).
struct GameRun {
  ChildRun process;
  nlohmann::json report;  // null when the game failed or wrote none
  bool ok() const { return process.exitedZero && report.is_object(); }
};

struct GameOptions {
  std::vector<std::string> env;
  std::string dataDir;  // empty: a fresh one, removed after the run (a warm cache: pass one)
  bool acceptedTerms = true;
  bool noAdverts = true;
  double timeoutSeconds = 120;
  std::vector<double> cpuSampleTimes;  // as in ChildOptions
};

GameRun RunGame(const std::string& game, const std::vector<std::string>& args, const GameOptions& options = {});

// The game's window at 1080 x 1920 (the flags to add to `args`).
std::vector<std::string> LargeWindow();
// `a` followed by `b`.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b);

}  // namespace bench
