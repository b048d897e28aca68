// Rasterised pictures kept on disk in the data folder, so a second start, or a second entry
// into a level, rasterises nothing. One file per picture, size and baked colour, named after
// a hash of the picture's path, its pixel size, the colour and the hash of the file's content (an edited SVG gets
// new entries; old ones are never read again and go when the folder is full, see
// PictureCacheFolder). A file holds a header (magic, version, size, both hashes, a checksum
// of the pixels) and the ARGB pixels row after row, exactly as a texture holds them: a read
// is one read straight into the texture's memory and one pass of the checksum. One that does
// not match in every point is ignored and replaced. Writes go to a temporary file renamed
// into place, so a reader never sees half a file.
#pragma once

#include <cstdint>
#include <filesystem>

#include "engine/sdl/PictureCacheFolder.h"

namespace tw {

class SpriteDiskCache {
 public:
  // The folder to keep the files in (created when first written) and its cap on disk; empty
  // turns the cache off (the default: tests and tools rasterise afresh).
  static void SetFolder(std::filesystem::path folder, std::uint64_t capBytes = PictureCacheFolder::kDefaultCapBytes);
  static const std::filesystem::path& folder() { return PictureCacheFolder::path(); }

  // Reads the stored picture of `file` (whose content hashes to `contentHash`) at w x h with
  // the colour `rgb` multiplied in (0xFFFFFF: as drawn in the file) into
  // `pixels` (h rows of `pitch` bytes, ARGB8888), with whether it is opaque. False when there
  // is none or it does not check out; the pixels are then undefined.
  static bool Read(const std::filesystem::path& file, std::uint64_t contentHash, int w, int h, std::uint32_t rgb,
                   void* pixels, int pitch, bool& opaque);
  // Stores `pixels` (ARGB8888, w x h, rows `pitch` bytes apart). A failure is logged once per
  // run; the game goes on.
  static void Write(const std::filesystem::path& file, std::uint64_t contentHash, int w, int h, std::uint32_t rgb,
                    const void* pixels, int pitch, bool opaque);

  // A hash of a file's bytes; 0 when it cannot be read.
  static std::uint64_t HashFile(const std::filesystem::path& file);

  // Reads that found a good file, since start (tests, benchmarks).
  static std::uint64_t hits();
};

}  // namespace tw
