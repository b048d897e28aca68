// Swings an object left and right on a sine of the game clock; frozen while paused.
#pragma once

#include "platform/fields.h"

namespace tw {

class HorizontalMove : public Component {
  TW_COMPONENT(HorizontalMove)
 public:
  float delta = 2.5f;  // world units
  float speed = 3;     // radians per second
  Vec3 startPos{};

  static void DeclareFields(FieldList<HorizontalMove>& f) {
    f("delta", &HorizontalMove::delta)("speed", &HorizontalMove::speed);
  }

 protected:
  void Start() override { startPos = transform().position(); }
  void Update() override;
};

}  // namespace tw
