/*
 * Computes the height from startPos and the clock, so no error builds up.
 */
#include "view/VericleMove.h"
#include <cmath>

namespace tw {

TW_REGISTER_COMPONENT(VericleMove)

void VericleMove::Update() {
  if (Time::timeScale() == 0) return;
  transform().SetPosition({startPos.x, startPos.y + delta * std::sin(Time::time() * speed), startPos.z});
}

}  // namespace tw
