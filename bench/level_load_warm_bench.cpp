// A warm level load (every file already read once in this process): from the home screen,
// the level scene loaded and its first frame run, whose start step builds the chosen layout
// when the level set-up switches it on. Against the same load building all 36 layouts with
// the scene (the way the game loaded a level before it built only the chosen one),
// alternated in this process, level by level.
//
// The load is the work of the level scene itself, so that first frame runs without drawing;
// the same with the frame drawn (headless, the renderer on as in the game) is printed too:
// the drawing costs the same on both sides, about 2 ms.
//
// Figures: level_load_warm_ms (median over levels 1 to 36), level_load_warm_ratio (median
// of the per-round ratios against building every layout; the goal is at most a third),
// level_load_warm_drawn_ratio (the same with the first frame drawn).
// The Google Benchmark cases time the same two loads of level 36 (the largest layout).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/GameNames.h"
#include "engine/Settings.h"
#include "engine/core/World.h"
#include "engine/sdl/SdlRenderer.h"
#include "support/alternate.h"
#include "support/figures.h"
#include "support/headless_game.h"
#include "support/stats.h"

namespace {

using namespace tw;

bench::HeadlessGame* g_game = nullptr;

void EveryLayout(bool every) { Settings::Get().Set("level.build_all_layouts", every ? "true" : "false", nullptr); }

// Back on the home screen, as a player who comes from the level select.
void ToHome() {
  g_game->world().LoadSceneNow(Scenes::Home);
  for (int f = 0; f < 10; ++f) g_game->session().Frame();
}

// Seconds from the start of the level's load to the end of its first frame, or -1.
double EnterLevel(int level, bool drawn) {
  World& world = g_game->world();
  if (!drawn) world.SetRenderer(nullptr);
  const auto t = std::chrono::steady_clock::now();
  const bool loaded = g_game->LoadLevel(level);
  if (loaded) g_game->session().Frame();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  world.SetRenderer(&g_game->session().renderer());
  return loaded ? seconds : -1;
}

double Entry(int level, bool every, bool drawn) {
  EveryLayout(every);
  ToHome();
  return EnterLevel(level, drawn);
}

void LoadLevel36(benchmark::State& state, bool every) {
  for (auto _ : state) {
    state.PauseTiming();
    EveryLayout(every);
    ToHome();
    state.ResumeTiming();
    if (EnterLevel(36, false) < 0) state.SkipWithError("level 36 does not load");
  }
  EveryLayout(false);
}
void BM_WarmLoadChosenLayout(benchmark::State& state) { LoadLevel36(state, false); }
void BM_WarmLoadEveryLayout(benchmark::State& state) { LoadLevel36(state, true); }
BENCHMARK(BM_WarmLoadChosenLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarmLoadEveryLayout)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ReadOptions(argc, argv);
  bench::HeadlessGame game;
  g_game = &game;
  if (!bench::RunRegisteredBenchmarks(options)) return 1;

  const int rounds = options.quick ? 2 : 6;
  const int step = options.quick ? 12 : 1;
  std::vector<double> ratios, ours, reference, drawnRatios, drawnOurs, drawnReference;
  for (int level = 1; level <= Scenes::LevelCount; level += step) {
    // Alternate's warm-up reads every file of this level before either side is timed.
    const bench::Alternated a = bench::Alternate(
        rounds, [&] { return Entry(level, false, false); }, [&] { return Entry(level, true, false); });
    const bench::Alternated d = bench::Alternate(
        rounds, [&] { return Entry(level, false, true); }, [&] { return Entry(level, true, true); });
    if (!a.ok() || !d.ok()) {
      bench::PrintFailure("level_load_warm_bench", "level " + std::to_string(level) + " does not load");
      return 1;
    }
    ratios.insert(ratios.end(), a.ratios.begin(), a.ratios.end());
    drawnRatios.insert(drawnRatios.end(), d.ratios.begin(), d.ratios.end());
    ours.push_back(a.oursMedian() * 1e3);
    reference.push_back(a.referenceMedian() * 1e3);
    drawnOurs.push_back(d.oursMedian() * 1e3);
    drawnReference.push_back(d.referenceMedian() * 1e3);
    std::printf("level %2d: %.2f ms, every layout built %.2f ms, ratio %.3f; first frame drawn %.2f / %.2f ms\n",
                level, ours.back(), reference.back(), a.ratio(), drawnOurs.back(), drawnReference.back());
  }
  EveryLayout(false);
  std::printf(
      "warm level load (load and first frame, not drawn): %.2f ms (worst level %.2f ms); every layout built "
      "%.2f ms; ratio %.3f (worst round %.3f)\n"
      "with the first frame drawn: %.2f ms; every layout built %.2f ms; ratio %.3f\n",
      bench::Median(ours), bench::Max(ours), bench::Median(reference), bench::Median(ratios), bench::Max(ratios),
      bench::Median(drawnOurs), bench::Median(drawnReference), bench::Median(drawnRatios));
  bench::PrintFigure("level_load_warm_ms", bench::Median(ours), 2);
  bench::PrintFigure("level_load_warm_ratio", bench::Median(ratios), 3);
  bench::PrintFigure("level_load_warm_drawn_ratio", bench::Median(drawnRatios), 3);
  return 0;
}
