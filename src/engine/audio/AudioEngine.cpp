#include "engine/audio/AudioEngine.h"

#include <algorithm>
#include <cmath>

#include <SDL.h>
#include <SDL_mixer.h>

#include "engine/core/World.h"
#include "platform/log.h"

namespace tw {

namespace {

AudioEngine* g_current = nullptr;

constexpr int kFrequency = 44100;    // samples per second per channel
constexpr int kChunkSamples = 1024;  // mixing buffer: about 23 ms at 44.1 kHz

int MixerVolume(float volume) { return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

float Effective(const AudioSource& s, float scale) { return s.mute() ? 0.0f : s.volume() * scale; }

// Pauses a mixer channel (-1: every channel) so that the pause holds. SDL_mixer marks a
// paused channel with SDL's tick of the pause, and a mark of 0 reads as "not paused": in the
// first millisecond after the device opens (and whenever the 32-bit tick count wraps) a
// pause would be lost. That millisecond is waited out (one SDL_Delay of 1 ms at most).
void HoldChannel(int channel) {
  while (SDL_GetTicks() == 0) SDL_Delay(1);
  Mix_Pause(channel);
}

}  // namespace

AudioEngine::AudioEngine(Mode mode) : previous_(g_current) {
  g_current = this;
  log_.reserve(256);
  if (mode != Mode::Device) return;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::Warningf("audio", "no audio device ({}); sounds are silent, the game goes on", SDL_GetError());
    return;
  }
  if (Mix_OpenAudio(kFrequency, MIX_DEFAULT_FORMAT, 2, kChunkSamples) != 0) {
    Log::Warningf("audio", "no audio device ({}); sounds are silent, the game goes on", Mix_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  Mix_Init(MIX_INIT_OGG);  // OGG may also be read without it; a failure shows at the first load
  Mix_AllocateChannels(kVoices);
  device_ = true;
}

AudioEngine::~AudioEngine() {
  if (device_) {
    Mix_HaltChannel(-1);
    for (auto& [file, chunk] : chunks_)
      if (chunk) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (g_current == this) g_current = previous_;
}

AudioEngine& AudioEngine::Current() {
  if (g_current) return *g_current;
  static AudioEngine silent(Mode::Silent);
  g_current = nullptr;  // the fallback never becomes current itself
  return silent;
}

double AudioEngine::RealNow() { return World::Exists() ? World::Current().realTime : 0.0; }

double AudioEngine::Clock() const { return (paused_ ? pausedSince_ : RealNow()) - pausedTotal_; }

bool AudioEngine::Sounding(const Voice& v, double clock) const {
  if (v.source.index == 0 || !ObjectRegistry::Resolve(v.source)) return false;
  if (v.loop) return true;
  const double played = v.paused ? v.heldAt : clock - v.start;
  return played < static_cast<double>(v.clip->length);
}

int AudioEngine::FreeVoice(double clock) {
  int oldest = -1;
  for (int i = 0; i < kVoices; ++i) {
    if (!Sounding(voices_[i], clock)) return i;
    // When every voice sounds, the longest-running one-shot makes room; failing that, the
    // longest-running sound.
    const Voice& v = voices_[i];
    if (oldest < 0 || (v.oneShot && !voices_[oldest].oneShot) ||
        (v.oneShot == voices_[oldest].oneShot && v.start < voices_[oldest].start))
      oldest = i;
  }
  return oldest;
}

void AudioEngine::StartVoice(int index, const AudioSource& source, const AudioClipRef& clip, float scale, bool oneShot,
                             bool loop) {
  StopVoice(index);
  Voice& v = voices_[index];
  v.source = source.handle();
  v.clip = clip;
  v.scale = scale;
  v.oneShot = oneShot;
  v.loop = loop;
  v.paused = false;
  v.start = Clock();
  v.heldAt = 0;
  v.heard = Effective(source, scale);
  if (logging_) {
    PlayEvent e;
    e.frame = World::Exists() ? World::Current().frameCount : 0;
    e.object = source.gameObject().Path();
    e.clip = clip->path;
    e.volume = v.heard;
    e.oneShot = oneShot;
    e.loop = loop;
    log_.push_back(std::move(e));
  }
  if (!device_) return;
  Mix_Chunk* chunk = Chunk(*clip);
  if (!chunk) return;
  Mix_Volume(index, MixerVolume(v.heard));
  if (Mix_PlayChannel(index, chunk, loop ? -1 : 0) < 0) {
    Log::Warningf("audio", "{} cannot be played ({})", clip->path, Mix_GetError());
    return;
  }
  if (paused_) HoldChannel(index);
}

void AudioEngine::StopVoice(int index) {
  Voice& v = voices_[index];
  if (device_ && v.source.index != 0) Mix_HaltChannel(index);
  v = Voice{};
}

void AudioEngine::ApplyVolume(int index, const AudioSource& source) {
  Voice& v = voices_[index];
  v.heard = Effective(source, v.scale);
  if (device_) Mix_Volume(index, MixerVolume(v.heard));
}

void AudioEngine::Play(const AudioSource& source) {
  const AudioClipRef& clip = source.clip();
  if (!clip) return;
  const double clock = Clock();
  // The main clip restarts: the voice it had (one that is not a one-shot) is reused.
  int index = -1;
  for (int i = 0; i < kVoices && index < 0; ++i)
    if (voices_[i].source == source.handle() && !voices_[i].oneShot) index = i;
  if (index < 0) index = FreeVoice(clock);
  StartVoice(index, source, clip, 1.0f, false, source.loop());
}

void AudioEngine::PlayOneShot(const AudioSource& source, const AudioClipRef& clip, float volumeScale) {
  if (!clip) return;
  StartVoice(FreeVoice(Clock()), source, clip, volumeScale, true, false);
}

void AudioEngine::Stop(const AudioSource& source) {
  for (int i = 0; i < kVoices; ++i)
    if (voices_[i].source == source.handle()) StopVoice(i);
}

void AudioEngine::Pause(const AudioSource& source) {
  const double clock = Clock();
  for (int i = 0; i < kVoices; ++i) {
    Voice& v = voices_[i];
    if (!(v.source == source.handle()) || v.paused || !Sounding(v, clock)) continue;
    v.paused = true;
    v.heldAt = clock - v.start;
    if (device_) HoldChannel(i);
  }
}

void AudioEngine::UnPause(const AudioSource& source) {
  const double clock = Clock();
  for (int i = 0; i < kVoices; ++i) {
    Voice& v = voices_[i];
    if (!(v.source == source.handle()) || !v.paused) continue;
    v.paused = false;
    v.start = clock - v.heldAt;
    if (device_ && !paused_) Mix_Resume(i);
  }
}

bool AudioEngine::IsPlaying(const AudioSource& source) const {
  const double clock = Clock();
  for (const Voice& v : voices_)
    if (v.source == source.handle() && !v.paused && Sounding(v, clock)) return true;
  return false;
}

float AudioEngine::HeardVolume(const AudioSource& source) const {
  const double clock = Clock();
  for (const Voice& v : voices_)
    if (v.source == source.handle() && !v.oneShot && Sounding(v, clock)) return v.heard;
  return 0;
}

void AudioEngine::VolumeChanged(const AudioSource& source) {
  for (int i = 0; i < kVoices; ++i)
    if (voices_[i].source == source.handle()) ApplyVolume(i, source);
}

void AudioEngine::SetPause(bool paused) {
  if (paused == paused_) return;
  if (paused) {
    pausedSince_ = RealNow();
    paused_ = true;
    if (device_) HoldChannel(-1);
    return;
  }
  pausedTotal_ += RealNow() - pausedSince_;
  paused_ = false;
  if (!device_) return;
  for (int i = 0; i < kVoices; ++i)
    if (!voices_[i].paused) Mix_Resume(i);
}

void AudioEngine::Preload(const AudioClipAsset& clip) {
  if (device_) Chunk(clip);
}

Mix_Chunk* AudioEngine::Chunk(const AudioClipAsset& clip) {
  auto it = chunks_.find(clip.file);
  if (it != chunks_.end()) return it->second;
  Mix_Chunk* chunk = Mix_LoadWAV(clip.file.c_str());
  if (!chunk) Log::Warningf("audio", "{} cannot be decoded ({}); it stays silent", clip.path, Mix_GetError());
  chunks_.emplace(clip.file, chunk);
  return chunk;
}

// --- AudioListener ---

bool AudioListener::pause() { return AudioEngine::Current().paused(); }
void AudioListener::SetPause(bool paused) { AudioEngine::Current().SetPause(paused); }

}  // namespace tw
