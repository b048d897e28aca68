// Rasterised pictures kept on disk in the data folder, so a second start, or a second entry
// into a level, rasterises nothing. One file per picture and size, named after a hash of
// the picture's path, its pixel size and the hash of the file's content (an edited SVG gets
// new entries; old ones are never read again). A file holds a header (magic, version, size,
// both hashes, a checksum of the pixels) and the ARGB pixels; one that does not match in
// every point is ignored and replaced. Writes go to a temporary file renamed into place, so
// a reader never sees half a file.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>

namespace tw {

class SpriteDiskCache {
 public:
  // The folder to keep the files in (created when first written); empty turns the cache off
  // (the default: tests and tools rasterise afresh).
  static void SetFolder(std::filesystem::path folder);
  static const std::filesystem::path& folder();

  // The stored picture of `file` (whose content hashes to `contentHash`) at w x h, as a new
  // ARGB8888 surface the caller frees, with whether it is opaque; nullptr when there is none
  // or it does not check out.
  static SDL_Surface* Read(const std::filesystem::path& file, std::uint64_t contentHash, int w, int h, bool& opaque);
  // Stores `pixels` (ARGB8888, w x h). A failure is logged once per run; the game goes on.
  static void Write(const std::filesystem::path& file, std::uint64_t contentHash, const SDL_Surface& pixels,
                    bool opaque);

  // FNV-1a of a file's bytes; 0 when it cannot be read.
  static std::uint64_t HashFile(const std::filesystem::path& file);

  // Reads that found a good file, since start (tests, benchmarks).
  static std::uint64_t hits();
};

}  // namespace tw
