// Slides a decoration back and forth along x (a triangle wave of 10 units over 10 s) and,
// on every frame, sets the time scale back to 1: a scene holding it never stays paused.
#pragma once

#include "platform/fields.h"

namespace tw {

class ChakraRotation : public Component {
  TW_COMPONENT(ChakraRotation)
 public:
  float moveSpeed = 0.2f;
  float currentPos = 0, xPosLeft = 0, xPosRight = 0, xPosCenter = 0, xPosGap = 0;
  bool left = false;
  static inline bool isleftRotating = false;

  static void DeclareFields(FieldList<ChakraRotation>& f) {
    f.field("moveSpeed", &ChakraRotation::moveSpeed).field("left", &ChakraRotation::left);
  }

 protected:
  void Start() override;
  void Update() override;
};

}  // namespace tw
