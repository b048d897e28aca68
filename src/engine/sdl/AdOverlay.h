// Draws the advert the local ad network has on screen, above the game and its UI: a black
// full-screen backdrop, the creative fitted into it, a top strip with the "Ad" badge and a
// round close control, and for a rewarded video its countdown and a progress bar. Runs as
// an overlay pass of the SDL renderer installed after the UI's, so it covers everything.
// Textures (texts, the close control, the picture at its drawn size) are made when an ad
// opens or the screen size changes; other frames copy them pixel for pixel.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <array>
#include <memory>

#include "engine/sim/AdOverlayLayout.h"

namespace tw {

class FrameHash;

class LocalAdNetwork;
class SdlRenderer;
struct Picture;

class AdOverlay {
 public:
  // Shows what `network` has on screen; `network` must outlive the frames drawn with this.
  explicit AdOverlay(const LocalAdNetwork& network);
  ~AdOverlay();
  AdOverlay(const AdOverlay&) = delete;
  AdOverlay& operator=(const AdOverlay&) = delete;

  // Adds the drawing as an overlay pass of `renderer` (after the passes added before it). The
  // pass draws nothing once this object is gone.
  void Install(SdlRenderer& renderer);
  void Draw(SDL_Renderer* renderer);
  // Adds to `hash` what the pass would draw now, so an unchanged window frame can be left out.
  void Signature(FrameHash& hash) const;

  // True while an ad is on screen: its frames change (countdown, video) and must be drawn.
  bool visible() const;

 private:
  struct Label {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
  };
  void Bind(SDL_Renderer* renderer, int width, int height);
  void Release();
  Label Rasterise(TTF_Font* font, const char* text);
  void DrawLabel(const Label& label, float x, float centreY);
  void MakeCloseControl(int size);
  void DrawCloseControl(const AdOverlayLayout::Box& box);
  void DrawCreative(const Picture& picture, const AdOverlayLayout::Box& box);

  const LocalAdNetwork& network_;
  SDL_Renderer* renderer_ = nullptr;
  int width_ = 0, height_ = 0;  // the screen the labels were made for
  AdOverlayLayout layout_;
  bool ttfStarted_ = false;
  Label adBadge_, rewardIn_, rewardEarned_, seconds_;
  std::array<Label, 10> digits_{};
  SDL_Texture* creative_ = nullptr;  // the picture at its drawn size
  int creativeW_ = 0, creativeH_ = 0;
  SDL_Texture* closeControl_ = nullptr;
  int closeSize_ = 0;
  const Picture* creativeSource_ = nullptr;
  const void* creativePixels_ = nullptr;  // the pixels the texture was made from
  std::shared_ptr<AdOverlay*> alive_;
};

}  // namespace tw
