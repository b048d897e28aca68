// Spins its object about its own z axis.
#pragma once

#include "platform/fields.h"

namespace tw {

class rotateAround : public Component {
  TW_COMPONENT(rotateAround)
 public:
  float rotateSpeed = 0;  // times 20 degrees per second

  static void DeclareFields(FieldList<rotateAround>& f) { f.field("rotateSpeed", &rotateAround::rotateSpeed); }

 protected:
  void Update() override { transform().Rotate(rotateSpeed * 20.0f * Time::deltaTime()); }
};

}  // namespace tw
