/*
 * Registers the component type; its behaviour is all in the header.
 */
#include "audio/LevelSoundManager.h"

namespace tw {

TW_REGISTER_COMPONENT(LevelSoundManager)

}  // namespace tw
