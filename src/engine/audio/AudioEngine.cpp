#include "engine/audio/AudioEngine.h"

#include <algorithm>
#include <cmath>

#include <SDL.h>

#include "engine/audio/Mixer.h"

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
void HoldChannel(const Mixer& mix, int channel) {
  while (SDL_GetTicks() == 0) SDL_Delay(1);
  mix.Pause(channel);
}

}  // namespace

AudioEngine::AudioEngine(Mode mode) : previous_(g_current) {
  g_current = this;
  log_.reserve(256);
  if (mode == Mode::DeviceLater) deviceWanted_ = true;
  if (mode == Mode::Device) {
    deviceWanted_ = true;
    OpenDevice();
  }
}

void AudioEngine::OpenDevice() {
  if (!deviceWanted_ || device_) return;
  deviceWanted_ = false;
  // After a failure the audio subsystem stays initialised: shutting it down waits for
  // SDL's ALSA hot-plug thread (about 100 ms seen on machines without sound), and a
  // subsystem left up costs nothing.
  mix_ = LoadMixer();
  if (!mix_) return;  // logged by the loader
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::Warningf("audio", "no audio device ({}); sounds are silent, the game goes on", SDL_GetError());
    return;
  }
  if (mix_->OpenAudio(kFrequency, MIX_DEFAULT_FORMAT, 2, kChunkSamples) != 0) {
    Log::Warningf("audio", "no audio device ({}); sounds are silent, the game goes on", SDL_GetError());
    return;
  }
  mix_->Init(MIX_INIT_OGG);  // OGG may also be read without it; a failure shows at the first load
  mix_->AllocateChannels(kVoices);
  device_ = true;
  for (const auto& [file, label] : preloadLater_) Chunk(file, label);
  preloadLater_.clear();
  // What the game asked for before the device opened: loops and fresh sounds start now.
  const double clock = Clock();
  for (int i = 0; i < kVoices; ++i) {
    Voice& v = voices_[i];
    if (!Sounding(v, clock)) continue;
    if (!v.loop && clock - v.start > kLateStartSeconds) continue;
    Mix_Chunk* chunk = Chunk(v.clip->file, v.clip->path);
    if (!chunk) continue;
    mix_->Volume(i, MixerVolume(v.heard));
    if (mix_->PlayChannel(i, chunk, v.loop ? -1 : 0) < 0) continue;
    if (held_ || v.paused) HoldChannel(*mix_, i);  // the device has just opened: its first millisecond
  }
}

AudioEngine::~AudioEngine() {
  if (device_) {
    mix_->HaltChannel(-1);
    for (auto& [file, chunk] : chunks_)
      if (chunk) mix_->FreeChunk(chunk);
    mix_->CloseAudio();
    mix_->Quit();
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

double AudioEngine::Clock() const { return (held_ ? pausedSince_ : RealNow()) - pausedTotal_; }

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
  Mix_Chunk* chunk = Chunk(clip->file, clip->path);
  if (!chunk) return;
  mix_->Volume(index, MixerVolume(v.heard));
  if (mix_->PlayChannel(index, chunk, loop ? -1 : 0) < 0) {
    Log::Warningf("audio", "{} cannot be played ({})", clip->path, SDL_GetError());
    return;
  }
  if (held_) HoldChannel(*mix_, index);
}

void AudioEngine::StopVoice(int index) {
  Voice& v = voices_[index];
  if (device_ && v.source.index != 0) mix_->HaltChannel(index);
  v = Voice{};
}

void AudioEngine::ApplyVolume(int index, const AudioSource& source) {
  Voice& v = voices_[index];
  v.heard = Effective(source, v.scale);
  if (device_) mix_->Volume(index, MixerVolume(v.heard));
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
    if (device_) HoldChannel(*mix_, i);
  }
}

void AudioEngine::UnPause(const AudioSource& source) {
  const double clock = Clock();
  for (int i = 0; i < kVoices; ++i) {
    Voice& v = voices_[i];
    if (!(v.source == source.handle()) || !v.paused) continue;
    v.paused = false;
    v.start = clock - v.heldAt;
    if (device_ && !held_) mix_->Resume(i);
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
  paused_ = paused;
  UpdateHold();
}

void AudioEngine::SetSuspended(bool suspended) {
  suspended_ = suspended;
  UpdateHold();
}

void AudioEngine::UpdateHold() {
  const bool hold = paused_ || suspended_;
  if (hold == held_) return;
  if (hold) {
    pausedSince_ = RealNow();
    held_ = true;
    if (device_) HoldChannel(*mix_, -1);
    return;
  }
  pausedTotal_ += RealNow() - pausedSince_;
  held_ = false;
  if (!device_) return;
  for (int i = 0; i < kVoices; ++i)
    if (!voices_[i].paused) mix_->Resume(i);
}

void AudioEngine::Preload(const AudioClipAsset& clip) {
  if (device_)
    Chunk(clip.file, clip.path);
  else if (deviceWanted_)
    preloadLater_.emplace_back(clip.file, clip.path);
}

namespace {
// SDL_mixer converts a sound to the device's format in a buffer sized for the conversion's
// worst case and keeps that buffer: the music (22 kHz mono, played at 44.1 kHz stereo) held
// 12 MB for its 4 MB of samples. A copy of exactly the samples is kept instead.
void KeepOnlyTheSamples(Mix_Chunk& chunk) {
  if (!chunk.allocated || !chunk.abuf || chunk.alen == 0) return;
  auto* exact = static_cast<Uint8*>(SDL_malloc(chunk.alen));
  if (!exact) return;  // the larger buffer serves
  SDL_memcpy(exact, chunk.abuf, chunk.alen);
  SDL_free(chunk.abuf);
  chunk.abuf = exact;
}
}  // namespace

Mix_Chunk* AudioEngine::Chunk(const std::string& file, const std::string& label) {
  auto it = chunks_.find(file);
  if (it != chunks_.end()) return it->second;
  Mix_Chunk* chunk = mix_->LoadWAV(file.c_str());
  if (chunk) KeepOnlyTheSamples(*chunk);
  if (!chunk) Log::Warningf("audio", "{} cannot be decoded ({}); it stays silent", label, SDL_GetError());
  chunks_.emplace(file, chunk);
  return chunk;
}

// --- AudioListener ---

bool AudioListener::pause() { return AudioEngine::Current().paused(); }
void AudioListener::SetPause(bool paused) { AudioEngine::Current().SetPause(paused); }

}  // namespace tw
