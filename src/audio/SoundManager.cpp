/*
 * Keeps three things in step for sound effects and for music: the stored switch, the pair of
 * on-screen buttons and the source volumes. Both switches are stored inverted, 0 for on and 1 for
 * off. Effects are handled here or passed to the ButtonManager, depending on the active scene,
 * while music goes through the persistent BackgroundMusic, which owns the stored music value.
 */
#include "audio/SoundManager.h"

#include "audio/BackgroundMusic.h"
#include "audio/ButtonManager.h"
#include "core/GameNames.h"
#include "core/Shown.h"
#include "platform/device.h"
#include "platform/prefs.h"
#include "platform/settings.h"

namespace tw {

TW_REGISTER_COMPONENT(SoundManager)

void SoundManager::Start() {
  if (!instance) instance = this;
  OnAppBackCheckMusic();
}

// A holder that is empty or has no audio source is skipped, so a scene may supply just one of the
// two.
void SoundManager::SetEffectsVolume(float volume) {
  for (const Ref<GameObject>& o : {ButtonAudioSource, BackAudioSource})
    if (o)
      if (auto* s = o->GetComponent<AudioSource>()) s->SetVolume(volume);
}

// Brings the buttons and effect volumes into line with the store. A value other than 0 or 1 leaves
// that switch's buttons as the scene set them. The music volume is not touched here;
// MusicOnAppOpen sets it.
void SoundManager::OnAppBackCheckMusic() {
  const int music = PlayerPrefs::GetInt(Prefs::BackgroundMusic);
  if (music == 0) {
    SetShown(Music, true);
    SetShown(NoMusic, false);
  } else if (music == 1) {
    SetShown(Music, false);
    SetShown(NoMusic, true);
  }
  const int sound = PlayerPrefs::GetInt(Prefs::GameSound);
  if (sound == 0) {
    SetEffectsVolume(kEffectsOn);
    SetShown(Sound, true);
    SetShown(Mute, false);
  } else if (sound == 1) {
    SetEffectsVolume(kEffectsOff);
    SetShown(Sound, false);
    SetShown(Mute, true);
  }
}

void SoundManager::SoundButtonClick(const std::string& name) {
  if (name == "Sound")
    GameSoundDisable();
  else if (name == "Mute")
    GameSoundEnable();
}

// The active scene decides whose sources change; in a scene that is neither of these two the click
// does nothing and the switch stays as stored.
void SoundManager::GameSoundDisable() {
  const std::string& scene = SceneManager::GetActiveScene().name;
  if (scene == Scenes::HomeName) {
    PlayerPrefs::SetInt(Prefs::GameSound, 1);
    SetEffectsVolume(kEffectsOff);
    SetShown(Sound, false);
    SetShown(Mute, true);
  } else if (scene == Scenes::LevelName) {
    // The game screen switches its own buttons.
    if (ButtonManager* b = ButtonManager::instance.get()) b->DisableSounds();
    // Stored even when no ButtonManager is registered, so sources that read the switch later start
    // muted.
    PlayerPrefs::SetInt(Prefs::GameSound, 1);
  }
}

void SoundManager::GameSoundEnable() {
  const std::string& scene = SceneManager::GetActiveScene().name;
  if (scene == Scenes::HomeName) {
    PlayerPrefs::SetInt(Prefs::GameSound, 0);
    SetEffectsVolume(kEffectsOn);
    SetShown(Sound, true);
    SetShown(Mute, false);
  } else if (scene == Scenes::LevelName) {
    if (ButtonManager* b = ButtonManager::instance.get()) b->EnableSounds();
    PlayerPrefs::SetInt(Prefs::GameSound, 0);
  }
}

void SoundManager::MusicButtonClick(const std::string& name) {
  if (name == "Music")
    GameMusicDisable();
  else if (name == "NoMusic")
    GameMusicEnable();
}

// ChangeMusicStatus flips the stored value rather than setting it, so this belongs to the state
// where music is on: stored 0 becomes 1 while the volume goes to 0. Without a BackgroundMusic only
// the buttons change.
void SoundManager::GameMusicDisable() {
  SetShown(Music, false);
  SetShown(NoMusic, true);
  if (BackgroundMusic* m = BackgroundMusic::instance.get()) m->ChangeMusicStatus(0);
}

void SoundManager::GameMusicEnable() {
  SetShown(Music, true);
  SetShown(NoMusic, false);
  if (BackgroundMusic* m = BackgroundMusic::instance.get()) m->ChangeMusicStatus(1);
}

// BackgroundMusic calls this before it starts playing, so with the switch off the loop begins at
// volume 0 instead of being heard briefly.
void SoundManager::MusicOnAppOpen(AudioSource& source) {
  const int music = PlayerPrefs::GetInt(Prefs::BackgroundMusic);
  if (music == 0) {
    SetShown(Music, true);
    SetShown(NoMusic, false);
    source.SetVolume(1);
  } else if (music == 1) {
    SetShown(Music, false);
    SetShown(NoMusic, true);
    source.SetVolume(0);
  }
}

void SoundManager::Terms() { Device::OpenURL(Setting::String("publisher.site") + "/terms-of-use/"); }
void SoundManager::Policy() { Device::OpenURL(Setting::String("publisher.site") + "/privacy-policy/"); }

}  // namespace tw
