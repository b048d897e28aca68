// Translates SDL's events into the frame's InputState and the app events: mouse in window
// coordinates becomes drawable pixels with y up, fingers (0..1 of the window) become pixels,
// Escape and the Android back key are the back key; quit, focus and minimise/restore are
// reported through AppEvents.
#pragma once

#include <functional>

#include <SDL.h>

#include "engine/input/InputState.h"

namespace tw {

// What the frame loop does with the app events; an empty function ignores that event.
struct AppEvents {
  std::function<void()> onQuit;
  std::function<void(bool hasFocus)> onFocus;
  std::function<void(bool paused)> onPause;
  // F11 or Alt+Enter: the desktop's keys for fullscreen on and off.
  std::function<void()> onToggleFullscreen;
  // The window system asks for the window's picture again (it was covered or uncovered).
  std::function<void()> onExposed;
};

// Window size in SDL's window coordinates and in drawable pixels (they differ on high-DPI
// screens, where one window coordinate covers several pixels).
struct WindowMetrics {
  int width = 1, height = 1;
  int pixelWidth = 1, pixelHeight = 1;
};

class SdlEvents {
 public:
  SdlEvents(InputState& state, AppEvents app) : state_(state), app_(std::move(app)) {}

  // Reads the metrics from `window` now and again whenever it changes size or display;
  // nullptr detaches (the metrics stay as they are).
  void AttachWindow(SDL_Window* window);
  // Fixed metrics, for a detached translator (tests feeding synthetic events).
  void SetMetrics(const WindowMetrics& m) { metrics_ = m; }
  const WindowMetrics& metrics() const { return metrics_; }

  // While off, pointer, touch and key events are dropped (scripted input drives the frame)
  // but quit, focus and pause are still reported.
  void SetFeedInput(bool feed) { feedInput_ = feed; }

  // Handles every pending SDL event (SDL_PollEvent); call after InputState::BeginFrame.
  void PollAll();
  void Handle(const SDL_Event& event);

  // Minimising or hiding the window counts as the home button: pause(true) then
  // focus(false); restoring or showing it gives pause(false) then focus(true). Each is
  // reported only when it changes. While paused() the window cannot be seen.
  bool paused() const { return paused_; }
  bool focused() const { return focused_; }

 private:
  Vec2 WindowToScreen(int x, int y) const;
  Vec2 FingerToScreen(float x, float y) const;
  int FingerSlot(SDL_FingerID id, bool allocate);
  void HandleFinger(const SDL_TouchFingerEvent& e, Uint32 type);
  void HandleWindow(const SDL_WindowEvent& e);
  void CancelInput();
  void SetFocus(bool focused);
  void SetPaused(bool paused);
  void ReadMetrics();

  InputState& state_;
  AppEvents app_;
  SDL_Window* window_ = nullptr;
  WindowMetrics metrics_;
  bool feedInput_ = true;
  bool focused_ = true;
  bool paused_ = false;
  // SDL's finger ids are arbitrary 64-bit values; the game sees the lowest free small number.
  SDL_FingerID fingers_[InputState::kMaxTouches] = {};
  bool fingerUsed_[InputState::kMaxTouches] = {};
};

}  // namespace tw
