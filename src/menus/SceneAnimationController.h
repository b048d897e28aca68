// Records the lengths of the menu screen's "AnimateIn" and "AnimateOut" clips.
#pragma once

#include "platform/animation.h"
#include "platform/fields.h"

namespace tw {

class SceneAnimationController : public Component {
  TW_COMPONENT(SceneAnimationController)
 public:
  static inline Ref<SceneAnimationController> instance;
  Ref<Animator> anim;
  float AnimateInTime = 0;   // seconds
  float AnimateOutTime = 0;  // seconds

 protected:
  void Awake() override;
};

}  // namespace tw
