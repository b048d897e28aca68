// Cost of the engine's own frame machinery: a steady frame of 1,000 objects with two
// components each (an Update hook with a trivial amount of work and a running routine per
// component) and 100 position tweens that restart when done, run through World::Frame at
// 1/60 s with no renderer and no physics, beside the same work called directly in a loop;
// and the heap allocations of such a frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "support/alloc_trace.h"
#include "support/stats.h"
#include "engine/core/World.h"
#include "platform/fields.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/tween.h"
#include "support/options.h"

namespace tw {

// The trivial work of one update: a few float operations on the component's own state. Not
// inlined, so the engine's Update and the direct loop run exactly the same code.
class BenchWorker : public Component {
 public:
  [[gnu::noinline]] void Work() {
    phase_ += 0.0173f;
    if (phase_ > 6.2831853f) phase_ -= 6.2831853f;
    value_ = value_ * 0.98f + phase_;
  }
  float value() const { return value_; }
  long resumes = 0;  // routine resumes, for the sanity check

 protected:
  // Runs once per frame (engine path); the work alone.
  void Update() override { Work(); }

 private:
  float phase_ = 0, value_ = 0;
};

// Component one: a routine resumed every frame.
class BenchSpinner final : public BenchWorker {
  TW_COMPONENT(BenchSpinner)

 protected:
  // First started: its endless routine begins (one resume per frame from then on).
  void Start() override { StartCoroutine(Tick()); }

 private:
  Routine Tick() {
    for (;;) {
      ++resumes;
      co_await NextFrame{};
    }
  }
};

// Component two: a routine waking four times a second of game time.
class BenchPulse final : public BenchWorker {
  TW_COMPONENT(BenchPulse)

 protected:
  // First started: its endless routine begins (a resume every 0.25 s of game time).
  void Start() override { StartCoroutine(Beat()); }

 private:
  Routine Beat() {
    for (;;) {
      ++resumes;
      co_await WaitForSeconds(0.25f);
    }
  }
};

TW_REGISTER_COMPONENT(BenchSpinner)
TW_REGISTER_COMPONENT(BenchPulse)

namespace {

constexpr int kObjects = 1000;
constexpr int kTweens = 100;
constexpr int kUpdates = 2 * kObjects;
constexpr double kFrameSeconds = 1.0 / 60.0;

// The scene: every object with its two components; the first 100 objects shuttle between
// two points with a 0.5 s tween that starts the next leg from its completion handler.
class Scene {
 public:
  Scene() {
    workers_.reserve(kUpdates);
    objects_.reserve(kObjects);
    for (int i = 0; i < kObjects; ++i) {
      GameObject* g = CreateGameObject("Obj");
      g->transform().SetPosition({(i % 40) * 0.25f, (i / 40) * 0.25f, 0});
      workers_.push_back(g->AddComponent<BenchSpinner>());
      workers_.push_back(g->AddComponent<BenchPulse>());
      objects_.push_back(g);
    }
    // Staggered starts: the legs end in different frames.
    for (int i = 0; i < kTweens; ++i) Leg(i, 0.2f + 0.3f * i / kTweens);
  }

  void Frame() { world_.Frame(kFrameSeconds); }
  // The same per-component work as one frame's Update pass, without the engine.
  void DirectLoop() {
    for (BenchWorker* w : workers_) w->Work();
  }
  long Resumes() const {
    long n = 0;
    for (const BenchWorker* w : workers_) n += w->resumes;
    return n;
  }
  long legs() const { return legs_; }
  float Checksum() const {
    float s = 0;
    for (const BenchWorker* w : workers_) s += w->value();
    return s;
  }

 private:
  void Leg(int i, float seconds) {
    GameObject& g = *objects_[static_cast<std::size_t>(i)];
    const Vec3 p = g.transform().position();
    const Vec3 to{p.x, p.y + ((legs_ + i) % 2 ? -1.0f : 1.0f), 0};
    Tween::Move(g, to, seconds).setOnComplete([this, i] {
      ++legs_;
      Leg(i, 0.5f);
    });
  }

  World world_;  // first member: objects are created in it, and it outlives nothing else
  std::vector<BenchWorker*> workers_;
  std::vector<GameObject*> objects_;
  long legs_ = 0;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_EngineFrame(benchmark::State& state) {
  Scene scene;
  for (int i = 0; i < 120; ++i) scene.Frame();
  for (auto _ : state) scene.Frame();
  state.counters["ns_per_update"] = benchmark::Counter(static_cast<double>(state.iterations()) * kUpdates,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);

void BM_DirectLoop(benchmark::State& state) {
  Scene scene;
  for (int i = 0; i < 2; ++i) scene.Frame();
  for (auto _ : state) {
    scene.DirectLoop();
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_update"] = benchmark::Counter(static_cast<double>(state.iterations()) * kUpdates,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DirectLoop)->Unit(benchmark::kMicrosecond);

using bench::Median;

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
  if (!bench::RunRegisteredBenchmarks(bench::ReadOptions(argc, argv))) return 1;

  // The figures: engine frames and direct loops in alternating blocks of the same run, so
  // that a machine busy with other work slows both alike; medians of the blocks.
  using namespace tw;
  Scene scene;
  for (int i = 0; i < 120; ++i) scene.Frame();  // every Start run, tween slots and routine frames warm
  constexpr int kBlock = 60, kRounds = 31;
  std::vector<double> overhead, raw, direct;
  for (int round = 0; round < kRounds; ++round) {
    auto t = std::chrono::steady_clock::now();
    for (int i = 0; i < kBlock; ++i) scene.Frame();
    const double engine = Seconds(t) / kBlock;
    t = std::chrono::steady_clock::now();
    for (int i = 0; i < kBlock; ++i) {
      scene.DirectLoop();
      benchmark::ClobberMemory();
    }
    const double loop = Seconds(t) / kBlock;
    raw.push_back(engine * 1e9 / kUpdates);
    direct.push_back(loop * 1e9 / kUpdates);
    overhead.push_back((engine - loop) * 1e9 / kUpdates);
  }

  // Allocations of the steady state: ten seconds of frames (every routine and tween kind
  // resumed and restarted many times).
  const long resumesBefore = scene.Resumes(), legsBefore = scene.legs();
  constexpr int kCountFrames = 600;
  benchalloc::StartSampling();
  benchalloc::Window window;
  for (int i = 0; i < kCountFrames; ++i) scene.Frame();
  benchalloc::StopSampling();
  const long news = window.News();
  const double allocsPerFrame = static_cast<double>(news) / kCountFrames;
  const double resumesPerFrame = static_cast<double>(scene.Resumes() - resumesBefore) / kCountFrames;
  const double legsPerFrame = static_cast<double>(scene.legs() - legsBefore) / kCountFrames;

  std::printf(
      "engine frame: %d objects, %d component updates, %.0f routine resumes and %.2f tween restarts per frame\n",
      kObjects, kUpdates, resumesPerFrame, legsPerFrame);
  // The least contended block too: on a busy machine the medians move with the other load.
  std::printf(
      "engine frame cost per component update: median %.2f ns, best block %.2f ns (direct call %.2f ns); "
      "overhead best block %.2f ns; checksum %.1f\n",
      Median(raw), *std::min_element(raw.begin(), raw.end()), Median(direct),
      *std::min_element(overhead.begin(), overhead.end()), static_cast<double>(scene.Checksum()));
  std::printf("figure engine_raw_ns_per_component_update %.2f\n", Median(raw));
  std::printf("figure engine_ns_per_component_update %.2f\n", Median(overhead));
  std::printf("figure engine_allocs_per_frame %.2f\n", allocsPerFrame);
  if (news > 0) benchalloc::PrintSites(stdout, "steady engine frames");
  return 0;
}
