// CPU of level play in the game's window at 60 Hz, at 540 x 960 and at 1080 x 1920: level 36
// played with its stored throws (the ball flies, the camera follows, bottles break), its
// steady state measured from 4 to 10 s into the run, in the middle of the throws.
// A player who has accepted the terms, no advert filled. Needs a display (bench/run starts
// Xvfb). Goal: at most 0.35 (35 % of a core) at 1080 x 1920.
//
// Options: --rounds N.
#include <cstdio>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/cpu_per_second.h"
#include "support/figures.h"
#include "support/headless_game.h"
#include "support/options.h"

int main(int argc, char** argv) {
  const bench::Options options = bench::ReadOptions(argc, argv, {"--rounds"});
  if (options.game.empty() || !options.display) {
    std::fprintf(stderr, "usage: play_cpu_bench --game PATH [--rounds N] (with DISPLAY set)\n");
    return 2;
  }
  const int rounds = options.OwnInt("--rounds", options.quick ? 1 : 3);
  const auto throws = bench::StoredThrows(36);
  if (!throws) {
    bench::PrintFailure("play_cpu_bench", "level 36 has no stored throws");
    return 1;
  }
  std::string throwsText;
  for (const tw::PlannedThrow& t : *throws)
    throwsText += (throwsText.empty() ? "" : ";") + std::to_string(t.dx) + "," + std::to_string(t.dy);
  int failed = 0;
  for (const auto& [name, flags] : {std::pair{"540", std::vector<std::string>{}}, std::pair{"1080", bench::LargeWindow()}}) {
    const bench::CpuPerSecond cpu = bench::MeasureCpuPerSecond(
        options.game, bench::Join({"--level", "36", "--throws", throwsText}, flags), 4.0, 10.0, rounds);
    if (!cpu.ok) {
      bench::PrintFailure("play_cpu_bench", std::string("the game did not report at ") + name);
      ++failed;
      continue;
    }
    bench::PrintFigure(std::string("play_cpu_") + name, cpu.steady);
    bench::PrintFigure(std::string("play_cpu_") + name + "_with_startup", cpu.withStartup);
  }
  return failed ? 1 : 0;
}
