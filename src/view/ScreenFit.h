// Stretches a background sprite to fill the camera's view exactly, once, when it starts.
#pragma once

#include "platform/fields.h"
#include "platform/render.h"

namespace tw {

class ScreenFit : public Component {
  TW_COMPONENT(ScreenFit)
 public:
  Ref<SpriteRenderer> spriteRenderer;

  // The local scale that makes a sprite of `spriteWorld` size (at scale 1) cover a view of
  // orthographic size `orthoSize` on a `screenW` x `screenH` screen.
  static Vec3 FitScale(Vec2 spriteWorld, float orthoSize, float screenW, float screenH);

  static void DeclareFields(FieldList<ScreenFit>& f) { f.field("spriteRenderer", &ScreenFit::spriteRenderer); }

 protected:
  void Start() override;
};

}  // namespace tw
