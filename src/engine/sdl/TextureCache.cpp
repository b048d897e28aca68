#include "engine/sdl/TextureCache.h"

#include <cstdlib>
#include <vector>

#include "platform/log.h"

namespace tw {

TextureCache::~TextureCache() {
  for (auto& [id, entry] : entries_) SDL_DestroyTexture(entry.texture);
  for (auto& [key, entry] : sized_) SDL_DestroyTexture(entry.texture);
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

SDL_Texture* TextureCache::GetSized(const SpriteAsset& sprite, int w, int h, bool& opaque) {
  const detail::SpriteImage* image = sprite.image.get();
  if (!image) return nullptr;
  if (!image->isVector() || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
    SDL_Texture* plain = Get(sprite);
    opaque = image->opaque;
    return plain;
  }
  if (auto it = sized_.find(Key(image->id, w, h)); it != sized_.end()) {
    it->second.lastFrame = frame_;
    opaque = it->second.opaque;
    return it->second.texture;
  }

  // A size the cache does not have. While the size keeps changing, the nearest texture it
  // has serves (one smooth stretch), so a zoom does not rasterise every frame.
  Pending& p = pending_[image->id];
  if (p.w == w && p.h == h) {
    ++p.frames;
  } else {
    p = {w, h, 1};
  }
  Entry* nearest = nullptr;
  long best = 0;
  for (auto& [key, e] : sized_) {
    if ((key >> 28) != image->id) continue;
    const long d = std::labs(static_cast<long>(e.w) * e.h - static_cast<long>(w) * h);
    if (!nearest || d < best) nearest = &e, best = d;
  }
  if (nearest && p.frames < kSettleFrames) {
    nearest->lastFrame = frame_;
    opaque = nearest->opaque;
    return nearest->texture;
  }

  bool rasterOpaque = false;
  SDL_Surface* pixels = image->Rasterise(w, h, rasterOpaque);
  if (!pixels) {
    SDL_Texture* plain = Get(sprite);
    opaque = image->opaque;
    return plain;
  }
  Collect();
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, pixels);
  SDL_FreeSurface(pixels);
  if (!texture) {
    Log::Errorf("render", "cannot make a texture of \"{}\": {}", sprite.path, SDL_GetError());
    return nullptr;
  }
  SDL_SetTextureBlendMode(texture, rasterOpaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  ++rasters_;
  pending_.erase(image->id);
  Entry e{texture, sprite.image, frame_, static_cast<std::size_t>(w) * h * 4, rasterOpaque, w, h};
  sizedBytes_ += e.bytes;
  sized_.emplace(Key(image->id, w, h), e);
  EvictOverBudget();
  opaque = rasterOpaque;
  return texture;
}

void TextureCache::Destroy(std::unordered_map<std::uint64_t, Entry>::iterator it) {
  SDL_DestroyTexture(it->second.texture);
  sizedBytes_ -= it->second.bytes;
  sized_.erase(it);
}

void TextureCache::EvictOverBudget() {
  while (sizedBytes_ > kSizedBudgetBytes) {
    auto oldest = sized_.end();
    for (auto it = sized_.begin(); it != sized_.end(); ++it)
      if (it->second.lastFrame < frame_ && (oldest == sized_.end() || it->second.lastFrame < oldest->second.lastFrame))
        oldest = it;
    if (oldest == sized_.end()) return;  // everything left is on screen now
    Destroy(oldest);
  }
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
  for (auto it = sized_.begin(); it != sized_.end();) {
    auto next = std::next(it);
    if (it->second.image.expired()) Destroy(it);
    it = next;
  }
}

}  // namespace tw
