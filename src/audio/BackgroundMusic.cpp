#include "audio/BackgroundMusic.h"

#include "audio/SoundManager.h"
#include "core/GameNames.h"
#include "platform/prefs.h"

namespace tw {

TW_REGISTER_COMPONENT(BackgroundMusic)

void BackgroundMusic::Start() {
  if (instance && instance.get() != this) {
    Destroy(&gameObject());
    return;
  }
  instance = this;
  DontDestroyOnLoad(&gameObject());
  AudioSource* music = source.get();
  if (!music) return;
  if (SoundManager* sm = SoundManager::instance.get()) sm->MusicOnAppOpen(*music);
  // The player starts the loop itself, so a second copy that removes itself is never heard.
  if (!music->isPlaying()) music->Play();
}

void BackgroundMusic::ChangeMusicStatus(int volume) {
  const int stored = PlayerPrefs::GetInt(Prefs::BackgroundMusic);
  if (stored == 0 || stored == 1) {
    if (AudioSource* s = source.get()) s->SetVolume(static_cast<float>(volume));
    PlayerPrefs::SetInt(Prefs::BackgroundMusic, stored == 0 ? 1 : 0);
  }
  PlayerPrefs::Save();
}

}  // namespace tw
