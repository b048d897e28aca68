// Heap allocations of the frames of play in every level (headless, drawing off): the frames
// in which a thrown ball flies free (the figure: a flight frame should allocate nothing),
// and where every frame after the release allocates, with the call sites that do.
//
// Options: --levels A-B.
#include <box2d/box2d.h>

#include <cstdio>

#include "bodies/Bird.h"
#include "bodies/SlingShot.h"
#include "engine/box2d/Box2DPhysics.h"
#include "engine/core/World.h"
#include "support/alloc_trace.h"
#include "support/figures.h"
#include "support/headless_game.h"
#include "support/options.h"

namespace {

using namespace tw;

constexpr int kPlayFrames = 180;  // 3 s after the release: flight, impact, falling pieces
const PlannedThrow kFixedThrow{-1.6f, -0.8f};

b2Body* BodyOf(const GameObject* g) {
  Box2DPhysics* physics = Box2DPhysics::Active();
  if (!g || !physics || !physics->world()) return nullptr;
  for (b2Body* b = physics->world()->GetBodyList(); b; b = b->GetNext()) {
    auto* rec = reinterpret_cast<detail::PhysicsBody*>(b->GetUserData().pointer);
    if (rec && rec->object == g) return b;
  }
  return nullptr;
}

bool Touching(b2Body* b) {
  for (b2ContactEdge* e = b->GetContactList(); e; e = e->next)
    if (e->contact->IsTouching()) return true;
  return false;
}

struct Counts {
  long flightAllocs = 0, flightFrames = 0, playAllocs = 0, playFrames = 0;
};

// Plays the level's first stored throw; with `sampleFlight` the call stacks of the flight
// frames' allocations are kept, with `samplePlay` those of every frame after the release.
bool PlayLevel(bench::HeadlessGame& game, int level, bool sampleFlight, bool samplePlay, Counts& counts) {
  if (!game.LoadLevel(level)) return false;
  const auto stored = bench::StoredThrows(level);
  ThrowsPlayer player({stored ? stored->front() : kFixedThrow});
  if (!game.PlayUntilThrown(player, 1)) return false;
  SlingShot* sling = SlingShot::instance.get();
  const Ref<GameObject> ball(sling ? sling->BirdToThrow.get() : nullptr);
  bool flying = true;
  for (int f = 0; f < kPlayFrames; ++f) {
    const benchalloc::Mark mark = benchalloc::SampleMark();
    if ((sampleFlight && flying) || samplePlay) benchalloc::StartSampling(false);
    benchalloc::Window window;
    game.session().Frame();
    const long news = window.News();
    benchalloc::StopSampling();
    counts.playAllocs += news;
    ++counts.playFrames;
    if (!flying) continue;
    b2Body* body = ball ? BodyOf(ball.get()) : nullptr;
    if (!body || Touching(body)) {
      flying = false;  // this frame saw the first touch (or the ball's end): not a flight frame
      if (sampleFlight) benchalloc::SampleRewind(mark);
      continue;
    }
    counts.flightAllocs += news;
    ++counts.flightFrames;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ReadOptions(argc, argv, {"--levels"});
  const auto [first, last] = bench::LevelRange(options.Own("--levels"));
  bench::HeadlessGame game;
  game.world().SetRenderer(nullptr);  // the frames of play without drawing
  Counts counts;
  int failed = 0;
  for (int level = first; level <= last; ++level)
    if (!PlayLevel(game, level, true, false, counts)) {
      std::printf("level %d: the ball was not thrown\n", level);
      ++failed;
    }
  const double perFlightFrame = counts.flightFrames ? double(counts.flightAllocs) / counts.flightFrames : 0.0;
  std::printf("play frames: %.2f allocs/frame over %ld frames after the release (%ld of them in flight)\n",
              counts.playFrames ? double(counts.playAllocs) / counts.playFrames : 0.0, counts.playFrames,
              counts.flightFrames);
  bench::PrintFigure("level_allocs_per_flight_frame", perFlightFrame, 2);
  if (counts.flightAllocs > 0) benchalloc::PrintSites(stdout, "frames in flight, every level", 7, 15);
  if (counts.playAllocs > 0 && !options.quick) {
    benchalloc::StartSampling();
    benchalloc::StopSampling();
    Counts again;
    for (int level = first; level <= last; ++level) PlayLevel(game, level, false, true, again);
    benchalloc::PrintSites(stdout, "all frames of play after the release", 7, 15);
  }
  return failed ? 1 : 0;
}
