// Images, raw images and texts, and the named values their scene fields take.
#include <set>

#include "engine/ui/NamedValues.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace tw {

TW_REGISTER_COMPONENT(Image)
TW_REGISTER_COMPONENT(RawImage)
TW_REGISTER_COMPONENT(Text)

using ui::ReadNamed;

bool FieldCodec<TextAnchor>::Read(const Json& j, TextAnchor& out, LoadContext&, std::string& err) {
  using A = TextAnchor;
  // Ten names for nine values: "Center" is a second spelling of MiddleCenter.
  static constexpr std::array<std::pair<std::string_view, A>, 10> kNames{{
      {"UpperLeft", A::UpperLeft},
      {"UpperCenter", A::UpperCenter},
      {"UpperRight", A::UpperRight},
      {"MiddleLeft", A::MiddleLeft},
      {"MiddleCenter", A::MiddleCenter},
      {"MiddleRight", A::MiddleRight},
      {"LowerLeft", A::LowerLeft},
      {"LowerCenter", A::LowerCenter},
      {"LowerRight", A::LowerRight},
      {"Center", A::MiddleCenter},
  }};
  return ReadNamed(j, out, kNames, err);
}

bool FieldCodec<ImageType>::Read(const Json& j, ImageType& out, LoadContext&, std::string& err) {
  static constexpr std::array<std::pair<std::string_view, ImageType>, 2> kNames{
      {{"Simple", ImageType::Simple}, {"Sliced", ImageType::Sliced}}};
  return ReadNamed(j, out, kNames, err);
}

bool FieldCodec<SliceBorder>::Read(const Json& j, SliceBorder& out, LoadContext&, std::string& err) {
  if (j.is_number()) {
    const float v = j.get<float>();
    out = {v, v, v, v};
    // The comma expression stores the message and yields false. By then out already holds the
    // refused number, whereas the array form below leaves out untouched when it fails.
    return v >= 0 || (err = "a slice border cannot be negative", false);
  }
  float v[4]{};
  if (!detail::ReadFloats(j, v, 4, 4, err, "expected [left, bottom, right, top] in sprite pixels or one number"))
    return false;
  for (float x : v)
    if (x < 0) return err = "a slice border cannot be negative", false;
  out = {v[0], v[1], v[2], v[3]};
  return true;
}

// Loads a path given to SetTexture when the sprite is first asked for, so a path replaced before
// that costs no load. The path is cleared whether or not loading worked: a failed image is tried
// once and stays empty until it is set again.
const SpriteRef& RawImage::sprite() const {
  if (!pendingPath_.empty()) {
    std::string error;
    sprite_ = Sprites::Load(pendingPath_, &error);
    if (!sprite_) {
      // Logged once per path: a missing download must not flood the log every frame.
      static std::set<std::string, std::less<>> reported;
      // The set is shared by all raw images, so several objects with the same missing file give
      // one warning, naming the first of them.
      if (reported.insert(pendingPath_).second)
        Log::Warningf("ui", "raw image on \"{}\": {}", gameObject().Path(), error);
    }
    pendingPath_.clear();
  }
  return sprite_;
}

// Answers from the waiting path without loading it. After a failed load the path is gone and the
// result is empty.
std::string RawImage::texture() const {
  if (!pendingPath_.empty()) return pendingPath_;
  return sprite_ ? sprite_->path : std::string();
}

// The waiting path, the sprite and the frame exclude each other: each setter clears the other two,
// so the last call decides what is shown.
void RawImage::SetTexture(std::string path) {
  sprite_.reset();
  frame_.reset();
  pendingPath_ = std::move(path);
}

void RawImage::SetTexture(SpriteRef sprite) {
  pendingPath_.clear();
  frame_.reset();
  sprite_ = std::move(sprite);
}

// Wraps a still picture as a video frame. The counter is shared by all raw images, so no two calls
// give the same serial, even for equal pictures.
void RawImage::SetPicture(const Picture& picture) {
  static std::uint64_t serial = 0;
  auto frame = std::make_shared<VideoFrame>();
  frame->picture = picture;
  frame->serial = ++serial;
  SetFrame(std::move(frame));
}

void RawImage::SetFrame(std::shared_ptr<const VideoFrame> frame) {
  pendingPath_.clear();
  sprite_.reset();
  frame_ = std::move(frame);
}

// revision_ counts real changes only. Setting an equal value returns early, here and in the
// setters below, so code that sets the same label every frame does not make the text look new.
void Text::SetText(std::string_view t) {
  if (text_ == t) return;
  text_.assign(t);
  ++revision_;
}

void Text::SetFontSize(int size) {
  if (fontSize_ == size) return;
  fontSize_ = size;
  ++revision_;
}

void Text::SetAlignment(TextAnchor a) {
  if (alignment_ == a) return;
  alignment_ = a;
  ++revision_;
}

void Text::SetBold(bool b) {
  if (bold_ == b) return;
  bold_ = b;
  ++revision_;
}

}  // namespace tw
