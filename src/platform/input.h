// The player's input as the game reads it each frame: the primary pointer (left mouse button
// or first touch), the touches with their movement since the last frame, and the keys.
// Values describe the current frame and stay the same for every component in it; "Down" and
// "Up" are true only in the frame the change happened.
#pragma once

#include "platform/math.h"

namespace tw {

enum class KeyCode {
  Escape,
  Back = Escape,  // the Android back key: the same key as Escape
  Return,
  Space,
  Backspace,
  Tab,
  LeftArrow,
  RightArrow,
  UpArrow,
  DownArrow,
  Count  // number of distinct keys; not a key
};

enum class TouchPhase {
  Began,       // the finger touched the screen in this frame
  Moved,       // it moved in this frame
  Stationary,  // it is down and did not move in this frame
  Ended,       // it left the screen in this frame
  Canceled,    // the system took the touch away (focus lost) in this frame
};

struct Touch {
  int fingerId = -1;   // stable while the finger is down; small numbers, reused later
  Vec2 position;       // screen pixels, origin bottom-left, y up
  Vec2 deltaPosition;  // pixels moved since the last frame (0 in the frame it began)
  TouchPhase phase = TouchPhase::Ended;
};

class Input {
 public:
  // Button 0 is the primary pointer: the left mouse button or the first touch; 1 is the right
  // and 2 the middle mouse button. "Down"/"Up" hold for the one frame of the change.
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButton(int button);
  static bool GetMouseButtonUp(int button);
  // Where the primary pointer was last seen: screen pixels, origin bottom-left, y up, z 0.
  static Vec3 mousePosition();

  // Fingers on the screen this frame, those that ended in it included, oldest first. With
  // multi-touch off only the first finger is reported (and only it drives button 0).
  static int touchCount();
  // A default Touch (fingerId -1) when `index` is out of range.
  static Touch GetTouch(int index);
  static bool multiTouchEnabled();
  static void SetMultiTouchEnabled(bool enabled);
  // Every finger on the screen, whatever the multi-touch switch, oldest first: what a
  // gesture such as the pinch zoom reads. The switch only decides which fingers the pointer
  // and touchCount/GetTouch see.
  static int gestureTouchCount();
  static Touch GetGestureTouch(int index);

  static bool GetKeyDown(KeyCode key);
  static bool GetKey(KeyCode key);
  static bool GetKeyUp(KeyCode key);
};

}  // namespace tw
