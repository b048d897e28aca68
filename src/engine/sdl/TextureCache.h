// Textures of sprite images for one SDL renderer, made at first use and kept while the
// sprite's image lives. Sprites made from surfaces (text) go through the same cache.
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
  explicit TextureCache(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  // The texture of the sprite's image, valid until the image is released and Collect() (or
  // the next texture creation) runs; nullptr when the asset has no image or SDL refuses. A
  // hit costs one hash lookup and allocates nothing.
  SDL_Texture* Get(const SpriteAsset& sprite);
  // Frees the textures whose images nobody holds any more. Runs by itself whenever a new
  // texture is made.
  void Collect();
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    SDL_Texture* texture = nullptr;
    std::weak_ptr<const detail::SpriteImage> image;
  };
  SDL_Renderer* renderer_;
  std::unordered_map<std::uint64_t, Entry> entries_;
};

}  // namespace tw
