// The input of the current frame, fed by the window's events (SdlEvents), a script
// (InputScript) or a test, and read by the game through the static functions of Input.
//
// Once per frame, before anything is fed: BeginFrame() clears the one-frame edges and drops
// the touches that ended. Then the feeders run, then the frame's components read the state.
// A plain value with fixed-size storage: copying it (a snapshot) never allocates.
#pragma once

#include <array>
#include <string_view>

#include "platform/input.h"

namespace tw {

class InputState {
 public:
  static constexpr int kMaxTouches = 10;
  static constexpr int kMouseButtons = 3;  // 0 left, 1 right, 2 middle
  static constexpr int kKeyCount = static_cast<int>(KeyCode::Count);

  struct Button {
    bool held = false;
    bool down = false;  // went down in this frame
    bool up = false;    // went up in this frame
    constexpr bool operator==(const Button&) const = default;
  };

  // One finger, including those the game does not see while multi-touch is off.
  struct TouchSlot {
    int fingerId = -1;
    Vec2 position;       // screen pixels, y up
    Vec2 framePosition;  // where it was when the frame began (for a new finger: where it is)
    bool began = false;  // went down in this frame
    bool ended = false;  // went up (or was cancelled) in this frame
    bool canceled = false;
    bool primary = false;  // drives button 0: the first finger down while no other one did
    constexpr bool operator==(const TouchSlot&) const = default;
  };

  // The state the static Input functions read; nullptr (the default) makes them read an
  // empty state in which nothing is ever pressed. The caller keeps `state` alive.
  static void SetCurrent(InputState* state);
  static InputState* Current();

  // Starts a frame: clears the down/up edges and the moved flags, drops ended touches and
  // makes every touch's current position its frame position (deltas count from here).
  void BeginFrame();

  // Mouse feeders, screen pixels with y up. Button 0 is the primary pointer. A press of a
  // held button or a release of a free one is ignored (as are buttons out of range).
  void PointerDown(float x, float y, int button = 0);
  void PointerMove(float x, float y);
  void PointerUp(float x, float y, int button = 0);
  // Touch feeders: `id` names the finger while it is down (the platform layer maps its own
  // ids to small numbers). A second down of a live id is read as a move; a move or up of an
  // unknown id and a down beyond kMaxTouches fingers are ignored.
  void TouchDown(int id, float x, float y);
  void TouchMove(int id, float x, float y);
  void TouchUp(int id, float x, float y);
  void Key(KeyCode key, bool down);
  // Releases everything held, as when the window loses focus: mouse buttons and keys go up,
  // touches end as cancelled, so no drag or key stays stuck while the game cannot see input.
  void CancelAll();

  void SetMultiTouchEnabled(bool enabled) { multiTouch_ = enabled; }
  bool multiTouchEnabled() const { return multiTouch_; }

  // --- what the game reads (through Input) ---
  bool ButtonHeld(int button) const;
  bool ButtonDown(int button) const;
  bool ButtonUp(int button) const;
  Vec2 pointerPosition() const { return pointer_; }  // last mouse or primary-touch position
  int touchCount() const;                            // fingers the game sees
  Touch touch(int index) const;                      // among those, oldest first
  int gestureTouchCount() const { return slotCount_; }  // every finger, whatever the switch
  Touch gestureTouch(int index) const;                  // among those, oldest first
  const Button& key(KeyCode k) const;                // a never-pressed button for KeyCode::Count

  // --- raw state, for the recorder and tests ---
  const Button& mouseButton(int button) const { return mouse_[button]; }  // 0 <= button < kMouseButtons
  Vec2 mousePosition() const { return mousePosition_; }
  bool mouseMoved() const { return !(mousePosition_ == mouseFramePosition_); }  // since BeginFrame
  int slotCount() const { return slotCount_; }
  const TouchSlot& slot(int index) const { return slots_[index]; }

  bool operator==(const InputState&) const = default;

 private:
  TouchSlot* LiveSlot(int id);
  bool Reported(const TouchSlot& s) const { return multiTouch_ || s.primary; }
  Touch TouchAt(int index, bool everyFinger) const;
  void MoveMouse(float x, float y);
  void Place(TouchSlot& s, float x, float y);

  std::array<Button, kMouseButtons> mouse_{};
  Vec2 mousePosition_;
  Vec2 mouseFramePosition_;  // where the mouse was when the frame began
  Vec2 pointer_;
  Button primaryTouch_;  // button 0 as the primary touch drives it
  std::array<TouchSlot, kMaxTouches> slots_{};
  int slotCount_ = 0;
  bool multiTouch_ = true;
  std::array<Button, kKeyCount> keys_{};
};

// Names of keys in scripts and recordings ("escape", "back", "return", "left-arrow", ...).
// KeyName gives the canonical name (Back is "escape"); KeyFromName returns false when unknown.
const char* KeyName(KeyCode key);
bool KeyFromName(std::string_view name, KeyCode& key);

}  // namespace tw
