/*
 * A coroutine waits out kLifetime, then destroys the whole object, not just this component.
 */
#include "view/ParticleDestroyer.h"

namespace tw {

TW_REGISTER_COMPONENT(ParticleDestroyer)

Routine ParticleDestroyer::DestroyLater() {
  co_await WaitForSeconds(kLifetime);
  Destroy(&gameObject());
}

}  // namespace tw
