#include "bodies/BreakableObject.h"

#include <random>

#include "platform/animation.h"
#include "platform/physics.h"

namespace tw {

TW_REGISTER_COMPONENT(BreakableObject)

void BreakableObject::OnCollisionEnter2D(const Collision2D&) {
  if (isbounced) return;  // only the first contact counts
  isbounced = true;
  Throw();
  if (auto* c = GetComponent<PolygonCollider2D>()) c->SetEnabled(false);
  if (auto* a = GetComponent<Animator>()) a->SetEnabled(true);
}

void BreakableObject::Throw() {
  // A fixed seed: a replayed session turns its decorations the same way every time.
  static std::mt19937 random{20261222u};
  Vec3 e = transform().localEulerAngles();
  e.y = static_cast<float>(std::uniform_int_distribution<int>(0, 359)(random));
  transform().SetLocalEulerAngles(e);
  if (auto* body = GetComponent<Rigidbody2D>()) {
    body->SetKinematic(false);
    const Vec3 f = transform().forward();
    body->AddForce(Vec2{0.5f * f.x, 1.0f} * 300.0f);
  }
}

}  // namespace tw
