#include "engine/sdl/SdlVideo.h"

#include "platform/log.h"
#include "platform/settings.h"

namespace tw {

VideoOptions VideoOptions::FromSettings(bool headless) {
  VideoOptions o;
  o.headless = headless;
  o.width = Setting::Int("window.width");
  o.height = Setting::Int("window.height");
  o.vsync = Setting::Bool("window.vsync");
  return o;
}

std::unique_ptr<SdlVideo> SdlVideo::Create(const VideoOptions& options, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what + ": " + SDL_GetError();
    return std::unique_ptr<SdlVideo>();
  };
  const int w = options.width > 0 ? options.width : 540;
  const int h = options.height > 0 ? options.height : 960;
  std::unique_ptr<SdlVideo> v(new SdlVideo());

  if (options.headless) {
    // No video subsystem at all: a software renderer drawing into a plain surface works
    // without any display.
    v->surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!v->surface_) return fail("cannot make the offscreen frame");
    v->renderer_ = SDL_CreateSoftwareRenderer(v->surface_);
    if (!v->renderer_) return fail("cannot make the offscreen renderer");
  } else {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("cannot start the video");
    v->ownsVideoSubsystem_ = true;
    // SDL's software renderer, drawing straight into the window's framebuffer. With the
    // framebuffer hint at "0" SDL presents that framebuffer through the windowing system's
    // shared memory; with "1", or with SDL's OpenGL renderer, it loads the GL stack. Measured
    // on this machine to the first frame shown: about 37 ms and 19 MiB resident with "0",
    // 140-200 ms and 110 MiB with GL. A frame of a few hundred sprites at phone resolution
    // costs a few milliseconds in software, and the window then shows exactly what the
    // headless runs and tests draw. (Both hints are normal priority: the environment
    // variables SDL_FRAMEBUFFER_ACCELERATION and SDL_RENDER_DRIVER still override them.)
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    v->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!v->window_) return fail("cannot open the window");
    // The software renderer cannot wait for the display (its framebuffer path ignores vsync),
    // so Present paces the frames itself.
    v->renderer_ = SDL_CreateRenderer(v->window_, -1, SDL_RENDERER_SOFTWARE);
    v->vsync_ = options.vsync;
    SDL_DisplayMode mode;
    if (SDL_GetWindowDisplayMode(v->window_, &mode) == 0 && mode.refresh_rate > 0) v->refreshHz_ = mode.refresh_rate;
    if (!v->renderer_) return fail("cannot make the window's renderer");
  }
  SDL_SetRenderDrawBlendMode(v->renderer_, SDL_BLENDMODE_BLEND);
  v->UpdateScreenSize();
  return v;
}

SdlVideo::~SdlVideo() {
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (surface_) SDL_FreeSurface(surface_);
  if (ownsVideoSubsystem_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlVideo::Present() {
  lastWaitMs_ = 0;
  if (window_ && vsync_) {
    const Uint64 freq = SDL_GetPerformanceFrequency();
    const Uint64 period = freq / static_cast<Uint64>(refreshHz_);
    Uint64 now = SDL_GetPerformanceCounter();
    if (nextPresent_ == 0 || now > nextPresent_ + period) {
      nextPresent_ = now;
    } else if (now < nextPresent_) {
      SDL_Delay(static_cast<Uint32>((nextPresent_ - now) * 1000 / freq));
      lastWaitMs_ = static_cast<double>(SDL_GetPerformanceCounter() - now) * 1000.0 / static_cast<double>(freq);
    }
    nextPresent_ += period;
  }
  SDL_RenderPresent(renderer_);
}

void SdlVideo::UpdateScreenSize() {
  int w = 0, h = 0;
  if (renderer_ && SDL_GetRendererOutputSize(renderer_, &w, &h) == 0 && w > 0 && h > 0) {
    width_ = w;
    height_ = h;
  } else if (surface_) {
    width_ = surface_->w;
    height_ = surface_->h;
  }
  if (width_ > 0 && height_ > 0) SetScreenSize(width_, height_);
}

}  // namespace tw
