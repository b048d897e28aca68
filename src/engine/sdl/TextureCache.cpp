/*
 * Turns a sprite and a drawn size into an SDL texture by trying ever plainer answers: GetTinted
 * looks for a picture with its colour baked in, falls back to GetSized, and that falls back to the
 * stretched plain texture from Get. New sized textures come from Make, which also cuts out the
 * opaque copy that CopyWithSolidMiddle draws. Each use stamps an entry with frame_, and eviction,
 * scene release and the drawn-this-frame listing compare those stamps, so BeginFrame has to run
 * before the draws of a frame.
 */
#include "engine/sdl/TextureCache.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/log.h"

namespace tw {

namespace {
// One switch for the whole process, shared by every TextureCache.
bool g_atDrawnSize = true;
}

SDL_Rect LargestOpaqueRect(const SDL_Surface* argb) {
  // Largest rectangle under a histogram, row by row: heights[x] counts the opaque pixels
  // straight above and including (x, y).
  const int w = argb->w, h = argb->h;
  // The extra last element stays 0. The stack holds columns of strictly rising height, each still
  // waiting for the lower column that ends its rectangle.
  std::vector<int> heights(static_cast<std::size_t>(w) + 1, 0), stack;
  stack.reserve(static_cast<std::size_t>(w) + 1);
  SDL_Rect best{0, 0, 0, 0};
  long bestArea = 0;
  for (int y = 0; y < h; ++y) {
    // pitch is in bytes and may exceed w * 4, so the row is found by bytes before the cast.
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
    for (int x = 0; x < w; ++x) heights[static_cast<std::size_t>(x)] = (row[x] >> 24) == 0xFF ? heights[x] + 1 : 0;
    stack.clear();
    // The step at x == w has height 0 and so pops every column left, closing rectangles that reach
    // the right edge.
    for (int x = 0; x <= w; ++x) {
      const int hx = x < w ? heights[static_cast<std::size_t>(x)] : 0;
      // With heights 2, 3, 1, column 2 pops column 1 (3 x 1 = 3), then column 0, which spans both
      // (2 x 2 = 4); the end pops column 2 (1 x 3 = 3). The best is 2 wide and 2 high, from x = 0
      // and y - 1. Of equal areas the first found stays.
      while (!stack.empty() && heights[static_cast<std::size_t>(stack.back())] >= hx) {
        const int height = heights[static_cast<std::size_t>(stack.back())];
        stack.pop_back();
        const int left = stack.empty() ? 0 : stack.back() + 1;
        const long area = static_cast<long>(height) * (x - left);
        if (area > bestArea) bestArea = area, best = {left, y - height + 1, x - left, height};
      }
      stack.push_back(x);
    }
  }
  return best;
}

void TextureCache::SetRasteriseAtDrawnSize(bool on) { g_atDrawnSize = on; }
bool TextureCache::rasteriseAtDrawnSize() { return g_atDrawnSize; }

// SDL_DestroyRenderer frees the textures made with it, so the cache has to be destroyed before its
// renderer.
TextureCache::~TextureCache() {
  for (auto& [id, entry] : entries_) SDL_DestroyTexture(entry.texture);
  for (auto& [key, entry] : sized_) {
    SDL_DestroyTexture(entry.texture);
    if (entry.solid) SDL_DestroyTexture(entry.solid);
  }
}

std::uint32_t TextureCache::WindowFormat() {
  // The flag is separate because 0 is a valid answer (no window format) and must not cause a new
  // query on each call.
  if (!windowFormatKnown_) {
    windowFormatKnown_ = true;
    SDL_Window* window = SDL_RenderGetWindow(renderer_);
    windowFormat_ = window ? SDL_GetWindowPixelFormat(window) : 0;
    if (windowFormat_ == SDL_PIXELFORMAT_UNKNOWN) windowFormat_ = 0;
  }
  return windowFormat_;
}

SDL_Texture* TextureCache::Get(const SpriteAsset& sprite) {
  const detail::SpriteImage* image = sprite.image.get();
  if (!image) return nullptr;
  if (auto it = entries_.find(image->id); it != entries_.end()) return it->second.texture;
  if (!image->Decode(sprite.width, sprite.height)) return nullptr;

  Collect();
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, image->surface);
  if (!texture) {
    Log::Errorf("render", "cannot make a texture of \"{}\": {}", sprite.path, SDL_GetError());
    return nullptr;
  }
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  // The entry holds only a weak reference, so the cache never keeps an image alive; Collect sees
  // the reference expire.
  entries_.emplace(image->id, Entry{texture, sprite.image});
  return texture;
}

SDL_Texture* TextureCache::GetSized(const SpriteAsset& sprite, int w, int h, bool& opaque) {
  served_ = nullptr;
  const detail::SpriteImage* image = sprite.image.get();
  if (!image) return nullptr;
  if (!g_atDrawnSize || !image->isVector() || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
    SDL_Texture* plain = Get(sprite);
    opaque = image->opaque;
    return plain;
  }
  if (auto it = sized_.find(Key(image->id, w, h)); it != sized_.end()) {
    it->second.lastFrame = frame_;
    opaque = it->second.opaque;
    served_ = &it->second;
    return it->second.texture;
  }

  // A size the cache does not have. While the size keeps changing, the nearest texture it
  // has serves (one smooth stretch), so a zoom does not rasterise every frame.
  Pending& p = pending_[image->id];
  if (p.w == w && p.h == h && p.rgb == kUntinted) {
    ++p.frames;
  } else {
    p = {w, h, kUntinted, 1};
  }
  Entry* nearest = nullptr;
  long best = 0;
  for (auto& [key, e] : sized_) {
    if ((key.idAndSize >> 28) != image->id || key.rgb != kUntinted) continue;
    // Nearness is the difference in pixel count: for 300 x 100, a held 350 x 100 (5000 off) beats
    // 200 x 100 (10000 off).
    const long d = std::labs(static_cast<long>(e.w) * e.h - static_cast<long>(w) * h);
    if (!nearest || d < best) nearest = &e, best = d;
  }
  if (nearest && p.frames < kSettleFrames) {
    ++standIns_;
    nearest->lastFrame = frame_;
    opaque = nearest->opaque;
    return nearest->texture;
  }
  Entry* made = Make(sprite, w, h, kUntinted);
  if (!made) {
    SDL_Texture* plain = Get(sprite);
    opaque = image->opaque;
    return plain;
  }
  opaque = made->opaque;
  served_ = made;
  return made->texture;
}

TextureCache::Sized TextureCache::GetTinted(const SpriteAsset& sprite, int w, int h, SDL_Color tint) {
  Sized out;
  const detail::SpriteImage* image = sprite.image.get();
  if (!image) return out;
  // The tint's alpha is left out of the key, so fading a sprite's alpha does not call for another
  // texture.
  const std::uint32_t rgb = (std::uint32_t{tint.r} << 16) | (std::uint32_t{tint.g} << 8) | tint.b;
  if (rgb != kUntinted && g_atDrawnSize && image->isVector() && w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide) {
    if (auto it = sized_.find(Key(image->id, w, h, rgb)); it != sized_.end()) {
      it->second.lastFrame = frame_;
      return {it->second.texture, it->second.opaque, true, it->second.solid, it->second.solidArea};
    }
    // Baked once the tint and size have held for a few frames; a fading colour is modulated.
    Pending& p = pending_[image->id ^ (std::uint64_t{1} << 63)];
    // Bit 63 keeps this record apart from the one in GetSized. That one is rewritten as untinted
    // on a miss in the fall-through below, and a shared record would go back to 1 each time. Make
    // erases the record, so p must not be read after it.
    if (p.w == w && p.h == h && p.rgb == rgb) {
      ++p.frames;
    } else {
      p = {w, h, rgb, 1};
    }
    // A picture the cache holds at this size in no colour yet is baked at once: made plain
    // to be modulated, it would cost the same and be made again baked two frames later.
    if (p.frames >= kSettleFrames || !HoldsAtSize(image->id, w, h)) {
      if (Entry* made = Make(sprite, w, h, rgb))
        return {made->texture, made->opaque, true, made->solid, made->solidArea};
    } else {
      // The colour is not settled, so the frame must not pass for final even when GetSized finds
      // the exact untinted size.
      ++standIns_;
    }
  }
  out.texture = GetSized(sprite, w, h, out.opaque);
  out.tinted = rgb == kUntinted;
  if (served_) {
    out.solid = served_->solid;
    out.solidArea = served_->solidArea;
  }
  return out;
}

bool TextureCache::HoldsAtSize(std::uint64_t id, int w, int h) const {
  const std::uint64_t idAndSize = Key(id, w, h).idAndSize;
  // The map hashes the colour too, so finding a size in any colour takes a walk over all entries.
  for (const auto& [key, e] : sized_)
    if (key.idAndSize == idAndSize) return true;
  return false;
}

bool TextureCache::KnownOpaque(const SpriteAsset& sprite, int w, int h, SDL_Color tint) const {
  const detail::SpriteImage* image = sprite.image.get();
  if (!image) return false;
  if (g_atDrawnSize && image->isVector() && w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide) {
    const std::uint32_t rgb = (std::uint32_t{tint.r} << 16) | (std::uint32_t{tint.g} << 8) | tint.b;
    // The baked texture is asked first, as GetTinted prefers it. lastFrame is left alone, so
    // asking does not count as drawing.
    for (const std::uint32_t key : {rgb, kUntinted})
      if (auto it = sized_.find(Key(image->id, w, h, key)); it != sized_.end()) return it->second.opaque;
    return false;
  }
  return image->surface && image->opaque;
}

void TextureCache::ForEachDrawnThisFrame(
    const std::function<void(const std::string&, int, int, std::uint32_t)>& f) const {
  // Walks the live map, so f must not call anything that makes or frees textures of this cache.
  for (const auto& [key, e] : sized_)
    if (e.lastFrame == frame_) f(e.path, e.w, e.h, e.rgb);
}

bool TextureCache::MakeAhead(const SpriteAsset& sprite, int w, int h, std::uint32_t rgb) {
  const detail::SpriteImage* image = sprite.image.get();
  // Drops the top byte, so the key equals the one GetTinted builds from a colour.
  rgb &= kUntinted;
  if (!image || !g_atDrawnSize || !image->isVector() || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
  if (sized_.count(Key(image->id, w, h, rgb))) return false;
  // Reserves for the worst case, an opaque copy as large as the picture: 1080 x 1920 needs
  // 16,588,800 bytes, more than the least budget.
  if (sizedBytes_ + static_cast<std::size_t>(w) * h * 4 * 2 > sizedBudgetBytes()) return false;  // with its copy
  Entry* made = Make(sprite, w, h, rgb, true);
  if (!made) return false;
  // Set only after Make, whose own eviction spares the new entry because it carries the current
  // frame. With 0 it also counts as undrawn in ReleaseUndrawn once a scene start is marked.
  made->lastFrame = 0;
  return true;
}

TextureCache::Entry* TextureCache::Make(const SpriteAsset& sprite, int w, int h, std::uint32_t rgb, bool ahead) {
  const detail::SpriteImage* image = sprite.image.get();
  Collect();
  // The pixels go straight into the texture's own memory (a picture kept on disk is read
  // into it), with no surface in between to fill and copy.
  SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  void* pixels = nullptr;
  int pitch = 0;
  if (!texture || SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) {
    Log::Errorf("render", "cannot make a texture of \"{}\": {}", sprite.path, SDL_GetError());
    if (texture) SDL_DestroyTexture(texture);
    return nullptr;
  }
  bool rasterOpaque = false;
  if (!image->RasteriseInto(w, h, rgb, pixels, pitch, rasterOpaque)) {
    SDL_UnlockTexture(texture);
    SDL_DestroyTexture(texture);
    return nullptr;
  }
  // The largest opaque rectangle, copied in the window's format.
  SDL_Texture* solid = nullptr;
  SDL_Rect solidArea{0, 0, 0, 0};
  // A window already in ARGB8888 gains nothing from a converted copy. w * h fits an int, as
  // callers keep both sides within kMaxSide.
  if (WindowFormat() != 0 && WindowFormat() != SDL_PIXELFORMAT_ARGB8888 && w * h >= kSolidMinPixels) {
    // The view borrows the locked pixels without copying them, so it must be used and freed before
    // SDL_UnlockTexture.
    SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, pitch, SDL_PIXELFORMAT_ARGB8888);
    if (view) solidArea = LargestOpaqueRect(view);
    if (view && solidArea.w * solidArea.h >= kSolidMinPixels) {
      SDL_Surface* part = SDL_CreateRGBSurfaceWithFormat(0, solidArea.w, solidArea.h, 32, WindowFormat());
      // Copies the pixels unchanged instead of blending them onto the empty target.
      SDL_SetSurfaceBlendMode(view, SDL_BLENDMODE_NONE);
      if (part && SDL_BlitSurface(view, &solidArea, part, nullptr) == 0) {
        solid = SDL_CreateTextureFromSurface(renderer_, part);
        if (solid) SDL_SetTextureBlendMode(solid, SDL_BLENDMODE_NONE);
      }
      SDL_FreeSurface(part);
    }
    SDL_FreeSurface(view);
    // solid and solidArea are set or cleared together; the byte count below relies on an empty
    // area meaning no copy.
    if (!solid) solidArea = {0, 0, 0, 0};
  }
  SDL_UnlockTexture(texture);
  SDL_SetTextureBlendMode(texture, rasterOpaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  if (!ahead) ++rasters_;
  if (rgb == kUntinted)
    pending_.erase(image->id);
  else
    pending_.erase(image->id ^ (std::uint64_t{1} << 63));
  Entry e{texture, sprite.image, frame_,
          (static_cast<std::size_t>(w) * h + static_cast<std::size_t>(solidArea.w) * solidArea.h) * 4, rasterOpaque, w, h,
          solid, solidArea, sprite.path, rgb};
  sizedBytes_ += e.bytes;
  // Each caller has already looked this key up and missed. Replacing a live entry here would leak
  // its textures and leave its bytes counted.
  sized_.insert_or_assign(Key(image->id, w, h, rgb), e);
  EvictOverBudget();
  auto found = sized_.find(Key(image->id, w, h, rgb));
  return found == sized_.end() ? nullptr : &found->second;
}

bool TextureCache::CopyWithSolidMiddle(SDL_Renderer* renderer, const Sized& sized, const SDL_FRect& dst) {
  const SDL_Rect& in = sized.solidArea;
  const int w = static_cast<int>(dst.w), h = static_cast<int>(dst.h);
  // The area must lie inside dst, or the widths and heights of the strips below would go negative.
  if (!sized.texture || !sized.solid || in.w <= 0 || in.x + in.w > w || in.y + in.h > h) return false;
  auto piece = [&](SDL_Texture* from, int x, int y, int pw, int ph, bool whole) {
    if (pw <= 0 || ph <= 0) return;
    const SDL_Rect src{x, y, pw, ph};
    const SDL_FRect to{dst.x + x, dst.y + y, static_cast<float>(pw), static_cast<float>(ph)};
    SDL_RenderCopyF(renderer, from, whole ? nullptr : &src, &to);
  };
  // The five pieces never overlap, so no translucent pixel is blended twice. For 100 x 80 with the
  // area at (10, 20), 60 x 40: above is 100 x 20, left 10 x 40, right 30 x 40 from x = 70, below
  // 100 x 20 from y = 60.
  piece(sized.texture, 0, 0, w, in.y, false);                           // above
  piece(sized.texture, 0, in.y, in.x, in.h, false);                     // left
  piece(sized.solid, in.x, in.y, in.w, in.h, true);                     // the middle
  piece(sized.texture, in.x + in.w, in.y, w - in.x - in.w, in.h, false);  // right
  piece(sized.texture, 0, in.y + in.h, w, h - in.y - in.h, false);        // below
  return true;
}

void TextureCache::Destroy(SizedMap::iterator it) {
  // Comes before the erase, so served_ never points at a freed entry.
  if (served_ == &it->second) served_ = nullptr;
  SDL_DestroyTexture(it->second.texture);
  if (it->second.solid) SDL_DestroyTexture(it->second.solid);
  sizedBytes_ -= it->second.bytes;
  sized_.erase(it);
}

std::size_t TextureCache::sizedBudgetBytes() const {
  int w = 0, h = 0;
  if (!renderer_ || SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return kMinSizedBudgetBytes;
  // Asked anew on each call, so it follows a resize: 1080 x 1920 allows 49,766,400 bytes, while
  // 640 x 480 gives 7,372,800 and is raised to the minimum.
  const std::size_t screens = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4 * kSizedBudgetScreens;
  return std::max(kMinSizedBudgetBytes, screens);
}

void TextureCache::EvictOverBudget() {
  const std::size_t budget = sizedBudgetBytes();
  while (sizedBytes_ > budget) {
    auto oldest = sized_.end();
    // Entries stamped with the current frame are passed over, so the total may stay above the
    // budget until a later eviction.
    for (auto it = sized_.begin(); it != sized_.end(); ++it)
      if (it->second.lastFrame < frame_ && (oldest == sized_.end() || it->second.lastFrame < oldest->second.lastFrame))
        oldest = it;
    if (oldest == sized_.end()) return;  // everything left is on screen now
    Destroy(oldest);
  }
}

void TextureCache::ReleaseUndrawn(std::size_t reserveBytes) {
  std::vector<SizedMap::iterator> undrawn;
  // Before the first MarkSceneStart sceneStart_ is 0, so nothing qualifies. Collecting iterators
  // first is sound because erasing from an unordered_map leaves the others valid.
  for (auto it = sized_.begin(); it != sized_.end(); ++it)
    if (it->second.lastFrame < sceneStart_) undrawn.push_back(it);
  std::sort(undrawn.begin(), undrawn.end(),
            [](const auto& a, const auto& b) { return a->second.lastFrame > b->second.lastFrame; });
  std::size_t kept = 0;
  for (auto it : undrawn) {
    // An entry that does not fit is freed, but smaller, older ones may still be kept: with 10 MiB
    // reserved, sizes 6, 5, 3 keep the 6 and the 3.
    if (kept + it->second.bytes <= reserveBytes) {
      kept += it->second.bytes;
      continue;
    }
    Destroy(it);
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
    // Taken before Destroy, which erases the entry and invalidates it.
    auto next = std::next(it);
    if (it->second.image.expired()) Destroy(it);
    it = next;
  }
}

}  // namespace tw
