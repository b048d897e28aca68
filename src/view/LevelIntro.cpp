#include "view/LevelIntro.h"

#include <cmath>

#include "bodies/SlingShot.h"
#include "level/GameManager.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "view/CameraFollow.h"
#include "view/CameraMove.h"

namespace tw {

TW_REGISTER_COMPONENT(LevelIntro)

namespace {
// 0 to 1 with zero speed at both ends.
float Ease(float t) {
  t = Mathf::Clamp01(t);
  return t * t * (3.0f - 2.0f * t);
}
}  // namespace

void LevelIntro::Awake() {
  instance = this;
  playing_ = Setting::Bool("level.intro");
}

void LevelIntro::PickTarget() {
  const CameraFollow* follow = GetComponent<CameraFollow>();
  const GameManager* gm = GameManager::instance.get();
  from_ = follow ? follow->StartingPosition : transform().position();
  // The farthest bottle from the start, as far as the pan may go towards it.
  float farthest = -1;
  if (gm)
    for (const auto& bottle : gm->Pigs) {
      if (!bottle) continue;
      const Vec3 p = bottle->transform().position();
      const float d = Vec2::Distance(p.xy(), from_.xy());
      if (d > farthest) {
        farthest = d;
        to_ = {Mathf::Clamp(p.x, 0.0f, CameraMove::kMaxX), Mathf::Clamp(p.y, 0.0f, CameraMove::kMaxY), from_.z};
      }
    }
  // Nothing to look at beyond the start view: no glide.
  started_ = true;
  if (farthest < 0 || Vec2::Distance(to_.xy(), from_.xy()) < 0.5f) End();
}

void LevelIntro::Update() {
  if (!playing_) return;
  // The first frame, once every start step has run: the layout and the camera's start are set.
  if (!started_) PickTarget();
  if (!playing_) return;
  if (Input::GetMouseButtonDown(0)) {
    Skip();
    return;
  }
  elapsed_ += Time::deltaTime();
  const float out = GlideSeconds, back = GlideSeconds, hold = HoldSeconds;
  float f;
  if (elapsed_ < out)
    f = Ease(elapsed_ / out);
  else if (elapsed_ < out + hold)
    f = 1;
  else
    f = 1 - Ease((elapsed_ - out - hold) / back);
  transform().SetPosition(from_ + (to_ - from_) * f);
  if (elapsed_ >= out + hold + back) End();
}

void LevelIntro::Skip() {
  if (!playing_) return;
  End();
}

void LevelIntro::End() {
  if (started_) transform().SetPosition(from_);
  playing_ = false;
}

void LevelIntro::OnDestroy() {
  if (instance.get() == this) instance = nullptr;
}

}  // namespace tw
