#include "engine/sdl/SdlVideo.h"
#include "engine/sdl/ImageLibrary.h"


#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "engine/sdl/DesktopScale.h"
#include "engine/sdl/WindowLoss.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace tw {

VideoOptions VideoOptions::FromSettings(bool headless) {
  VideoOptions o;
  o.headless = headless;
  o.width = Setting::Int("window.width");
  o.height = Setting::Int("window.height");
  o.vsync = Setting::Bool("window.vsync");
  o.scale = Setting::Float("window.scale");
  return o;
}

namespace {

constexpr int kMinWindowSide = 120;     // screen coordinates; a remembered size below is dropped
constexpr int kMaxWindowSide = 16384;

bool Plausible(const WindowPlacement& p) {
  return p.width >= kMinWindowSide && p.height >= kMinWindowSide && p.width <= kMaxWindowSide &&
         p.height <= kMaxWindowSide;
}

// The display that shows the point, or -1.
int DisplayShowing(int x, int y) {
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) == 0 && x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h) return i;
  }
  return -1;
}

// The window's framebuffer (the X shared memory SDL's software renderer draws into) is new
// memory: left alone, the first frame's drawing pays a page fault for each of its pages (506
// of them at 540 x 960, about 3 ms here, most of that frame). One call makes them all at
// once, in about half that, and on a thread of its own it runs while the game builds its
// first scene. It only maps the pages (their contents stay as they are), so drawing may
// begin before it ends. Kernels without the call (before Linux 5.14) refuse it and the
// pages come as before.
std::thread PrefaultFramebuffer(SDL_Window* window) {
#ifdef MADV_POPULATE_WRITE
  const SDL_Surface* frame = SDL_GetWindowSurface(window);
  if (!frame || !frame->pixels || frame->pitch <= 0 || frame->h <= 0) return {};
  const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(frame->pixels);
  const std::uintptr_t begin = first & ~(pageSize - 1);
  const std::uintptr_t end = first + static_cast<std::uintptr_t>(frame->pitch) * static_cast<std::uintptr_t>(frame->h);
  auto populate = [begin, end] { madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE); };
  try {
    return std::thread(populate);
  } catch (const std::system_error&) {
    populate();  // no thread to be had: now, in turn
  }
#else
  (void)window;
#endif
  return {};
}

}  // namespace

void SdlVideo::PlaceNewWindow(const VideoOptions& options, int& x, int& y, int& w, int& h) const {
  x = y = SDL_WINDOWPOS_CENTERED;
  if (options.placement && Plausible(*options.placement)) {
    const WindowPlacement& p = *options.placement;
    w = p.width;
    h = p.height;
    // Kept only if the window's title-bar area is still on a display (a monitor may be gone).
    if (DisplayShowing(p.x + std::min(p.width / 2, 40), p.y + 10) >= 0) {
      x = p.x;
      y = p.y;
    }
    return;
  }
  const float scale = options.scale > 0 ? options.scale : DesktopScale();
  w = static_cast<int>(std::lround(static_cast<float>(w) * std::clamp(scale, 0.25f, 4.0f)));
  h = static_cast<int>(std::lround(static_cast<float>(h) * std::clamp(scale, 0.25f, 4.0f)));
  // Never larger than the desktop's free area: shrink, keeping the shape.
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    const float fit = std::min({1.0f, static_cast<float>(usable.w) / static_cast<float>(w),
                                static_cast<float>(usable.h) / static_cast<float>(h)});
    w = std::max(kMinWindowSide, static_cast<int>(static_cast<float>(w) * fit));
    h = std::max(kMinWindowSide, static_cast<int>(static_cast<float>(h) * fit));
  }
}

void SdlVideo::SetIcon(const std::string& path) {
  if (path.empty() || !window_) return;
  SDL_Surface* icon = img::Load(path.c_str());
  if (!icon) {
    Log::Warningf("video", "the window has no icon: cannot read \"{}\": {}", path, IMG_GetError());
    return;
  }
  SDL_SetWindowIcon(window_, icon);
  SDL_FreeSurface(icon);
}

std::unique_ptr<SdlVideo> SdlVideo::Create(const VideoOptions& options, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what + ": " + SDL_GetError();
    return std::unique_ptr<SdlVideo>();
  };
  int w = options.width > 0 ? options.width : 540;
  int h = options.height > 0 ? options.height : 960;
  std::unique_ptr<SdlVideo> v(new SdlVideo());

  if (options.headless) {
    // No video subsystem at all: a software renderer drawing into a plain surface works
    // without any display.
    v->surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!v->surface_) return fail("cannot make the offscreen frame");
    v->renderer_ = SDL_CreateSoftwareRenderer(v->surface_);
    if (!v->renderer_) return fail("cannot make the offscreen renderer");
  } else {
    GuardXErrors();  // before SDL's video, which keeps the handler it finds (see WindowLoss.h)
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("cannot start the video");
    v->ownsVideoSubsystem_ = true;
    if (options.videoStarted) options.videoStarted();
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
    // A click that gives the window its focus back is a click in the game too (SDL drops
    // the press that arrives with the focus by default, so the first tap on a button or on
    // the ball after using another window did nothing).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    int x = 0, y = 0;
    v->PlaceNewWindow(options, x, y, w, h);
    v->window_ = SDL_CreateWindow(options.title.c_str(), x, y, w, h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!v->window_) return fail("cannot open the window");
    WatchWindowLoss(v->window_);
    v->windowSystemFd_ = WindowSystemFd(v->window_);
    v->SetIcon(options.iconPath);
    v->windowed_ = v->placement();
    if (options.placement && options.placement->fullscreen) v->ToggleFullscreen();
    // The software renderer cannot wait for the display (its framebuffer path ignores vsync),
    // so Present paces the frames itself.
    v->renderer_ = SDL_CreateRenderer(v->window_, -1, SDL_RENDERER_SOFTWARE);
    v->vsync_ = options.vsync;
    SDL_DisplayMode mode;
    if (SDL_GetWindowDisplayMode(v->window_, &mode) == 0 && mode.refresh_rate > 0) v->refreshHz_ = mode.refresh_rate;
    if (!v->renderer_) return fail("cannot make the window's renderer");
    v->prefault_ = PrefaultFramebuffer(v->window_);
  }
  SDL_SetRenderDrawBlendMode(v->renderer_, SDL_BLENDMODE_BLEND);
  v->UpdateScreenSize();
  return v;
}

SdlVideo::~SdlVideo() {
  if (prefault_.joinable()) prefault_.join();
  if (headlessTarget_) SDL_DestroyTexture(headlessTarget_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  // A window destroyed from outside the game is gone from the server already. SDL's own
  // destruction (of the window, or of every window when its video stops) first hides a
  // window it may still believe shown, and then waits for an unmap that never comes: the
  // game hung on its way out. So SDL keeps that window's record; the connection to the
  // window system closes with the process.
  const bool lost = window_ && WindowLost();
  if (window_ && !lost) SDL_DestroyWindow(window_);
  if (window_) EndWindowLossWatch();
  if (surface_) SDL_FreeSurface(surface_);
  if (ownsVideoSubsystem_ && !lost) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlVideo::windowLost() const { return window_ && WindowLost(); }

void SdlVideo::WaitForRefreshSlot() {
  lastWaitMs_ = 0;
  if (!window_ || !vsync_) return;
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

void SdlVideo::Present() {
  lastWaitMs_ = 0;
  if (prefault_.joinable()) prefault_.join();  // done long since, as a rule
  if (windowLost()) return;  // nothing left to show it in
  WaitForRefreshSlot();
  SDL_RenderPresent(renderer_);
}

void SdlVideo::PresentArea(const SDL_Rect& area) {
  lastWaitMs_ = 0;
  if (windowLost()) return;
  if (!window_) {
    Present();  // an offscreen frame has nothing to send anywhere
    return;
  }
  WaitForRefreshSlot();
  // The software renderer draws into the window's own framebuffer: once its queued drawing
  // is done, the changed rows are what the window system needs.
  SDL_RenderFlush(renderer_);
  if (SDL_UpdateWindowSurfaceRects(window_, &area, 1) != 0) SDL_RenderPresent(renderer_);
}

bool SdlVideo::fullscreen() const {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

WindowPlacement SdlVideo::placement() const {
  if (!window_) return {0, 0, width_, height_, false};
  if (fullscreen()) {
    WindowPlacement p = windowed_;
    p.fullscreen = true;
    return p;
  }
  WindowPlacement p;
  SDL_GetWindowPosition(window_, &p.x, &p.y);
  SDL_GetWindowSize(window_, &p.width, &p.height);
  // A window manager places a new window's frame where the content was asked to go, and SDL
  // reports the content's place: without taking the frame off, a window reopened at its
  // reported place would creep down and right by the frame's size on every run.
  int top = 0, left = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr) == 0) {
    p.x -= left;
    p.y -= top;
  }
  return p;
}

void SdlVideo::ToggleFullscreen() {
  if (!window_) return;
  if (fullscreen()) {
    SDL_SetWindowFullscreen(window_, 0);
    return;
  }
  windowed_ = placement();
  if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
    Log::Warningf("video", "cannot go fullscreen: {}", SDL_GetError());
}

void SdlVideo::Resize(int width, int height) {
  if (width < 1 || height < 1) return;
  if (window_) {
    SDL_SetWindowSize(window_, width, height);
    return;
  }
  // The software renderer keeps drawing into the surface it was made for, so a new size is
  // a target texture of that size; textures made so far stay valid.
  SDL_Texture* target =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
  if (!target || SDL_SetRenderTarget(renderer_, target) != 0) {
    Log::Warningf("video", "cannot resize the offscreen frame to {}x{}: {}", width, height, SDL_GetError());
    if (target) SDL_DestroyTexture(target);
    return;
  }
  if (headlessTarget_) SDL_DestroyTexture(headlessTarget_);
  headlessTarget_ = target;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  UpdateScreenSize();
}

void SdlVideo::WaitForWindowSystem(int timeoutMs) const {
  if (!window_) return;
  const Uint64 until = SDL_GetTicks64() + static_cast<Uint64>(std::max(timeoutMs, 0));
  // SDL's queue was emptied by the frame's own pump just before; the connection is read only
  // when it has something, so an idle tick costs one poll, not three pumps of the X queue
  // (about a fifth of an idle menu's CPU). The frame that follows pumps what woke it.
  bool pumped = false;
  for (;;) {
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
    if (!pumped && WindowSystemHasReadEvents(window_)) {
      SDL_PumpEvents();  // events Xlib read while the frame talked to the server
      pumped = true;
      continue;
    }
    const Uint64 now = SDL_GetTicks64();
    if (now >= until) return;
    const int left = static_cast<int>(until - now);
    // Not SDL_WaitEventTimeout: on X11 that arms SDL's wake-up event, which another thread's
    // event then sends to a window that may already be gone (a close from outside), and
    // Xlib ends the program on the BadWindow. No game code pushes SDL events from other
    // threads, so the connection is all there is to wait on.
    if (windowSystemFd_ >= 0) {
      pollfd p{windowSystemFd_, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) return;  // the tick is due (or a signal): the frame runs
    } else {
      SDL_Delay(static_cast<Uint32>(std::min(5, left)));
    }
    // Something arrived: read it; what SDL drops (a reply, an event it ignores) does not end
    // the wait.
    SDL_PumpEvents();
    pumped = true;
  }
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
