// Video decoding with FFmpeg (libavformat, libavcodec, libswscale). Each opened video has its
// own worker thread that reads, decodes and converts frames to RGBA a few frames ahead; the
// main thread only swaps finished pictures in, so a frame of the game never waits for the
// decoder. The picture side is silent: audio streams are never decoded.
#pragma once

#include <memory>
#include <string>

#include "platform/video.h"

namespace tw {

class FfmpegVideo final : public VideoBackend {
 public:
  // `location`: an absolute file path, a file:// address, or an http(s) address.
  std::unique_ptr<VideoStream> Open(const std::string& location) override;
};

}  // namespace tw
