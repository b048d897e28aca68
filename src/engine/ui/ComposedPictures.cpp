/*
 * Caches composed pictures as textures by key, so drawing one again with the same size and source
 * costs a single copy. BeginFrame advances the counter that Draw stamps on each entry it uses, and
 * frees entries left undrawn for more than kKeptFrames frames; without that call nothing ages out.
 * When Draw returns false, it has put no picture on the caller's target.
 */
#include "engine/ui/ComposedPictures.h"

namespace tw::detail {

ComposedPictures::~ComposedPictures() {
  for (auto& [key, e] : entries_)
    if (e.texture) SDL_DestroyTexture(e.texture);
}

void ComposedPictures::BeginFrame() {
  ++frame_;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (frame_ - it->second.lastFrame > kKeptFrames) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

bool ComposedPictures::Draw(std::uint64_t key, const void* source, const SDL_FRect& dst, SDL_Color mod,
                            const Compose& compose) {
  // Fractions are cut off: a width of 40.7 gets a 40-pixel texture, which the final copy stretches
  // to 40.7.
  const int w = static_cast<int>(dst.w), h = static_cast<int>(dst.h);
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
  Entry& e = entries_[key];
  e.lastFrame = frame_;
  // The source is compared by address only, so new content behind the same pointer needs another
  // key to be composed again.
  if (!e.texture || e.w != w || e.h != h || e.source != source) {
    if (e.texture && (e.w != w || e.h != h)) {
      SDL_DestroyTexture(e.texture);
      e.texture = nullptr;
    }
    if (!e.texture) {
      e.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
      if (!e.texture) {
        entries_.erase(key);
        return false;
      }
      SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
      e.w = w;
      e.h = h;
    }
    // Composing changes the renderer's target and drawing state, so all of it is saved here and
    // put back even when the target switch fails.
    SDL_Texture* target = SDL_GetRenderTarget(renderer_);
    SDL_Rect clip;
    SDL_RenderGetClipRect(renderer_, &clip);
    const bool clipped = SDL_RenderIsClipEnabled(renderer_);
    SDL_Rect viewport;
    SDL_RenderGetViewport(renderer_, &viewport);
    Uint8 r, g, b, a;
    SDL_GetRenderDrawColor(renderer_, &r, &g, &b, &a);
    SDL_BlendMode drawMode;
    SDL_GetRenderDrawBlendMode(renderer_, &drawMode);
    const bool ok = SDL_SetRenderTarget(renderer_, e.texture) == 0;
    if (ok) {
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
      SDL_RenderClear(renderer_);
      compose(renderer_, SDL_FRect{0, 0, static_cast<float>(w), static_cast<float>(h)});
      ++composed_;
    }
    // The target goes back first, because viewport and clip are set on the current target.
    SDL_SetRenderTarget(renderer_, target);
    SDL_RenderSetViewport(renderer_, &viewport);
    SDL_RenderSetClipRect(renderer_, clipped ? &clip : nullptr);
    SDL_SetRenderDrawColor(renderer_, r, g, b, a);
    SDL_SetRenderDrawBlendMode(renderer_, drawMode);
    if (!ok) return false;
    e.source = source;
  }
  // The tint is applied at copy time, so a fade or colour change reuses the cached texture.
  SDL_SetTextureColorMod(e.texture, mod.r, mod.g, mod.b);
  SDL_SetTextureAlphaMod(e.texture, mod.a);
  SDL_RenderCopyF(renderer_, e.texture, nullptr, &dst);
  return true;
}

}  // namespace tw::detail
