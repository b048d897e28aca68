// CPU of an idle home screen in the game's window, at the phone's 540 x 960 and at
// 1080 x 1920: only the title slides (a pixel once or twice a second), so only the part of
// the frame it covers should be drawn and presented, and the loop should sleep between its
// ticks (30 Hz once the picture rests). A player who has accepted the terms, no advert filled.
// Needs a display (bench/run starts Xvfb). Goal: at most 0.02 (2 % of a core) at any size.
//
// Options: --seconds S (measured from 2 s into the run), --rounds N.
#include <cstdio>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/cpu_per_second.h"
#include "support/figures.h"
#include "support/options.h"

int main(int argc, char** argv) {
  const bench::Options options = bench::ReadOptions(argc, argv, {"--seconds", "--rounds"});
  if (options.game.empty() || !options.display) {
    std::fprintf(stderr, "usage: idle_cpu_bench --game PATH [--seconds S] [--rounds N] (with DISPLAY set)\n");
    return 2;
  }
  const int seconds = options.OwnInt("--seconds", options.quick ? 2 : 6);
  const int rounds = options.OwnInt("--rounds", options.quick ? 1 : 2);
  int failed = 0;
  for (const auto& [name, flags] : {std::pair{"540", std::vector<std::string>{}}, std::pair{"1080", bench::LargeWindow()}}) {
    const bench::CpuPerSecond cpu = bench::MeasureCpuPerSecond(options.game, flags, 2.0, 2.0 + seconds, rounds);
    if (!cpu.ok) {
      bench::PrintFailure("idle_cpu_bench", std::string("the game did not report at ") + name);
      ++failed;
      continue;
    }
    bench::PrintFigure(std::string("idle_home_cpu_") + name, cpu.steady);
    bench::PrintFigure(std::string("idle_home_cpu_") + name + "_with_startup", cpu.withStartup);
  }
  return failed ? 1 : 0;
}
