/*
 * Hands out video streams before there is a decoder and opens the real ones later. Open gives the
 * decoder's own stream when it can, else a PendingStream, which asks decoder() again as its state,
 * length or frames are queried. That stream refers to its ModuleVideo, which must outlive it.
 * decoder() settles once, on decoder_ or failure_.
 */
#include "engine/modules/ModuleVideo.h"

#include "engine/modules/EngineModules.h"

namespace tw {

// Preparing until the module has loaded, then the decoder's own stream.
class ModuleVideo::PendingStream final : public VideoStream {
 public:
  PendingStream(ModuleVideo& owner, std::string location) : owner_(owner), location_(std::move(location)) {}

  State state() override {
    if (Resolve()) return inner_->state();
    return failed_ ? State::Failed : State::Preparing;
  }
  std::string error() override { return inner_ ? inner_->error() : owner_.failure(); }
  double length() override { return Resolve() ? inner_->length() : 0; }
  bool FrameAt(double seconds, Picture& out) override { return Resolve() && inner_->FrameAt(seconds, out); }
  void SetAudioMuted(bool muted) override {
    // Kept for Resolve to pass on when the real stream opens.
    muted_ = muted;
    if (inner_) inner_->SetAudioMuted(muted);
  }

 private:
  bool Resolve() {
    if (inner_) return true;
    if (failed_) return false;
    VideoBackend* decoder = owner_.decoder();
    if (!decoder) {
      // With no failure the module may still be loading, so the next query tries again.
      failed_ = !owner_.failure().empty();
      return false;
    }
    inner_ = decoder->Open(location_);
    inner_->SetAudioMuted(muted_);
    return true;
  }

  ModuleVideo& owner_;
  const std::string location_;
  std::unique_ptr<VideoStream> inner_;
  bool failed_ = false;
  bool muted_ = false;
};

ModuleVideo::ModuleVideo(ModuleLoading loading, Module* module)
    : module_(module ? *module : VideoModule()), loading_(loading) {}

ModuleVideo::~ModuleVideo() = default;

std::unique_ptr<VideoStream> ModuleVideo::Open(const std::string& location) {
  // Lets Allow start the load for a stream opened before it.
  wanted_ = true;
  if (loading_ == ModuleLoading::OnFirstUse) module_.Load();
  if (allowed_) module_.LoadInBackground();
  if (VideoBackend* d = decoder()) return d->Open(location);
  // Also the answer after a failure: its first state() then reports Failed.
  return std::make_unique<PendingStream>(*this, location);
}

void ModuleVideo::Allow() {
  allowed_ = true;
  if (wanted_) module_.LoadInBackground();
}

VideoBackend* ModuleVideo::decoder() {
  if (decoder_ || !failure_.empty() || !module_.done()) return decoder_.get();
  const auto make = module_.loaded() ? ModuleMaker<MakeVideoBackendFn>(module_, kVideoEntry) : nullptr;
  if (make) decoder_.reset(make());
  if (!decoder_) failure_ = "video playback is not available: " + module_.error();
  return decoder_.get();
}

std::string ModuleVideo::failure() const { return failure_; }

}  // namespace tw
