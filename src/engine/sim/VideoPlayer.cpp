// The video player component: preparation, real-time playback and the end of the video, on
// top of the installed decoder.
#include "platform/video.h"

#include <cmath>

#include "platform/log.h"
#include "platform/settings.h"

namespace tw {
namespace {

VideoBackend* g_backend = nullptr;

}  // namespace

TW_REGISTER_COMPONENT(VideoPlayer)

void Video::SetBackend(VideoBackend* backend) { g_backend = backend; }

VideoBackend* Video::Backend() { return g_backend; }

// Copies the settings but not the playback state: the copy has no stream, frame or position and
// opens its own stream when it is prepared.
VideoPlayer::VideoPlayer(const VideoPlayer& o)
    : Component(o),
      source(o.source),
      url(o.url),
      clip(o.clip),
      playOnAwake(o.playOnAwake),
      isLooping(o.isLooping),
      aspectRatio(o.aspectRatio),
      audioOutputMode(o.audioOutputMode),
      muted_(o.muted_) {}

VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::Awake() {
  if (playOnAwake) Play();
}

// Does nothing while a stream is open or an error waits for Update. Once a failure has been
// reported both are clear, so another call tries again.
void VideoPlayer::Prepare() {
  if (stream_ || !pendingError_.empty()) return;
  Open();
}

// Failures are parked in pendingError_ instead of being raised here, so errorReceived comes from a
// later Update and not from inside the caller's Play() or Prepare().
void VideoPlayer::Open() {
  stopped_ = false;
  prepared_ = false;
  time_ = 0;
  std::string location;
  if (source == VideoSource::Url)
    location = url;
  else if (!clip.empty())
    location = Setting::String("assets_dir") + "/" + clip.path;
  if (location.empty()) {
    pendingError_ = source == VideoSource::Url ? "no address to play" : "no clip to play";
    return;
  }
  if (!g_backend) {
    pendingError_ = "video playback is not available on this build";
    return;
  }
  stream_ = g_backend->Open(location);
  if (!stream_) {
    pendingError_ = "the video backend cannot open " + location;
    return;
  }
  ApplyMute();
}

// Before preparation is done this only notes the wish to play; Update starts playback when the
// stream is ready. Calling it while playing raises no second started event.
void VideoPlayer::Play() {
  stopped_ = false;
  if (!prepared_) {
    playWhenPrepared_ = true;
    Prepare();
    return;
  }
  if (playing_) return;
  playing_ = true;
  started.Raise(*this);
}

void VideoPlayer::Pause() {
  playing_ = false;
  playWhenPrepared_ = false;
}

// Drops the stream, so the next Play() opens the source again from the start, whereas Pause()
// keeps stream and position. frame_ stays, and with it the last picture.
void VideoPlayer::Stop() {
  stream_.reset();
  pendingError_.clear();
  prepared_ = playing_ = playWhenPrepared_ = false;
  stopped_ = true;
  time_ = 0;
}

double VideoPlayer::length() const { return prepared_ && stream_ ? stream_->length() : 0.0; }

void VideoPlayer::SetDirectAudioMute(int track, bool mute) {
  if (track != 0) return;  // the promotion videos have one audio track
  muted_ = mute;
  ApplyMute();
}

bool VideoPlayer::GetDirectAudioMute(int track) const { return track == 0 && muted_; }

// Called on opening too, because a new stream has not yet been told of a mute chosen earlier.
void VideoPlayer::ApplyMute() {
  if (stream_) stream_->SetAudioMuted(muted_ || audioOutputMode == VideoAudioOutputMode::None);
}

void VideoPlayer::ShowFrame(Picture&& picture) {
  if (!frame_) frame_ = std::make_shared<VideoFrame>();
  // Swapped, not moved: the old buffer goes back to the decoder with the next frame, so a
  // playing video allocates nothing once it runs.
  std::swap(frame_->picture, picture);
  ++frame_->serial;
}

void VideoPlayer::Update() {
  if (!pendingError_.empty()) {
    // Moved out and cleared before the event, so a handler that calls Play() again can leave a new
    // error without it being wiped.
    const std::string error = std::move(pendingError_);
    pendingError_.clear();
    playWhenPrepared_ = false;
    Log::Warningf("video", "{}: {}", gameObject().Path(), error);
    errorReceived.Raise(*this, error);
    return;
  }
  if (!stream_) return;
  if (!prepared_) {
    switch (stream_->state()) {
      case VideoStream::State::Preparing:
        return;
      case VideoStream::State::Failed: {
        // The text is copied first because the stream that holds it is released on the next line.
        const std::string error = stream_->error();
        stream_.reset();
        playWhenPrepared_ = false;
        Log::Warningf("video", "{}: {}", gameObject().Path(), error);
        errorReceived.Raise(*this, error);
        return;
      }
      case VideoStream::State::Ready:
        break;
    }
    prepared_ = true;
    Picture first;
    // The first picture is shown even if nobody has asked to play.
    if (stream_->FrameAt(0, first)) ShowFrame(std::move(first));
    prepareCompleted.Raise(*this);
    // prepared_ is tested again because a prepareCompleted handler may have called Stop().
    if (playWhenPrepared_ && prepared_) {
      playWhenPrepared_ = false;
      playing_ = true;
      started.Raise(*this);
    }
    // Playing time starts with the next Update, so this frame's delta is not counted.
    return;
  }
  if (playing_) Advance(Time::unscaledDeltaTime());
}

// Moves the position on and shows the frame due there. In a looping 10 s video, 9.9 s plus 0.35 s
// raises loopPointReached and goes on at 0.25 s, so the overshoot is not lost; without looping the
// position stays at 10 s. An unknown length of 0 never ends here.
void VideoPlayer::Advance(double seconds) {
  time_ += seconds;
  const double total = stream_->length();
  if (total > 0 && time_ >= total) {
    loopPointReached.Raise(*this);
    if (!stream_) return;  // a handler stopped the player
    if (!isLooping) {
      playing_ = false;
      time_ = total;
      return;
    }
    time_ = std::fmod(time_, total);
  }
  // After the swap in ShowFrame, spare_ holds the previous picture's buffer for the next call to
  // fill.
  if (stream_->FrameAt(time_, spare_)) ShowFrame(std::move(spare_));
}

// Stream and position are kept, so a later Play() goes on from the same place.
void VideoPlayer::OnDisable() { playing_ = false; }

}  // namespace tw
