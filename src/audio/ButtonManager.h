// The click and back audio sources of a scene, set from the stored sound switch.
#pragma once

#include "platform/audio.h"
#include "platform/fields.h"

namespace tw {

// Sets both sources for a stored switch: 0 -> 0.8, 1 -> 0, anything else unchanged.
void ApplyStoredSoundSwitch(const Ref<GameObject>& click, const Ref<GameObject>& back);
void SetSourceVolume(const Ref<GameObject>& holder, float volume);

class ButtonManager : public Component {
  TW_COMPONENT(ButtonManager)
 public:
  static inline Ref<ButtonManager> instance;
  Ref<GameObject> ButtonAudioSource, BackAudioSource;

  void DisableSounds();
  void EnableSounds();

  static void DeclareFields(FieldList<ButtonManager>& f) {
    f.field("ButtonAudioSource", &ButtonManager::ButtonAudioSource)
        .field("BackAudioSource", &ButtonManager::BackAudioSource);
  }

 protected:
  // Created with the game scene: registers itself and applies the stored switch.
  void Awake() override;
};

}  // namespace tw
