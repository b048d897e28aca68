// The engine's side of sprite assets: decoded pixels kept as an SDL surface, the cache of
// loaded sprites by path, and sprites made from surfaces the engine draws itself (text).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/render.h"

namespace tw {

namespace detail {
inline constexpr std::uint32_t kUntinted = 0xFFFFFF;

// Multiplies the colour `rgb` (0xRRGGBB) into w x h ARGB8888 pixels, rows `pitch` bytes
// apart, with the arithmetic of SDL's colour modulation (each channel c * t / 255 rounded
// down), so a baked tint looks exactly as a modulated one.
void BakeTint(void* pixels, int w, int h, int pitch, std::uint32_t rgb);

// Pixels of one sprite in SDL_PIXELFORMAT_ARGB8888. Lives as long as some SpriteAsset holds
// it; renderers make their textures from it lazily (see TextureCache).
struct SpriteImage {
  // Decoded on first use when `file` is set (an SVG whose size its header gives): scenes
  // name many pictures they do not show at once, and rasterising is most of a start-up.
  mutable SDL_Surface* surface = nullptr;  // owned
  std::uint64_t id = 0;                    // unique for the run, never reused
  mutable bool opaque = false;             // every pixel has alpha 255 (drawn without blending)
  std::filesystem::path file;              // still to decode; empty once decoded or for run-time pixels
  std::filesystem::path vectorFile;        // an SVG, which can be rasterised at any size; else empty
  // Decodes a deferred picture; false (logged once) when the file cannot be decoded. A
  // vector picture whose own size (`nativeW` x `nativeH`, as its file declares) is given
  // comes from the sprite disk cache when that holds it.
  bool Decode(int nativeW = 0, int nativeH = 0) const;
  // The picture of `vectorFile` rasterised at exactly `w` x `h` pixels, as a new ARGB8888
  // surface the caller frees; `opaque` tells whether every pixel has alpha 255. nullptr
  // (logged once per picture) when it cannot be made.
  SDL_Surface* Rasterise(int w, int h, bool& opaque) const;
  // The same with the colour `rgb` (0xRRGGBB; kUntinted: none) multiplied in, into `pixels`
  // (h rows of `pitch` bytes, ARGB8888), such as a locked texture's: a picture kept on disk
  // is read straight into them. False (logged once) when it cannot be made; the pixels are
  // then undefined.
  bool RasteriseInto(int w, int h, std::uint32_t rgb, void* pixels, int pitch, bool& opaque) const;
  bool isVector() const { return !vectorFile.empty(); }

  SpriteImage() = default;
  SpriteImage(const SpriteImage&) = delete;
  SpriteImage& operator=(const SpriteImage&) = delete;
  ~SpriteImage() { SDL_FreeSurface(surface); }

 private:
  mutable bool rasterFailed_ = false;
  mutable std::uint64_t contentHash_ = 0;  // of vectorFile, read when first needed
};
}  // namespace detail

class SpriteStore {
 public:
  // Folder that sprite paths are relative to. Until set, the setting "assets_dir".
  static void SetAssetsDir(std::filesystem::path dir);
  static std::filesystem::path AssetsDir();
  // Forgets every cached sprite (assets still held elsewhere stay valid).
  static void Clear();
  // Wraps a surface (taken over: freed when the last holder lets go) as a sprite that is not
  // in the path cache; `name` only labels it. Returns nullptr (and frees the surface) when it
  // cannot be converted. Used for text and other pixels made at run time.
  static SpriteRef FromSurface(SDL_Surface* owned, std::string name, float pixelsPerUnit = 100);
};

}  // namespace tw
