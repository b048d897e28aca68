/*
 * Translates SDL events into InputState calls and app callbacks. Handle deals first with quitting,
 * background, window and fullscreen events, which work whether or not input is being fed; mouse,
 * finger and key events go on to the state only while feedInput_ is set. Positions are converted
 * with the cached window metrics, which are read again when the size or display changes. Losing
 * focus or being hidden releases held input before the app is told.
 */
#include "engine/input/SdlEvents.h"

namespace tw {

namespace {

// Maps to InputState's button numbers; -1 marks buttons the game has no number for, and Handle
// drops them.
int MouseButtonIndex(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return -1;
  }
}

// Works on scancodes, the physical key positions, so the keyboard layout does not matter. Escape
// and the Android back key both become Back, and keypad Enter counts as Return. For other keys it
// returns false and leaves key unset.
bool KeyFromScancode(SDL_Scancode code, KeyCode& key) {
  switch (code) {
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_AC_BACK:
      key = KeyCode::Back;
      return true;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      key = KeyCode::Return;
      return true;
    case SDL_SCANCODE_SPACE:
      key = KeyCode::Space;
      return true;
    case SDL_SCANCODE_BACKSPACE:
      key = KeyCode::Backspace;
      return true;
    case SDL_SCANCODE_TAB:
      key = KeyCode::Tab;
      return true;
    case SDL_SCANCODE_LEFT:
      key = KeyCode::LeftArrow;
      return true;
    case SDL_SCANCODE_RIGHT:
      key = KeyCode::RightArrow;
      return true;
    case SDL_SCANCODE_UP:
      key = KeyCode::UpArrow;
      return true;
    case SDL_SCANCODE_DOWN:
      key = KeyCode::DownArrow;
      return true;
    default:
      return false;
  }
}

bool IsFullscreenKey(const SDL_KeyboardEvent& k) {
  const SDL_Scancode code = k.keysym.scancode;
  const bool enter = code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
  // KMOD_ALT covers the left and right Alt keys.
  return code == SDL_SCANCODE_F11 || (enter && (k.keysym.mod & KMOD_ALT) != 0);
}

}  // namespace

void SdlEvents::AttachWindow(SDL_Window* window) {
  window_ = window;
  ReadMetrics();
}

// Window size and pixel size differ on high-density displays, so both are kept to form the scale.
void SdlEvents::ReadMetrics() {
  if (!window_) return;
  WindowMetrics m;
  SDL_GetWindowSize(window_, &m.width, &m.height);
  SDL_GetWindowSizeInPixels(window_, &m.pixelWidth, &m.pixelHeight);
  // A zero size, as a minimised window may report, keeps the previous metrics; WindowToScreen
  // divides by width and height.
  if (m.width > 0 && m.height > 0 && m.pixelWidth > 0 && m.pixelHeight > 0) metrics_ = m;
}

// Scales window units to pixels and flips y, since SDL counts down from the top. With a 400x300
// window of 800x600 pixels, (100, 50) becomes (200, 500).
Vec2 SdlEvents::WindowToScreen(int x, int y) const {
  const float sx = static_cast<float>(metrics_.pixelWidth) / static_cast<float>(metrics_.width);
  const float sy = static_cast<float>(metrics_.pixelHeight) / static_cast<float>(metrics_.height);
  return {static_cast<float>(x) * sx, static_cast<float>(metrics_.pixelHeight) - static_cast<float>(y) * sy};
}

// SDL gives finger positions as fractions of the window, 0 to 1 with y down. At 800x600 pixels,
// (0.25, 0.25) becomes (200, 450).
Vec2 SdlEvents::FingerToScreen(float x, float y) const {
  return {x * static_cast<float>(metrics_.pixelWidth), (1.0f - y) * static_cast<float>(metrics_.pixelHeight)};
}

void SdlEvents::PollAll() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) Handle(e);
}

void SdlEvents::Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
    case SDL_APP_TERMINATING:
      if (app_.onQuit) app_.onQuit();
      return;
    case SDL_APP_DIDENTERBACKGROUND:
      // Input is released before the callbacks run, so a pause or focus handler already finds
      // nothing held by fed input.
      CancelInput();
      SetPaused(true);
      SetFocus(false);
      return;
    case SDL_APP_DIDENTERFOREGROUND:
      SetPaused(false);
      SetFocus(true);
      return;
    case SDL_WINDOWEVENT:
      HandleWindow(e.window);
      return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // The window's own keys, also while scripted input drives the game; the game never
      // sees them (Alt+Enter is not an Enter).
      if (IsFullscreenKey(e.key)) {
        // Key repeats are swallowed without toggling, so holding the key switches once. If Alt is
        // let go before Enter, Enter's up does reach the state, which ignores it because the press
        // was never fed.
        if (e.type == SDL_KEYDOWN && !e.key.repeat && app_.onToggleFullscreen) app_.onToggleFullscreen();
        return;
      }
      break;
    default:
      break;
  }
  // From here on events change the game's input. With feeding off they are dropped, so real
  // devices do not mix with input from another source.
  if (!feedInput_) return;
  switch (e.type) {
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) return;  // the finger events carry touches
      const Vec2 p = WindowToScreen(e.motion.x, e.motion.y);
      state_.PointerMove(p.x, p.y);
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // Without this a tap would press button 0 twice, once as a mouse and once as the primary
      // touch.
      if (e.button.which == SDL_TOUCH_MOUSEID) return;
      const int button = MouseButtonIndex(e.button.button);
      if (button < 0) return;
      const Vec2 p = WindowToScreen(e.button.x, e.button.y);
      if (e.type == SDL_MOUSEBUTTONDOWN)
        state_.PointerDown(p.x, p.y, button);
      else
        state_.PointerUp(p.x, p.y, button);
      return;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      HandleFinger(e.tfinger, e.type);
      return;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.key.repeat) return;
      KeyCode key;
      if (KeyFromScancode(e.key.keysym.scancode, key)) state_.Key(key, e.type == SDL_KEYDOWN);
      return;
    }
    default:
      return;
  }
}

// Maps SDL's finger ids, which can be any large number, to the lowest free number from 0 to
// kMaxTouches - 1. Returns -1 for an unknown finger when not allocating, or when every number is
// taken.
int SdlEvents::FingerSlot(SDL_FingerID id, bool allocate) {
  for (int i = 0; i < InputState::kMaxTouches; ++i)
    if (fingerUsed_[i] && fingers_[i] == id) return i;
  if (!allocate) return -1;
  for (int i = 0; i < InputState::kMaxTouches; ++i)
    if (!fingerUsed_[i]) {
      fingerUsed_[i] = true;
      fingers_[i] = id;
      return i;
    }
  return -1;
}

void SdlEvents::HandleFinger(const SDL_TouchFingerEvent& f, Uint32 type) {
  if (f.touchId == SDL_MOUSE_TOUCHID) return;  // touches SDL made up from the mouse
  // A trackpad reports fingers too; only a touch screen touches the game. (Asking about a
  // device needs the video subsystem: synthetic events in a test have none.)
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    const SDL_TouchDeviceType kind = SDL_GetTouchDeviceType(f.touchId);
    if (kind == SDL_TOUCH_DEVICE_INDIRECT_ABSOLUTE || kind == SDL_TOUCH_DEVICE_INDIRECT_RELATIVE) return;
  }
  // Only a press may claim a number, so the motion or up of a finger that was cancelled or never
  // accepted is ignored.
  const int id = FingerSlot(f.fingerId, type == SDL_FINGERDOWN);
  if (id < 0) return;
  const Vec2 p = FingerToScreen(f.x, f.y);
  if (type == SDL_FINGERDOWN) {
    state_.TouchDown(id, p.x, p.y);
  } else if (type == SDL_FINGERMOTION) {
    state_.TouchMove(id, p.x, p.y);
  } else {
    state_.TouchUp(id, p.x, p.y);
    // Freed after TouchUp has used it. A new finger may get the same number within this frame, as
    // the state looks up only touches that have not ended.
    fingerUsed_[id] = false;
  }
}

void SdlEvents::HandleWindow(const SDL_WindowEvent& w) {
  switch (w.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      SetFocus(true);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      CancelInput();
      SetFocus(false);
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:  // unmapped: another desktop, or a window manager that hides
      CancelInput();
      SetPaused(true);
      // Often a focus-lost event has come first; SetFocus then sees no change and the app is not
      // told twice.
      SetFocus(false);
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
      // Only a return from pause counts here. A window that is shown or restored without having
      // been paused leaves the focus state to the focus events.
      if (paused_) {
        SetPaused(false);
        SetFocus(true);
      }
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      ReadMetrics();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      if (app_.onExposed) app_.onExposed();
      break;
    default:
      break;
  }
}

void SdlEvents::CancelInput() {
  // With feeding off, the held input came from elsewhere, so a change of the real window's focus
  // must not release it.
  if (!feedInput_) return;
  state_.CancelAll();
  for (bool& used : fingerUsed_) used = false;  // their later ups are ignored
}

// Calls back only on a change, since several SDL events can report the same transition. The flag
// is stored first, so a handler that causes another call sees the new value.
void SdlEvents::SetFocus(bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  if (app_.onFocus) app_.onFocus(focused);
}

// Filters repeats like SetFocus; HandleWindow also reads the stored flag to tell a real return
// from an ordinary show.
void SdlEvents::SetPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (app_.onPause) app_.onPause(paused);
}

}  // namespace tw
