// Draws the UI: every enabled root canvas after the world (lowest sortingOrder first, the
// hierarchy in order inside each), then the toast on top. It runs as an overlay pass of the
// SDL renderer, so it draws into the window or the offscreen frame alike.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ui/ComposedPictures.h"
#include "engine/ui/UiLayout.h"

namespace tw {

class FrameHash;
class SdlRenderer;
class TextureCache;

class UiRenderer {
 public:
  UiRenderer();
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  // Adds this renderer's drawing as an overlay pass of `renderer`. Both must outlive the
  // frames drawn with it; the pass draws nothing once this object is gone.
  void Install(SdlRenderer& renderer);
  // Draws every canvas and the toast into `renderer`'s current target.
  void Draw(SDL_Renderer* renderer);
  // Whether this frame's interface paints the whole screen opaquely (see FirstSeenNode).
  bool CoversScreen();
  // Lets go of every texture, text and font it holds; the next Draw makes what it shows
  // again, as at a start.
  void ReleaseGraphics() { BindRenderer(nullptr); }
  // Adds to `hash` everything Draw would draw now (places, colours, pictures, texts, the
  // toast), without drawing.
  void Signature(FrameHash& hash);
  // After Signature: where on screen the picture differs from the one the last Draw made
  // (the old and the new place of every object that moved or changed). False when that
  // cannot be told (canvases or objects shown or hidden, a text not drawn yet at its size,
  // a picture rasterised, the toast): then the whole frame must be drawn. An empty area
  // with true: nothing of the interface changed.
  bool ChangedArea(SDL_Rect& area) const;

  // Texts rasterised since creation (each change of text, size or wrap width counts one).
  std::uint64_t rasterCount() const { return rasterCount_; }

  // The font size in pixels that makes a text measured `textW` x `textH` pixels at `px`
  // fit a `boxW` x `boxH` box: `px` when it fits, else scaled down (at least 1).
  static int FittedPixels(int px, int textW, int textH, float boxW, float boxH);

 private:
  // A text turned into textures: the white glyphs (tinted when drawn) and their rim.
  struct Raster {
    SDL_Texture* fill = nullptr;
    SDL_Texture* outline = nullptr;
    int width = 0, height = 0;  // of `fill`, pixels
    int outlinePx = 0;
    void Free();
  };
  struct TextEntry {
    ObjectHandle owner;
    std::uint32_t revision = 0;
    int pixelSize = 0, wrapWidth = 0, outlinePx = 0;
    Raster raster;
    // Where the last draw put the text (rim included), relative to its box's whole-pixel
    // corner, and what that depended on (the text, its look, its box's size).
    std::uint64_t placedFor = 0;
    SDL_Rect placed{0, 0, 0, 0};
  };
  // One object of a frame, as Signature saw it: what it shows and which pixels it may touch.
  struct Shown {
    ObjectHandle object;
    std::uint64_t look = 0;
    SDL_Rect bounds{0, 0, 0, 0};
    bool known = true;  // false: its pixels cannot be told before it is drawn
  };
  // A best-fit text's size measured at its own font size, so that fitting it every frame
  // needs no font.
  struct Measure {
    ObjectHandle owner;
    std::uint32_t revision = 0;
    int pixelSize = 0;
    bool bold = false;
    int w = 0, h = 0;
  };
  struct PictureEntry {
    ObjectHandle owner;
    const void* frame = nullptr;
    std::uint64_t serial = 0;
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
  };

  void BindRenderer(SDL_Renderer* renderer);
  bool PaintsWholeScreen(const ui::Node& n) const;
  std::size_t FirstSeenNode() const;
  void DrawImage(const ui::Node& n, const Image& image);
  void DrawRawImage(const ui::Node& n, const RawImage& raw);
  void DrawText(const ui::Node& n, const Text& text);
  void DrawToast();
  void SetClip(const ui::Node* n);
  SDL_Rect Bounds(const ui::Node& n, const Text* text, bool& known) const;
  std::uint64_t TextPlacementKey(const ui::Node& n, const Text& text) const;
  SDL_Rect ClipRect(const ui::Node& n) const;
  void Sweep();
  TTF_Font* Font(bool bold, int pixelSize, int outlinePx);
  bool RenderText(const std::string& text, bool bold, int pixelSize, int wrapWidth, int hAlign, int outlinePx,
                  SDL_Surface*& fill, SDL_Surface*& rim);
  bool Rasterise(const std::string& text, bool bold, int pixelSize, int wrapWidth, int hAlign, int outlinePx,
                 Raster& out);
  void DrawRaster(const Raster& r, const Rect& box, int alignment, Color color, Color outline, float alpha);
  SDL_FRect ToSdl(const Rect& r) const;

  SDL_Renderer* renderer_ = nullptr;
  // The pictures' textures: the SDL renderer's own cache when this draws as its overlay
  // pass (one budget for every picture of the frame, and what a scene left behind is let
  // go with the world's), else a cache of this renderer's.
  TextureCache* textures_ = nullptr;
  std::unique_ptr<TextureCache> ownTextures_;
  const SdlRenderer* sharedFrom_ = nullptr;  // whose cache textures_ is, when shared
  std::unique_ptr<detail::ComposedPictures> composed_;  // sliced panels, composed at their size
  // One open font a face (regular, bold), set to the size and outline of the text at hand:
  // each open font holds its own FreeType face, HarfBuzz tables and glyph cache (about
  // 0.35 MB), and a session draws texts at a dozen sizes. Texts are rasterised only when
  // they change (and mostly come from the text disk cache), so the switches are rare.
  struct Face {
    TTF_Font* font = nullptr;
    int pixelSize = 0, outlinePx = 0;
  };
  Face faces_[2];  // regular, bold
  std::unordered_map<std::uint32_t, TextEntry> texts_;        // by the Text's handle slot
  std::unordered_map<std::uint32_t, Measure> measures_;       // by the Text's handle slot
  std::unordered_map<std::uint32_t, PictureEntry> pictures_;  // by the RawImage's handle slot
  Raster toastRaster_;
  std::string toastText_;
  int toastPixelSize_ = 0;
  SpriteRef toastSprite_;
  bool toastSpriteTried_ = false;
  std::vector<ui::Node> nodes_;
  float screenHeight_ = 0;
  bool clipping_ = false;
  Rect clip_;
  // The clip the frame is drawn under (a redraw of part of the screen); nodes' own clips
  // are cut to it.
  bool frameClipped_ = false;
  SDL_Rect frameClip_{0, 0, 0, 0};
  // This frame's objects (from Signature) and those of the frame last drawn.
  std::vector<Shown> signed_, drawn_;
  std::uint64_t signedBase_ = 0, drawnBase_ = 0;
  bool signedThisFrame_ = false, drawnKnown_ = false;
  bool ttfStarted_ = false;
  bool fontFailed_ = false;
  std::uint64_t rasterCount_ = 0;
  std::shared_ptr<UiRenderer*> alive_;  // the installed pass draws through this while we live
};

}  // namespace tw
