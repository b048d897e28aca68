// The video backend the engine installs: the FFmpeg decoder of the video module, loaded when
// the first video is opened. A stream opened before the module is there reports Preparing
// and opens for real once it is; without the module every stream fails with the reason.
#pragma once

#include <memory>
#include <string>

#include "engine/modules/ModuleLoading.h"
#include "platform/video.h"

namespace tw {

class Module;

class ModuleVideo final : public VideoBackend {
 public:
  explicit ModuleVideo(ModuleLoading loading, Module* module = nullptr);  // nullptr: the video module
  ~ModuleVideo() override;

  std::unique_ptr<VideoStream> Open(const std::string& location) override;
  // The first frame is up: loading may start (InBackgroundAfterAllow).
  void Allow();

  // The decoder once the module is loaded; nullptr before, and when it cannot be loaded.
  VideoBackend* decoder();
  // Why there is no decoder ("" while there may still be one).
  std::string failure() const;

 private:
  class PendingStream;
  Module& module_;
  const ModuleLoading loading_;
  bool allowed_ = false;
  bool wanted_ = false;  // a stream waits for the module
  std::unique_ptr<VideoBackend> decoder_;
  std::string failure_;
};

}  // namespace tw
