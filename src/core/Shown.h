// Switching scene objects on and off by reference, as the game's panels and buttons are.
#pragma once

#include "platform/scene.h"

namespace tw {

// Shows or hides `o` when it is not already so; a dead or empty reference is ignored.
inline void SetShown(const Ref<GameObject>& o, bool shown) {
  if (o && o->activeSelf() != shown) o->SetActive(shown);
}
inline bool IsShown(const Ref<GameObject>& o) { return o && o->activeSelf(); }

}  // namespace tw
