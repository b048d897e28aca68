// The level intro: before the first ball comes to the slingshot, the camera glides from its
// start (the slingshot) to the level's farthest bottle and back, within the pan bounds, so a
// player sees what there is to hit. A tap skips it; the setting "level.intro" turns it off.
#pragma once

#include "platform/fields.h"

namespace tw {

class LevelIntro : public Component {
  TW_COMPONENT(LevelIntro)
 public:
  float GlideSeconds = 1.0f;  // each way, eased at both ends
  float HoldSeconds = 0.5f;   // looking at the farthest bottle
  // The live intro of the level scene, if any.
  static inline Ref<LevelIntro> instance;

  // True until the glide back has ended or the intro was skipped (or never ran).
  bool IsPlaying() const { return playing_; }
  // Puts the camera back at its start and ends the intro.
  void Skip();

  static void DeclareFields(FieldList<LevelIntro>& f) {
    f.field("GlideSeconds", &LevelIntro::GlideSeconds).field("HoldSeconds", &LevelIntro::HoldSeconds);
  }

 protected:
  // Created with the level scene: the intro counts as playing from the first frame, so the
  // level controller holds the first ball back until it ends.
  void Awake() override;
  // Each frame in game time (a pause freezes it): moves the camera, or skips on a tap.
  void Update() override;
  void OnDestroy() override;

 private:
  // The farthest bottle from the camera's start, clamped to the pan bounds.
  void PickTarget();
  void End();
  bool playing_ = false;
  bool started_ = false;
  float elapsed_ = 0;
  Vec3 from_{}, to_{};
};

}  // namespace tw
