// A radial push from a point, available to the scene's event bindings.
#pragma once

#include "platform/fields.h"

namespace tw {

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
    f.field("force", &ExplosionForce::force)
        .field("radius", &ExplosionForce::radius)
        .field("upliftModifer", &ExplosionForce::upliftModifer);
  }
};

}  // namespace tw
