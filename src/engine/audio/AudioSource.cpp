/*
 * Passes a source's play, stop, pause and volume requests to whichever engine is current at each
 * call; the voices live there, the settings here.
 */
#include <algorithm>

#include "engine/audio/AudioEngine.h"
#include "platform/audio.h"
#include "platform/log.h"

namespace tw {

TW_REGISTER_COMPONENT(AudioSource)

AudioSource::~AudioSource() { AudioEngine::Current().Stop(*this); }

void AudioSource::OnEnable() {
  if (playOnAwake_) Play();
}

// Ends one-shots as well as the main clip, and UnPause cannot bring them back.
void AudioSource::OnDisable() { AudioEngine::Current().Stop(*this); }

void AudioSource::Play() {
  if (!clip_) return;
  if (!isActiveAndEnabled()) {
    Log::Warningf("audio", "{}: a switched-off audio source cannot play", gameObject().Path());
    return;
  }
  AudioEngine::Current().Play(*this);
}

void AudioSource::PlayOneShot(const AudioClipRef& clip, float volumeScale) {
  if (!clip) return;
  if (!isActiveAndEnabled()) {
    Log::Warningf("audio", "{}: a switched-off audio source cannot play", gameObject().Path());
    return;
  }
  AudioEngine::Current().PlayOneShot(*this, clip, volumeScale);
}

void AudioSource::Stop() { AudioEngine::Current().Stop(*this); }
void AudioSource::Pause() { AudioEngine::Current().Pause(*this); }
void AudioSource::UnPause() { AudioEngine::Current().UnPause(*this); }
bool AudioSource::isPlaying() const { return AudioEngine::Current().IsPlaying(*this); }

void AudioSource::SetVolume(float volume) {
  // A volume of 1.5 is stored as 1, so a one-shot scaled by 0.5 is heard at 0.5, not 0.75.
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  AudioEngine::Current().VolumeChanged(*this);
}

// Muted voices run on at volume 0, so unmuting picks a sound up further along.
void AudioSource::SetMute(bool mute) {
  mute_ = mute;
  AudioEngine::Current().VolumeChanged(*this);
}

}  // namespace tw
