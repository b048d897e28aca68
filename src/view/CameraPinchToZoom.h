// Zooms the level view with two fingers, in every game state.
#pragma once

#include "platform/fields.h"

namespace tw {

class CameraPinchToZoom : public Component {
  TW_COMPONENT(CameraPinchToZoom)
 public:
  float perspectiveZoomSpeed = 0.5f;  // degrees of field of view per pixel of pinch
  float orthoZoomSpeed = 0.5f;        // world units of half-height per pixel of pinch

  static void DeclareFields(FieldList<CameraPinchToZoom>& f) {
    f.field("perspectiveZoomSpeed", &CameraPinchToZoom::perspectiveZoomSpeed)
        .field("orthoZoomSpeed", &CameraPinchToZoom::orthoZoomSpeed);
  }

 protected:
  void Update() override;
};

}  // namespace tw
