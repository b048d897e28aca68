// Storage and stepping of position and value tweens (see platform/tween.h).
#pragma once

#include <functional>
#include <vector>

#include "platform/scene.h"
#include "platform/tween.h"

namespace tw {

class Tweens {
 public:
  TweenId AddMove(GameObject& target, Vec3 to, float seconds);
  TweenId AddValue(const Object& owner, float from, float to, float seconds, std::function<void(float)> set);
  void SetDelay(TweenId id, float seconds);
  void SetIgnoreTimeScale(TweenId id, bool realTime);
  void SetOnComplete(TweenId id, std::function<void()> handler);
  void Cancel(TweenId id);
  void CancelAll(const GameObject& target);
  bool IsRunning(TweenId id) const;
  int RunningCount() const;
  // Advances every tween by the frame's game or real seconds.
  void Update(float gameDelta, float realDelta);
  void Clear();

 private:
  struct Entry {
    enum class Kind { Move, Value } kind = Kind::Move;
    std::uint32_t serial = 0;  // 0 = free
    ObjectHandle target;
    bool started = false;
    bool realTime = false;
    float delay = 0;
    float duration = 0;
    float elapsed = 0;
    Vec3 fromPos, toPos;
    float fromValue = 0, toValue = 0;
    std::function<void(float)> set;
    std::function<void()> onComplete;
  };
  Entry& Allocate(std::uint32_t& slot);  // a cleared entry with a fresh serial
  Entry* Find(TweenId id);
  const Entry* Find(TweenId id) const;

  std::vector<Entry> entries_;
  std::vector<std::uint32_t> free_;
  std::uint32_t nextSerial_ = 1;
};

}  // namespace tw
