// A persistent holder object, kept once across scene loads.
#pragma once

#include "platform/fields.h"

namespace tw {

class ButtonAudioManager : public Component {
  TW_COMPONENT(ButtonAudioManager)
 public:
  static inline Ref<ButtonAudioManager> instance;

 protected:
  void Awake() override;
};

}  // namespace tw
