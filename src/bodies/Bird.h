// A ball: waits as a kinematic body, becomes a free body when thrown, and when it is
// removed tells the level controller to judge the shot.
#pragma once

#include "core/GameTypes.h"
#include "platform/fields.h"
#include "platform/physics.h"

namespace tw {

class Bird : public Component {
  TW_COMPONENT(Bird)
 public:
  Ref<Rigidbody2D> rb;  // declared for the ball's body; the operations look it up instead
  BirdState State = BirdState::BeforeThrown;

  // Called by the slingshot just before it sets the ball's velocity.
  void OnThrow();

  static void DeclareFields(FieldList<Bird>& f) { f.field("rb", &Bird::rb); }

 protected:
  // First started: the waiting ball has no trail and a kinematic body.
  void Start() override;
  // Removed (shot over, timed out, left the field, or the scene unloads).
  void OnDestroy() override;
};

}  // namespace tw
