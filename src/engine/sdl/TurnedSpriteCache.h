// Pictures of slowly turning sprites, kept turned between frames.
//
// SDL's software renderer turns a picture by making and rotating a new surface on every
// call: the game's sun (334 px at 1080 x 1920, a few degrees a second) cost over a
// millisecond a frame that way. A sprite whose angle moved by at most one step since its
// last draw is instead drawn at its angle rounded to kStepDegrees, from a texture turned
// here once per step (nearest sampling, as SDL turns with) and then copied; one that turns
// faster (a tumbling bottle, the ball in flight) is turned by SDL at its exact angle as
// before. The picture's pixels are read back once per entry. Entries not drawn for a while
// are freed.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tw::detail {

class TurnedSpriteCache {
 public:
  // Half a degree: at the rim of a 334 px sun the rounding moves no pixel by more than 0.75.
  static constexpr double kStepDegrees = 0.5;
  // Smaller pictures turn cheaply enough; larger ones than this are not kept (memory).
  static constexpr int kMinSide = 64, kMaxSide = 1024;
  static constexpr int kKeptFrames = 120;

  explicit TurnedSpriteCache(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~TurnedSpriteCache();
  TurnedSpriteCache(const TurnedSpriteCache&) = delete;
  TurnedSpriteCache& operator=(const TurnedSpriteCache&) = delete;

  // Starts a frame: entries not drawn for kKeptFrames frames are freed.
  void BeginFrame();

  // Draws `texture` (which blends, with neutral colour and alpha modulation) into `dst`
  // (whole pixels) turned `sdlDegrees` as SDL_RenderCopyEx turns (clockwise on screen)
  // about the centre of `dst`. `picture` names the picture and its size (unique for the
  // run). False when it is not drawn here (a fast turn, a first draw, a size out of range,
  // no render targets): the caller turns it directly.
  bool Draw(std::uint64_t picture, SDL_Texture* texture, const SDL_FRect& dst, double sdlDegrees,
            SDL_RendererFlip flip);

  std::size_t size() const { return entries_.size(); }
  std::uint64_t turns() const { return turns_; }  // pictures turned into the cache so far

 private:
  struct Entry {
    SDL_Texture* turned = nullptr;  // W x H, the picture turned by `step` steps in its middle
    SDL_Texture* source = nullptr;  // whose pixels `pixels` holds
    std::vector<Uint32> pixels;     // w x h ARGB
    int w = 0, h = 0, W = 0, H = 0;
    long step = 0;
    bool valid = false;
    double lastDegrees = 0;  // the angle last asked for, exact
    std::uint64_t lastFrame = 0;
  };
  bool ReadPixels(Entry& e, SDL_Texture* texture);
  bool Turn(Entry& e, long step, SDL_RendererFlip flip);

  SDL_Renderer* renderer_;
  std::unordered_map<std::uint64_t, Entry> entries_;
  std::uint64_t frame_ = 0;
  std::uint64_t turns_ = 0;
};

}  // namespace tw::detail
