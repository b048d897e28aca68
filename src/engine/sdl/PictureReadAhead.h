// The pictures of the scene a player goes to next, made while the one before it shows.
//
// The first drawn frame of a scene makes the textures of every picture it shows (a level:
// the sky in its colour, the hills, the ground, the slingshot, the bottles), read from the
// sprite disk cache: about half of the time from a tap on a level to its first frame. So the
// renderer keeps, beside those files, what each scene's first frame made (picture, size,
// colour) and which scene followed which. While a scene shows, the pictures of the scene that
// followed it last time are made ahead, one a frame after the frame's own work, into the
// texture cache, as long as its budget has room for them (nothing drawn is pushed out for
// them; they are the first to go if room is needed). The next scene's first frame then finds
// them made. The list is "read-ahead.txt" in the cache folder: lines
//   next <scene> <scene that followed it>
//   picture <scene> <width> <height> <colour, 6 hex digits> <path>
// Read once, bounded, and checked line by line (a bad line is skipped); rewritten, on the
// services' worker thread, when a scene's first frame drew a different set. Off while the
// disk cache is off.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class TextureCache;

class PictureReadAhead {
 public:
  explicit PictureReadAhead(TextureCache& textures) : textures_(textures) {}

  // At the start of a frame that will be drawn, with the active scene's name.
  void BeginFrame(std::string_view scene);
  // After the frame is presented; `worldDrawn` false when the world was covered (its
  // pictures not made yet, so the frame says nothing about them); `makeAhead` false while
  // the pictures the scene before left behind are still to be let go (what is made ahead
  // before that would go with them, or be skipped as held and then go).
  void EndFrame(bool worldDrawn, bool makeAhead);

  // Pictures made ahead since start (tests).
  std::uint64_t madeAhead() const { return madeAhead_; }

  // Bounds of the list on disk.
  static constexpr std::size_t kMaxFileBytes = 256 << 10;
  static constexpr std::size_t kMaxPicturesPerScene = 256;
  static constexpr std::size_t kMaxScenes = 32;

 private:
  struct Picture {
    std::string path;
    int w = 0, h = 0;
    std::uint32_t rgb = 0;
    bool operator==(const Picture&) const = default;
    bool operator<(const Picture& o) const;
  };
  struct Scene {
    std::string next;
    std::vector<Picture> pictures;
  };
  void Load();
  void Save();
  // Makes the next picture of the scene expected after the current one; false when none is
  // left to make.
  bool StepAhead();

  TextureCache& textures_;
  bool loaded_ = false;
  std::map<std::string, Scene, std::less<>> scenes_;
  std::string current_;  // the active scene's name as of the last frame
  bool recording_ = false;  // the scene's first frame with the world drawn is still to come
  std::size_t cursor_ = 0;  // of the expected scene's pictures, made or skipped so far
  bool dirtyNext_ = false;  // a scene's way in changed since the list was written
  std::uint64_t madeAhead_ = 0;
};

}  // namespace tw
