// A drawn frame of real level play in the game's window against the raw-SDL busy frame in
// a window of the same size, alternated in one run.
//
// The game: level 36 played with its stored throws, vsync off, 600 frames; its report's
// frameMs median (from the start of a frame's work to the return of its present, after the
// first 60 frames). The reference: the raw busy frame (bench/support/raw_busy_frame.h: a
// background, 60 turned sprites, lines, a trail, 10 texts, pictures rasterised at the size
// shown) drawn by SDL's software renderer into a window of this process, as the game's
// window is drawn, timed the same way over the same number of frames. Both at 540 x 960 and
// at 1080 x 1920. Needs a display (bench/run starts Xvfb).
//
// Options: --rounds N, --save-png PREFIX (the raw window's last frame at each size, to see
// that it draws its sprites).
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/alternate.h"
#include "support/child.h"
#include "support/figures.h"
#include "support/headless_game.h"
#include "support/options.h"
#include "support/raw_busy_frame.h"
#include "support/stats.h"

namespace {

constexpr int kFrames = 600, kSkipped = 60;

// The raw frame's median in milliseconds, in a new window of `width` x `height`; -1 when the
// window cannot be made.
double RawWindowFrameMs(int width, int height, const std::string& savePng) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return -1;
  SDL_Window* window = SDL_CreateWindow("raw busy frame", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                        height, SDL_WINDOW_RESIZABLE);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  double median = -1;
  if (renderer) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    bench::RawBusyFrame frame(renderer, w, h);
    if (frame.ok()) {
      std::vector<double> ms;
      for (int i = 0; i < kFrames; ++i) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        const auto t = std::chrono::steady_clock::now();
        frame.Step();
        if (i >= kSkipped)
          ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count());
      }
      median = bench::Median(ms);
      if (!savePng.empty() && !frame.SavePng(savePng)) std::fprintf(stderr, "cannot save %s\n", savePng.c_str());
    }
    SDL_DestroyRenderer(renderer);
  }
  if (window) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return median;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ReadOptions(argc, argv, {"--rounds", "--save-png"});
  if (options.game.empty() || !options.display) {
    std::fprintf(stderr, "usage: window_frame_bench --game PATH [--rounds N] [--save-png PREFIX] (with DISPLAY)\n");
    return 2;
  }
  const int rounds = options.OwnInt("--rounds", options.quick ? 1 : 3);
  const auto throws = bench::StoredThrows(36);
  if (!throws) {
    bench::PrintFailure("window_frame_bench", "level 36 has no stored throws");
    return 1;
  }
  std::string throwsText;
  for (const tw::PlannedThrow& t : *throws)
    throwsText += (throwsText.empty() ? "" : ";") + std::to_string(t.dx) + "," + std::to_string(t.dy);
  struct Size {
    const char* name;
    int width, height;
    std::vector<std::string> flags;
  };
  const std::vector<Size> sizes = {{"540", 540, 960, {}}, {"1080", 1080, 1920, bench::LargeWindow()}};
  int failed = 0;
  for (const Size& size : sizes) {
    const std::string png = options.Has("--save-png") ? options.Own("--save-png") + "-" + size.name + ".png" : "";
    const bench::Alternated a = bench::Alternate(
        rounds,
        [&] {
          const bench::GameRun r = bench::RunGame(
              options.game, bench::Join({"--level", "36", "--throws", throwsText, "--frames", std::to_string(kFrames),
                                         "--set", "window.vsync=false"},
                                        size.flags));
          if (!r.ok() || !r.report.contains("frameMs")) return -1.0;
          return r.report["frameMs"]["median"].get<double>();
        },
        [&] { return RawWindowFrameMs(size.width, size.height, png); }, false);
    if (!a.ok()) {
      bench::PrintFailure("window_frame_bench", std::string("no round ran at ") + size.name);
      ++failed;
      continue;
    }
    std::printf("level 36 played in the window at %dx%d: %.2f ms a drawn frame; the raw busy frame %.2f ms\n",
                size.width, size.height, a.oursMedian(), a.referenceMedian());
    bench::PrintFigure(std::string("window_frame_vs_raw_") + size.name, a.ratio());
    bench::PrintFigure(std::string("window_frame_ms_") + size.name, a.oursMedian(), 2);
    bench::PrintFigure(std::string("window_raw_frame_ms_") + size.name, a.referenceMedian(), 2);
  }
  return failed ? 1 : 0;
}
