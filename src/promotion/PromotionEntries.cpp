/*
 * Turns catalogue entries, each a list of values in a fixed order, into structs whose values have
 * passed the checks. ReadGame and ReadVideo get the list from Elements, take its values as text
 * and send the shared ones through CheckCommon; ReadVideo then tests and resolves the address. The
 * first failed check ends the reading with no result and puts its reason in `why`, which may be
 * null.
 */
#include "promotion/PromotionEntries.h"

#include "platform/format.h"

namespace tw::promo {
namespace {

// Bytes are read as unsigned so that those of UTF-8 letters, 0x80 and above, do not turn negative
// and count as control characters.
bool HasControl(std::string_view text) {
  for (const unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// The element array of `member` in `entry`, with at least `count` elements.
const Json* Elements(const Json& entry, std::string_view member, std::size_t count, std::string* why) {
  if (!entry.is_object()) {
    if (why) *why = "the entry is not an object";
    return nullptr;
  }
  auto it = entry.find(member);
  // Longer lists are accepted and the surplus ignored, so values can be added at the end of an
  // entry.
  if (it == entry.end() || !it->is_array() || it->size() < count) {
    if (why) *why = Format("\"{}\" is not a list of {} values", member, count);
    return nullptr;
  }
  return &*it;
}

bool CheckCommon(const std::string& package, const std::string& name, const std::string& title, std::string* why) {
  if (!IsPackageId(package)) {
    if (why) *why = Format("package id \"{}\" is not a package id", package);
    return false;
  }
  if (!IsSafeName(name)) {
    if (why) *why = Format("name \"{}\" cannot be a file name", name);
    return false;
  }
  // The limit counts bytes, not letters, so accented titles reach it sooner. An empty title
  // passes.
  if (title.size() > kMaxTitleBytes || HasControl(title)) {
    if (why) *why = "the title is too long or holds control characters";
    return false;
  }
  return true;
}

}  // namespace

bool IsSafeName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  // Refused anywhere in the name: "a..b" fails, "a.b" passes.
  if (name.find("..") != std::string_view::npos) return false;
  for (const unsigned char c : name)
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f || c == ':') return false;
  return true;
}

bool IsPackageId(std::string_view id) {
  if (id.empty() || id.size() > kMaxPackageBytes) return false;
  for (const char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string TextForm(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

std::optional<PromotedGame> ReadGame(const Json& entry, std::string* why) {
  const Json* e = Elements(entry, "packagename_imagename_gamename", 3, why);
  if (!e) return std::nullopt;
  // Non-string values are accepted through their JSON text: a title given as the number 2048
  // becomes "2048".
  PromotedGame g{TextForm((*e)[0]), TextForm((*e)[1]), TextForm((*e)[2])};
  if (!CheckCommon(g.package, g.iconName, g.title, why)) return std::nullopt;
  return g;
}

std::optional<PromotedVideo> ReadVideo(const Json& entry, std::string_view contentBase, std::string* why) {
  const Json* e = Elements(entry, "packagename_videoname_gamename_url", 4, why);
  if (!e) return std::nullopt;
  PromotedVideo v{TextForm((*e)[0]), TextForm((*e)[1]), TextForm((*e)[2]), TextForm((*e)[3])};
  if (!CheckCommon(v.package, v.videoName, v.title, why)) return std::nullopt;
  const std::string& url = v.url;
  bool clean = !url.empty() && url.size() <= kMaxUrlBytes;
  // Spaces are refused along with control characters and backslashes.
  for (const unsigned char c : url) clean = clean && c > 0x20 && c != 0x7f && c != '\\';
  const bool web = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
  // "/games/a.mp4" qualifies; "//a/b.mp4" and "/a/../b.mp4" do not.
  const bool serverPath =
      url.size() > 1 && url[0] == '/' && url[1] != '/' && url.find("..") == std::string::npos;
  if (!clean || !(web || serverPath)) {
    // Cut to 200 bytes, since a refused address can be of any length.
    if (why) *why = Format("video address \"{}\" is not an http(s) address", url.substr(0, 200));
    return std::nullopt;
  }
  // Joined without a separator because the path brings its own slash.
  if (serverPath) v.url = std::string(contentBase) + url;
  return v;
}

}  // namespace tw::promo
