// CPU of level play in the game's window at 60 Hz, at 540 x 960 and at 1080 x 1920: level 36
// played with its stored throws (the ball flies, the camera follows, bottles break), its
// steady state measured from 4 to 10 s into the run, in the middle of the throws.
// A player who has accepted the terms, no advert filled. Needs a display (bench/run starts
// Xvfb). Goal: at most 0.35 (35 % of a core) at 1080 x 1920.
//
// Options: --rounds N; --before PATH: another build of the game (an older commit) measured in
// turn with this one, to show what a change saved (the figures stay this build's).
#include <cstdio>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/cpu_per_second.h"
#include "support/figures.h"
#include "support/headless_game.h"
#include "support/options.h"
#include "support/stats.h"

int main(int argc, char** argv) {
  const bench::Options options = bench::ReadOptions(argc, argv, {"--rounds", "--before"});
  const std::string before = options.Own("--before");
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
    const std::vector<std::string> args = bench::Join({"--level", "36", "--throws", throwsText}, flags);
    std::vector<double> ours, theirs;
    bench::CpuPerSecond cpu;
    for (int round = 0; round < (before.empty() ? 1 : rounds); ++round) {
      // With a build to compare, one run of each in turn per round; else all rounds at once.
      cpu = bench::MeasureCpuPerSecond(options.game, args, 4.0, 10.0, before.empty() ? rounds : 1);
      if (cpu.ok) ours.push_back(cpu.steady);
      if (before.empty()) break;
      const bench::CpuPerSecond old = bench::MeasureCpuPerSecond(before, args, 4.0, 10.0, 1);
      if (old.ok) theirs.push_back(old.steady);
    }
    cpu.ok = !ours.empty();
    if (cpu.ok) cpu.steady = bench::Median(ours);
    if (!theirs.empty())
      std::printf("play at %s: this build %.3f, the build before %.3f of a core (%.2fx), %d rounds in turn\n", name,
                  bench::Median(ours), bench::Median(theirs), bench::Median(ours) / bench::Median(theirs), rounds);
    bench::PrintFigure(std::string("play_cpu_") + name, cpu.steady);
    bench::PrintFigure(std::string("play_cpu_") + name + "_with_startup", cpu.withStartup);
  }
  return failed ? 1 : 0;
}
