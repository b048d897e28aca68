/*
 * Start places the object from row 1 of both tables and records where the camera stood. A resize
 * repeats the placement as seen from that spot, so a camera that has moved since does not drag the
 * slingshot along.
 */
#include "view/SlingshotPosition.h"

#include "platform/log.h"
#include "platform/render.h"
#include "view/Align.h"

namespace tw {

TW_REGISTER_COMPONENT(SlingshotPosition)

void SlingshotPosition::Start() {
  level = 1;
  if (pivot.size() <= static_cast<std::size_t>(level) || SlingshotPos.size() <= static_cast<std::size_t>(level)) {
    Log::Error("placement", "SlingshotPosition on \"" + gameObject().Path() +
                                "\" needs at least two rows in SlingshotPos and pivot");
    return;
  }
  AlignObject(pivot[static_cast<std::size_t>(level)], offset);
}

void SlingshotPosition::AlignObject(int i, Vec2 off) {
  const Vec3 p = Align::AnchorToWorld(transform(), i, off);
  // Start has checked the row already; for another caller at() throws if level has no row.
  const Vec3 r = SlingshotPos.at(static_cast<std::size_t>(level));
  if (Camera* cam = Camera::main()) {
    placedFrom_ = cam->transform().position();
    placed_ = true;
  }
  Align::MovePlaced(transform(), {p.x + r.x, p.y + r.y, r.z});
}

void SlingshotPosition::OnScreenResized() {
  Camera* cam = Camera::main();
  const auto row = static_cast<std::size_t>(level);
  if (!placed_ || !cam || row >= pivot.size() || row >= SlingshotPos.size()) return;
  // Cancels the camera's movement since placement: placed from x = 0 and now at 5, the shift is
  // -5.
  const Vec3 shift = placedFrom_ - cam->transform().position();
  const Vec3 p = Align::AnchorToWorld(transform(), pivot[row], offset) + shift;
  const Vec3 r = SlingshotPos[row];
  Align::MovePlaced(transform(), {p.x + r.x, p.y + r.y, r.z});
}

}  // namespace tw
