/*
 * Each frame computes the position afresh from startPos and the clock, so no drift builds up.
 */
#include "view/HorizontalMove.h"
#include <cmath>

namespace tw {

TW_REGISTER_COMPONENT(HorizontalMove)

void HorizontalMove::Update() {
  if (Time::timeScale() == 0) return;
  transform().SetPosition({startPos.x + delta * std::sin(Time::time() * speed), startPos.y, startPos.z});
}

}  // namespace tw
