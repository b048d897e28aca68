/*
 * Paints the current advert over a finished frame and keeps what it needs as ready textures. Each
 * pass starts in Draw, which asks the network what is shown, lets Bind refresh the texts, layout
 * and close control for this renderer and size, and then paints from back to front. The scaled
 * picture has its own cache, keyed by its source and pixels, which DrawCreative fills on demand.
 * Release empties both caches together. Signature reads the same network state without drawing, so
 * it must take in whatever changes the picture.
 */
#include "engine/sdl/AdOverlay.h"
#include "engine/ui/FontLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/sdl/FrameHash.h"
#include "engine/sdl/SdlRenderer.h"
#include "engine/sim/LocalAdNetwork.h"
#include "platform/log.h"

namespace tw {
namespace {

constexpr const char* kFontBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr int kCircleSegments = 40;

}  // namespace

// The shared cell holds this object's address; the passes given to the renderer keep only weak
// references to it, so they can outlast the overlay.
AdOverlay::AdOverlay(const LocalAdNetwork& network) : network_(network), alive_(std::make_shared<AdOverlay*>(this)) {}

AdOverlay::~AdOverlay() {
  *alive_ = nullptr;
  // Textures go before the font library is shut down. The renderer that made them must still exist
  // here, because SDL destroys a renderer's textures along with it.
  Release();
  // Quits only if Bind got the library started, which keeps start and stop paired.
  if (ttfStarted_) ttf::Quit();
}

void AdOverlay::Install(SdlRenderer& renderer) {
  // Capturing the weak pointer instead of this lets each call find out whether the overlay still
  // exists.
  std::weak_ptr<AdOverlay*> weak = alive_;
  renderer.AddOverlayPass(
      [weak](SDL_Renderer* r) {
        if (auto alive = weak.lock(); alive && *alive) (*alive)->Draw(r);
      },
      [weak](FrameHash& hash) {
        if (auto alive = weak.lock(); alive && *alive) (*alive)->Signature(hash);
      });
}

bool AdOverlay::visible() const { return network_.shown() != nullptr; }

void AdOverlay::Signature(FrameHash& hash) const {
  const ShownAd* ad = network_.shown();
  // Added even without an ad, so that the frame after an ad closes hashes differently from the
  // last one that showed it.
  hash.Add(ad != nullptr);
  if (!ad) return;
  // The picture depends on the advert, its format and how long it has been up (the
  // rewarded video's progress, the close control's countdown): twenty steps a second.
  hash.Add(ad).Add(ad->creative).Add(ad->format).Add(ad->rewardEarned);
  // Truncation makes steps of 0.05 s: 1.23 s gives 24 and 1.27 s gives 25, so frames within one
  // step hash alike.
  hash.Add(static_cast<long>(ad->seconds * 20.0f));
}

// Resets each label and pointer to empty as well as freeing it, so a second call does nothing.
// Clearing the picture's source and pixel keys forces DrawCreative to scale it again for the next
// layout.
void AdOverlay::Release() {
  auto free = [](Label& l) {
    if (l.texture) SDL_DestroyTexture(l.texture);
    l = Label{};
  };
  free(adBadge_);
  free(rewardIn_);
  free(rewardEarned_);
  free(seconds_);
  for (Label& d : digits_) free(d);
  if (creative_) SDL_DestroyTexture(creative_);
  creative_ = nullptr;
  if (closeControl_) SDL_DestroyTexture(closeControl_);
  closeControl_ = nullptr;
  creativeSource_ = nullptr;
  creativePixels_ = nullptr;
}

// Renders in white because a colour modulation multiplies: white can be tinted to whatever colour
// is wanted afterwards. A failure yields a label without a texture, which DrawLabel skips.
AdOverlay::Label AdOverlay::Rasterise(TTF_Font* font, const char* text) {
  Label label;
  if (!font) return label;
  SDL_Surface* glyphs = ttf::RenderUTF8_Blended(font, text, SDL_Color{255, 255, 255, 255});
  if (!glyphs) return label;
  label.texture = SDL_CreateTextureFromSurface(renderer_, glyphs);
  label.width = glyphs->w;
  label.height = glyphs->h;
  SDL_FreeSurface(glyphs);
  return label;
}

// Texts and layout for this renderer and screen size; made again only when either changes.
void AdOverlay::Bind(SDL_Renderer* renderer, int width, int height) {
  if (renderer == renderer_ && width == width_ && height == height_) return;
  Release();
  // Set before anything below, since MakeCloseControl and Rasterise create their textures on
  // renderer_.
  renderer_ = renderer;
  width_ = width;
  height_ = height;
  layout_ = AdOverlayLayout::For(width, height);
  // Made ahead of the font work, so an ad keeps its close control even when the early returns
  // below leave the texts empty.
  MakeCloseControl(static_cast<int>(layout_.closeButton.w));
  if (!ttfStarted_) {
    if (ttf::Init() != 0) {
      Log::Errorf("ads", "the advert's texts cannot be drawn: {}", TTF_GetError());
      return;
    }
    ttfStarted_ = true;
  }
  TTF_Font* font = ttf::OpenFont(kFontBold, static_cast<int>(layout_.textPixels));
  if (!font) {
    Log::Errorf("ads", "cannot open the advert's font: {}", TTF_GetError());
    return;
  }
  // Tinted here once: changing a texture's tint makes the software renderer rebuild its blit.
  adBadge_ = Rasterise(font, "Ad");
  if (adBadge_.texture) SDL_SetTextureColorMod(adBadge_.texture, 30, 30, 30);
  rewardIn_ = Rasterise(font, "Reward in ");
  rewardEarned_ = Rasterise(font, "Reward earned");
  if (rewardEarned_.texture) SDL_SetTextureColorMod(rewardEarned_.texture, 140, 230, 120);
  seconds_ = Rasterise(font, " s");
  const char digits[] = "0123456789";
  // One texture per digit lets Draw compose any countdown without rasterising text during a frame.
  for (int i = 0; i < 10; ++i) {
    const char text[2] = {digits[i], 0};
    digits_[static_cast<std::size_t>(i)] = Rasterise(font, text);
  }
  ttf::CloseFont(font);
}

void AdOverlay::DrawLabel(const Label& label, float x, float centreY) {
  if (!label.texture) return;
  const SDL_FRect dst{x, centreY - label.height * 0.5f, static_cast<float>(label.width),
                      static_cast<float>(label.height)};
  SDL_RenderCopyF(renderer_, label.texture, nullptr, &dst);
}

// The close control, drawn once into its own texture (see MakeCloseControl) and copied
// pixel for pixel each frame.
void AdOverlay::DrawCloseControl(const AdOverlayLayout::Box& box) {
  if (!closeControl_) return;
  const SDL_Rect dst{static_cast<int>(box.x), static_cast<int>(box.y), closeSize_, closeSize_};
  SDL_RenderCopy(renderer_, closeControl_, nullptr, &dst);
}

// A white disc with a dark rim and a dark cross: readable over any creative.
void AdOverlay::MakeCloseControl(int size) {
  closeSize_ = size;
  closeControl_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, size, size);
  if (!closeControl_) return;
  // The pass may itself be drawing into a texture, so the current target is remembered and put
  // back at the end.
  SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
  SDL_SetRenderTarget(renderer_, closeControl_);
  // Cleared to full transparency so that the corners outside the disc stay invisible once the
  // texture is blended.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
  SDL_RenderClear(renderer_);
  const AdOverlayLayout::Box box{0, 0, static_cast<float>(size), static_cast<float>(size)};
  const float cx = box.x + box.w * 0.5f, cy = box.y + box.h * 0.5f;
  // Builds a triangle fan: vertex 0 is the centre and 1 to 40 lie on the rim.
  auto disc = [&](float radius, SDL_Color color) {
    std::array<SDL_Vertex, kCircleSegments + 1> v{};
    std::array<int, kCircleSegments * 3> idx{};
    v[0] = {{cx, cy}, color, {0, 0}};
    for (int i = 0; i < kCircleSegments; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / kCircleSegments;
      v[static_cast<std::size_t>(i + 1)] = {{cx + radius * std::cos(a), cy + radius * std::sin(a)}, color, {0, 0}};
      idx[static_cast<std::size_t>(i * 3)] = 0;
      idx[static_cast<std::size_t>(i * 3 + 1)] = i + 1;
      // The modulo closes the circle: for i = 39 it gives 40 % 40 + 1 = 1, the first rim vertex.
      idx[static_cast<std::size_t>(i * 3 + 2)] = (i + 1) % kCircleSegments + 1;
    }
    SDL_RenderGeometry(renderer_, nullptr, v.data(), static_cast<int>(v.size()), idx.data(),
                       static_cast<int>(idx.size()));
  };
  const float r = box.w * 0.5f;
  disc(r, SDL_Color{40, 40, 48, 255});
  // The smaller white disc leaves the outer 12% of the radius dark as the rim.
  disc(r * 0.88f, SDL_Color{250, 250, 250, 255});
  // The cross: two bars turned 45 degrees.
  const float arm = r * 0.42f, half = std::max(1.5f, r * 0.09f);
  const SDL_Color ink{40, 40, 48, 255};
  for (int k = 0; k < 2; ++k) {
    const float dx = (k == 0 ? arm : -arm) * 0.7071f, dy = arm * 0.7071f;
    const float len = std::sqrt(dx * dx + dy * dy);
    // The bar's direction turned by 90 degrees and scaled to half its width; adding and
    // subtracting it at both ends gives the four corners.
    const float nx = -dy / len * half, ny = dx / len * half;
    const std::array<SDL_Vertex, 4> quad{{{{cx - dx + nx, cy - dy + ny}, ink, {0, 0}},
                                          {{cx - dx - nx, cy - dy - ny}, ink, {0, 0}},
                                          {{cx + dx - nx, cy + dy - ny}, ink, {0, 0}},
                                          {{cx + dx + nx, cy + dy + ny}, ink, {0, 0}}}};
    const std::array<int, 6> idx{0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(renderer_, nullptr, quad.data(), 4, idx.data(), 6);
  }
  SDL_SetRenderTarget(renderer_, previous);
  SDL_SetTextureBlendMode(closeControl_, SDL_BLENDMODE_BLEND);
}

// The picture as large as fits the box, centred. It is scaled once, when it (or the screen)
// changes, so each frame copies it pixel for pixel, which allocates nothing.
void AdOverlay::DrawCreative(const Picture& picture, const AdOverlayLayout::Box& box) {
  if (picture.empty()) return;
  // The keys are stored before the scaling is tried, so a picture that fails is not tried again
  // each frame, only after a change or a Release.
  if (picture.rgba.data() != creativePixels_ || &picture != creativeSource_) {
    if (creative_) SDL_DestroyTexture(creative_);
    creative_ = nullptr;
    creativeSource_ = &picture;
    creativePixels_ = picture.rgba.data();
    // The smaller ratio makes both sides fit: an 800x400 picture in a 400x400 box gets 0.5 and
    // becomes 400x200.
    const float scale = std::min(box.w / static_cast<float>(picture.width), box.h / static_cast<float>(picture.height));
    // At least one pixel each way, as a very long thin picture could otherwise truncate to zero.
    const int w = std::max(1, static_cast<int>(picture.width * scale)),
              h = std::max(1, static_cast<int>(picture.height * scale));
    // This surface borrows the picture's pixels without copying them, and they are only read;
    // freeing it leaves them alone.
    SDL_Surface* source =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(picture.rgba.data()), picture.width,
                                           picture.height, 32, picture.width * 4, SDL_PIXELFORMAT_RGBA32);
    SDL_Surface* fitted = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (source && fitted) {
      // Copies colour and alpha as they are instead of blending them with the empty target
      // surface.
      SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
      SDL_BlitScaled(source, nullptr, fitted, nullptr);
      creative_ = SDL_CreateTextureFromSurface(renderer_, fitted);
      creativeW_ = w;
      creativeH_ = h;
    }
    if (source) SDL_FreeSurface(source);
    if (fitted) SDL_FreeSurface(fitted);
    if (creative_) SDL_SetTextureBlendMode(creative_, SDL_BLENDMODE_NONE);
  }
  if (!creative_) return;
  const SDL_Rect dst{static_cast<int>(box.x + (box.w - creativeW_) * 0.5f),
                     static_cast<int>(box.y + (box.h - creativeH_) * 0.5f), creativeW_, creativeH_};
  SDL_RenderCopy(renderer_, creative_, nullptr, &dst);
}

void AdOverlay::Draw(SDL_Renderer* renderer) {
  const ShownAd* ad = network_.shown();
  if (!ad || !ad->creative) return;
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(renderer, &width, &height) != 0 || width <= 0 || height <= 0) return;
  // Must come before any use of layout_ or the labels, which belong to one renderer and size.
  Bind(renderer, width, height);
  const AdOverlayLayout& l = layout_;

  // Lifts any clip left by earlier drawing, so the backdrop reaches the whole screen.
  SDL_RenderSetClipRect(renderer, nullptr);
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderFillRect(renderer, nullptr);

  const bool rewarded = ad->format == AdFormat::Rewarded;
  // The length check avoids dividing by zero; 6 s of a 30 s video gives 0.2, the filled share of
  // the bar.
  const float played = rewarded && ad->length > 0 ? std::clamp(ad->seconds / ad->length, 0.0f, 1.0f) : 0;
  DrawCreative(*ad->creative, l.creative);

  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer, 16, 18, 24, 230);
  const SDL_FRect bar{l.bar.x, l.bar.y, l.bar.w, l.bar.h};
  SDL_RenderFillRectF(renderer, &bar);

  // The "Ad" badge: a yellow tag at the left of the strip.
  const float midY = l.bar.y + l.bar.h * 0.5f;
  const float pad = l.textPixels * 0.4f;
  if (adBadge_.texture) {
    SDL_SetRenderDrawColor(renderer, 246, 196, 42, 255);
    const SDL_FRect tag{pad, midY - adBadge_.height * 0.5f - 2, adBadge_.width + 2 * pad, adBadge_.height + 4.0f};
    SDL_RenderFillRectF(renderer, &tag);
    DrawLabel(adBadge_, 2 * pad, midY);
  }

  if (rewarded) {
    // The tag ends at the badge's width plus 3 pads, so this leaves a gap of 2 pads.
    float x = adBadge_.width + 5 * pad;
    if (ad->rewardEarned) {
      DrawLabel(rewardEarned_, x, midY);
    } else {
      // Whole seconds left, counted up so "5" shows for the first second of a 5 s video.
      const int left = std::max(0, static_cast<int>(std::ceil(ad->length - ad->seconds - 1e-4f)));
      DrawLabel(rewardIn_, x, midY);
      x += rewardIn_.width;
      char text[8];
      int n = 0;
      // Stores digits from the lowest up, so 12 becomes "21" and the loop below reads it
      // backwards. Testing n == 0 makes zero still produce one digit.
      for (int v = left; n == 0 || v > 0; v /= 10) text[n++] = static_cast<char>('0' + v % 10);
      while (n > 0) {
        const Label& d = digits_[static_cast<std::size_t>(text[--n] - '0')];
        DrawLabel(d, x, midY);
        x += d.width;
      }
      DrawLabel(seconds_, x, midY);
    }
    SDL_SetRenderDrawColor(renderer, 60, 60, 70, 255);
    const SDL_FRect track{l.progress.x, l.progress.y, l.progress.w, l.progress.h};
    SDL_RenderFillRectF(renderer, &track);
    SDL_SetRenderDrawColor(renderer, 246, 196, 42, 255);
    const SDL_FRect fill{l.progress.x, l.progress.y, l.progress.w * played, l.progress.h};
    SDL_RenderFillRectF(renderer, &fill);
  }
  // Drawn last so that nothing covers it.
  DrawCloseControl(l.closeButton);
}

}  // namespace tw
