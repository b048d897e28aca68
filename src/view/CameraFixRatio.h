// CameraFixAspectRatio picks the level view's size for the two common phone shapes when the scene starts.
#pragma once

#include "platform/fields.h"

namespace tw {

class CameraFixAspectRatio : public Component {
  TW_COMPONENT(CameraFixAspectRatio)
 public:
  // The aspect rounded to hundredths, halfway values to the even neighbour (0.5625 -> 0.56).
  static float RoundedAspect(float aspect);
  // The orthographic size for an aspect: 5 at 3:5, 4.6 at 9:16, else `sceneSize`.
  static float SizeFor(float aspect, float sceneSize);

 protected:
  // Runs once when first started, on the camera's object.
  void Start() override;
};

}  // namespace tw
