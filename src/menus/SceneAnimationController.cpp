/*
 * Reads the lengths of two clips from the Animator on its own object as it awakes; without an
 * Animator it logs an error and both lengths stay 0.
 */
#include "menus/SceneAnimationController.h"

#include "platform/animation.h"
#include "platform/log.h"

namespace tw {

TW_REGISTER_COMPONENT(SceneAnimationController)

void SceneAnimationController::Awake() {
  if (!instance)
    instance = this;
  else if (instance.get() != this)
    Destroy(instance.get());  // the newer one takes over the place
  anim = GetComponent<Animator>();
  if (!anim) {
    Log::Error("menu", "Error: Did not find anim!");
    return;
  }
  AnimateInTime = anim->ClipLength("AnimateIn");
  AnimateOutTime = anim->ClipLength("AnimateOut");
}

}  // namespace tw
