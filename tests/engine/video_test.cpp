// The FFmpeg decoder on the clips the game ships: opening, frames over time, looping, and the
// failures a broken or missing file gives; then the video player component on top of it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/World.h"
#include "engine/ffmpeg/FfmpegVideo.h"
#include "platform/files.h"
#include "platform/video.h"
#include "support/TempDir.h"

namespace tw {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kClip = std::string(TW_SOURCE_CONTENT) + "/games/android/newcrosspromotion/videos/moss_runner.mp4";

// Waits (real time, bounded) until the stream has left Preparing.
VideoStream::State Settle(VideoStream& s) {
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (s.state() == VideoStream::State::Preparing && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return s.state();
}

// Asks for the frame at `t`, giving the decoder a moment to catch up.
bool FrameSoon(VideoStream& s, double t, Picture& out) {
  const auto until = Clock::now() + std::chrono::milliseconds(500);
  while (Clock::now() < until) {
    if (s.FrameAt(t, out)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

double Difference(const Picture& a, const Picture& b) {
  if (a.rgba.size() != b.rgba.size() || a.rgba.empty()) return 1e9;
  double sum = 0;
  for (std::size_t i = 0; i < a.rgba.size(); ++i) sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
  return sum / a.rgba.size();
}

TEST(FfmpegVideoTest, DecodesAShippedClipFrameByFrameAndLoops) {
  FfmpegVideo decoder;
  auto stream = decoder.Open(kClip);
  ASSERT_EQ(Settle(*stream), VideoStream::State::Ready) << stream->error();
  EXPECT_NEAR(stream->length(), 6.0, 0.1);

  Picture first, later, again;
  ASSERT_TRUE(FrameSoon(*stream, 0.0, first));
  EXPECT_EQ(first.width, 480);
  EXPECT_EQ(first.height, 270);
  ASSERT_EQ(first.rgba.size(), 480u * 270u * 4u);
  EXPECT_EQ(first.rgba[3], 255) << "opaque pixels";
  // Walking the clock forward a frame at a time hands over new pictures, which move.
  int frames = 0;
  for (int k = 1; k < 24; ++k) frames += FrameSoon(*stream, k / 24.0, later) ? 1 : 0;
  EXPECT_EQ(frames, 23) << "one new picture for each frame of the 24 fps clip";
  EXPECT_GT(Difference(first, later), 1.0) << "the picture one second in differs from the first";
  // To the end, then the clock wraps: the start comes round again.
  for (int k = 4; k < 24; ++k) FrameSoon(*stream, k * 0.25, later);
  ASSERT_TRUE(FrameSoon(*stream, 0.0, again));
  EXPECT_LT(Difference(first, again), 0.5) << "after the loop the first picture shows again";
  Picture next;
  EXPECT_TRUE(FrameSoon(*stream, 0.5, next)) << "and the second lap goes on";
}

TEST(FfmpegVideoTest, BrokenOrMissingFilesFailWithTheirLocation) {
  TempDir dir;
  const std::string notVideo = (dir / "catalogue.mp4").string();
  ASSERT_TRUE(Files::WriteAllBytes(notVideo, R"({"GameDetails": []})"));
  std::string truncated;
  ASSERT_TRUE(Files::ReadAllBytes(kClip, truncated));
  truncated.resize(truncated.size() / 20);
  const std::string cut = (dir / "cut.mp4").string();
  ASSERT_TRUE(Files::WriteAllBytes(cut, truncated));

  FfmpegVideo decoder;
  for (const std::string& location : {(dir / "missing.mp4").string(), notVideo}) {
    SCOPED_TRACE(location);
    auto stream = decoder.Open(location);
    EXPECT_EQ(Settle(*stream), VideoStream::State::Failed);
    EXPECT_NE(stream->error().find(location), std::string::npos) << stream->error();
  }
  // A clip cut short either fails or shows what it has; it never hangs or crashes.
  auto stream = decoder.Open(cut);
  EXPECT_NE(Settle(*stream), VideoStream::State::Preparing);
}

TEST(FfmpegVideoTest, ClosingWhileDecodingReturnsPromptly) {
  FfmpegVideo decoder;
  const auto t0 = Clock::now();
  for (int i = 0; i < 5; ++i) {
    auto stream = decoder.Open("file://" + kClip);
    Settle(*stream);
  }
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 3.0);
}

// The player component loops a shipped clip silently and keeps its frame object up to date.
TEST(FfmpegVideoTest, PlayerLoopsTheClipAndUpdatesItsFrame) {
  FfmpegVideo decoder;
  Video::SetBackend(&decoder);
  {
    World world;
    VideoPlayer* player = CreateGameObject("Player")->AddComponent<VideoPlayer>();
    player->playOnAwake = false;
    player->isLooping = true;
    player->source = VideoSource::Url;
    player->url = kClip;
    player->Stop();  // it tried to play its empty clip when it was added
    int loops = 0;
    player->loopPointReached.Add(&loops, [&](VideoPlayer&) { ++loops; });
    player->Play();
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (!player->isPrepared() && Clock::now() < until) {
      world.Frame(1.0 / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(player->isPrepared());
    ASSERT_TRUE(player->texture());
    const std::uint64_t serial = player->texture()->serial;
    // Seven seconds of play in big steps: past the end once, so it wraps.
    for (int i = 0; i < 28; ++i) {
      world.Frame(0.25);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    EXPECT_EQ(loops, 1);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_GT(player->texture()->serial, serial + 10);
    EXPECT_EQ(player->texture()->picture.width, 480);
  }
  Video::SetBackend(nullptr);
}

}  // namespace
}  // namespace tw
