// The on-screen sound and music switches of a scene and the two policy links. Sound
// effects on means volume 0.8 on the click and back sources; music on means volume 1.
#pragma once

#include <string>

#include "platform/audio.h"
#include "platform/fields.h"

namespace tw {

class SoundManager : public Component {
  TW_COMPONENT(SoundManager)
 public:
  static inline Ref<SoundManager> instance;
  Ref<GameObject> Sound, Mute, Music, NoMusic;
  Ref<GameObject> ButtonAudioSource;  // the object with the click audio source
  // The object with the back audio source (the panels' close sound); it follows the switch
  // like the click, so closing a panel sounds as the switch stands now.
  Ref<GameObject> BackAudioSource;

  static constexpr float kEffectsOn = 0.8f;
  static constexpr float kEffectsOff = 0.0f;

  void OnAppBackCheckMusic();
  void SoundButtonClick(const std::string& name);  // "Sound": off, "Mute": on
  void GameSoundDisable();
  void GameSoundEnable();
  void MusicButtonClick(const std::string& name);  // "Music": off, "NoMusic": on
  void GameMusicDisable();
  void GameMusicEnable();
  void MusicOnAppOpen(AudioSource& source);
  void Terms();
  void Policy();

  static void DeclareFields(FieldList<SoundManager>& f) {
    f.field("Sound", &SoundManager::Sound)
        .field("Mute", &SoundManager::Mute)
        .field("Music", &SoundManager::Music)
        .field("NoMusic", &SoundManager::NoMusic)
        .field("ButtonAudioSource", &SoundManager::ButtonAudioSource)
        .field("BackAudioSource", &SoundManager::BackAudioSource);
    f.op("SoundButtonClick", &SoundManager::SoundButtonClick)
        .op("MusicButtonClick", &SoundManager::MusicButtonClick)
        .op("Terms", &SoundManager::Terms)
        .op("Policy", &SoundManager::Policy);
  }

 protected:
  // First started: registers itself (if no living one is registered) and sets the switches.
  void Start() override;

 private:
  void SetEffectsVolume(float volume);  // the click and back sources
};

}  // namespace tw
