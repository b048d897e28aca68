#include "engine/sdl/TextureCache.h"

#include "platform/log.h"

namespace tw {

TextureCache::~TextureCache() {
  for (auto& [id, entry] : entries_) SDL_DestroyTexture(entry.texture);
}

SDL_Texture* TextureCache::Get(const SpriteAsset& sprite) {
  const detail::SpriteImage* image = sprite.image.get();
  if (!image) return nullptr;
  if (auto it = entries_.find(image->id); it != entries_.end()) return it->second.texture;
  if (!image->Decode()) return nullptr;

  Collect();
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, image->surface);
  if (!texture) {
    Log::Errorf("render", "cannot make a texture of \"{}\": {}", sprite.path, SDL_GetError());
    return nullptr;
  }
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  entries_.emplace(image->id, Entry{texture, sprite.image});
  return texture;
}

void TextureCache::Collect() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.image.expired()) {
      SDL_DestroyTexture(it->second.texture);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace tw
