// The background music player: one persistent audio source that plays across scenes.
#pragma once

#include "platform/audio.h"
#include "platform/fields.h"

namespace tw {

class BackgroundMusic : public Component {
  TW_COMPONENT(BackgroundMusic)
 public:
  static inline Ref<BackgroundMusic> instance;
  Ref<AudioSource> source;

  // Toggles the stored music switch and sets the music volume (0 or 1); always flushes.
  void ChangeMusicStatus(int volume);

  static void DeclareFields(FieldList<BackgroundMusic>& f) { f.field("source", &BackgroundMusic::source); }

 protected:
  // First started: a second player removes its own object; the first registers, survives
  // scene loads and applies the stored switch through the scene's SoundManager.
  void Start() override;
};

}  // namespace tw
