/*
 * Keeps position and value tweens in a table of reusable slots and steps them once per Update. An
 * id pairs a slot with a serial, and lookups go through Find, so an id whose tween has ended or
 * been cancelled has no effect. Options are set by id after the tween is added, and a finished
 * tween gives up its slot before its completion handler runs. The Tween and TweenBuilder functions
 * forward to the table of the current world.
 */
#include "engine/core/Tweens.h"

#include "engine/core/World.h"

namespace tw {

Tweens::Entry& Tweens::Allocate(std::uint32_t& slot) {
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(entries_.size());
    entries_.emplace_back();
  }
  Entry& e = entries_[slot];
  e = Entry{};
  // A reused slot gets a new serial, so ids of its former tween stop matching.
  e.serial = nextSerial_++;
  return e;
}

// No start position is stored here; Update reads it when the move really begins.
TweenId Tweens::AddMove(GameObject& target, Vec3 to, float seconds) {
  std::uint32_t slot = 0;
  Entry& e = Allocate(slot);
  e.kind = Entry::Kind::Move;
  e.target = target.handle();
  e.duration = seconds;
  e.toPos = to;
  return {slot, e.serial};
}

TweenId Tweens::AddValue(const Object& owner, float from, float to, float seconds, std::function<void(float)> set) {
  std::uint32_t slot = 0;
  Entry& e = Allocate(slot);
  e.kind = Entry::Kind::Value;
  e.target = owner.handle();
  e.duration = seconds;
  e.fromValue = from;
  e.toValue = to;
  e.set = std::move(set);
  return {slot, e.serial};
}

Tweens::Entry* Tweens::Find(TweenId id) {
  if (!id || id.slot >= entries_.size()) return nullptr;
  Entry& e = entries_[id.slot];
  return e.serial == id.serial ? &e : nullptr;
}
const Tweens::Entry* Tweens::Find(TweenId id) const {
  if (!id || id.slot >= entries_.size()) return nullptr;
  const Entry& e = entries_[id.slot];
  return e.serial == id.serial ? &e : nullptr;
}

void Tweens::SetDelay(TweenId id, float s) {
  if (Entry* e = Find(id)) e->delay = s;
}
void Tweens::SetIgnoreTimeScale(TweenId id, bool realTime) {
  if (Entry* e = Find(id)) e->realTime = realTime;
}
void Tweens::SetOnComplete(TweenId id, std::function<void()> handler) {
  if (Entry* e = Find(id)) e->onComplete = std::move(handler);
}

void Tweens::Cancel(TweenId id) {
  // Clearing the entry sets its serial to 0, so a second cancel finds nothing and the slot is not
  // freed twice. The completion handler is dropped without being called.
  if (Entry* e = Find(id)) {
    *e = Entry{};
    free_.push_back(id.slot);
  }
}

// Matches the object's own handle. A value tween owned by one of its components carries the
// component's handle and goes on.
void Tweens::CancelAll(const GameObject& target) {
  for (std::uint32_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].serial != 0 && entries_[i].target == target.handle()) Cancel({i, entries_[i].serial});
}

// A tween still waiting out its delay counts as running.
bool Tweens::IsRunning(TweenId id) const { return Find(id) != nullptr; }

int Tweens::RunningCount() const {
  int n = 0;
  for (const Entry& e : entries_) n += e.serial != 0;
  return n;
}

void Tweens::Update(float gameDelta, float realDelta) {
  const std::size_t count = entries_.size();  // tweens added by a handler start next frame
  for (std::uint32_t i = 0; i < count; ++i) {
    Entry& e = entries_[i];
    if (e.serial == 0) continue;
    Object* target = ObjectRegistry::Resolve(e.target);
    auto* go = e.kind == Entry::Kind::Move ? dynamic_cast<GameObject*>(target) : nullptr;
    // A tween whose target is gone is dropped without calling its completion handler. A move also
    // ends as soon as its object is marked destroyed.
    if (!target || (e.kind == Entry::Kind::Move && (!go || go->isDestroyed()))) {
      Cancel({i, e.serial});
      continue;
    }
    float dt = e.realTime ? realDelta : gameDelta;
    if (e.delay > 0) {
      e.delay -= dt;
      if (e.delay > 0) continue;
      // With a delay of 0.25 left and a frame of 0.5, the delay falls to -0.25 and the tween
      // advances by the remaining 0.25.
      dt = -e.delay;  // the part of this frame after the delay
      e.delay = 0;
    }
    if (!e.started) {
      e.started = true;
      // The start is read after the delay, so a move begins from wherever the object has got to by
      // then.
      if (go) e.fromPos = go->transform().position();
    }
    e.elapsed += dt;
    // A small tolerance: sixty frames of 1/60 s add up to a hair under one second in floats.
    const float t = e.duration <= 0 || e.elapsed + 1e-5f >= e.duration ? 1.0f : Mathf::Clamp01(e.elapsed / e.duration);
    // The last step writes the exact end value, free of rounding. Before that, going from 2 to 10
    // at t = 0.25 gives 4.
    if (go)
      go->transform().SetPosition(t >= 1.0f ? e.toPos : Vec3::Lerp(e.fromPos, e.toPos, t));
    else if (e.set)
      e.set(t >= 1.0f ? e.toValue : e.fromValue + (e.toValue - e.fromValue) * t);
    if (t >= 1.0f) {
      // The handler is moved out before Cancel clears the entry. When it runs, the tween no longer
      // counts as running and its slot can be reused by a tween the handler starts.
      const std::uint32_t serial = e.serial;
      auto handler = std::move(e.onComplete);
      Cancel({i, serial});
      if (handler) handler();
    }
  }
}

// The serial counter is not reset, so ids from before the clear cannot match tweens added later.
void Tweens::Clear() {
  entries_.clear();
  free_.clear();
}

// --- platform/tween.h ---

TweenBuilder& TweenBuilder::setDelay(float seconds) {
  // Returning the builder lets options be chained onto the call that created the tween.
  World::Current().tweens().SetDelay(id_, seconds);
  return *this;
}
TweenBuilder& TweenBuilder::setIgnoreTimeScale(bool realTime) {
  World::Current().tweens().SetIgnoreTimeScale(id_, realTime);
  return *this;
}
TweenBuilder& TweenBuilder::setOnComplete(std::function<void()> handler) {
  World::Current().tweens().SetOnComplete(id_, std::move(handler));
  return *this;
}

TweenBuilder Tween::Move(GameObject& target, Vec3 to, float seconds) {
  return TweenBuilder(World::Current().tweens().AddMove(target, to, seconds));
}
TweenBuilder Tween::Value(const Object& owner, float from, float to, float seconds, std::function<void(float)> set) {
  return TweenBuilder(World::Current().tweens().AddValue(owner, from, to, seconds, std::move(set)));
}
void Tween::Cancel(TweenId id) { World::Current().tweens().Cancel(id); }
void Tween::CancelAll(const GameObject& target) { World::Current().tweens().CancelAll(target); }
bool Tween::IsRunning(TweenId id) { return World::Current().tweens().IsRunning(id); }
int Tween::RunningCount() { return World::Current().tweens().RunningCount(); }

}  // namespace tw
