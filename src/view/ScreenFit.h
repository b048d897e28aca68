// Scales a background sprite to cover the camera's view when it starts, keeping the
// picture's shape (cut at the sides or at top and bottom rather than stretched: a moon stays
// round in a landscape window), and again whenever the window is resized.
#pragma once

#include "platform/fields.h"
#include "platform/render.h"

namespace tw {

class ScreenFit : public Component {
  TW_COMPONENT(ScreenFit)
 public:
  Ref<SpriteRenderer> spriteRenderer;

  // The local scale that makes a sprite of `spriteWorld` size (at scale 1) cover a view of
  // orthographic size `orthoSize` on a `screenW` x `screenH` screen: one factor for both
  // axes, the larger of the two that fill the width and the height.
  static Vec3 FitScale(Vec2 spriteWorld, float orthoSize, float screenW, float screenH);

  static void DeclareFields(FieldList<ScreenFit>& f) { f.field("spriteRenderer", &ScreenFit::spriteRenderer); }

 protected:
  void Start() override { Fit(); }
  void OnScreenResized() override { Fit(); }

 private:
  void Fit();
};

}  // namespace tw
