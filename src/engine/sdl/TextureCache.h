// Textures of sprite images for one SDL renderer, made at first use and kept while the
// sprite's image lives. Sprites made from surfaces (text) go through the same cache.
//
// A vector picture (SVG) is also rasterised at the pixel size it is drawn at, so an
// upright sprite is a plain copy instead of a stretch of a picture made at another size.
// Those textures are keyed by image and size and bounded by sizedBudgetBytes(): the ones
// not drawn for the longest time go first, never one drawn in the current frame.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/sdl/SpriteImage.h"

namespace tw {

// The largest rectangle of `argb` (ARGB8888) whose every pixel has alpha 255; empty if none.
SDL_Rect LargestOpaqueRect(const SDL_Surface* argb);

class TextureCache {
 public:
  // Full screens of pixels the sized textures may hold (ARGB, 4 bytes each). A level's
  // screen is a little over two (the sky, the hills, the ground, the slingshot, the
  // bottles; in a window also the opaque copies). What a scene left behind goes when the
  // next has settled (ReleaseUndrawn), so the budget bounds what one scene gathers: the
  // sizes of a zoom, the interface's pictures.
  static constexpr int kSizedBudgetScreens = 6;
  // The least budget, for a small or unknown output: 12 MiB.
  static constexpr std::size_t kMinSizedBudgetBytes = std::size_t{12} << 20;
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

  // A texture to draw the sprite `w` x `h` pixels with the colour `tint` multiplied in.
  // A steady tint (a theme's sky) is baked into the texture's pixels once, so drawing it is
  // a plain copy; `tinted` then says the texture needs no colour modulation. While the tint
  // or size is changing, the untinted texture serves and `tinted` is false; a picture seen
  // at a size for the first time is baked in its first colour at once.
  struct Sized {
    SDL_Texture* texture = nullptr;
    bool opaque = false;
    bool tinted = false;
    // For a large picture of exactly the asked size: its largest rectangle without a
    // transparent pixel (`solidArea`, in the picture's pixels), in the window's own pixel
    // format, which the software renderer copies as it is instead of converting or
    // blending pixel by pixel (the full-screen sky at 1080 x 1920: about half the time; the
    // hills, the ground and the rock are opaque inside their outlines). Only for drawing at
    // full alpha with no colour left to modulate; nullptr otherwise.
    SDL_Texture* solid = nullptr;
    SDL_Rect solidArea{0, 0, 0, 0};
  };
  Sized GetTinted(const SpriteAsset& sprite, int w, int h, SDL_Color tint);
  // Makes the texture of the sprite at `w` x `h` in `rgb` (0xRRGGBB) before it is first drawn,
  // when the cache has none and its budget has room for it without pushing anything out. It
  // counts as drawn longest ago (the first to go when room is needed) and not as a raster
  // of this frame (a frame unchanged otherwise stays unchanged). True when one was made.
  bool MakeAhead(const SpriteAsset& sprite, int w, int h, std::uint32_t rgb);
  // Calls `f(path, w, h, rgb)` for every texture of a drawn size that the current frame drew
  // (the sprite's path as it was loaded, its size, the colour baked in or 0xFFFFFF).
  void ForEachDrawnThisFrame(const std::function<void(const std::string&, int, int, std::uint32_t)>& f) const;
  // Whether the sprite drawn `w` x `h` in `tint` is known to have no transparent pixel,
  // from a texture this cache already holds; nothing is made (the cover test walks a frame
  // before it is drawn; a picture not made yet is drawn over a clear).
  bool KnownOpaque(const SpriteAsset& sprite, int w, int h, SDL_Color tint) const;
  // Copies `sized` 1:1 to `dst` (whole pixels, its texture's size), its opaque middle from
  // the window-format copy when there is one, the rest with the texture's blend mode. For
  // full alpha and no colour left to modulate only; false (nothing drawn) otherwise.
  static bool CopyWithSolidMiddle(SDL_Renderer* renderer, const Sized& sized, const SDL_FRect& dst);
  // On by default. Off, every picture is drawn from its one plain texture, stretched to the
  // drawn size, as the renderer once did: tests and benchmarks compare the two looks and
  // costs in one process.
  static void SetRasteriseAtDrawnSize(bool on);
  static bool rasteriseAtDrawnSize();
  // The pixel format of the frame drawn into (found from the renderer's window when not
  // set; offscreen frames are ARGB8888 like the textures, so they need no copies).
  void SetOutputFormat(std::uint32_t format) {
    windowFormat_ = format;
    windowFormatKnown_ = true;
  }
  // Starts a frame: textures used from now on count as used in it.
  void BeginFrame() { ++frame_; }
  // The scene changed: the pictures drawn from the next frame on are the new scene's.
  void MarkSceneStart() { sceneStart_ = frame_ + 1; }
  // Lets go of the sized textures not drawn since MarkSceneStart (the scene left behind:
  // its pictures would otherwise stay until the budget pushes them out, which a scene that
  // draws less than the budget never does), keeping the most recently drawn of them up to
  // `reserveBytes`: what a Retry or a way back draws again soonest.
  void ReleaseUndrawn(std::size_t reserveBytes);
  // Frees the textures whose images nobody holds any more. Runs by itself whenever a new
  // texture is made.
  void Collect();
  std::size_t size() const { return entries_.size(); }
  std::size_t sizedBytes() const { return sizedBytes_; }
  // The bytes the sized textures may hold for the renderer's present output size.
  std::size_t sizedBudgetBytes() const;
  std::uint64_t rasterCount() const { return rasters_; }  // sized rasters made so far
  // Draws served by a texture of another size while the size settled. A frame that used
  // one is not final: the next frame is drawn again even if nothing else changed.
  std::uint64_t standInCount() const { return standIns_; }

  static constexpr int kMaxSide = 8192;  // larger requests use the plain texture
  // Pictures with an opaque rectangle of at least this many pixels get a copy of it in the
  // window's format.
  static constexpr int kSolidMinPixels = 128 * 128;

 private:
  struct Entry {
    SDL_Texture* texture = nullptr;
    std::weak_ptr<const detail::SpriteImage> image;
    std::uint64_t lastFrame = 0;
    std::size_t bytes = 0;  // sized entries only
    bool opaque = false;
    int w = 0, h = 0;
    SDL_Texture* solid = nullptr;  // see Sized::solid
    SDL_Rect solidArea{0, 0, 0, 0};
    std::string path;  // the sprite's (sized entries only)
    std::uint32_t rgb = 0xFFFFFF;
  };
  // The size a picture was last asked for that the cache did not have.
  struct Pending {
    int w = 0, h = 0;
    std::uint32_t rgb = 0;
    int frames = 0;
  };
  // Image, size and baked tint (0xFFFFFF: none).
  struct SizedKey {
    std::uint64_t idAndSize;
    std::uint32_t rgb;
    bool operator==(const SizedKey&) const = default;
  };
  struct SizedKeyHash {
    std::size_t operator()(const SizedKey& k) const {
      return std::hash<std::uint64_t>()(k.idAndSize ^ (std::uint64_t{k.rgb} << 40));
    }
  };
  using SizedMap = std::unordered_map<SizedKey, Entry, SizedKeyHash>;
  static constexpr std::uint32_t kUntinted = 0xFFFFFF;
  static SizedKey Key(std::uint64_t id, int w, int h, std::uint32_t rgb = kUntinted) {
    return {(id << 28) | (static_cast<std::uint64_t>(w) << 14) | static_cast<std::uint64_t>(h), rgb};
  }
  // `ahead`: made by MakeAhead, not for this frame's drawing.
  Entry* Make(const SpriteAsset& sprite, int w, int h, std::uint32_t rgb, bool ahead = false);
  // Whether a texture of the image at w x h is held, in any colour.
  bool HoldsAtSize(std::uint64_t id, int w, int h) const;
  void Destroy(SizedMap::iterator it);
  void EvictOverBudget();

  // The pixel format of the window the renderer draws into; 0 when it draws offscreen.
  std::uint32_t WindowFormat();

  SDL_Renderer* renderer_;
  std::uint32_t windowFormat_ = 0;
  bool windowFormatKnown_ = false;
  Entry* served_ = nullptr;  // the sized entry GetSized last served at its exact size
  std::unordered_map<std::uint64_t, Entry> entries_;  // plain textures by image id
  SizedMap sized_;
  std::unordered_map<std::uint64_t, Pending> pending_;
  std::size_t sizedBytes_ = 0;
  std::uint64_t frame_ = 1;
  std::uint64_t sceneStart_ = 0;
  std::uint64_t rasters_ = 0;
  std::uint64_t standIns_ = 0;
};

}  // namespace tw
