// Bobs an object up and down on a sine of the game clock; frozen while paused.
#pragma once

#include "platform/fields.h"

namespace tw {

class VericleMove : public Component {
  TW_COMPONENT(VericleMove)
 public:
  float delta = 2.5f;  // world units
  float speed = 3;     // radians per second
  Vec3 startPos{};

  static void DeclareFields(FieldList<VericleMove>& f) {
    f("delta", &VericleMove::delta)("speed", &VericleMove::speed);
  }

 protected:
  void Start() override { startPos = transform().position(); }
  void Update() override;
};

}  // namespace tw
