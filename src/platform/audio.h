// Sound: clips read from assets/, audio sources that play them on scene objects, and the
// global pause. Scene data names a clip by its path under assets/ ("sounds/hit.wav").
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/fields.h"

namespace tw {

struct AudioClipAsset {
  std::string path;  // as scene data names it, relative to assets/
  float length = 0;  // seconds of sound
  std::string file;  // the file it was read from
};
using AudioClipRef = std::shared_ptr<const AudioClipAsset>;

// The clip at `path` under the assets folder (a WAV file or an OGG Vorbis stream), read
// once and shared afterwards. nullptr with `error` set when the file is missing ("missing
// asset ...") or is not a sound it can read.
AudioClipRef LoadAudioClip(std::string_view path, std::string& error);

template <>
struct FieldCodec<AudioClipRef> {
  static bool Read(const Json& j, AudioClipRef& out, LoadContext&, std::string& err) {
    if (j.is_null()) {
      out.reset();
      return true;
    }
    if (!j.is_string()) return err = "expected the path of a sound under assets/, such as \"sounds/hit.wav\"", false;
    out = LoadAudioClip(j.get<std::string>(), err);
    return out != nullptr;
  }
};

// Plays clips on its scene object. Its main clip plays with Play() (restarting it), extra
// sounds with PlayOneShot(), which overlap each other and the main clip. Volumes run from 0
// to 1; a one-shot plays at the source's volume times its scale, and a change of the
// source's volume applies at once to everything it is playing. Disabling the component or
// its object stops it.
class AudioSource : public Component {
  TW_COMPONENT(AudioSource)
 public:
  AudioSource() = default;
  AudioSource(const AudioSource&) = default;  // the copy starts silent
  ~AudioSource() override;

  // Starts the main clip from its beginning; nothing without a clip, and a warning when the
  // component is not active and enabled.
  void Play();
  // Stops the main clip and every one-shot of this source.
  void Stop();
  // Holds everything this source plays where it is; UnPause() goes on from there.
  void Pause();
  void UnPause();
  // The main clip or a one-shot is sounding (or frozen by the global pause). A clip that is
  // not looping ends after its length in real time.
  bool isPlaying() const;
  // Plays `clip` once at volume() x volumeScale, beside whatever is playing.
  void PlayOneShot(const AudioClipRef& clip, float volumeScale = 1.0f);

  float volume() const { return volume_; }
  void SetVolume(float volume);  // clamped to 0..1
  const AudioClipRef& clip() const { return clip_; }
  void SetClip(AudioClipRef clip) { clip_ = std::move(clip); }  // takes effect at the next Play()
  bool loop() const { return loop_; }
  void SetLoop(bool loop) { loop_ = loop; }
  bool mute() const { return mute_; }
  void SetMute(bool mute);  // silent but still playing
  bool playOnAwake() const { return playOnAwake_; }
  void SetPlayOnAwake(bool play) { playOnAwake_ = play; }

  static void DeclareFields(FieldList<AudioSource>& f) {
    f.field("clip", &AudioSource::clip_)
        .field("volume", &AudioSource::volume_)
        .field("loop", &AudioSource::loop_)
        .field("playOnAwake", &AudioSource::playOnAwake_)
        .field("mute", &AudioSource::mute_);
    f.op("Play", &AudioSource::Play).op("Stop", &AudioSource::Stop);
  }

 protected:
  // Runs each time the component becomes active and enabled: plays the clip if playOnAwake.
  void OnEnable() override;
  // Runs when the component or its object is switched off (and before it is destroyed): stops it.
  void OnDisable() override;

 private:
  AudioClipRef clip_;
  float volume_ = 1.0f;
  bool loop_ = false;
  bool playOnAwake_ = false;
  bool mute_ = false;
};

class AudioListener {
 public:
  // While set, every sound is silent and frozen where it is (new ones start frozen); clearing
  // it lets them all go on.
  static bool pause();
  static void SetPause(bool paused);
};

}  // namespace tw
