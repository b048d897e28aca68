// The end of a thrown ball's life: a speed test every 3 s that starts the fade once the
// ball has slowed down, the removal when the fade is done, and a 6.5 s timeout.
#pragma once

#include "platform/fields.h"
#include "platform/render.h"

namespace tw {

class DestroyAfterSeconds : public Component {
  TW_COMPONENT(DestroyAfterSeconds)
 public:
  // The component of the most recently thrown ball.
  static inline Ref<DestroyAfterSeconds> instance;
  bool isAddedFadeOut = false;
  Ref<SpriteRenderer> sr;

  static constexpr float kTestInterval = 3.0f;  // seconds between speed tests
  static constexpr float kLifetime = 6.5f;      // seconds from the throw to removal

  void OutputTime();
  void OnObjectHide();
  Routine DestroyAfter(float seconds);

 protected:
  // First started on a thrown ball (added by the throw).
  void Start() override;
};

}  // namespace tw
