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
constexpr int kSprites = 60, kLines = 3, kLinePoints = 5, kTexts = 10;
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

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

// Where things are in frame `frame`: shared by both versions so they draw the same picture.
Vec3 SpritePosition(int i) { return {-2.4f + (i % 6) * 0.96f, -4.2f + (i / 6) * 0.9f, 0}; }
float SpriteAngle(int i, long frame) { return static_cast<float>(i * 13 + frame); }
Vec3 LinePoint(int line, int k) { return {-2.0f + k * 1.0f, 3.0f - line * 1.2f + ((k % 2) ? 0.4f : -0.4f), 0}; }
Vec3 MoverPosition(long frame) {
  const float t = frame / 60.0f;
  return {2.0f * std::cos(t * 3.0f), 2.0f * std::sin(t * 3.0f), 0};
}
std::string TextOf(int i) { return "Level " + std::to_string(i + 1) + ": " + std::to_string(1000 * (i + 1)); }
const Color kLineColors[kLines] = {{1, 0.9f, 0.2f, 1}, {0.2f, 1, 0.4f, 1}, {1, 1, 1, 0.8f}};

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
      line->startColor = line->endColor = kLineColors[l];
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

class RawFrame {
 public:
  explicit RawFrame(bool copyEx) : copyEx_(copyEx) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    sdl_ = SDL_CreateSoftwareRenderer(surface_);
    art_ = LoadArt();
    auto texture = [&](const SpriteRef& s) {
      // SVG pictures are decoded when first drawn: without this the raw frame had no pixels
      // to draw and measured an empty frame.
      if (!s || !s->image || !s->image->Decode()) {
        std::fprintf(stderr, "render_bench: cannot decode %s\n", s ? s->path.c_str() : "a sprite");
        std::exit(1);
      }
      SDL_Texture* t = SDL_CreateTextureFromSurface(sdl_, s->image->surface);
      SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
      return t;
    };
    bg_ = texture(art_.background);
    SDL_SetTextureBlendMode(bg_, SDL_BLENDMODE_NONE);
    ball_ = texture(art_.ball);
    bottle_ = texture(art_.bottle);
    TTF_Init();
    TTF_Font* font = TTF_OpenFont(kFont, 28);
    for (int i = 0; i < kTexts; ++i) {
      const std::string s = TextOf(i);
      SDL_Surface* glyphs = font ? TTF_RenderUTF8_Blended(font, s.c_str(), SDL_Color{255, 255, 255, 255}) : nullptr;
      if (!glyphs) continue;
      texts_[i] = SDL_CreateTextureFromSurface(sdl_, glyphs);
      textRects_[i] = {(i % 2 ? 390.0f : 150.0f) - glyphs->w * 0.5f, 80.0f + (i / 2) * 60.0f - glyphs->h * 0.5f,
                       static_cast<float>(glyphs->w), static_cast<float>(glyphs->h)};
      SDL_FreeSurface(glyphs);
    }
    if (font) TTF_CloseFont(font);
    vertices_.reserve(1024);
    indices_.reserve(2048);
  }
  ~RawFrame() {
    SDL_DestroyRenderer(sdl_);
    SDL_FreeSurface(surface_);
  }

  void Step() {
    ++frame_;
    const float ppu = kHeight / 10.0f;
    auto px = [&](Vec3 w) { return SDL_FPoint{kWidth * 0.5f + w.x * ppu, kHeight * 0.5f - w.y * ppu}; };
    SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 255);
    SDL_RenderClear(sdl_);
    SDL_RenderCopyF(sdl_, bg_, nullptr, nullptr);

    for (int i = 0; i < kSprites; ++i) {
      const SpriteRef& s = i % 2 ? art_.bottle : art_.ball;
      SDL_Texture* t = i % 2 ? bottle_ : ball_;
      const float scale = i % 2 ? 1.0f : 0.5f;
      const SDL_FPoint c = px(SpritePosition(i));
      const float w = s->width * 0.01f * ppu * scale, h = s->height * 0.01f * ppu * scale;
      const float angle = SpriteAngle(i, frame_);
      if (copyEx_) {
        const SDL_FRect dst{c.x - w * 0.5f, c.y - h * 0.5f, w, h};
        SDL_RenderCopyExF(sdl_, t, nullptr, &dst, -angle, nullptr, SDL_FLIP_NONE);
        continue;
      }
      const float cs = std::cos(angle * 0.0174533f), sn = std::sin(angle * 0.0174533f);
      const float cx[4] = {-w * 0.5f, w * 0.5f, w * 0.5f, -w * 0.5f},
                  cy[4] = {h * 0.5f, h * 0.5f, -h * 0.5f, -h * 0.5f};
      const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
      SDL_Vertex quad[4];
      for (int k = 0; k < 4; ++k)
        quad[k] = {
            {c.x + cx[k] * cs - cy[k] * sn, c.y - (cx[k] * sn + cy[k] * cs)}, {255, 255, 255, 255}, {u[k], v[k]}};
      static const int kQuad[6] = {0, 1, 2, 0, 2, 3};
      SDL_RenderGeometry(sdl_, t, quad, 4, kQuad, 6);
    }

    // Lines and the trail: one quad per segment, no joins.
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
    auto ribbon = [&](int n, auto point, auto halfWidth, auto color) {
      vertices_.clear();
      indices_.clear();
      for (int k = 0; k + 1 < n; ++k) {
        const SDL_FPoint a = px(point(k)), b = px(point(k + 1));
        const float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
        if (len < 1e-3f) continue;
        const float nx = -dy / len, ny = dx / len, wa = halfWidth(k), wb = halfWidth(k + 1);
        const int base = static_cast<int>(vertices_.size());
        vertices_.push_back({{std::round(a.x + nx * wa), std::round(a.y + ny * wa)}, color(k), {0, 0}});
        vertices_.push_back({{std::round(a.x - nx * wa), std::round(a.y - ny * wa)}, color(k), {0, 0}});
        vertices_.push_back({{std::round(b.x + nx * wb), std::round(b.y + ny * wb)}, color(k + 1), {0, 0}});
        vertices_.push_back({{std::round(b.x - nx * wb), std::round(b.y - ny * wb)}, color(k + 1), {0, 0}});
        for (int q : {0, 1, 2, 1, 3, 2}) indices_.push_back(base + q);
      }
      SDL_RenderGeometry(sdl_, nullptr, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                         static_cast<int>(indices_.size()));
    };
    for (int l = 0; l < kLines; ++l) {
      const Color c = kLineColors[l];
      const SDL_Color sc{static_cast<Uint8>(c.r * 255), static_cast<Uint8>(c.g * 255), static_cast<Uint8>(c.b * 255),
                         static_cast<Uint8>(c.a * 255)};
      ribbon(
          kLinePoints, [&](int k) { return LinePoint(l, k); },
          [&](int k) { return (0.12f - 0.06f * k / (kLinePoints - 1)) * 0.5f * ppu; }, [&](int) { return sc; });
    }
    // The trail: the mover's last 0.5 s, a point per frame (it moves more than 0.1 a frame).
    constexpr int kTrail = 30;
    ribbon(
        kTrail, [&](int k) { return MoverPosition(frame_ - (kTrail - 1 - k)); },
        [&](int k) { return 0.3f * (k / float(kTrail - 1)) * 0.5f * ppu; },
        [&](int k) {
          return SDL_Color{255, 153, 51, static_cast<Uint8>(255 * k / (kTrail - 1))};
        });

    for (int i = 0; i < kTexts; ++i)
      if (texts_[i]) SDL_RenderCopyF(sdl_, texts_[i], nullptr, &textRects_[i]);
    SDL_RenderPresent(sdl_);
  }

 private:
  bool copyEx_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* sdl_ = nullptr;
  Art art_;
  SDL_Texture *bg_ = nullptr, *ball_ = nullptr, *bottle_ = nullptr;
  SDL_Texture* texts_[kTexts] = {};
  SDL_FRect textRects_[kTexts] = {};
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;
  long frame_ = 0;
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
  if (!bench::RunRegisteredBenchmarks(bench::ReadOptions(argc, argv))) return 1;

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
