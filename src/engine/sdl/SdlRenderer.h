// Draws the world every frame: every enabled renderer of an active object, sorted by sorting
// layer, sorting order and depth, through the main camera; then the overlay passes (the UI
// canvas) in the order they were added; then presents. Steady-state frames allocate nothing.
//
// With SetSkipUnchanged(true) a frame that would show exactly the last presented picture
// (same sprites at the same places, colours, texts and panels) is neither drawn nor
// presented: the frame is first walked without drawing to hash what it would draw. When
// only overlay passes that can tell where their picture changed (the UI) changed, only
// that part of the frame is drawn again, under a clip, and only it is presented: the rest
// of the frame is still the last one's (a title sliding by a pixel on an idle menu costs a
// strip of the screen, not the whole of it).
#pragma once

#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/sdl/DrawContext.h"
#include "engine/sdl/FrameHash.h"
#include "engine/sdl/PictureReadAhead.h"
#include "engine/sdl/SdlVideo.h"
#include "engine/sdl/TextureCache.h"

namespace tw {

class SdlRenderer final : public RenderSystem {
 public:
  // Draws into `video`'s renderer; `video` must outlive this.
  explicit SdlRenderer(SdlVideo& video);
  ~SdlRenderer() override;
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  // The frame: world pass, overlay passes, present. `alpha` as in RenderSystem.
  void Render(float alpha) override;
  // Three frames on (the new scene has drawn what it shows at first, and the heap is given
  // back after the third), the sized textures only the scene before drew are let go, but
  // for a reserve of half a screen's pixels.
  void SceneChanged() override;
  // The world pass alone into the current target, without presenting (tools and tests).
  void DrawWorld(float alpha);

  // A pass run after the world pass of every frame, in the order added, drawing with SDL on
  // the frame's renderer (pixel coordinates, origin top-left). Returns an id for removal.
  using OverlayPass = std::function<void(SDL_Renderer*)>;
  // Adds to `hash` everything the pass would draw now. A pass without one makes every frame
  // count as changed.
  using OverlaySignature = std::function<void(FrameHash& hash)>;
  // True when the pass will paint the whole frame opaquely this frame: the world under it
  // is then neither drawn nor cleared (nor are its pictures read or rasterised).
  using OverlayCovers = std::function<bool()>;
  // After the pass's signature this frame: where on screen its picture changed since it
  // was last drawn (empty when it did not), or false when it cannot tell.
  using OverlayChangedArea = std::function<bool(SDL_Rect& area)>;
  int AddOverlayPass(OverlayPass pass, OverlaySignature signature = {}, OverlayCovers covers = {},
                     OverlayChangedArea changedArea = {});
  void RemoveOverlayPass(int id);

  // While off, Render draws and presents nothing (the window cannot be seen).
  void SetDrawing(bool on) { drawing_ = on; }
  void SetSkipUnchanged(bool on) { skipUnchanged_ = on; }
  // The next frame is drawn and presented whole, changed or not (the window system lost
  // what the window showed: it was covered, or uncovered).
  void RedrawWhole() { redrawWhole_ = true; }
  // Frames presented, and frames left out because nothing changed, since creation.
  long presentedFrames() const { return presented_; }
  long unchangedFrames() const { return unchanged_; }
  // Whether the last Render left its frame out as unchanged.
  bool lastFrameUnchanged() const { return lastUnchanged_; }
  // Frames of which only a part was drawn and presented, and the part the last one drew
  // (pixels, origin top-left; the whole frame when the last one was drawn whole).
  long partialFrames() const { return partial_; }
  SDL_Rect lastDrawnArea() const { return lastArea_; }

  SDL_Renderer* Handle() const { return video_.renderer(); }
  TextureCache& textures() { return textures_; }
  const PictureReadAhead& readAhead() const { return readAhead_; }
  // Drawing helpers for overlay passes (sprites in pixels, batched geometry); the projection
  // they hold is the main camera's of the current frame.
  detail::DrawContext& drawContext() { return ctx_; }
  SdlVideo& video() const { return video_; }

  // Writes the last presented frame as a PNG (with or without a window). The frame stays
  // readable until the next Render.
  bool SaveScreenshot(const std::string& path, std::string* error = nullptr) const;
  // The last frame's pixel at (x, y) from the top-left corner, as ARGB (tests and tools).
  bool ReadPixel(int x, int y, Uint32& argb) const;

  struct FrameStats {
    int renderers = 0;  // drawn in the world pass
    int drawCalls = 0;
  };
  const FrameStats& lastFrame() const { return stats_; }

  // The live renderer (the most recently made one); nullptr when none exists.
  static SdlRenderer* Active();

 private:
  struct DrawItem {
    Renderer* renderer;
    int layer;
    int order;
    float depth;
    std::uint64_t sequence;
  };
  struct Pass {
    int id;
    OverlayPass draw;
    OverlaySignature signature;
    OverlayCovers covers;
    OverlayChangedArea changedArea;
  };
  void CollectItems(float alpha);
  void ReleaseLeftBehind();
  void DrawCollected(float alpha, const SDL_Rect* area = nullptr);
  std::uint64_t Signature();
  bool ChangedArea(SDL_Rect& area) const;

  SdlVideo& video_;
  TextureCache textures_;
  PictureReadAhead readAhead_{textures_};
  detail::DrawContext ctx_;
  std::vector<DrawItem> items_;
  std::vector<Pass> passes_;
  int nextPassId_ = 1;
  FrameStats stats_;
  SdlRenderer* previousActive_ = nullptr;
  bool drawing_ = true;
  bool skipUnchanged_ = false;
  bool lastUnchanged_ = false;
  bool redrawWhole_ = false;
  bool coveredLastCollect_ = false;
  long presented_ = 0;
  int releaseInRenders_ = 0;  // Render calls until the scene left behind is let go; 0: none due
  long unchanged_ = 0;
  std::uint64_t lastSignature_ = 0;       // a counter that makes "always changed" unique
  std::uint64_t presentedSignature_ = 0;  // of the last presented frame
  // What every pass but those telling their changed area draws (the world, the size, the
  // other passes): a change there redraws the whole frame.
  std::uint64_t fixedSignature_ = 0, presentedFixedSignature_ = 0;
  long partial_ = 0;
  SDL_Rect lastArea_{0, 0, 0, 0};
  std::uint64_t worldHash_ = 0;           // of the world pass, from the last CollectItems
};

}  // namespace tw
