// Cost of the cross-promotion on the screen: a 540 x 960 video frame decoded by FFmpeg on its
// worker and uploaded to an SDL texture; and a headless frame of the failed panel with its
// icon wall and the continue offer's playing clip, against the same panel and offer without
// them (no wall entries, no clip, title or store button), with the heap allocations of the
// frames with them.
//
// The 540 x 960 clip is made at start with the ffmpeg program (test pattern, H.264, 4 s); the
// wall and the clip come from the bundled content through the game's own cache.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/alloc_trace.h"
#include "support/stats.h"
#include "app/GameSession.h"
#include "core/CrossPromotionAds.h"
#include "core/GameNames.h"
#include "engine/Settings.h"
#include "engine/core/World.h"
#include "engine/ffmpeg/FfmpegVideo.h"
#include "engine/sdl/SdlRenderer.h"
#include "engine/sdl/SdlVideo.h"
#include "level/GameManager.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "promotion/StreamVideo.h"
#include "support/options.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

fs::path TempFolder(const char* name) {
  std::random_device rd;
  fs::path p = fs::temp_directory_path() / (std::string(name) + std::to_string(rd()));
  fs::create_directories(p);
  return p;
}

// ---------------- decode + upload of one 540 x 960 frame ----------------

struct DecodeResult {
  double perFrame = 0;      // seconds of wall time per new frame, decoder-bound
  double mainThread = 0;    // seconds of the main thread per frame: hand-over and upload
  long news = 0;            // operator new calls over the measured frames
  int frames = 0;
};

DecodeResult DecodeAndUpload(const fs::path& clip, int frames) {
  DecodeResult r;
  std::string error;
  auto video = SdlVideo::Create(VideoOptions{true, 540, 960}, &error);
  if (!video) return r;
  SDL_Texture* texture = SDL_CreateTexture(video->renderer(), SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                           540, 960);
  FfmpegVideo decoder;
  auto stream = decoder.Open(clip.string());
  while (stream->state() == VideoStream::State::Preparing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (stream->state() != VideoStream::State::Ready) return r;
  const double length = stream->length();
  Picture picture;
  double t = 0, main = 0;
  int got = 0;
  auto pull = [&](int count) {
    for (int i = 0; i < count;) {
      const auto m0 = Clock::now();
      const bool fresh = stream->FrameAt(t, picture);
      if (fresh) SDL_UpdateTexture(texture, nullptr, picture.rgba.data(), picture.width * 4);
      main += Since(m0);
      if (!fresh) {
        std::this_thread::yield();
        continue;
      }
      ++i;
      t += 1.0 / 25.0;  // the clip's rate: one new frame per step
      if (t >= length) t = std::fmod(t, length);
    }
  };
  pull(30);  // warm: buffers in circulation, texture in place
  main = 0;
  benchalloc::Window window;
  const auto start = Clock::now();
  pull(frames);
  r.perFrame = Since(start) / frames;
  r.mainThread = main / frames;
  r.news = window.News();
  r.frames = frames;
  (void)got;
  SDL_DestroyTexture(texture);
  return r;
}

// ---------------- the failed panel with and without the promotion ----------------

struct PanelBench {
  fs::path dataDir = TempFolder("tw-promo-bench-");
  GameSession session;

  bool Open() {
    Settings::Get().ResetToDefaults();
    Log::SetEnabled(true);
    Log::SetSink([](LogLevel, std::string_view, std::string_view) {});
    std::string error;
    // The bundled videos in the cache, as a player who saw the wall before has them.
    fs::create_directories(dataDir / "Resources/Videos");
    for (const auto& f : fs::directory_iterator(fs::path(TW_SOURCE_CONTENT) / "games/android/newcrosspromotion/videos"))
      fs::copy_file(f.path(), dataDir / "Resources/Videos" / f.path().filename());
    if (!session.Open(SessionOptions{true, dataDir.string()}, error) || !session.Start(Scenes::Level, 1, error)) {
      std::fprintf(stderr, "promo_bench: cannot start the game: %s\n", error.c_str());
      return false;
    }
    for (int i = 0; i < 5; ++i) session.Frame();
    GameManager::instance->TotalBallCount = 0;
    GameManager::instance->GameOver();
    // Until the failed panel's wall holds its icons (read from the bundled content).
    for (int i = 0; i < 600 && Entries().size() < 7; ++i) Step();
    FindObject("Canvas/WatchVideoPanel")->SetActive(true);
    Step();
    StreamVideo* popup = StreamVideo::instance.get();
    if (!popup || Entries().size() < 7) return false;
    popup->PlayCrossPromotionVideo();
    for (int i = 0; i < 600 && !popup->videoPlayer->isPrepared(); ++i) Step();
    return popup->videoPlayer->isPrepared();
  }
  static std::vector<GameObject*> Entries() { return FindGameObjectsWithTag(Tags::Prototype); }
  void Step() {
    session.Frame();
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // let the decoder and disk keep up
  }
  // The promotion on (the wall's entries, the popup's clip, title and button) or off: the
  // same failed panel and continue offer without them.
  std::vector<Ref<GameObject>> entries;
  void SetPromotion(bool on) {
    if (entries.empty()) {
      for (GameObject* e : Entries()) entries.emplace_back(e);
      for (const char* part : {"Mask", "Title", "GetButton", "Frame"})
        entries.emplace_back(FindObject(std::string("Canvas/WatchVideoPanel/Panel/PromoPopup/") + part));
    }
    for (auto& e : entries)
      if (e) e->SetActive(on);
    if (on) StreamVideo::instance->videoPlayer->Play();
  }
  double Block(int frames) {
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) session.Frame();
    return Since(start) / frames;
  }
  ~PanelBench() {
    Log::SetSink(nullptr);
    std::error_code ec;
    fs::remove_all(dataDir, ec);
  }
};

fs::path g_clip;

void BM_DecodeAndUpload540x960(benchmark::State& state) {
  if (g_clip.empty()) {
    state.SkipWithError("no 540x960 clip (ffmpeg missing)");
    return;
  }
  for (auto _ : state) {
    const DecodeResult r = DecodeAndUpload(g_clip, 50);
    state.counters["ms_per_frame"] = r.perFrame * 1000;
    state.counters["main_thread_ms_per_frame"] = r.mainThread * 1000;
  }
}
BENCHMARK(BM_DecodeAndUpload540x960)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
  using namespace tw;
  const fs::path dir = TempFolder("tw-promo-clip-");
  g_clip = dir / "clip540x960.mp4";
  const std::string make = "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=540x960:rate=25:duration=4 -an "
                           "-c:v libx264 -preset veryfast -pix_fmt yuv420p '" + g_clip.string() + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0 || !fs::exists(g_clip)) g_clip.clear();

  if (!bench::RunRegisteredBenchmarks(bench::ReadOptions(argc, argv))) return 1;

  if (!g_clip.empty()) {
    const DecodeResult r = DecodeAndUpload(g_clip, 100);
    std::printf("figure promo_decode_upload_540x960_ms %.3f\n", r.perFrame * 1000);
    std::printf("figure promo_main_thread_540x960_ms %.3f\n", r.mainThread * 1000);
    std::printf("figure promo_decode_allocs_per_frame %.2f\n", double(r.news) / r.frames);
  }
  {
    PanelBench bench;
    if (!bench.Open()) return 1;
    // Alternating blocks, so that a machine busy with other work slows both alike.
    std::vector<double> ratios;
    bench.SetPromotion(false);
    bench.Block(30);
    bench.SetPromotion(true);
    bench.Block(30);
    for (int round = 0; round < 11; ++round) {
      bench.SetPromotion(false);
      bench.Block(10);
      const double without = bench.Block(30);
      bench.SetPromotion(true);
      bench.Block(10);
      ratios.push_back(bench.Block(30) / without);
    }
    bench.SetPromotion(true);
    bench.Block(60);
    benchalloc::Window window;
    bench.Block(120);
    const double news = double(window.News()) / 120;
    if (std::getenv("PROMO_BENCH_SITES")) {
      benchalloc::StartSampling();
      bench.Block(120);
      benchalloc::StopSampling();
      benchalloc::PrintSites(stdout, "failed panel with the promotion");
    }
    bench.SetPromotion(false);
    bench.Block(60);
    benchalloc::Window bare;
    bench.Block(120);
    const double bareNews = double(bare.News()) / 120;
    std::printf("figure promo_failed_panel_with_vs_without_ratio %.3f\n", bench::Median(ratios));
    std::printf("figure promo_failed_panel_allocs_per_frame %.2f\n", news);
    std::printf("figure promo_failed_panel_without_allocs_per_frame %.2f\n", bareNews);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
