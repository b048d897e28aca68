// The click and back audio sources of a menu scene, set from the stored sound switch.
#pragma once

#include "audio/ButtonManager.h"

namespace tw {

class LevelSoundManager : public Component {
  TW_COMPONENT(LevelSoundManager)
 public:
  Ref<GameObject> ButtonAudioSource, BackAudioSource;

  static void DeclareFields(FieldList<LevelSoundManager>& f) {
    f.field("ButtonAudioSource", &LevelSoundManager::ButtonAudioSource)
        .field("BackAudioSource", &LevelSoundManager::BackAudioSource);
  }

 protected:
  void Awake() override { ApplyStoredSoundSwitch(ButtonAudioSource, BackAudioSource); }
};

}  // namespace tw
