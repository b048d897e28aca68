// Cost of a busy game frame drawn headless through the engine (scene objects, sorting,
// camera, renderer components, UI texts), beside the same picture drawn with raw SDL calls,
// and the heap allocations of a steady-state engine frame.
//
// The frame: one full-screen background sprite, 60 turned sprites, 3 five-point lines, one
// trail behind a moving object and 10 UI texts, at 540 x 960.
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/World.h"
#include "engine/sdl/AdOverlay.h"
#include "engine/sdl/SdlRenderer.h"
#include "engine/sdl/SdlVideo.h"
#include "engine/sdl/SpriteImage.h"
#include "engine/sdl/TextureCache.h"
#include "engine/sim/LocalAdNetwork.h"
#include "engine/sim/MainThreadQueue.h"
#include "engine/ui/UiRenderer.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "support/options.h"
#include "support/raw_busy_frame.h"

// ---- heap counting: every operator new, and every C allocation (SDL's included) ----

namespace {
std::atomic<long> g_newCount{0};
std::atomic<long> g_mallocCount{0};
}  // namespace

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
  g_mallocCount.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
  g_mallocCount.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
  g_mallocCount.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
}

void* operator new(std::size_t n) {
  g_newCount.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  g_newCount.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace tw {
namespace {

constexpr int kWidth = 540, kHeight = 960;
constexpr int kSprites = bench::RawBusyFrame::kSprites, kLines = bench::RawBusyFrame::kLines,
              kLinePoints = bench::RawBusyFrame::kLinePoints, kTexts = bench::RawBusyFrame::kTexts;

// The sprites of the frame: the game's artwork when present, else plain stand-ins.
struct Art {
  SpriteRef background, ball, bottle;
};

Art LoadArt() {
  Art art;
  SpriteStore::SetAssetsDir(TW_SOURCE_ASSETS);
  art.background = Sprites::Load("sprites/backgrounds/sky.svg");
  art.ball = Sprites::Load("sprites/balls/ball.svg");
  art.bottle = Sprites::Load("sprites/bottles/green.svg");
  if (art.background && art.ball && art.bottle) return art;
  const auto dir = std::filesystem::temp_directory_path() / "tw-render-bench";
  std::filesystem::create_directories(dir);
  auto svg = [&](const char* name, int w, int h, const char* body) {
    std::ofstream(dir / name) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h
                              << "\">" << body << "</svg>";
  };
  svg("bg.svg", 540, 960, "<rect width=\"540\" height=\"960\" fill=\"#88bbee\"/>");
  svg("ball.svg", 164, 164, "<circle cx=\"82\" cy=\"82\" r=\"80\" fill=\"#e8524a\"/>");
  svg("bottle.svg", 44, 120, "<rect x=\"2\" y=\"1\" width=\"40\" height=\"118\" rx=\"8\" fill=\"#3a9a4a\"/>");
  SpriteStore::SetAssetsDir(dir);
  art.background = Sprites::Load("bg.svg");
  art.ball = Sprites::Load("ball.svg");
  art.bottle = Sprites::Load("bottle.svg");
  return art;
}

// Where things are in frame `frame`: shared with the raw frame so both draw the same picture.
using Raw = bench::RawBusyFrame;
Vec3 SpritePosition(int i) { return Raw::SpritePosition(i); }
float SpriteAngle(int i, long frame) { return Raw::SpriteAngle(i, frame); }
Vec3 LinePoint(int line, int k) { return Raw::LinePoint(line, k); }
Vec3 MoverPosition(long frame) { return Raw::MoverPosition(frame); }
std::string TextOf(int i) { return Raw::TextOf(i); }

// ---------------- the engine's frame ----------------

class EngineFrame {
 public:
  // `withAdvert`: a rewarded video of the local ad network plays over the frame (its
  // countdown and progress bar change every frame), drawn by the advert overlay.
  explicit EngineFrame(bool withTexts = true, bool withAdvert = false) {
    video_ = SdlVideo::Create({true, kWidth, kHeight, false, "bench"});
    renderer_ = std::make_unique<SdlRenderer>(*video_);
    world_.SetRenderer(renderer_.get());
    art_ = LoadArt();

    GameObject* camera = CreateGameObject("Main Camera");
    camera->tag = "MainCamera";
    camera->transform().SetPosition({0, 0, -10});
    camera->AddComponent<Camera>()->orthographicSize = 5;

    GameObject* bg = CreateGameObject("Background");
    auto* bgSprite = bg->AddComponent<SpriteRenderer>();
    bgSprite->SetSprite(art_.background);
    bgSprite->SetSortingLayer("Background");
    const Vec2 bgSize = art_.background->worldSize();
    bg->transform().SetLocalScale({10.0f * kWidth / kHeight / bgSize.x, 10.0f / bgSize.y, 1});

    for (int i = 0; i < kSprites; ++i) {
      GameObject* go = CreateGameObject("Sprite");
      go->transform().SetPosition(SpritePosition(i));
      auto* sr = go->AddComponent<SpriteRenderer>();
      sr->SetSprite(i % 2 ? art_.bottle : art_.ball);
      sr->SetSortingOrder(i % 3);
      if (i % 2 == 0) go->transform().SetLocalScale({0.5f, 0.5f, 1});
      sprites_.push_back(&go->transform());
    }
    for (int l = 0; l < kLines; ++l) {
      auto* line = CreateGameObject("Line")->AddComponent<LineRenderer>();
      line->SetPositionCount(kLinePoints);
      for (int k = 0; k < kLinePoints; ++k) line->SetPosition(k, LinePoint(l, k));
      line->startWidth = 0.12f;
      line->endWidth = 0.06f;
      line->startColor = line->endColor = Raw::LineColor(l);
      line->SetSortingLayer("Foreground");
    }
    mover_ = CreateGameObject("Mover");
    auto* trail = mover_->AddComponent<TrailRenderer>();
    trail->time = 0.5f;
    trail->startWidth = 0.3f;
    trail->minVertexDistance = 0.1f;
    trail->startColor = {1, 0.6f, 0.2f, 1};
    trail->endColor = {1, 0.6f, 0.2f, 0};

    if (!withTexts) return;
    // Ten texts on a canvas. Without a scaler one canvas unit is one pixel.
    GameObject* canvas = CreateGameObject("Canvas");
    canvas->AddComponent<Canvas>();
    for (int i = 0; i < kTexts; ++i) {
      GameObject* t = CreateGameObject("Text");
      t->transform().SetParent(&canvas->transform(), false);
      auto* rect = t->AddComponent<RectTransform>();
      rect->SetAnchoredPosition({(i % 2) ? 120.0f : -120.0f, 400.0f - (i / 2) * 60.0f});
      rect->SetSizeDelta({260, 50});
      auto* text = t->AddComponent<Text>();
      text->SetText(TextOf(i));
      text->SetFontSize(28);
      text->SetColor({1, 1, 1, 1});
    }
    ui_.Install(*renderer_);
    if (withAdvert) ShowAdvert();
  }
  ~EngineFrame() { world_.SetRenderer(nullptr); }

  void Step() {
    ++frame_;
    if (network_) {
      MainThreadQueue::Drain();
      network_->Step(1.0 / 60.0);
    }
    for (int i = 0; i < kSprites; ++i)
      sprites_[static_cast<std::size_t>(i)]->SetLocalEulerAngles({0, 0, SpriteAngle(i, frame_)});
    mover_->transform().SetPosition(MoverPosition(frame_));
    world_.Frame(1.0 / 60.0);
  }
  SdlRenderer& renderer() { return *renderer_; }
  bool advertShown() const { return network_ && network_->shown(); }

 private:
  // Loads a rewarded video from the bundled creatives and puts it on screen.
  void ShowAdvert() {
    LocalAdSettings settings;
    settings.latency = 0;
    settings.rewardedSeconds = 120;  // still playing when the counting ends
    settings.contentUrl = std::string("file://") + TW_SOURCE_CONTENT;
    network_ = std::make_unique<LocalAdNetwork>(settings, [](bool) {});
    overlay_ = std::make_unique<AdOverlay>(*network_);
    overlay_->Install(*renderer_);
    advert_ = network_->CreateRewarded("bench-rewarded");
    advert_->LoadAd(AdRequest::Builder().Build());
    for (int i = 0; i < 600 && !advert_->IsLoaded(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      MainThreadQueue::Drain();
      network_->Step(0);
    }
    advert_->Show();
    network_->Step(0);
    if (!network_->shown()) std::fprintf(stderr, "render_bench: the advert did not show\n");
  }

  World world_;
  std::unique_ptr<SdlVideo> video_;
  std::unique_ptr<SdlRenderer> renderer_;
  UiRenderer ui_;
  Art art_;
  std::vector<Transform*> sprites_;
  GameObject* mover_ = nullptr;
  long frame_ = 0;
  std::unique_ptr<LocalAdNetwork> network_;
  std::unique_ptr<AdOverlay> overlay_;
  std::unique_ptr<RewardedAd> advert_;
};

// ---------------- the same picture with raw SDL calls ----------------

// The raw frame on its own offscreen surface of the same size, drawn by SDL's software
// renderer as the engine's headless frames are.
class RawFrame {
 public:
  explicit RawFrame(bool copyEx)
      : surface_(SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888)),
        sdl_(SDL_CreateSoftwareRenderer(surface_)),
        frame_(std::make_unique<bench::RawBusyFrame>(sdl_, kWidth, kHeight, copyEx)) {
    if (!frame_->ok()) {
      std::fprintf(stderr, "render_bench: the raw frame cannot make its pictures\n");
      std::exit(1);
    }
  }
  ~RawFrame() {
    frame_.reset();
    SDL_DestroyRenderer(sdl_);
    SDL_FreeSurface(surface_);
  }
  void Step() { frame_->Step(); }
  bool SavePng(const std::string& path) const { return frame_->SavePng(path); }

 private:
  SDL_Surface* surface_;
  SDL_Renderer* sdl_;
  std::unique_ptr<bench::RawBusyFrame> frame_;
};

double g_rawSeconds = 0;     // per frame
double g_engineSeconds = 0;  // per frame

template <class Frame>
double TimeFrames(Frame& f, benchmark::State& state) {
  for (int i = 0; i < 30; ++i) f.Step();  // warm: textures, text rasters, buffers
  const auto start = std::chrono::steady_clock::now();
  long frames = 0;
  for (auto _ : state) {
    f.Step();
    ++frames;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return frames ? seconds / frames : 0;
}

void BM_RawSdlFrame(benchmark::State& state) {
  RawFrame f(true);
  g_rawSeconds = TimeFrames(f, state);
}
BENCHMARK(BM_RawSdlFrame)->Unit(benchmark::kMicrosecond);

// The same raw frame with the turned sprites as textured triangles instead of
// SDL_RenderCopyEx: slower in the software renderer, which is why the engine blits them.
void BM_RawSdlFrameGeometry(benchmark::State& state) {
  RawFrame f(false);
  TimeFrames(f, state);
}
BENCHMARK(BM_RawSdlFrameGeometry)->Unit(benchmark::kMicrosecond);

struct AllocCount {
  double news = 0, mallocs = 0;
};

template <class Frame>
AllocCount CountAllocations(Frame& f, int frames) {
  for (int i = 0; i < 60; ++i) f.Step();  // past the first second: every trail at full length
  const long news = g_newCount.load(), mallocs = g_mallocCount.load();
  for (int i = 0; i < frames; ++i) f.Step();
  return {double(g_newCount.load() - news) / frames, double(g_mallocCount.load() - mallocs) / frames};
}

void BM_EngineFrame(benchmark::State& state) {
  EngineFrame f;
  g_engineSeconds = TimeFrames(f, state);
  const AllocCount a = CountAllocations(f, 100);
  state.counters["allocs_per_frame"] = a.news;
  state.counters["c_heap_allocs_per_frame"] = a.mallocs;
  state.counters["draw_calls"] = f.renderer().lastFrame().drawCalls;
  if (g_rawSeconds > 0) state.counters["engine_vs_raw"] = g_engineSeconds / g_rawSeconds;
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
  const bench::Options options = bench::ReadOptions(argc, argv, {"--save-png"});
  // --save-png PREFIX: both frames as PREFIX-raw.png and PREFIX-engine.png, to look at what
  // each side really draws before trusting their ratio.
  if (const std::string prefix = options.Own("--save-png"); !prefix.empty()) {
    tw::RawFrame raw(true);
    tw::EngineFrame engine;
    for (int i = 0; i < 30; ++i) raw.Step(), engine.Step();
    std::string error;
    if (!raw.SavePng(prefix + "-raw.png") || !engine.renderer().SaveScreenshot(prefix + "-engine.png", &error)) {
      std::fprintf(stderr, "render_bench: cannot save the frames: %s\n", error.c_str());
      return 1;
    }
  }
  if (!bench::RunRegisteredBenchmarks(options)) return 1;

  // The figures: engine and raw frames measured in alternating blocks, so that a machine
  // busy with other work slows both alike; the median of the block ratios is reported.
  using namespace tw;
  auto block = [](auto& f, int frames) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) f.Step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::vector<double> ratios, stretchedRatios;
  AllocCount whole, worldOnly;
  {
    RawFrame raw(true);
    EngineFrame engine;
    block(raw, 30);
    block(engine, 30);
    for (int round = 0; round < 15; ++round) {
      const double r = block(raw, 20);
      ratios.push_back(block(engine, 20) / r);
    }
    whole = CountAllocations(engine, 100);
    // The same engine frame with every picture rasterised once and stretched, as before
    // pictures were made at the size they are shown.
    for (int round = 0; round < 15; ++round) {
      TextureCache::SetRasteriseAtDrawnSize(false);
      const double stretched = block(engine, 20);
      TextureCache::SetRasteriseAtDrawnSize(true);
      stretchedRatios.push_back(block(engine, 20) / stretched);
    }
  }
  {
    EngineFrame engine(false);
    worldOnly = CountAllocations(engine, 100);
  }
  // The same frame with a rewarded video on screen: what the advert overlay adds.
  AllocCount advert, plainBeside;
  std::vector<double> advertRatios;
  {
    EngineFrame plain;
    EngineFrame withAdvert(true, true);
    if (!withAdvert.advertShown()) return 1;
    block(plain, 30);
    block(withAdvert, 30);
    for (int round = 0; round < 15; ++round) {
      const double p = block(plain, 20);
      advertRatios.push_back(block(withAdvert, 20) / p);
    }
    advert = CountAllocations(withAdvert, 100);
    plainBeside = CountAllocations(plain, 100);
  }
  std::sort(advertRatios.begin(), advertRatios.end());
  std::sort(ratios.begin(), ratios.end());
  std::printf("figure render_engine_vs_raw_ratio %.3f\n", ratios[ratios.size() / 2]);
  std::sort(stretchedRatios.begin(), stretchedRatios.end());
  std::printf("figure render_sized_vs_stretched_ratio %.3f\n", stretchedRatios[stretchedRatios.size() / 2]);
  std::printf("figure render_allocs_per_frame %.2f\n", whole.news);
  // Without the UI pass (the world pass alone), and C-heap allocations inside SDL.
  std::printf("figure render_world_allocs_per_frame %.2f\n", worldOnly.news);
  std::printf("figure render_c_heap_allocs_per_frame %.1f\n", whole.mallocs);
  // With the advert overlay over the same frame: heap allocations per frame, what the overlay
  // adds to the same frame without it (counted beside it), and the cost against that frame.
  std::printf("figure render_ad_overlay_allocs_per_frame %.2f\n", advert.news);
  std::printf("figure render_ad_overlay_added_allocs_per_frame %.2f\n", advert.news - plainBeside.news);
  // C-heap allocations (SDL's own, mostly of the frame underneath) of both frames.
  std::printf("figure render_ad_overlay_c_heap_allocs_per_frame %.1f\n", advert.mallocs);
  std::printf("figure render_ad_overlay_plain_c_heap_allocs_per_frame %.1f\n", plainBeside.mallocs);
  std::printf("figure render_ad_overlay_vs_plain_ratio %.3f\n", advertRatios[advertRatios.size() / 2]);
  return 0;
}
