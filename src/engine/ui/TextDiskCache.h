// Rasterised texts kept on disk beside the sprite cache, so a second start draws its first
// frame's labels without opening a font or running FreeType (a label with an outline is
// rendered twice, the outline through FreeType's stroker: most of a cover's first frame).
// One file per text, font, size, wrap width, alignment and outline, named after a hash of
// them all (the font file's size and change time stand for its content). A file holds a
// header (magic, version, the hash, both sizes, a checksum of the pixels) and the ARGB pixels
// of the text and of its outline; one that does not match in every point is ignored and
// replaced. Written to a temporary file renamed into place; the folder is bounded on disk
// (PictureCacheFolder) together with the pictures.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string_view>

namespace tw {

class TextDiskCache {
 public:
  // What a text's pixels depend on. `fontFile` is the font's path.
  static std::uint64_t Key(const char* fontFile, std::string_view text, int pixelSize, int wrapWidth, int hAlign,
                           int outlinePx);
  // The stored text (and outline, when one was stored) as new ARGB8888 surfaces the caller
  // frees; false when there is none, the cache is off (no sprite cache folder) or the file
  // does not check out.
  static bool Read(std::uint64_t key, SDL_Surface*& fill, SDL_Surface*& outline);
  // Stores them (outline may be null). A failure is logged once per run; the game goes on.
  static void Write(std::uint64_t key, const SDL_Surface& fill, const SDL_Surface* outline);
  // Reads that found a good file, since start (tests).
  static std::uint64_t hits();
};

}  // namespace tw
