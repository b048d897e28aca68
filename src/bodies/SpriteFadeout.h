// Fades a sprite from `minimum` to `maximum` alpha over `duration` seconds with a smooth
// step; a faded ball asks the latest ball lifetime component to remove it.
#pragma once

#include "platform/fields.h"
#include "platform/render.h"

namespace tw {

class SpriteFadeout : public Component {
  TW_COMPONENT(SpriteFadeout)
 public:
  float minimum = 1;    // alpha at the start
  float maximum = 0;    // alpha at the end
  float duration = 3;   // seconds
  float startTime = 0;  // game seconds when the fade began
  Ref<SpriteRenderer> sprite;
  bool isDone = false;
  bool destroyBird = false;

  // The alpha `elapsed` seconds into a fade.
  static float AlphaAt(float elapsed, float duration, float minimum, float maximum);

  static void DeclareFields(FieldList<SpriteFadeout>& f) {
    f.field("minimum", &SpriteFadeout::minimum)
        .field("maximum", &SpriteFadeout::maximum)
        .field("duration", &SpriteFadeout::duration);
  }

 protected:
  void Start() override {
    sprite = GetComponent<SpriteRenderer>();
    startTime = Time::time();
  }
  void Update() override;
};

}  // namespace tw
