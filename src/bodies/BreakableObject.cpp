#include "bodies/BreakableObject.h"

#include <random>

#include "platform/animation.h"
#include "platform/physics.h"

namespace tw {

TW_REGISTER_COMPONENT(BreakableObject)
TW_REGISTER_COMPONENT(ExplosionForce)

void BreakableObject::OnCollisionEnter2D(const Collision2D&) {
  if (isbounced) return;  // only the first contact counts
  isbounced = true;
  Throw();
  if (auto* c = GetComponent<PolygonCollider2D>()) c->SetEnabled(false);
  if (auto* a = GetComponent<Animator>()) a->SetEnabled(true);
}

void BreakableObject::Throw() {
  static std::mt19937 random{std::random_device{}()};
  Vec3 e = transform().localEulerAngles();
  e.y = static_cast<float>(std::uniform_int_distribution<int>(0, 359)(random));
  transform().SetLocalEulerAngles(e);
  if (auto* body = GetComponent<Rigidbody2D>()) {
    body->SetKinematic(false);
    const Vec3 f = transform().forward();
    body->AddForce(Vec2{0.5f * f.x, 1.0f} * 300.0f);
  }
}

void ExplosionForce::doExplosion(Vec3 position) {
  transform().SetLocalPosition(position);
  StartCoroutine(waitAndExplode());
}

Routine ExplosionForce::waitAndExplode() {
  co_await WaitForFixedUpdate{};
  const Vec3 at = transform().position();
  for (Collider2D* c : Physics2D::OverlapCircleAll(at.xy(), radius)) {
    Rigidbody2D* body = c->GetComponent<Rigidbody2D>();
    if (!body || c->gameObject().name == "hero") continue;
    AddExplosionForce(*body, force, at, radius, upliftModifer);
  }
}

void ExplosionForce::AddExplosionForce(Rigidbody2D& body, float explosionForce, Vec3 explosionPosition, float explosionRadius,
                                       float upliftModifier) {
  const Vec3 d = body.transform().position() - explosionPosition;
  const float wear = 1.0f - d.Magnitude() / explosionRadius;  // not clamped
  body.AddForce(d.xy().Normalized() * (explosionForce * wear));
  if (upliftModifer != 0) body.AddForce(Vec2{0, 1} * (explosionForce * (1.0f - upliftModifier / explosionRadius)));
}

}  // namespace tw
