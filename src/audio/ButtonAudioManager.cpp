/*
 * Keeps the first living instance across scene loads; a later one destroys its own object.
 */
#include "audio/ButtonAudioManager.h"

namespace tw {

TW_REGISTER_COMPONENT(ButtonAudioManager)

void ButtonAudioManager::Awake() {
  if (instance && instance.get() != this) {
    Destroy(&gameObject());
    return;
  }
  instance = this;
  DontDestroyOnLoad(&gameObject());
}

}  // namespace tw
