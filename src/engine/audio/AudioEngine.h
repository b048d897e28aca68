// The sound backend behind AudioSource: SDL_mixer on a real device (the library is loaded
// when the device opens, see Mixer.h), or the same bookkeeping
// with no device (headless runs, tests, a machine without sound). Either way every play is
// logged and a source's playing state follows its clips' lengths on the engine's clock,
// which is the world's real time with the globally paused spans left out, so a headless
// run (exactly 1/60 s per frame) gives the same answers every time.
//
// One engine is current at a time: the app makes one at start-up, before the first scene
// is read (clips are preloaded as scenes name them), and destroys it after the world.
// Without one, sources talk to a silent engine kept for that case.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio.h"

struct Mix_Chunk;

namespace tw {

struct Mixer;

class AudioEngine {
 public:
  enum class Mode {
    Device,  // open the default audio device; falls back to Silent (one log line) if it cannot
    // Bookkeeping only until OpenDevice(): the program opens the device after its first
    // frame is on screen, so opening it (tens of milliseconds, more when it fails) does not
    // hold up the first picture.
    DeviceLater,
    Silent,  // no device, bookkeeping only
  };
  // A sound asked for before the device opened starts when it opens if it began at most
  // this many seconds before; an older one is dropped (a loop always starts).
  static constexpr double kLateStartSeconds = 0.25;
  static constexpr int kVoices = 32;  // sounds that can play at once

  struct PlayEvent {
    long frame = 0;      // the world's frame number
    std::string object;  // path of the source's scene object
    std::string clip;    // the clip's path under assets/
    float volume = 0;    // as heard: source volume x one-shot scale (0 when muted)
    bool oneShot = false;
    bool loop = false;
  };

  explicit AudioEngine(Mode mode);
  ~AudioEngine();
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  // The engine sources play on: the newest live one, else a silent fallback.
  static AudioEngine& Current();

  bool hasDevice() const { return device_; }
  // Opens the device of a DeviceLater engine (once; later calls do nothing) and starts what
  // should be sounding by now. On failure the engine stays silent (one log line).
  void OpenDevice();

  // --- what AudioSource and AudioListener call ---
  void Play(const AudioSource& source);
  void PlayOneShot(const AudioSource& source, const AudioClipRef& clip, float volumeScale);
  void Stop(const AudioSource& source);
  void Pause(const AudioSource& source);
  void UnPause(const AudioSource& source);
  bool IsPlaying(const AudioSource& source) const;
  // The volume the main clip (not a one-shot) of `source` is heard at now; 0 when it is
  // not playing. The device gets exactly this value.
  float HeardVolume(const AudioSource& source) const;
  // Applies the source's current volume and mute to everything it plays.
  void VolumeChanged(const AudioSource& source);
  void SetPause(bool paused);
  bool paused() const { return paused_; }
  // The program's own hold while its window cannot be seen (minimised or hidden): like the
  // global pause for the device and the clock, but separate from it, so the game's pause
  // stays what the game set.
  void SetSuspended(bool suspended);
  bool suspended() const { return suspended_; }
  // Loads the sound data of a clip ahead of its first play (a no-op without a device).
  void Preload(const AudioClipAsset& clip);

  // --- bookkeeping, for tests, reports and QA ---
  const std::vector<PlayEvent>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }
  // Logging is on at start; off, plays still sound but leave no entry.
  void SetLogging(bool on) { logging_ = on; }
  // Seconds of the engine's clock: real time with the paused spans left out.
  double Clock() const;

 private:
  struct Voice {
    ObjectHandle source;  // {} = free
    AudioClipRef clip;
    float scale = 1;
    float heard = 0;  // effective volume the mixer has
    bool oneShot = false;
    bool loop = false;
    bool paused = false;  // by its source (the global pause is separate)
    double start = 0;     // engine clock when it (would have) started, pauses skipped
    double heldAt = 0;    // seconds played when paused by its source
  };
  bool Sounding(const Voice& v, double clock) const;
  int FreeVoice(double clock);
  void StartVoice(int index, const AudioSource& source, const AudioClipRef& clip, float scale, bool oneShot, bool loop);
  void StopVoice(int index);
  void ApplyVolume(int index, const AudioSource& source);
  Mix_Chunk* Chunk(const std::string& file, const std::string& label);
  void UpdateHold();
  static double RealNow();

  const Mixer* mix_ = nullptr;  // SDL_mixer, loaded when the device opens
  bool device_ = false;
  bool deviceWanted_ = false;  // DeviceLater, not yet opened
  bool paused_ = false;        // the game's global pause
  bool suspended_ = false;     // the window cannot be seen
  bool held_ = false;          // paused_ || suspended_, as the device and the clock have it
  std::vector<std::pair<std::string, std::string>> preloadLater_;  // {file, label} until the device opens
  bool logging_ = true;
  double pausedSince_ = 0;  // real time the hold began
  double pausedTotal_ = 0;  // real seconds spent held before that
  Voice voices_[kVoices];
  std::unordered_map<std::string, Mix_Chunk*> chunks_;  // by file; nullptr = cannot be decoded
  std::vector<PlayEvent> log_;
  AudioEngine* previous_ = nullptr;
};

}  // namespace tw
