/*
 * The offset is added to startPos, not to the current position, so it cannot accumulate; the
 * subclass's axis selects x or y.
 */
#include "view/SineMove.h"

#include <cmath>

namespace tw {

TW_REGISTER_COMPONENT(HorizontalMove)
TW_REGISTER_COMPONENT(VericleMove)

void SineMove::Update() {
  if (Time::timeScale() == 0) return;
  const float offset = delta * std::sin(Time::time() * speed);
  Vec3 p = startPos;
  if (axis_ == Axis::X)
    p.x = startPos.x + offset;
  else
    p.y = startPos.y + offset;
  transform().SetPosition(p);
}

}  // namespace tw
