/*
 * Runs the game once per round through RunGame, takes two CPU samples from each run and reports
 * the median slope between them.
 */
#include "support/cpu_per_second.h"

#include "support/child.h"
#include "support/stats.h"

namespace bench {

CpuPerSecond MeasureCpuPerSecond(const std::string& game, const std::vector<std::string>& args, double fromSeconds,
                                 double untilSeconds, int rounds) {
  CpuPerSecond out;
  std::vector<double> steady, withStartup;
  GameOptions options;
  options.cpuSampleTimes = {fromSeconds, untilSeconds};
  // Leaves a second of margin after the last sample: untilSeconds 10 gives 11 * 60 = 660 frames.
  const int frames = static_cast<int>((untilSeconds + 1.0) * 60.0);
  for (int round = 0; round < rounds; ++round) {
    const GameRun r = RunGame(game, Join(args, {"--frames", std::to_string(frames)}), options);
    // A negative sample means the CPU time could not be read, so the round gives no slope.
    if (!r.ok() || r.process.cpuSamples.size() != 2 || r.process.cpuSamples[0] < 0 || r.process.cpuSamples[1] < 0)
      continue;
    steady.push_back((r.process.cpuSamples[1] - r.process.cpuSamples[0]) / (untilSeconds - fromSeconds));
    if (r.report.contains("cpuPerWallSecond")) withStartup.push_back(r.report["cpuPerWallSecond"].get<double>());
  }
  out.ok = !steady.empty();
  out.steady = Median(steady);
  out.withStartup = Median(withStartup);
  return out;
}

}  // namespace bench
