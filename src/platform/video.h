// The video player component: plays an address or a clip asset into a frame that a raw image
// shows. Decoding is done by the engine's video backend; the component runs on the main
// thread and raises its events from its Update, never from inside the call that caused them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/async.h"
#include "platform/fields.h"
#include "platform/files.h"

namespace tw {

// A video file among the assets. Scene files name it by path: "clip": "videos/promo.mp4"
// (relative to assets/); null means none. The file is opened when the player prepares it.
struct VideoClip {
  std::string path;
  bool empty() const { return path.empty(); }
};

template <>
struct FieldCodec<VideoClip> {
  static bool Read(const Json& j, VideoClip& out, LoadContext&, std::string& err) {
    if (j.is_null()) {
      out = {};
      return true;
    }
    if (!j.is_string()) return err = "expected a video path such as \"videos/promo.mp4\"", false;
    out.path = j.get<std::string>();
    return true;
  }
};

enum class VideoSource { VideoClip = 0, Url = 1 };
// How the frame fits the raw image that shows it (the raw image does the fitting).
enum class VideoAspectRatio {
  NoScaling = 0,
  FitVertically = 1,
  FitHorizontally = 2,
  FitInside = 3,
  FitOutside = 4,
  Stretch = 5
};
enum class VideoAudioOutputMode { None = 0, AudioSource = 1, Direct = 2, APIOnly = 3 };

// The current picture of a player. `serial` grows with every new frame, so a consumer can
// tell whether it must upload the pixels again.
struct VideoFrame {
  Picture picture;
  std::uint64_t serial = 0;
};

// One opened video, made by the backend. Called on the main thread only; it may decode on
// threads of its own.
class VideoStream {
 public:
  enum class State { Preparing, Ready, Failed };
  virtual ~VideoStream() = default;
  virtual State state() = 0;
  virtual std::string error() = 0;  // why it failed
  virtual double length() = 0;      // seconds; 0 while unknown
  // The frame due at `seconds` from the start (0 <= seconds < length). Returns false when
  // it has no new frame for that time (`out` untouched).
  virtual bool FrameAt(double seconds, Picture& out) = 0;
  virtual void SetAudioMuted(bool muted) = 0;
};

// The decoder the engine installs.
class VideoBackend {
 public:
  virtual ~VideoBackend() = default;
  // `location` is an http(s) or file:// address, or an absolute file path. Returns at once;
  // the stream reports Ready or Failed later.
  virtual std::unique_ptr<VideoStream> Open(const std::string& location) = 0;
};

class Video {
 public:
  // Borrows `backend`, which must stay alive until replaced. nullptr restores the built-in
  // fallback, with which every prepare fails with "video playback is not available on this
  // build" (the player then never reports prepared).
  static void SetBackend(VideoBackend* backend);
  static VideoBackend* Backend();
};

// Plays in real time (unaffected by the time scale) while its object is active.
class VideoPlayer : public Component {
  TW_COMPONENT(VideoPlayer)
 public:
  VideoSource source = VideoSource::VideoClip;
  std::string url;  // used when source is Url
  VideoClip clip;   // used when source is VideoClip
  bool playOnAwake = true;
  bool isLooping = false;
  VideoAspectRatio aspectRatio = VideoAspectRatio::FitVertically;
  VideoAudioOutputMode audioOutputMode = VideoAudioOutputMode::Direct;

  // Opens the current source; prepareCompleted follows once the first frame can be shown
  // (or errorReceived). Changing source, url or clip takes effect at the next Prepare or
  // Play after a Stop.
  void Prepare();
  // Starts or resumes playing; prepares first when needed (playing starts once prepared).
  void Play();
  void Pause();
  // Stops and releases the opened video; the next Play prepares again.
  void Stop();

  bool isPrepared() const { return prepared_; }
  bool isPlaying() const { return playing_; }
  bool isPaused() const { return prepared_ && !playing_ && !stopped_; }
  double time() const { return time_; }  // seconds from the start
  double length() const;                 // seconds; 0 until prepared
  void SetDirectAudioMute(int track, bool mute);
  bool GetDirectAudioMute(int track) const;

  // The frame to show; null until the first frame. The same object stays valid and is
  // updated in place (its serial grows) while the player runs.
  std::shared_ptr<const VideoFrame> texture() const { return frame_; }

  Signal<VideoPlayer&> prepareCompleted;
  Signal<VideoPlayer&> started;
  Signal<VideoPlayer&> loopPointReached;  // the end was reached (looping or not)
  Signal<VideoPlayer&, const std::string&> errorReceived;

  VideoPlayer() = default;
  // A copy has its own (empty) playback state and no handlers.
  VideoPlayer(const VideoPlayer& o);
  ~VideoPlayer() override;

  static void DeclareFields(FieldList<VideoPlayer>& f) {
    f.field("source", &VideoPlayer::source)
        .field("url", &VideoPlayer::url)
        .field("clip", &VideoPlayer::clip)
        .field("playOnAwake", &VideoPlayer::playOnAwake)
        .field("isLooping", &VideoPlayer::isLooping)
        .field("aspectRatio", &VideoPlayer::aspectRatio)
        .field("audioOutputMode", &VideoPlayer::audioOutputMode);
  }

 protected:
  // Runs once when the object is first active: starts playing when playOnAwake is set.
  void Awake() override;
  // Runs every frame: reports preparation, advances the picture by real time, handles the end.
  void Update() override;
  // Runs when the object is deactivated: playback pauses and resumes with the next Play.
  void OnDisable() override;

 private:
  void Open();
  void Advance(double seconds);
  void ShowFrame(Picture&& picture);
  void ApplyMute();

  std::unique_ptr<VideoStream> stream_;
  std::shared_ptr<VideoFrame> frame_;
  Picture spare_;  // the buffer the next frame is swapped into
  std::string pendingError_;  // raised as errorReceived by the next Update
  bool prepared_ = false;
  bool playing_ = false;
  bool playWhenPrepared_ = false;
  bool stopped_ = true;
  bool muted_ = false;  // direct audio of track 0
  double time_ = 0;
};

}  // namespace tw
