/*
 * Remembers what each scene first showed and which scene came after it, so that the coming scene's
 * textures can be made early. BeginFrame loads the list on its first call; when the scene name
 * changes it links the old scene to the new one and starts recording. EndFrame ends the recording
 * at the first frame with the world drawn and saves if anything changed; later frames may go to
 * StepAhead instead. The file is written on another thread, from copies of the data.
 */
#include "engine/sdl/PictureReadAhead.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <tuple>

#include "engine/sdl/PictureCacheFolder.h"
#include "engine/sdl/TextureCache.h"
#include "engine/sim/WorkerThread.h"
#include "platform/log.h"
#include "platform/render.h"

namespace tw {

namespace {

constexpr const char* kFileName = "read-ahead.txt";
constexpr std::size_t kMaxNameBytes = 128;
constexpr std::size_t kMaxPathBytes = 1024;

// A scene name is one word of printable characters (the list is split at spaces).
bool IsName(std::string_view s) {
  if (s.empty() || s.size() > kMaxNameBytes) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return c > ' ' && c != 0x7F; });
}

}  // namespace

// Compares the same four members as the defaulted ==, so two sorted lists of equal pictures match
// element by element.
bool PictureReadAhead::Picture::operator<(const Picture& o) const {
  return std::tie(path, w, h, rgb) < std::tie(o.path, o.w, o.h, o.rgb);
}

void PictureReadAhead::Load() {
  // Set before anything can fail, so a missing or oversized file is not opened again on every
  // frame.
  loaded_ = true;
  scenes_.clear();
  if (PictureCacheFolder::path().empty()) return;
  std::ifstream in(PictureCacheFolder::path() / kFileName, std::ios::binary);
  if (!in) return;  // none yet
  // One byte over the limit is asked for: a file of exactly 262144 bytes passes, a longer one
  // fills the extra byte and is dropped whole.
  std::string text(kMaxFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxFileBytes) return;  // not ours, or damaged: it is written again
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string kind, scene;
    if (!(words >> kind >> scene) || !IsName(scene)) continue;
    // With 32 scenes known, lines of a new scene are skipped, but those of a known one still
    // count.
    if (scenes_.size() >= kMaxScenes && scenes_.find(scene) == scenes_.end()) continue;
    if (kind == "next") {
      std::string next;
      if (words >> next && IsName(next)) scenes_[scene].next = next;
    } else if (kind == "picture") {
      Picture p;
      std::string colour;
      if (!(words >> p.w >> p.h >> colour) || p.w <= 0 || p.h <= 0 || p.w > TextureCache::kMaxSide ||
          p.h > TextureCache::kMaxSide || colour.size() != 6 ||
          colour.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        continue;
      // After the six-digit check stoul can neither throw nor overflow: "ff8000" becomes 0xFF8000.
      p.rgb = static_cast<std::uint32_t>(std::stoul(colour, nullptr, 16));
      // The path is the rest of the line, so it may hold spaces.
      words >> std::ws;
      std::getline(words, p.path);
      if (p.path.empty() || p.path.size() > kMaxPathBytes) continue;
      std::vector<Picture>& list = scenes_[scene].pictures;
      if (list.size() < kMaxPicturesPerScene) list.push_back(std::move(p));
    }
  }
}

void PictureReadAhead::Save() {
  if (PictureCacheFolder::path().empty()) return;
  std::string text;
  char head[64];
  for (const auto& [name, scene] : scenes_) {
    if (!scene.next.empty()) text += "next " + name + " " + scene.next + "\n";
    for (const Picture& p : scene.pictures) {
      // Padded with zeros because Load takes six digits and no other length: 0x80 is written
      // 000080.
      std::snprintf(head, sizeof head, " %d %d %06x ", p.w, p.h, static_cast<unsigned>(p.rgb));
      text += "picture " + name + head + p.path + "\n";
    }
  }
  // Written on the worker thread: a file replaced by a rename makes the file system start
  // writing it out at once, which can hold the caller up behind other disk work, and this
  // runs at the end of a scene's first frame.
  WorkerThread::Run([folder = PictureCacheFolder::path(), text = std::move(text)] {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path target = folder / kFileName;
    const std::filesystem::path temp = target.string() + ".tmp" + std::to_string(std::random_device{}());
    bool ok = !ec;
    if (ok) {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out << text;
      // Closed before the test, so that a failure to flush the last bytes counts too.
      out.close();
      ok = static_cast<bool>(out);
    }
    // Renamed only once complete, so a failed write leaves the old list in place.
    if (ok) std::filesystem::rename(temp, target, ec);
    if (ok && !ec) return;
    std::filesystem::remove(temp, ec);
    static std::atomic<bool> logged{false};
    if (logged.exchange(true)) return;
    Log::Warningf("render", "cannot write {}: a scene's pictures are not made ahead next time", target.string());
  });
}

void PictureReadAhead::BeginFrame(std::string_view scene) {
  if (!loaded_) Load();
  if (scene == current_) return;
  if (PictureCacheFolder::path().empty() || !IsName(scene)) {
    current_ = std::string(scene);
    recording_ = false;
    return;
  }
  // The empty name before the first scene makes no link. A full list still updates the scenes it
  // knows.
  if (IsName(current_) && (scenes_.size() < kMaxScenes || scenes_.count(current_))) {
    std::string& next = scenes_[current_].next;
    if (next != scene) next = std::string(scene), dirtyNext_ = true;
  }
  current_ = std::string(scene);
  recording_ = true;
  cursor_ = 0;
}

void PictureReadAhead::EndFrame(bool worldDrawn, bool makeAhead) {
  if (recording_) {
    if (!worldDrawn) return;  // the world's first picture is still to come
    recording_ = false;
    if (scenes_.size() >= kMaxScenes && !scenes_.count(current_)) return;
    std::vector<Picture> drawn;
    textures_.ForEachDrawnThisFrame([&](const std::string& path, int w, int h, std::uint32_t rgb) {
      // The length limit is the one Load applies; a line break in a path would split its record in
      // two.
      if (drawn.size() < kMaxPicturesPerScene && !path.empty() && path.size() <= kMaxPathBytes &&
          path.find('\n') == std::string::npos)
        drawn.push_back({path, w, h, rgb & 0xFFFFFF});
    });
    // Sorted so that the order in which the cache lists its textures does not count as a change.
    std::sort(drawn.begin(), drawn.end());
    Scene& scene = scenes_[current_];
    // Rewritten when the scene showed other pictures than last time, or its way in changed.
    const bool changed = scene.pictures != drawn;
    scene.pictures = std::move(drawn);
    if (changed || dirtyNext_) Save();
    dirtyNext_ = false;
    return;
  }
  if (makeAhead) StepAhead();
}

bool PictureReadAhead::StepAhead() {
  const auto here = scenes_.find(current_);
  if (here == scenes_.end() || here->second.next.empty() || here->second.next == current_) return false;
  const auto next = scenes_.find(here->second.next);
  if (next == scenes_.end()) return false;
  const std::vector<Picture>& pictures = next->second.pictures;
  while (cursor_ < pictures.size()) {
    // The cursor moves on before the attempt, so a picture that fails to load or is refused is not
    // tried again while this scene lasts.
    const Picture& p = pictures[cursor_++];
    SpriteRef sprite = Sprites::Load(p.path, nullptr);  // kept by the sprite store
    if (sprite && textures_.MakeAhead(*sprite, p.w, p.h, p.rgb)) {
      ++madeAhead_;
      return true;  // one a frame
    }
  }
  return false;
}

}  // namespace tw
