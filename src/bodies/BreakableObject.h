// A decoration that is flung away, with its break animation, at its first contact.
#pragma once

#include "platform/fields.h"

namespace tw {

class BreakableObject : public Component {
  TW_COMPONENT(BreakableObject)
 public:
  bool isbounced = false;

  // Turns it to a random whole y angle (0..359), frees its body and pushes it up and along.
  void Throw();

  static void DeclareFields(FieldList<BreakableObject>& f) { f("isbounced", &BreakableObject::isbounced); }

 protected:
  void OnCollisionEnter2D(const Collision2D& collision) override;
};

// A radial push from a point, available to the scene's event bindings.
class ExplosionForce : public Component {
  TW_COMPONENT(ExplosionForce)
 public:
  float force = 50;
  float radius = 5;
  float upliftModifer = 5;

  void doExplosion(Vec3 position);
  Routine waitAndExplode();
  void AddExplosionForce(class Rigidbody2D& body, float explosionForce, Vec3 explosionPosition, float explosionRadius,
                         float upliftModifier);

  static void DeclareFields(FieldList<ExplosionForce>& f) {
    f("force", &ExplosionForce::force)("radius", &ExplosionForce::radius)("upliftModifer", &ExplosionForce::upliftModifer);
  }
};

}  // namespace tw
