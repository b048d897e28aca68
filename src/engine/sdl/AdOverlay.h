// Draws the advert the local ad network has on screen, above the game and its UI: a black
// full-screen backdrop, the creative fitted into it, a top strip with the "Ad" badge and a
// round close control, and for a rewarded video its countdown and a progress bar. Runs as
// an overlay pass of the SDL renderer installed after the UI's, so it covers everything.
// Textures are made when an ad opens or the screen size changes; other frames allocate nothing.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <array>
#include <memory>

#include "engine/sim/AdOverlayLayout.h"

namespace tw {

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
  void DrawCloseControl(const AdOverlayLayout::Box& box);
  void DrawCreative(const Picture& picture, const AdOverlayLayout::Box& box, float zoom);

  const LocalAdNetwork& network_;
  SDL_Renderer* renderer_ = nullptr;
  int width_ = 0, height_ = 0;  // the screen the labels were made for
  AdOverlayLayout layout_;
  bool ttfStarted_ = false;
  Label adBadge_, rewardIn_, rewardEarned_, seconds_;
  std::array<Label, 10> digits_{};
  SDL_Texture* creative_ = nullptr;
  const Picture* creativeSource_ = nullptr;
  const void* creativePixels_ = nullptr;  // the pixels the texture was made from
  std::shared_ptr<AdOverlay*> alive_;
};

}  // namespace tw
