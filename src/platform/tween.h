// Tweens: an object's position to an absolute target, linearly, over a duration of game
// time (or real time), after an optional delay, with a completion handler; and a value
// tween that drives any float (the canvas-group fade in the UI toolkit is built on it).
// A tween whose target object is gone ends silently without calling its handler.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/math.h"
#include "platform/ref.h"

namespace tw {

class GameObject;

struct TweenId {
  std::uint32_t slot = 0;
  std::uint32_t serial = 0;
  explicit operator bool() const { return serial != 0; }
  bool operator==(const TweenId&) const = default;
};

// Builder returned by the tween functions; chain the settings right after creation.
class TweenBuilder {
 public:
  explicit TweenBuilder(TweenId id) : id_(id) {}
  TweenBuilder& setDelay(float seconds);
  TweenBuilder& setIgnoreTimeScale(bool useRealTime);
  TweenBuilder& setOnComplete(std::function<void()> handler);
  TweenId id() const { return id_; }

 private:
  TweenId id_;
};

class Tween {
 public:
  // Moves `target` (world position, all three coordinates) to `to` over `seconds`.
  static TweenBuilder Move(GameObject& target, Vec3 to, float seconds);
  // Drives `set` from `from` to `to` over `seconds` while `owner` lives.
  static TweenBuilder Value(const Object& owner, float from, float to, float seconds, std::function<void(float)> set);
  // Stops a tween without calling its handler; unknown or finished ids are ignored.
  static void Cancel(TweenId id);
  static void CancelAll(const GameObject& target);
  static bool IsRunning(TweenId id);
  static int RunningCount();
};

}  // namespace tw
