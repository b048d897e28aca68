// Pictures made of several copies (a nine-sliced panel: corners, stretched edges and
// centre), composed once into a texture of the size they are shown and then drawn as one
// copy. The software renderer's stretching blits are slow: the level's ball counter, a
// small sliced panel, cost a third of a millisecond a frame at 1080 x 1920 drawn slice by
// slice. Entries not drawn for a while are freed.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace tw::detail {

class ComposedPictures {
 public:
  static constexpr int kKeptFrames = 120;
  static constexpr int kMaxSide = 2048;

  explicit ComposedPictures(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~ComposedPictures();
  ComposedPictures(const ComposedPictures&) = delete;
  ComposedPictures& operator=(const ComposedPictures&) = delete;

  void BeginFrame();

  // Draws the picture named `key` (unique for what `compose` draws and its size) at `dst`
  // (whole pixels), blended, with the colour and alpha modulation `mod`. `compose` draws
  // the picture into a target of dst's size, origin at its top-left corner; it is called
  // when the entry is new, its size changed or `source` (the texture it copies) changed.
  // `compose` must copy without blending (the copies then keep their own alpha) and must
  // not overlap its copies. False when it cannot be kept (the caller draws it directly).
  using Compose = std::function<void(SDL_Renderer* renderer, const SDL_FRect& into)>;
  bool Draw(std::uint64_t key, const void* source, const SDL_FRect& dst, SDL_Color mod, const Compose& compose);

  std::size_t size() const { return entries_.size(); }
  std::uint64_t composed() const { return composed_; }  // pictures composed so far

 private:
  struct Entry {
    SDL_Texture* texture = nullptr;
    const void* source = nullptr;
    int w = 0, h = 0;
    std::uint64_t lastFrame = 0;
  };
  SDL_Renderer* renderer_;
  std::unordered_map<std::uint64_t, Entry> entries_;
  std::uint64_t frame_ = 0;
  std::uint64_t composed_ = 0;
};

}  // namespace tw::detail
