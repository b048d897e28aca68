// Textures of sprite images for one SDL renderer, made at first use and kept while the
// sprite's image lives. Sprites made from surfaces (text) go through the same cache.
//
// A vector picture (SVG) is also rasterised at the pixel size it is drawn at, so an
// upright sprite is a plain copy instead of a stretch of a picture made at another size.
// Those textures are keyed by image and size and bounded by kSizedBudgetBytes: the ones
// not drawn for the longest time go first, never one drawn in the current frame.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/sdl/SpriteImage.h"

namespace tw {

class TextureCache {
 public:
  // Pixels of the sized textures kept at most (ARGB, 4 bytes each): about 5 full screens
  // at 1080 x 1920.
  static constexpr std::size_t kSizedBudgetBytes = std::size_t{40} << 20;
  // Sizes a picture may be drawn at before the cache stops making new ones for it in
  // quick succession (a zoom or resize in progress): it then reuses the nearest it has
  // and rasterises the size it settles on.
  static constexpr int kSettleFrames = 2;

  explicit TextureCache(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  // The texture of the sprite's image, valid until the image is released and Collect() (or
  // the next texture creation) runs; nullptr when the asset has no image or SDL refuses. A
  // hit costs one hash lookup and allocates nothing.
  SDL_Texture* Get(const SpriteAsset& sprite);
  // The same drawn `w` x `h` pixels: a vector picture gets a texture of exactly that size
  // (see above); other pictures, and sizes out of range, get the plain texture. `opaque`
  // tells whether the returned texture has no transparent pixel.
  SDL_Texture* GetSized(const SpriteAsset& sprite, int w, int h, bool& opaque);
  // Starts a frame: textures used from now on count as used in it.
  void BeginFrame() { ++frame_; }
  // Frees the textures whose images nobody holds any more. Runs by itself whenever a new
  // texture is made.
  void Collect();
  std::size_t size() const { return entries_.size(); }
  std::size_t sizedBytes() const { return sizedBytes_; }
  std::uint64_t rasterCount() const { return rasters_; }  // sized rasters made so far

  static constexpr int kMaxSide = 8192;  // larger requests use the plain texture

 private:
  struct Entry {
    SDL_Texture* texture = nullptr;
    std::weak_ptr<const detail::SpriteImage> image;
    std::uint64_t lastFrame = 0;
    std::size_t bytes = 0;  // sized entries only
    bool opaque = false;
    int w = 0, h = 0;
  };
  // The size a picture was last asked for that the cache did not have.
  struct Pending {
    int w = 0, h = 0;
    int frames = 0;
  };
  static std::uint64_t Key(std::uint64_t id, int w, int h) {
    return (id << 28) ^ (static_cast<std::uint64_t>(w) << 14) ^ static_cast<std::uint64_t>(h);
  }
  void Destroy(std::unordered_map<std::uint64_t, Entry>::iterator it);
  void EvictOverBudget();

  SDL_Renderer* renderer_;
  std::unordered_map<std::uint64_t, Entry> entries_;  // plain textures by image id
  std::unordered_map<std::uint64_t, Entry> sized_;    // by Key(id, w, h)
  std::unordered_map<std::uint64_t, Pending> pending_;
  std::size_t sizedBytes_ = 0;
  std::uint64_t frame_ = 1;
  std::uint64_t rasters_ = 0;
};

}  // namespace tw
