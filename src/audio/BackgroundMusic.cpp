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
  if (SoundManager* sm = SoundManager::instance.get())
    if (AudioSource* s = source.get()) sm->MusicOnAppOpen(*s);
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
