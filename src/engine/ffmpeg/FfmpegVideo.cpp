#include "engine/ffmpeg/FfmpegVideo.h"


extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <array>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace tw {
namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// "file:///a%20b.mp4" -> "/a b.mp4"; other locations unchanged.
std::string ToDemuxerLocation(const std::string& location) {
  if (location.rfind("file://", 0) != 0) return location;
  std::string path;
  for (std::size_t i = 7; i < location.size(); ++i) {
    if (location[i] == '%' && i + 2 < location.size() && Hex(location[i + 1]) >= 0 && Hex(location[i + 2]) >= 0) {
      path += static_cast<char>(Hex(location[i + 1]) * 16 + Hex(location[i + 2]));
      i += 2;
    } else {
      path += location[i];
    }
  }
  return path;
}

// A decoded picture and where it sits on the looping timeline.
struct Slot {
  Picture picture;
  double pts = 0;  // seconds from the start of the video
  int lap = 0;     // how many times the video had looped when it was decoded
};

// Decoded frames kept ahead of the player. The worker fills, the main thread takes; pictures
// change hands by swapping buffers, so a steady run allocates nothing.
constexpr int kAhead = 4;

class FfmpegStream final : public VideoStream {
 public:
  explicit FfmpegStream(std::string location) : location_(std::move(location)) {
    worker_ = std::thread([this] { Run(); });
  }
  ~FfmpegStream() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
  }

  State state() override { return state_.load(); }
  std::string error() override {
    std::lock_guard lock(mutex_);
    return error_;
  }
  double length() override { return length_.load(); }
  void SetAudioMuted(bool) override {}  // never decoded: the promotion is always silent

  bool FrameAt(double seconds, Picture& out) override {
    // The player's clock went back: it looped (or was restarted), so the next lap is due.
    if (seconds + 1e-6 < lastSeconds_) ++lap_;
    lastSeconds_ = seconds;
    bool got = false, freed = false;
    {
      std::lock_guard lock(mutex_);
      while (count_ > 0) {
        Slot& s = ring_[head_];
        if (s.lap > lap_ || (s.lap == lap_ && s.pts > seconds + 1e-3)) break;  // not due yet
        if (s.lap == lap_) {  // frames of a lap the player has left are dropped unseen
          out.width = s.picture.width;
          out.height = s.picture.height;
          out.rgba.swap(s.picture.rgba);
          got = true;
        }
        head_ = (head_ + 1) % kRing;
        --count_;
        freed = true;
      }
    }
    if (freed) wake_.notify_one();
    return got;
  }

 private:
  static constexpr int kRing = kAhead;

  static int Interrupt(void* self) { return static_cast<FfmpegStream*>(self)->stop_.load() ? 1 : 0; }

  void Fail(std::string text) {
    {
      std::lock_guard lock(mutex_);
      error_ = std::move(text);
    }
    state_ = State::Failed;
  }

  // Waits for a free slot; false when the stream is closing.
  bool WaitForRoom() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stop_ || count_ < kRing; });
    return !stop_;
  }

  void Publish(AVFrame* frame, SwsContext*& sws, double pts, int lap) {
    const int w = frame->width, h = frame->height;
    Slot* slot;
    {
      std::lock_guard lock(mutex_);
      slot = &ring_[(head_ + count_) % kRing];
    }
    // Only the worker touches a free slot, so the conversion runs without the lock.
    sws = sws_getCachedContext(sws, w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_RGBA,
                               SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) return;
    // The converter may write past the end of a row with its vector stores, so it writes
    // into a padded, aligned buffer of its own; the rows are then copied into the picture.
    if (!rgba_ || rgbaWidth_ != w || rgbaHeight_ != h) {
      av_freep(&rgba_);
      rgbaStride_ = FFALIGN(w * 4, 64);
      rgba_ = static_cast<uint8_t*>(av_malloc(static_cast<std::size_t>(rgbaStride_) * (h + 1) + 64));
      rgbaWidth_ = w;
      rgbaHeight_ = h;
      if (!rgba_) return;
    }
    uint8_t* dst[4] = {rgba_, nullptr, nullptr, nullptr};
    int stride[4] = {rgbaStride_, 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, h, dst, stride);
    slot->picture.width = w;
    slot->picture.height = h;
    slot->picture.rgba.resize(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
      std::memcpy(slot->picture.rgba.data() + static_cast<std::size_t>(y) * w * 4, rgba_ + y * rgbaStride_,
                  static_cast<std::size_t>(w) * 4);
    slot->pts = pts;
    slot->lap = lap;
    {
      std::lock_guard lock(mutex_);
      ++count_;
    }
    if (state_.load() == State::Preparing) state_ = State::Ready;
  }

  void Run() {
    AVFormatContext* fmt = avformat_alloc_context();
    fmt->interrupt_callback = {&FfmpegStream::Interrupt, this};
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file,http,https,tcp,tls", 0);
    av_dict_set(&options, "rw_timeout", "15000000", 0);  // microseconds without data
    const std::string source = ToDemuxerLocation(location_);
    int rc = avformat_open_input(&fmt, source.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
      Fail("cannot open " + location_ + ": " + AvError(rc));
      return;
    }
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    Decode(fmt, codec, packet, frame, sws);
    sws_freeContext(sws);
    av_freep(&rgba_);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&fmt);
  }

  void Decode(AVFormatContext* fmt, AVCodecContext*& codec, AVPacket* packet, AVFrame* frame, SwsContext*& sws) {
    int rc = avformat_find_stream_info(fmt, nullptr);
    if (rc < 0) return Fail("cannot read " + location_ + ": " + AvError(rc));
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) return Fail(location_ + " has no video stream");
    AVStream* stream = fmt->streams[index];
    codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, stream->codecpar);
    codec->thread_count = 1;  // this worker is the decoder's thread
    if ((rc = avcodec_open2(codec, decoder, nullptr)) < 0)
      return Fail("cannot decode " + location_ + ": " + AvError(rc));
    if (codec->width <= 0 || codec->height <= 0 || codec->width > 4096 || codec->height > 4096)
      return Fail(location_ + ": unusable picture size");
    double length = 0;
    if (stream->duration > 0)
      length = stream->duration * av_q2d(stream->time_base);
    else if (fmt->duration > 0)
      length = static_cast<double>(fmt->duration) / AV_TIME_BASE;
    length_ = length;
    const double timeBase = av_q2d(stream->time_base);
    const double start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time * timeBase : 0.0;

    int lap = 0;
    int framesThisLap = 0;
    bool draining = false;
    while (!stop_) {
      if (!draining) {
        rc = av_read_frame(fmt, packet);
        if (rc == AVERROR_EOF || rc == AVERROR(EIO)) {
          draining = true;
          avcodec_send_packet(codec, nullptr);
        } else if (rc < 0) {
          return Fail("cannot read " + location_ + ": " + AvError(rc));
        } else {
          if (packet->stream_index == index) avcodec_send_packet(codec, packet);
          av_packet_unref(packet);
        }
      }
      while (!stop_) {
        rc = avcodec_receive_frame(codec, frame);
        if (rc == AVERROR(EAGAIN)) break;
        if (rc == AVERROR_EOF) {
          // One lap done: back to the start for the next, unless there was nothing to show.
          if (framesThisLap == 0) return Fail(location_ + " has no picture");
          if (length <= 0) return;  // no known length: the player does not loop it
          if (av_seek_frame(fmt, index, stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0,
                            AVSEEK_FLAG_BACKWARD) < 0)
            return;
          avcodec_flush_buffers(codec);
          draining = false;
          framesThisLap = 0;
          ++lap;
          break;
        }
        if (rc < 0) return Fail("cannot decode " + location_ + ": " + AvError(rc));
        const int64_t best = frame->best_effort_timestamp;
        const double pts = best == AV_NOPTS_VALUE ? 0.0 : best * timeBase - start;
        if (!WaitForRoom()) return;
        Publish(frame, sws, pts, lap);
        ++framesThisLap;
        av_frame_unref(frame);
      }
    }
  }

  const std::string location_;
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> stop_{false};
  std::atomic<State> state_{State::Preparing};
  std::atomic<double> length_{0};
  std::string error_;
  std::array<Slot, kRing> ring_;
  // Worker only: the converter's padded output.
  uint8_t* rgba_ = nullptr;
  int rgbaStride_ = 0, rgbaWidth_ = 0, rgbaHeight_ = 0;
  int head_ = 0;
  int count_ = 0;
  // Main thread only.
  int lap_ = 0;
  double lastSeconds_ = 0;
};

}  // namespace

std::unique_ptr<VideoStream> FfmpegVideo::Open(const std::string& location) {
  // FFmpeg's own console lines are not the game's log: failures come back as error texts.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
  return std::make_unique<FfmpegStream>(location);
}

}  // namespace tw
