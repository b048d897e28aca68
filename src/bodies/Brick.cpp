/*
 * Registers the obstacle type; nothing here acts on a collision.
 */
#include "bodies/Brick.h"

#include "bodies/Pig.h"
#include "core/GameNames.h"
#include "level/GameManager.h"
#include "platform/physics.h"

namespace tw {

TW_REGISTER_COMPONENT(Brick)

}  // namespace tw
