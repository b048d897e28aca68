// Removes an effect object 5 seconds after it starts.
#pragma once

#include "platform/fields.h"

namespace tw {

class ParticleDestroyer : public Component {
  TW_COMPONENT(ParticleDestroyer)
 public:
  static constexpr float kLifetime = 5.0f;  // seconds of game time
  Routine DestroyLater();

 protected:
  void Start() override { StartCoroutine(DestroyLater()); }
};

}  // namespace tw
