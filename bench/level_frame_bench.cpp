// A headless frame of play (the real game scene through GameSession, drawing off: logic,
// physics, routines, tweens) against plain Box2D stepping the same world, in every level.
//
// The game's world is recorded from the moment the level is loaded: its bodies as Box2D
// holds them, and every change the game makes between two steps (the ball thrown, a
// bottle's colliders switched off when it breaks, bodies made or destroyed, re-weighed or
// moved). A plain b2World is built from that record and replays it: the same bodies, the
// same shapes, masses and poses, the same changes at the same steps, nothing else. Each
// round times the game's frames from the load to 3 s after the level's first stored throw,
// then the plain world's steps over the same span (its building is not timed), alternating.
// The run prints how far apart the two worlds' bodies ended (they may drift a little after
// impacts: the plain world keeps no contact history from before a body was re-made).
//
// Options: --levels A-B, --rounds N.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/box2d/Box2DPhysics.h"
#include "engine/core/World.h"
#include "level/GameManager.h"
#include "support/alternate.h"
#include "support/figures.h"
#include "support/headless_game.h"
#include "support/options.h"
#include "support/stats.h"
#include "support/world_mirror.h"

namespace {

using namespace tw;

constexpr int kPlayFrames = 180;  // 3 s after the release: flight, impact, falling pieces
const PlannedThrow kFixedThrow{-1.6f, -0.8f};

bench::HeadlessGame* g_game = nullptr;

// Counts steps, so a timed run can be checked to have covered what was recorded.
class StepCounter final : public Box2DPhysics::StepObserver {
 public:
  void BeforeStep(b2World&, float) override { ++steps; }
  void AfterStep(b2World&) override {}
  int steps = 0;
};

struct LevelRun {
  bool ok = false;
  double seconds = 0;  // the game's frames, load to end
  int frames = 0, steps = 0;
  GameState endState = GameState::Start;
};

// Loads `level` and plays its first stored throw and 3 s after it; `observer` (if any) sees
// every step from the load on. Only the frames are timed.
LevelRun PlayLevel(int level, Box2DPhysics::StepObserver* observer, bench::WorldRecorder* recorder = nullptr,
                   bool lockstep = false) {
  LevelRun run;
  GameSession& session = g_game->session();
  if (!g_game->LoadLevel(level)) return run;
  Box2DPhysics* physics = Box2DPhysics::Active();
  if (!physics || !physics->world()) return run;
  if (recorder) recorder->Begin(*physics->world(), lockstep);
  physics->SetStepObserver(observer);
  const auto stored = bench::StoredThrows(level);
  ThrowsPlayer player({stored ? stored->front() : kFixedThrow});
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 60 * 20 && player.throwsMade() == 0; ++i, ++run.frames)
    session.Frame(1.0 / 60.0, [&] { player.Feed(session.input()); });
  if (player.throwsMade() > 0)
    for (int f = 0; f < kPlayFrames; ++f, ++run.frames) session.Frame();
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  physics->SetStepObserver(nullptr);
  run.ok = player.throwsMade() > 0;
  run.endState = GameManager::CurrentGameState;
  return run;
}

// Google Benchmark's view of both sides on level 1.
void BM_Level1GameFrames(benchmark::State& state) {
  for (auto _ : state) PlayLevel(1, nullptr);
}
BENCHMARK(BM_Level1GameFrames)->Unit(benchmark::kMillisecond);

void BM_Level1PlainBox2D(benchmark::State& state) {
  bench::WorldRecorder recorder;
  PlayLevel(1, &recorder, &recorder);
  for (auto _ : state) {
    state.PauseTiming();
    bench::WorldReplay plain(recorder.script());
    plain.Build();
    state.ResumeTiming();
    plain.Run();
  }
}
BENCHMARK(BM_Level1PlainBox2D)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ReadOptions(argc, argv, {"--levels", "--rounds"});
  const auto [first, last] = bench::LevelRange(options.Own("--levels"));
  const int rounds = options.OwnInt("--rounds", options.quick ? 2 : 7);
  bench::HeadlessGame game;
  g_game = &game;
  game.world().SetRenderer(nullptr);  // the frames of play without drawing
  if (!bench::RunRegisteredBenchmarks(options)) return 1;

  std::vector<double> levelRatios;
  double worst = 0, worstDeviation = 0;
  int worstLevel = 0, failed = 0;
  for (int level = first; level <= last; ++level) {
    bench::WorldRecorder recorder;
    const LevelRun recorded = PlayLevel(level, &recorder, &recorder, true);
    if (!recorded.ok) {
      std::printf("level %d: the ball was not thrown within 20 s\n", level);
      ++failed;
      continue;
    }
    const bench::WorldScript& script = recorder.script();
    bench::WorldReplay check(script);
    check.Build();
    const int plainBodies = check.bodyCount();
    check.Run();
    worstDeviation = std::max(worstDeviation, check.LargestDeviation());

    int mismatched = 0;
    const bench::Alternated a = bench::Alternate(
        rounds,
        [&] {
          StepCounter counter;
          const LevelRun r = PlayLevel(level, &counter);
          if (!r.ok) return -1.0;
          // The step clock carries its remainder from one level into the next, so a run may
          // take a step more or less than the recording: compared per step.
          if (counter.steps <= 0) return -1.0;
          if (counter.steps != recorder.steps()) ++mismatched;
          return r.seconds * recorder.steps() / counter.steps;
        },
        [&] {
          bench::WorldReplay plain(script);
          plain.Build();
          const auto t = std::chrono::steady_clock::now();
          plain.Run();
          const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
          benchmark::DoNotOptimize(plain.world().GetBodyList());
          return s;
        });
    if (!a.ok()) {
      std::printf("level %d: no round ran\n", level);
      ++failed;
      continue;
    }
    const double ratio = a.ratio();
    levelRatios.push_back(ratio);
    if (ratio > worst) worst = ratio, worstLevel = level;
    const int apart = recorder.firstDivergence();
    std::printf("level %2d  game %6.2f us/frame  box2d %6.2f us/frame  ratio %.3f  (%d frames, %d steps, %d bodies at "
                "the load, %ld changes replayed; in step with the game %s%d steps, at most %.3f m apart; "
                "ends %s%s)\n",
                level, a.oursMedian() / recorded.frames * 1e6, a.referenceMedian() / recorded.frames * 1e6, ratio,
                recorded.frames, recorder.steps(), plainBodies, script.changeCount(), apart < 0 ? "all " : "for ",
                apart < 0 ? recorder.steps() : apart, recorder.largestLockstepDeviation(), ToString(recorded.endState),
                mismatched ? "; a timed run took a step more or less" : "");
  }
  std::printf("level frame against plain Box2D: median over %zu levels %.3f, worst level %d; the replayed worlds "
              "ended at most %.3f m from the game's\n",
              levelRatios.size(), bench::Median(levelRatios), worstLevel, worstDeviation);
  bench::PrintFigure("level_frame_vs_box2d_median", bench::Median(levelRatios));
  bench::PrintFigure("level_frame_vs_box2d_max", worst);
  return failed ? 1 : 0;
}
