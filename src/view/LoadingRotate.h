// Turns its object clockwise at 180 degrees per second, from its first frame.
#pragma once

#include "platform/fields.h"

namespace tw {

class LoadingRotate : public Component {
  TW_COMPONENT(LoadingRotate)
 public:
 protected:
  void Start() override { transform().Rotate(-180.0f * Time::deltaTime()); }
  void Update() override { transform().Rotate(-180.0f * Time::deltaTime()); }
};

}  // namespace tw
