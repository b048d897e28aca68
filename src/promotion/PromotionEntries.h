// The promoted games as the catalogue lists them, read and checked before any of it becomes
// a file name, a request or an address opened with the system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"

namespace tw {

// One "GameDetails" entry: [0] store package id, [1] icon name, [2] title.
struct PromotedGame {
  std::string package;
  std::string iconName;
  std::string title;
};

// One "VideoPromotionDetails" entry: [0] package, [1] video name, [2] title, [3] address.
struct PromotedVideo {
  std::string package;
  std::string videoName;
  std::string title;
  std::string url;  // absolute http(s), resolved when the catalogue gave a server path
};

namespace promo {

constexpr std::size_t kMaxNameBytes = 100;     // icon and video names (file base names)
constexpr std::size_t kMaxPackageBytes = 150;  // store package ids
constexpr std::size_t kMaxTitleBytes = 100;    // titles shown under the icons
constexpr std::size_t kMaxUrlBytes = 2048;

// A name that may become one file name in the cache: no path separator, no "..", no control
// character, not empty, at most 100 bytes.
bool IsSafeName(std::string_view name);
// Letters, digits, dots and underscores, 1 to 150 bytes ("com.brevanto.pebbledrop").
bool IsPackageId(std::string_view id);

// The element's text form: a string as it is, any other value as JSON text.
std::string TextForm(const Json& value);

// Reads entry `index` of "GameDetails". Nothing when the entry has not the expected shape
// or any of its values is unsafe; `why` then says what is wrong, for one log line.
std::optional<PromotedGame> ReadGame(const Json& entry, std::string* why = nullptr);
// Reads a "VideoPromotionDetails" entry. The address must be http(s), or a path on the
// content server ("/games/..."), which is resolved against `contentBase`.
std::optional<PromotedVideo> ReadVideo(const Json& entry, std::string_view contentBase, std::string* why = nullptr);

// The growing pause between failed catalogue downloads: `first` seconds, doubling up to
// `most` seconds.
class RetryDelay {
 public:
  RetryDelay(float first, float most) : first_(first), most_(most), next_(first) {}
  float Next() {
    const float now = next_;
    next_ = next_ * 2 > most_ ? most_ : next_ * 2;
    return now;
  }
  void Reset() { next_ = first_; }

 private:
  float first_, most_, next_;
};

}  // namespace promo
}  // namespace tw
