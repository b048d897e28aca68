// Moves a background layer along x by a fraction of the camera's movement.
#pragma once

#include "platform/render.h"

#include "platform/fields.h"

namespace tw {

class ParallaxScrolling : public Component {
  TW_COMPONENT(ParallaxScrolling)
 public:
  Ref<Camera> camera;
  float ParallaxFactor = 1;  // camera units per unit of layer movement
  Vec3 previousCameraTransform{};

  static void DeclareFields(FieldList<ParallaxScrolling>& f) {
    f.field("ParallaxFactor", &ParallaxScrolling::ParallaxFactor);
  }

 protected:
  void Start() override;
  void Update() override;
};

}  // namespace tw
