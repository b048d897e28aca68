/*
 * Moves its object to the given point, waits for a physics step, then pushes the bodies found
 * within the radius, leaving out the one named "hero".
 */
#include "bodies/ExplosionForce.h"

#include "platform/physics.h"

namespace tw {

TW_REGISTER_COMPONENT(ExplosionForce)

void ExplosionForce::doExplosion(Vec3 position) {
  transform().SetLocalPosition(position);
  StartCoroutine(waitAndExplode());
}

Routine ExplosionForce::waitAndExplode() {
  // The search waits for the fixed update, so it runs in step with physics rather than inside the
  // caller's event.
  co_await WaitForFixedUpdate{};
  const Vec3 at = transform().position();
  for (Collider2D* c : Physics2D::OverlapCircleAll(at.xy(), radius)) {
    Rigidbody2D* body = c->GetComponent<Rigidbody2D>();
    if (!body || c->gameObject().name == "hero") continue;
    AddExplosionForce(*body, force, at, radius, upliftModifer);
  }
}

void ExplosionForce::AddExplosionForce(Rigidbody2D& body, float explosionForce, Vec3 explosionPosition,
                                       float explosionRadius, float upliftModifier) {
  const Vec3 d = body.transform().position() - explosionPosition;
  // Falls off linearly with distance: with force 50 and radius 5, a body 2 units away gets 1 - 2/5
  // = 0.6, a push of 30.
  const float wear = 1.0f - d.Magnitude() / explosionRadius;  // not clamped
  body.AddForce(d.xy().Normalized() * (explosionForce * wear));
  if (upliftModifer != 0) body.AddForce(Vec2{0, 1} * (explosionForce * (1.0f - upliftModifier / explosionRadius)));
}

}  // namespace tw
