// Turns a loading indicator clockwise.
#pragma once

#include "platform/fields.h"

namespace tw {

class LoadingCircle : public Component {
  TW_COMPONENT(LoadingCircle)
 public:
  // Filled by Start with the object's own transform, so it is not a scene field.
  Ref<Transform> rectComponent;
  float rotateSpeed = 200;  // degrees per second

  static void DeclareFields(FieldList<LoadingCircle>& f) { f.field("rotateSpeed", &LoadingCircle::rotateSpeed); }

 protected:
  void Start() override { rectComponent = &transform(); }
  void Update() override {
    // Scaling by frame time keeps the speed independent of frame rate: a 0.02 s frame turns 4
    // degrees.
    if (rectComponent) rectComponent->Rotate(-rotateSpeed * Time::deltaTime());
  }
};

}  // namespace tw
