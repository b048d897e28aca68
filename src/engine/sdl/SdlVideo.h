// The video output: a resizable, high-DPI aware window with SDL's software renderer, or an
// offscreen software surface of the same size when headless (no display, no X server).
// Event polling belongs to the input side: this only creates the window and its renderer,
// and may be created before or after the input system.
#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace tw {

// Where the window was and how large, in screen coordinates, for reopening it the same way.
// Size and place are those of the window when not fullscreen.
struct WindowPlacement {
  int x = 0, y = 0;
  int width = 0, height = 0;
  bool fullscreen = false;
  bool operator==(const WindowPlacement&) const = default;
};

struct VideoOptions {
  bool headless = true;
  int width = 540;  // window size in screen coordinates, or surface size in pixels
  int height = 960;
  bool vsync = true;  // window only
  std::string title = "Tarnwick";
  std::string iconPath;  // window only: the window's icon (an image file); empty for none
  // Window only: physical pixels per window pixel of `width` x `height`; 0 asks the desktop
  // (DesktopScale). The first window thus covers as much of a 4K screen as of a 1080p one.
  float scale = 0;
  // Window only: how the window was left last time. It replaces `width`, `height` and the
  // scale; a place that no display shows any more is dropped and the window centred.
  std::optional<WindowPlacement> placement;
  // Window only: called once SDL's video has started, before the window is made.
  std::function<void()> videoStarted;

  // Size, scale and vsync from the settings window.width, window.height, window.scale and
  // window.vsync.
  static VideoOptions FromSettings(bool headless);
};

class SdlVideo {
 public:
  // Returns nullptr with `error` set when the window or renderer cannot be made.
  static std::unique_ptr<SdlVideo> Create(const VideoOptions& options, std::string* error = nullptr);
  ~SdlVideo();
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;

  SDL_Window* window() const { return window_; }  // nullptr when headless
  SDL_Renderer* renderer() const { return renderer_; }
  SDL_Surface* surface() const { return surface_; }  // the headless frame; nullptr with a window
  bool headless() const { return window_ == nullptr; }
  // The window was destroyed from outside the game (see WindowLoss.h): time to quit.
  bool windowLost() const;
  // Waits until the window system has something for the window (input, an expose, a
  // resize) or `timeoutMs` passes; returns at once without a window. Sleeps on the X
  // connection itself where there is one, so an idle screen wakes once per tick, not every
  // few milliseconds; elsewhere it looks at SDL's queue every 5 ms.
  void WaitForWindowSystem(int timeoutMs) const;

  // Reads the drawable size (window pixels after resizes, or the surface) and makes it the
  // size Screen reports. The renderer calls it at the start of every frame.
  void UpdateScreenSize();
  int width() const { return width_; }  // pixels
  int height() const { return height_; }

  // Shows the frame. In a window with vsync it first waits for the next refresh slot of the
  // window's display (60 Hz when the display does not say), so the frame loop runs at the
  // display's rate instead of spinning; a frame that comes late restarts the schedule.
  void Present();
  // The same for a frame of which only `area` (pixels, origin top-left) was drawn again:
  // only that part goes to the window system (the rest of the window keeps the last frame).
  void PresentArea(const SDL_Rect& area);
  // Milliseconds the last Present waited for its refresh slot (0 without a window or vsync).
  double lastPresentWaitMs() const { return lastWaitMs_; }

  // Window: the current placement (the size and place it had before going fullscreen while
  // it is fullscreen). Headless: the surface size at (0, 0).
  WindowPlacement placement() const;
  bool fullscreen() const;
  // Window: fullscreen on the window's display (the desktop's mode), or back to the window
  // it was. Headless: nothing.
  void ToggleFullscreen();
  // Gives the output a new size in pixels, as a player dragging the window's edge does (a
  // window gets its size changed; headless, the frame is redrawn at the new size from then
  // on). Sizes below 1 are ignored.
  void Resize(int width, int height);
  // Window: the window's icon from an image file (rasterised here; the game sets it once its
  // first frame is up). Headless: nothing.
  void SetIcon(const std::string& path);

 private:
  void WaitForRefreshSlot();
  void PlaceNewWindow(const VideoOptions& options, int& x, int& y, int& w, int& h) const;
  SdlVideo() = default;
  SDL_Window* window_ = nullptr;
  int windowSystemFd_ = -1;  // the X connection's descriptor, or -1
  SDL_Renderer* renderer_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  SDL_Texture* headlessTarget_ = nullptr;  // headless after Resize: the frame drawn into
  WindowPlacement windowed_;               // the window's rect when it last left the window mode
  bool ownsVideoSubsystem_ = false;
  bool vsync_ = false;
  int refreshHz_ = 60;
  Uint64 nextPresent_ = 0;  // performance-counter time of the next refresh slot
  int width_ = 0, height_ = 0;
  double lastWaitMs_ = 0;
  std::thread prefault_;  // mapping the new window's framebuffer (see SdlVideo.cpp)
};

// Sets the size Screen reports (pixels). SdlVideo keeps it current; tests and tools that
// run without a video set it here.
void SetScreenSize(int width, int height);

}  // namespace tw
