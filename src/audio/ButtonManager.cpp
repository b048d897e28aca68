/*
 * Sets the volume of a scene's click and back sources, from the stored switch on waking and
 * afterwards on request. Both paths end in SetSourceVolume, which skips an empty holder or one
 * without an audio source.
 */
#include "audio/ButtonManager.h"

#include "audio/SoundManager.h"
#include "core/GameNames.h"
#include "platform/prefs.h"

namespace tw {

TW_REGISTER_COMPONENT(ButtonManager)

void SetSourceVolume(const Ref<GameObject>& holder, float volume) {
  if (!holder) return;
  if (auto* s = holder->GetComponent<AudioSource>()) s->SetVolume(volume);
}

void ApplyStoredSoundSwitch(const Ref<GameObject>& click, const Ref<GameObject>& back) {
  const int sound = PlayerPrefs::GetInt(Prefs::GameSound);
  if (sound != 0 && sound != 1) return;
  const float v = sound == 0 ? SoundManager::kEffectsOn : SoundManager::kEffectsOff;
  SetSourceVolume(click, v);
  SetSourceVolume(back, v);
}

void ButtonManager::Awake() {
  // A living instance keeps its registration, yet a newcomer still sets its own two sources.
  if (!instance) instance = this;
  ApplyStoredSoundSwitch(ButtonAudioSource, BackAudioSource);
}

// Changes volumes only; SoundManager, which calls this, stores the switch itself.
void ButtonManager::DisableSounds() {
  SetSourceVolume(ButtonAudioSource, SoundManager::kEffectsOff);
  SetSourceVolume(BackAudioSource, SoundManager::kEffectsOff);
}

void ButtonManager::EnableSounds() {
  SetSourceVolume(ButtonAudioSource, SoundManager::kEffectsOn);
  SetSourceVolume(BackAudioSource, SoundManager::kEffectsOn);
}

}  // namespace tw
