/*
 * Turns a screen anchor into a world position and moves the object there. AnchorPoint gives the
 * pixel, AnchorToWorld projects it at the object's depth, and MovePlaced applies the result.
 * AlignObject also records where the camera stood, and OnScreenResized relies on that record,
 * doing nothing until a placement has been made.
 */
#include "view/Align.h"

#include <vector>

#include "platform/physics.h"
#include "platform/render.h"

namespace tw {

TW_REGISTER_COMPONENT(Align)

Vec2 Align::AnchorPoint(int i, Vec2 off, float w, float h) {
  // Anchor 1 on a 1080 x 1920 screen with an offset of (0, -50) gives (540, 1870).
  Vec2 p;
  switch (i) {
    case 0:
      p = {0, h};
      break;
    case 1:
      p = {w * 0.5f, h};
      break;
    case 2:
      p = {w, h};
      break;
    case 3:
      p = {0, h * 0.5f};
      break;
    case 4:
      p = {w * 0.5f, h * 0.5f};
      break;
    case 5:
      p = {w, h * 0.5f};
      break;
    case 6:
      p = {0, 0};
      break;
    case 7:
      p = {w * 0.5f, 0};
      break;
    case 8:
      p = {w, 0};
      break;
    default:
      return {0, 0};  // unknown anchor: lower-left corner, no offset
  }
  return p + off;
}

Vec3 Align::AnchorToWorld(const Transform& t, int i, Vec2 off) {
  Camera* cam = Camera::main();
  if (!cam) return t.position();
  const Vec3 camPos = cam->transform().position();
  // The object's distance from the camera along the view axis.
  const float depth = Vec3::Dot(camPos - t.position(), cam->forward());
  // The dot product is negative for an object in front of the camera: camera at z -10 looking
  // along +z, object at z 0, gives -10, used as a depth of 10.
  const float magnitude = depth < 0 ? -depth : depth;
  const Vec2 s = AnchorPoint(i, off, static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
  return cam->ScreenToWorldPoint(Vec3(s.x, s.y, magnitude));
}

void Align::MovePlaced(Transform& t, Vec3 position) {
  struct Kept {
    Transform* t;
    Vec3 at;
  };
  std::vector<Kept> kept;
  std::vector<Transform*> open{&t};
  while (!open.empty()) {
    Transform* n = open.back();
    open.pop_back();
    for (int i = 0; i < n->childCount(); ++i) {
      Transform* c = n->GetChild(i);
      const Rigidbody2D* body = c->gameObject().GetComponent<Rigidbody2D>();
      // A kept body is not searched further, so its own children stay with it. Inactive or
      // non-dynamic bodies move along with the parent.
      if (body && body->bodyType() == RigidbodyType2D::Dynamic && c->gameObject().activeInHierarchy())
        kept.push_back({c, c->position()});
      else
        open.push_back(c);
    }
  }
  // Moving the parent carries its children, so the kept positions are recorded before this and
  // written back after it.
  t.SetPosition(position);
  for (const Kept& k : kept) k.t->SetPosition(k.at);
}

void Align::AlignObject(int i, Vec2 off) {
  const Vec3 p = AnchorToWorld(transform(), i, off);
  if (Camera* cam = Camera::main()) {
    placedFrom_ = cam->transform().position();
    placed_ = true;
  }
  MovePlaced(transform(), {p.x + xPosition / 1.25f, p.y + yPosition, zPosition});
}

void Align::OnScreenResized() {
  Camera* cam = Camera::main();
  if (!placed_ || !cam) return;
  const Vec3 from = placedFrom_;
  // Cancels the pan: placed with the camera at x 0 and now seen from x 5, the projected point lies
  // 5 too far right, and the shift of -5 brings it back.
  const Vec3 shift = from - cam->transform().position();
  const Vec3 p = AnchorToWorld(transform(), static_cast<int>(alignment), offset) + shift;
  MovePlaced(transform(), {p.x + xPosition / 1.25f, p.y + yPosition, zPosition});
}

}  // namespace tw
