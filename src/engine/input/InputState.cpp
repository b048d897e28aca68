/*
 * Keeps one frame's mouse, touch and key state and answers the game's queries about it. BeginFrame
 * has to run before a frame's feeders, because they only add edges and ended touches, and it alone
 * clears them. The feeders update held flags, edges and touch slots. The static Input functions
 * then read whichever state SetCurrent installed, or an empty shared one. The mouse and the
 * primary finger keep separate button records that are merged when button 0 is read, while both
 * write the same pointer position.
 */
#include "engine/input/InputState.h"

#include <string_view>

namespace tw {

namespace {

// Not owned: whoever installs a state must clear or replace this pointer before that state is
// destroyed.
InputState* g_current = nullptr;

// Read when no state is current (tests of components that never touch input); writes to
// it (the multi-touch switch) are kept so a reader sees what it set.
InputState& Fallback() {
  static InputState empty;
  return empty;
}

InputState& Active() { return g_current ? *g_current : Fallback(); }

// Names must be string literals, since KeyName hands out data() as a C string and relies on the
// terminator.
struct KeyNameEntry {
  KeyCode key;
  std::string_view name;
};

// The first entry of a key is its canonical name.
constexpr KeyNameEntry kKeyNames[] = {
    {KeyCode::Escape, "escape"},        {KeyCode::Back, "back"},
    {KeyCode::Return, "return"},        {KeyCode::Space, "space"},
    {KeyCode::Backspace, "backspace"},  {KeyCode::Tab, "tab"},
    {KeyCode::LeftArrow, "left-arrow"}, {KeyCode::RightArrow, "right-arrow"},
    {KeyCode::UpArrow, "up-arrow"},     {KeyCode::DownArrow, "down-arrow"},
};

}  // namespace

void InputState::SetCurrent(InputState* state) { g_current = state; }
InputState* InputState::Current() { return g_current; }

// Clears edges but leaves held alone, so a button kept down still reads as held in the next frame.
void InputState::BeginFrame() {
  for (Button& b : mouse_) b.down = b.up = false;
  for (Button& k : keys_) k.down = k.up = false;
  primaryTouch_.down = primaryTouch_.up = false;
  mouseFramePosition_ = mousePosition_;
  // Compacts live touches to the front in their old order, which keeps indices oldest first. With
  // slot 0 ended and slot 1 live, the live one moves to slot 0 and the count becomes 1.
  int kept = 0;
  for (int i = 0; i < slotCount_; ++i) {
    if (slots_[i].ended) continue;
    TouchSlot s = slots_[i];
    s.framePosition = s.position;
    s.began = false;
    slots_[kept++] = s;
  }
  // Vacated slots are reset because the defaulted operator== compares the whole array, so
  // leftovers would make equal states differ.
  for (int i = kept; i < slotCount_; ++i) slots_[i] = TouchSlot{};
  slotCount_ = kept;
}

void InputState::MoveMouse(float x, float y) {
  mousePosition_ = {x, y};
  pointer_ = mousePosition_;
}

// A finger that began in this frame has no earlier position: its delta stays 0.
void InputState::Place(TouchSlot& s, float x, float y) {
  // A finger that presses at x=10 and moves to x=14 within one frame gets 14 as its frame position
  // too, so the next frame's delta counts from 14.
  s.position = {x, y};
  if (s.began) s.framePosition = s.position;
  if (s.primary) pointer_ = s.position;
}

// The position is taken even when the press is ignored because the button is already held. A press
// and release within one frame leave held false with both down and up set, so a quick click is
// still seen.
void InputState::PointerDown(float x, float y, int button) {
  if (button < 0 || button >= kMouseButtons) return;
  MoveMouse(x, y);
  Button& b = mouse_[button];
  if (b.held) return;
  b.held = true;
  b.down = true;
}

void InputState::PointerMove(float x, float y) { MoveMouse(x, y); }

void InputState::PointerUp(float x, float y, int button) {
  if (button < 0 || button >= kMouseButtons) return;
  MoveMouse(x, y);
  Button& b = mouse_[button];
  if (!b.held) return;
  b.held = false;
  b.up = true;
}

// Skips ended slots, which stay until BeginFrame, so an id reused in the same frame finds its new
// touch and not the old one.
InputState::TouchSlot* InputState::LiveSlot(int id) {
  for (int i = 0; i < slotCount_; ++i)
    if (slots_[i].fingerId == id && !slots_[i].ended) return &slots_[i];
  return nullptr;
}

void InputState::TouchDown(int id, float x, float y) {
  if (LiveSlot(id)) return TouchMove(id, x, y);
  // Slots of touches that ended in this frame still count towards the limit until BeginFrame drops
  // them.
  if (slotCount_ == kMaxTouches) return;
  // A primary that has ended no longer counts, so the next new finger takes over button 0 even if
  // other fingers are still down. Those fingers are not promoted.
  bool primaryLive = false;
  for (int i = 0; i < slotCount_; ++i) primaryLive |= slots_[i].primary && !slots_[i].ended;
  TouchSlot& s = slots_[slotCount_++];
  s = TouchSlot{};
  s.fingerId = id;
  s.position = s.framePosition = {x, y};
  s.began = true;
  s.primary = !primaryLive;
  if (s.primary) {
    pointer_ = s.position;
    primaryTouch_.held = true;
    primaryTouch_.down = true;
  }
}

void InputState::TouchMove(int id, float x, float y) {
  if (TouchSlot* s = LiveSlot(id)) Place(*s, x, y);
}

void InputState::TouchUp(int id, float x, float y) {
  TouchSlot* s = LiveSlot(id);
  if (!s) return;
  // Must come before ended is set, so the release point becomes the final position, and the
  // pointer's too for the primary finger.
  Place(*s, x, y);
  s->ended = true;
  if (s->primary) {
    primaryTouch_.held = false;
    primaryTouch_.up = true;
  }
}

void InputState::Key(KeyCode key, bool down) {
  const int k = static_cast<int>(key);
  if (k < 0 || k >= kKeyCount) return;
  Button& b = keys_[k];
  // Drops repeats: a second down of a held key, or an up of a free one, makes no edge.
  if (down == b.held) return;
  b.held = down;
  (down ? b.down : b.up) = true;
}

// Goes through the ordinary release feeders at the last known positions, so the game sees normal
// up edges in this frame.
void InputState::CancelAll() {
  for (int i = 0; i < kMouseButtons; ++i)
    if (mouse_[i].held) PointerUp(mousePosition_.x, mousePosition_.y, i);
  for (int i = 0; i < slotCount_; ++i) {
    TouchSlot& s = slots_[i];
    if (s.ended) continue;
    TouchUp(s.fingerId, s.position.x, s.position.y);
    // Set after TouchUp, which only marks the slot as ended; TouchAt then reports Canceled instead
    // of Ended.
    s.canceled = true;
  }
  for (int k = 0; k < kKeyCount; ++k)
    if (keys_[k].held) Key(static_cast<KeyCode>(k), false);
}

bool InputState::ButtonHeld(int button) const {
  if (button < 0 || button >= kMouseButtons) return false;
  return mouse_[button].held || (button == 0 && primaryTouch_.held);
}

bool InputState::ButtonDown(int button) const {
  if (button < 0 || button >= kMouseButtons) return false;
  return mouse_[button].down || (button == 0 && primaryTouch_.down);
}

bool InputState::ButtonUp(int button) const {
  if (button < 0 || button >= kMouseButtons) return false;
  return mouse_[button].up || (button == 0 && primaryTouch_.up);
}

const InputState::Button& InputState::key(KeyCode k) const {
  static const Button never;
  const int i = static_cast<int>(k);
  return i >= 0 && i < kKeyCount ? keys_[i] : never;
}

int InputState::touchCount() const {
  int n = 0;
  for (int i = 0; i < slotCount_; ++i) n += Reported(slots_[i]) ? 1 : 0;
  return n;
}

Touch InputState::touch(int index) const { return TouchAt(index, false); }
Touch InputState::gestureTouch(int index) const { return TouchAt(index, true); }

// Index counts only eligible slots, as the decrement is skipped for the others. With multi-touch
// off, slot 0 not primary and slot 1 primary, index 0 yields slot 1. An index past the last one
// gives a default Touch.
Touch InputState::TouchAt(int index, bool everyFinger) const {
  for (int i = 0; i < slotCount_; ++i) {
    const TouchSlot& s = slots_[i];
    if (!(everyFinger || Reported(s)) || index-- > 0) continue;
    Touch t;
    t.fingerId = s.fingerId;
    t.position = s.position;
    t.deltaPosition = s.began ? Vec2{} : s.position - s.framePosition;
    // Ended is tested before began, so a tap within one frame reports Ended with a zero delta. A
    // finger that moved and came back to its frame position counts as Stationary.
    if (s.ended)
      t.phase = s.canceled ? TouchPhase::Canceled : TouchPhase::Ended;
    else if (s.began)
      t.phase = TouchPhase::Began;
    else
      t.phase = s.position == s.framePosition ? TouchPhase::Stationary : TouchPhase::Moved;
    return t;
  }
  return Touch{};
}

const char* KeyName(KeyCode key) {
  for (const auto& e : kKeyNames)
    if (e.key == key) return e.name.data();
  return "?";
}

// Leaves key untouched when the name is unknown.
bool KeyFromName(std::string_view name, KeyCode& key) {
  for (const auto& e : kKeyNames)
    if (e.name == name) return key = e.key, true;
  return false;
}

// --- the game's view ---

bool Input::GetMouseButtonDown(int button) { return Active().ButtonDown(button); }
bool Input::GetMouseButton(int button) { return Active().ButtonHeld(button); }
bool Input::GetMouseButtonUp(int button) { return Active().ButtonUp(button); }
Vec3 Input::mousePosition() { return Vec3(Active().pointerPosition(), 0); }
int Input::touchCount() { return Active().touchCount(); }
Touch Input::GetTouch(int index) { return Active().touch(index); }
int Input::gestureTouchCount() { return Active().gestureTouchCount(); }
Touch Input::GetGestureTouch(int index) { return Active().gestureTouch(index); }
bool Input::multiTouchEnabled() { return Active().multiTouchEnabled(); }
void Input::SetMultiTouchEnabled(bool enabled) { Active().SetMultiTouchEnabled(enabled); }
bool Input::GetKeyDown(KeyCode key) { return Active().key(key).down; }
bool Input::GetKey(KeyCode key) { return Active().key(key).held; }
bool Input::GetKeyUp(KeyCode key) { return Active().key(key).up; }

}  // namespace tw
