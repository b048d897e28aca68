// Lets the player pan the level view by dragging, only while no shot is being aimed.
#pragma once

#include "platform/fields.h"

namespace tw {

class SlingShot;
// The field below is named after its type, as the scenes know it.
using SlingShotRef = Ref<SlingShot>;

class CameraMove : public Component {
  TW_COMPONENT(CameraMove)
 public:
  float dragSpeed = 0.01f;    // world units per reference pixel; reset at each press, then ramped
  float timeDragStarted = 0;  // game seconds of the last press
  Vec3 previousPosition{};    // pointer position (pixels) at the last press or pan step
  SlingShotRef SlingShot;

  // The pan never takes the camera outside these bounds (world units).
  static constexpr float kMaxX = 13.36336f;
  static constexpr float kMaxY = 2.715f;
  // The pan speed is given for a 540 x 960 phone screen.
  static constexpr float kReferenceHeight = 960.0f;
  // Pixels of the reference screen per pixel of the window (1 at 540 x 960, 0.5 at 1080 x 1920).
  static float ReferencePixelsPerPixel();

  static void DeclareFields(FieldList<CameraMove>& f) {
    f.field("dragSpeed", &CameraMove::dragSpeed).field("SlingShot", &CameraMove::SlingShot);
  }

 protected:
  void Update() override;
};

}  // namespace tw
