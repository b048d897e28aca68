// The per-frame drawing state the renderer components draw through: the camera projection,
// the physics interpolation of moving bodies, and batched SDL geometry with reused buffers.
#pragma once

#include <SDL.h>

#include <vector>

#include "engine/core/World.h"
#include "engine/sdl/FrameHash.h"
#include "engine/sdl/TextureCache.h"
#include "engine/sdl/TurnedSpriteCache.h"
#include "platform/render.h"

namespace tw {

// World to pixels for one camera and screen. Pixel coordinates here are SDL's: origin at
// the top-left corner, y down. Screen points (the Camera API) have y up from the bottom.
struct Projection {
  float camX = 0, camY = 0, camZ = -10;
  bool ortho = true;
  float orthoSize = 5;  // half the visible height, world units
  float tanHalfFov = 0.57735f;
  int width = 540, height = 960;  // pixels

  // The main camera's projection (a camera at (0, 0, -10) of size 5 when there is none).
  static Projection From(const Camera* camera, int width, int height);

  // Pixels per world unit at `depth` (distance along the view axis); 0 behind a
  // perspective camera.
  float PixelsPerUnit(float depth) const {
    if (ortho) return orthoSize > 0 ? height / (2 * orthoSize) : 0;
    return depth > 1e-4f ? height / (2 * depth * tanHalfFov) : 0;
  }
  // False when the point cannot be shown (behind a perspective camera).
  bool ToPixels(Vec3 world, float& px, float& py, float& ppu) const {
    ppu = PixelsPerUnit(world.z - camZ);
    if (ppu <= 0) return false;
    px = width * 0.5f + (world.x - camX) * ppu;
    py = height * 0.5f - (world.y - camY) * ppu;
    return true;
  }
  Vec3 WorldToScreen(Vec3 world) const;
  Vec3 ScreenToWorld(Vec3 screen) const;
};

// Where an object is drawn this frame: between its last two physics poses when it (or an
// ancestor) is a moving body, else its transform. `alpha` as in RenderSystem::Render.
void ResolvePose(const GameObject& object, float alpha, Vec3& position, float& rotationZ);
// The same with the alpha of the frame in progress (for LateUpdate).
void ResolvePoseNow(const GameObject& object, Vec3& position, float& rotationZ);

inline SDL_Color ToSdl(Color c) {
  auto channel = [](float v) { return static_cast<Uint8>(Mathf::Clamp01(v) * 255.0f + 0.5f); };
  return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}
inline Color Multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
inline Color LerpColor(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

namespace detail {

// One point of a ribbon in pixels, with its half width in pixels and its colour.
struct StripPoint {
  float x, y, halfWidth;
  SDL_Color color;
};

class DrawContext {
 public:
  // The buffers start large enough for a full trail ribbon, so ordinary frames never grow them.
  DrawContext(SDL_Renderer* sdl, TextureCache& textures) : sdl_(sdl), textures_(textures), turned_(sdl) {
    vertices_.reserve(4 * TrailRenderer::kMaxPoints);
    indices_.reserve(6 * TrailRenderer::kMaxPoints);
    strip_.reserve(TrailRenderer::kMaxPoints + 1);
  }

  void BeginFrame(const Projection& projection, float alpha) {
    projection_ = projection;
    alpha_ = alpha;
    drawCalls_ = 0;
    firstQuad_ = true;
    coversScreen_ = false;
  }
  // While on, the drawing calls only add what they would draw to `hash` and draw nothing;
  // the renderer walks the frame this way first to learn whether it changed. nullptr: draw.
  void SetHashing(FrameHash* hash) { hash_ = hash; }
  // After a hashing walk: the first thing drawn is an opaque, upright sprite that covers the
  // whole frame, so the frame needs no clear under it.
  bool firstCoversScreen() const { return coversScreen_; }
  const Projection& projection() const { return projection_; }
  float alpha() const { return alpha_; }
  SDL_Renderer* sdl() const { return sdl_; }
  TextureCache& textures() const { return textures_; }
  TurnedSpriteCache& turned() { return turned_; }
  int drawCalls() const { return drawCalls_; }

  void Pose(const GameObject& object, Vec3& position, float& rotationZ) const {
    ResolvePose(object, alpha_, position, rotationZ);
  }

  // A sprite (or a plain quad of the tint when `sprite` is null) centred on `center`,
  // `worldSize` world units, turned rotationZ degrees counter-clockwise.
  void Quad(const SpriteAsset* sprite, Vec3 center, float rotationZ, Vec2 worldSize, bool flipX, bool flipY,
            Color tint);
  // The same in pixels (SDL coordinates): `center` and `size` in pixels. Used by the UI pass.
  void QuadPixels(const SpriteAsset* sprite, SDL_FPoint center, SDL_FPoint size, float rotationZ, bool flipX,
                  bool flipY, Color tint);

  // Batches: quads added between BeginBatch and EndBatch share one texture (or none) and go
  // to SDL in one geometry call.
  void BeginBatch(const SpriteAsset* sprite);
  void BatchQuad(SDL_FPoint center, SDL_FPoint halfSize, float rotationZ, SDL_Color color);
  void EndBatch();

  // A ribbon through `points` (mitred joins, no caps), drawn at once.
  void Strip(const std::vector<StripPoint>& points);
  // Reused scratch for callers building a strip.
  std::vector<StripPoint>& stripScratch() { return strip_; }

 private:
  void Flush(SDL_Texture* texture);

  SDL_Renderer* sdl_;
  TextureCache& textures_;
  TurnedSpriteCache turned_;
  Projection projection_;
  float alpha_ = 0;
  int drawCalls_ = 0;
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;
  std::vector<StripPoint> strip_;
  SDL_Texture* batchTexture_ = nullptr;
  bool batchOpaque_ = false;
  FrameHash* hash_ = nullptr;
  bool firstQuad_ = true;
  bool coversScreen_ = false;
};

}  // namespace detail
}  // namespace tw
