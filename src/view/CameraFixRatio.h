// CameraFixAspectRatio picks the level view's size for the two common phone shapes when the
// scene starts, and again for the new shape whenever the window is resized.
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
  // The rule again for the new shape, from the scene's size. A view the player has zoomed
  // keeps the player's size.
  void OnScreenResized() override;

 private:
  float sceneSize_ = 0;  // the camera's size in the scene file
  float fitted_ = 0;     // the size this rule gave last
};

}  // namespace tw
