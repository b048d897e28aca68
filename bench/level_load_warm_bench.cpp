// A warm level load (every file already read once in this process): the level scene loaded
// and its first frame run, whose start step builds the chosen layout when the level set-up
// switches it on. Against the same load building all 36 layouts with the scene (the way
// the game loaded a level before it built only the chosen one), alternated in this
// process, level by level.
//
// Two ways into a level: from the level before it (Next, Retry: the load also removes the
// level scene that was playing) and from the level select screen. The load is the work of
// the level scene itself, so its first frame runs without drawing; the same with the frame
// drawn (headless, the renderer on as in the game) is printed too: the drawing costs both
// sides the same.
//
// What a load costs is the main thread's CPU time: the wall time adds the waits for the
// preference store's disk syncs (the level set-up stores a few values; a sync takes 0.1 to
// several ms on a busy disk, the same on both sides) and whatever else the machine runs.
// Both are printed; the ratio of wall times is a figure too.
//
// Figures: level_load_warm_ms and level_load_warm_ratio (from the level before; median over
// levels 1 to 36 of the CPU time, and median of the per-round ratios against building every
// layout: the goal is at most a third), level_load_warm_wall_ratio (the same in wall time),
// level_load_warm_from_select_ratio (from the level select, CPU time).
// The Google Benchmark cases time the two loads of level 36 (the largest layout) from 35.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/GameNames.h"
#include "engine/Settings.h"
#include "engine/core/World.h"
#include "engine/sdl/SdlRenderer.h"
#include "platform/prefs.h"
#include "support/alternate.h"
#include "support/figures.h"
#include "support/headless_game.h"
#include "support/stats.h"

namespace {

using namespace tw;

bench::HeadlessGame* g_game = nullptr;

enum class From { PreviousLevel, LevelSelect };

void EveryLayout(bool every) { Settings::Get().Set("level.build_all_layouts", every ? "true" : "false", nullptr); }

// Where the player comes from, loaded the same way (every layout or the chosen one) and
// run for a few frames.
bool Before(int level, From from) {
  if (from == From::LevelSelect) {
    if (!g_game->world().LoadSceneNow(Scenes::LevelSelect)) return false;
  } else if (!g_game->LoadLevel(level == 1 ? Scenes::LevelCount : level - 1)) {
    return false;
  }
  for (int f = 0; f < 10; ++f) g_game->session().Frame();
  return true;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// This thread's CPU seconds in the kernel (system calls, page faults) and its page faults.
double ThreadSystemSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return static_cast<double>(u.ru_stime.tv_sec) + static_cast<double>(u.ru_stime.tv_usec) * 1e-6;
}
double ThreadPageFaults() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return static_cast<double>(u.ru_minflt + u.ru_majflt);
}

// What the last EnterLevel took, wall clock.
double g_lastWall = 0;

// CPU seconds of this thread from the start of the level's load to the end of its first
// frame (the wall time goes to g_lastWall), or -1. As the first entry's benchmark, the time
// starts with the load: the stored level number written by the tap before it is not in it.
double EnterLevel(int level, bool drawn) {
  World& world = g_game->world();
  if (!drawn) world.SetRenderer(nullptr);
  // The tap that chose the level stores its number (Next, or a level select button), a part
  // of that frame's work before the load starts, as in the game; the time is the load's own.
  PlayerPrefs::SetInt(Prefs::SelectedLevelNumber, level);
  const auto t = std::chrono::steady_clock::now();
  const double cpu = ThreadCpuSeconds();
  const bool loaded = world.LoadSceneNow(Scenes::Level);
  if (loaded) g_game->session().Frame();
  const double seconds = ThreadCpuSeconds() - cpu;
  g_lastWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  world.SetRenderer(&g_game->session().renderer());
  return loaded ? seconds : -1;
}

// The entry a profiler counts (by this name; not inlined, so it can find it).
[[gnu::noinline]] double ProfiledEntry(int level) { return EnterLevel(level, false); }

// One entry; its wall time is appended to `wall`.
double Entry(int level, bool every, From from, bool drawn, std::vector<double>& wall) {
  EveryLayout(every);
  if (!Before(level, from)) return -1;
  const double cpu = EnterLevel(level, drawn);
  wall.push_back(g_lastWall);
  return cpu;
}

void LoadLevel36(benchmark::State& state, bool every) {
  for (auto _ : state) {
    state.PauseTiming();
    EveryLayout(every);
    Before(36, From::PreviousLevel);
    state.ResumeTiming();
    if (EnterLevel(36, false) < 0) state.SkipWithError("level 36 does not load");
  }
  EveryLayout(false);
}
void BM_WarmLoadChosenLayout(benchmark::State& state) { LoadLevel36(state, false); }
void BM_WarmLoadEveryLayout(benchmark::State& state) { LoadLevel36(state, true); }
BENCHMARK(BM_WarmLoadChosenLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarmLoadEveryLayout)->Unit(benchmark::kMillisecond);

struct Way {
  const char* name;
  From from;
  bool drawn;
  std::vector<double> ratios, ours, reference, wallRatios, wallOurs;
};

// For a profiler: `--profile chosen` (or `every`) loads each level of `--levels A-B` from
// the level before, twice, one side only and no figures, e.g.
//   valgrind --tool=callgrind --toggle-collect='*EnterLevel*' level_load_warm_bench --profile chosen
// counts the instructions of the second (warm) load of each level.
int Profile(const bench::Options& options) {
  const bool every = options.Own("--profile") == "every";
  const auto [first, last] = bench::LevelRange(options.Own("--levels"));
  std::vector<double> wall, cpu, system, faults;
  for (int level = first; level <= last; ++level) {
    Entry(level, every, From::PreviousLevel, false, wall);  // reads the files: not counted
    EveryLayout(every);
    if (!Before(level, From::PreviousLevel)) return 1;
    const double systemBefore = ThreadSystemSeconds(), faultsBefore = ThreadPageFaults();
    const double seconds = ProfiledEntry(level);
    if (seconds < 0) return 1;
    faults.push_back(ThreadPageFaults() - faultsBefore);
    cpu.push_back(seconds * 1e3);
    system.push_back((ThreadSystemSeconds() - systemBefore) * 1e3);
  }
  EveryLayout(false);
  std::printf("%s: CPU %.2f ms a load (median), of which in the kernel %.2f ms; %.0f page faults\n",
              every ? "every layout" : "chosen layout", bench::Median(cpu), bench::Median(system),
              bench::Median(faults));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ReadOptions(argc, argv, {"--profile", "--levels"});
  bench::HeadlessGame game;
  g_game = &game;
  if (options.Has("--profile")) return Profile(options);
  if (!bench::RunRegisteredBenchmarks(options)) return 1;

  const int rounds = options.quick ? 2 : 6;
  const int step = options.quick ? 12 : 1;
  Way ways[] = {{"from the level before", From::PreviousLevel, false, {}, {}, {}, {}, {}},
                {"from the level select", From::LevelSelect, false, {}, {}, {}, {}, {}},
                {"from the level before, first frame drawn", From::PreviousLevel, true, {}, {}, {}, {}, {}}};
  for (int level = 1; level <= Scenes::LevelCount; level += step) {
    std::printf("level %2d:", level);
    for (Way& w : ways) {
      // Alternate's warm-up reads every file of this level before either side is timed.
      std::vector<double> wallOurs, wallReference;
      const bench::Alternated a = bench::Alternate(
          rounds, [&] { return Entry(level, false, w.from, w.drawn, wallOurs); },
          [&] { return Entry(level, true, w.from, w.drawn, wallReference); });
      // The warm-up's pair first, then one pair per round (rounds never fail once it ran).
      for (std::size_t i = 1; i < wallOurs.size() && i < wallReference.size(); ++i) {
        w.wallRatios.push_back(wallOurs[i] / wallReference[i]);
        w.wallOurs.push_back(wallOurs[i] * 1e3);
      }
      if (!a.ok()) {
        bench::PrintFailure("level_load_warm_bench", "level " + std::to_string(level) + " does not load");
        return 1;
      }
      w.ratios.insert(w.ratios.end(), a.ratios.begin(), a.ratios.end());
      w.ours.push_back(a.oursMedian() * 1e3);
      w.reference.push_back(a.referenceMedian() * 1e3);
      std::printf("  %s %.2f / %.2f ms CPU (%.3f);", w.name, w.ours.back(), w.reference.back(), a.ratio());
    }
    std::printf("\n");
  }
  EveryLayout(false);
  for (const Way& w : ways)
    std::printf(
        "warm level load %s: CPU %.2f ms (worst level %.2f ms); every layout built %.2f ms; ratio %.3f "
        "(p90 of rounds %.3f); wall %.2f ms, ratio %.3f\n",
        w.name, bench::Median(w.ours), bench::Max(w.ours), bench::Median(w.reference), bench::Median(w.ratios),
        bench::Quantile(w.ratios, 0.9), bench::Median(w.wallOurs), bench::Median(w.wallRatios));
  bench::PrintFigure("level_load_warm_ms", bench::Median(ways[0].ours), 2);
  bench::PrintFigure("level_load_warm_ratio", bench::Median(ways[0].ratios), 3);
  bench::PrintFigure("level_load_warm_wall_ratio", bench::Median(ways[0].wallRatios), 3);
  bench::PrintFigure("level_load_warm_from_select_ratio", bench::Median(ways[1].ratios), 3);
  return 0;
}
