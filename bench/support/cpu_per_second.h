// CPU seconds per wall second of the game in its window, in its steady state: the child's
// CPU time read from /proc at two moments of one run, so start-up and shutdown are left
// out: (cpu(to) - cpu(from)) / (to - from). 0.02 is 2 % of one core.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct CpuPerSecond {
  bool ok = false;
  double steady = 0;       // median over the rounds
  double withStartup = 0;  // the long run's own cpuPerWallSecond, start-up included
};

// `args` are the game's flags without --frames; the run lasts `untilSeconds` plus a second
// (frames at 60 Hz) and its CPU is read at `fromSeconds` and `untilSeconds`.
CpuPerSecond MeasureCpuPerSecond(const std::string& game, const std::vector<std::string>& args, double fromSeconds,
                                 double untilSeconds, int rounds);

}  // namespace bench
