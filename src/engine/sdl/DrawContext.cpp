#include "engine/sdl/DrawContext.h"

#include <cmath>

namespace tw {

Projection Projection::From(const Camera* camera, int width, int height) {
  Projection p;
  p.width = width > 0 ? width : 1;
  p.height = height > 0 ? height : 1;
  if (!camera) return p;
  const Vec3 c = camera->transform().position();
  p.camX = c.x;
  p.camY = c.y;
  p.camZ = c.z;
  p.ortho = camera->orthographic;
  p.orthoSize = camera->orthographicSize;
  p.tanHalfFov = std::tan(Mathf::Clamp(camera->fieldOfView, 0.01f, 179.99f) * 0.5f * Mathf::Deg2Rad);
  return p;
}

Vec3 Projection::WorldToScreen(Vec3 world) const {
  const float depth = world.z - camZ;
  const float ppu = ortho ? PixelsPerUnit(depth) : (std::fabs(depth) > 1e-6f ? height / (2 * depth * tanHalfFov) : 0);
  return {width * 0.5f + (world.x - camX) * ppu, height * 0.5f + (world.y - camY) * ppu, depth};
}

Vec3 Projection::ScreenToWorld(Vec3 screen) const {
  const float depth = screen.z;
  const float ppu = ortho ? PixelsPerUnit(depth) : (std::fabs(depth) > 1e-6f ? height / (2 * depth * tanHalfFov) : 0);
  if (ppu == 0) return {camX, camY, camZ + depth};
  return {camX + (screen.x - width * 0.5f) / ppu, camY + (screen.y - height * 0.5f) / ppu, camZ + depth};
}

void ResolvePose(const GameObject& object, float alpha, Vec3& position, float& rotationZ) {
  const Transform& self = object.transform();
  position = self.position();
  rotationZ = self.rotationZ();
  if (!World::Exists()) return;
  const PhysicsSystem* physics = World::Current().physics();
  if (!physics) return;
  // The nearest moving body among the object and its ancestors carries the whole subtree.
  for (const Transform* t = &self; t; t = t->parent()) {
    Vec3 bodyPos;
    float bodyRot = 0;
    if (!physics->InterpolatedPose(t->gameObject(), alpha, bodyPos, bodyRot)) continue;
    if (t == &self) {
      position = bodyPos;
      rotationZ = bodyRot;
      return;
    }
    const Vec3 nowPos = t->position();
    const float turn = bodyRot - t->rotationZ();
    const float c = std::cos(turn * Mathf::Deg2Rad), s = std::sin(turn * Mathf::Deg2Rad);
    const Vec3 rel = position - nowPos;
    position = {bodyPos.x + c * rel.x - s * rel.y, bodyPos.y + s * rel.x + c * rel.y,
                position.z + bodyPos.z - nowPos.z};
    rotationZ += turn;
    return;
  }
}

void ResolvePoseNow(const GameObject& object, Vec3& position, float& rotationZ) {
  float alpha = 0;
  if (World::Exists())
    alpha = Mathf::Clamp01(static_cast<float>(World::Current().fixedAccumulator / Time::fixedDeltaTime));
  ResolvePose(object, alpha, position, rotationZ);
}

namespace detail {

namespace {
// Unique for the run (addresses of freed images could come back).
std::uint64_t ImageId(const SpriteAsset* sprite) { return sprite && sprite->image ? sprite->image->id : 0; }
}  // namespace

void DrawContext::Quad(const SpriteAsset* sprite, Vec3 center, float rotationZ, Vec2 worldSize, bool flipX, bool flipY,
                       Color tint) {
  float px, py, ppu;
  if (!projection_.ToPixels(center, px, py, ppu)) return;
  QuadPixels(sprite, {px, py}, {worldSize.x * ppu, worldSize.y * ppu}, rotationZ, flipX, flipY, tint);
}

void DrawContext::QuadPixels(const SpriteAsset* sprite, SDL_FPoint center, SDL_FPoint size, float rotationZ, bool flipX,
                             bool flipY, Color tint) {
  if (size.x < 0) size.x = -size.x, flipX = !flipX;
  if (size.y < 0) size.y = -size.y, flipY = !flipY;
  if (tint.a <= 0 || size.x < 0.01f || size.y < 0.01f) return;
  const float reach = 0.5f * std::sqrt(size.x * size.x + size.y * size.y);
  if (center.x + reach < 0 || center.y + reach < 0 || center.x - reach > projection_.width ||
      center.y - reach > projection_.height)
    return;

  float turn = std::fmod(rotationZ, 360.0f);
  if (turn < 0) turn += 360.0f;
  const bool upright = turn < 0.01f || turn > 359.99f;
  const SDL_Color c = ToSdl(tint);

  // Whole-pixel edges: the software renderer truncates position and size separately, so a
  // sprite exactly as wide as the screen could otherwise come out one pixel short and be
  // stretched by the slow scaling blit. The size is the picture's own size rounded up, not
  // the distance between its rounded edges: that one changes by a pixel as the picture
  // moves by less than one (the hills under a moving camera), and every such size is one
  // more texture to make and hold. Rounded up, the right and lower edges reach at least as
  // far as rounding them would, so pictures laid side by side (the ground) never open a
  // seam; they may overlap by a pixel.
  constexpr float kWhole = 1e-3f;  // float noise on a size that is meant to be whole
  const float left = std::round(center.x - size.x * 0.5f), top = std::round(center.y - size.y * 0.5f);
  const SDL_FRect dst{left, top, std::ceil(size.x - kWhole), std::ceil(size.y - kWhole)};
  const int pixelW = static_cast<int>(dst.w), pixelH = static_cast<int>(dst.h);
  if (hash_) {
    hash_->Add(ImageId(sprite)).Add(dst).Add(turn).Add(flipX).Add(flipY).Add(c);
    if (firstQuad_ && sprite && upright && c.a == 255 && dst.x <= 0 && dst.y <= 0 &&
        dst.x + dst.w >= projection_.width && dst.y + dst.h >= projection_.height) {
      coversScreen_ = textures_.KnownOpaque(*sprite, pixelW, pixelH, c);
    }
    firstQuad_ = false;
    return;
  }

  SDL_Texture* texture = nullptr;
  SDL_Texture* solid = nullptr;
  SDL_Rect solidArea{0, 0, 0, 0};
  bool opaque = false, tinted = false;
  if (sprite) {
    // Rasterised at the size it is shown (vector pictures), so an upright sprite is a copy;
    // a steady colour is baked in, so it needs no modulation either.
    const TextureCache::Sized t = textures_.GetTinted(*sprite, pixelW, pixelH, c);
    texture = t.texture;
    opaque = t.opaque;
    tinted = t.tinted;
    solid = t.solid;
    solidArea = t.solidArea;
    if (!texture) return;
  }
  if (texture) {
    const bool blend = c.a < 255 || !opaque;
    SDL_SetTextureBlendMode(texture, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    // Colour modulation only where a colour is still to be applied (white turns it off).
    if (tinted)
      SDL_SetTextureColorMod(texture, 255, 255, 255);
    else
      SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(texture, c.a);
    if (upright && !flipX && !flipY) {
      // A texture of the drawn size is copied pixel for pixel; one of another size (a
      // bitmap, or a zoom still settling) is stretched smoothly.
      SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
      // A large picture's opaque middle, when nothing is left to modulate, comes from its
      // copy in the window's format (copied as it is); the frame around it blends.
      const bool plain = c.a == 255 && (tinted || (c.r == 255 && c.g == 255 && c.b == 255));
      const TextureCache::Sized sized{texture, opaque, tinted, solid, solidArea};
      if (!(plain && TextureCache::CopyWithSolidMiddle(sdl_, sized, dst))) SDL_RenderCopyF(sdl_, texture, nullptr, &dst);
    } else {
      // Measured in the software renderer: its rotating blit with nearest sampling costs
      // about what an upright blit does; smooth rotation costs four times that and textured
      // triangles two to three times. SDL's angle turns clockwise on screen; ours turns
      // counter-clockwise with y up.
      SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
      const auto flip = static_cast<SDL_RendererFlip>((flipX ? SDL_FLIP_HORIZONTAL : 0) |
                                                      (flipY ? SDL_FLIP_VERTICAL : 0));
      // A slowly turning picture (the sun) is turned once per small step and then copied.
      const bool plainColours = c.a == 255 && (tinted || (c.r == 255 && c.g == 255 && c.b == 255));
      const std::uint64_t picture = (ImageId(sprite) << 28) | (static_cast<std::uint64_t>(pixelW) << 14) |
                                    static_cast<std::uint64_t>(pixelH);
      if (!(plainColours && blend && turned_.Draw(picture, texture, dst, -rotationZ, flip)))
        SDL_RenderCopyExF(sdl_, texture, nullptr, &dst, -rotationZ, nullptr, flip);
    }
    ++drawCalls_;
    return;
  }
  if (upright) {
    SDL_SetRenderDrawBlendMode(sdl_, c.a < 255 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl_, c.r, c.g, c.b, c.a);
    SDL_RenderFillRectF(sdl_, &dst);
    ++drawCalls_;
    return;
  }
  // A turned plain quad: two triangles.
  BeginBatch(nullptr);
  BatchQuad(center, {size.x * 0.5f, size.y * 0.5f}, rotationZ, c);
  EndBatch();
}

void DrawContext::BeginBatch(const SpriteAsset* sprite) {
  vertices_.clear();
  indices_.clear();
  if (hash_) {
    hash_->Add(ImageId(sprite));
    firstQuad_ = false;
    batchTexture_ = nullptr;
    return;
  }
  batchTexture_ = sprite ? textures_.Get(*sprite) : nullptr;
  batchOpaque_ = sprite && sprite->image && sprite->image->opaque;
}

void DrawContext::BatchQuad(SDL_FPoint center, SDL_FPoint halfSize, float rotationZ, SDL_Color color) {
  if (hash_) {
    hash_->Add(center).Add(halfSize).Add(rotationZ).Add(color);
    return;
  }
  const float rad = rotationZ * Mathf::Deg2Rad;
  const float cs = std::cos(rad), sn = std::sin(rad);
  const float cx[4] = {-halfSize.x, halfSize.x, halfSize.x, -halfSize.x};
  const float cy[4] = {halfSize.y, halfSize.y, -halfSize.y, -halfSize.y};
  const float u[4] = {0, 1, 1, 0};
  const float v[4] = {0, 0, 1, 1};
  const int base = static_cast<int>(vertices_.size());
  for (int i = 0; i < 4; ++i) {
    const float x = cx[i] * cs - cy[i] * sn, y = cx[i] * sn + cy[i] * cs;
    vertices_.push_back(SDL_Vertex{{center.x + x, center.y - y}, color, {u[i], v[i]}});
  }
  for (int i : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + i);
  if (color.a < 255) batchOpaque_ = false;
}

void DrawContext::EndBatch() {
  if (hash_) return;
  if (!vertices_.empty()) Flush(batchTexture_);
  batchTexture_ = nullptr;
}

void DrawContext::Flush(SDL_Texture* texture) {
  if (texture) {
    // Geometry takes its tint from the vertices; the texture's own modulation stays neutral.
    SDL_SetTextureColorMod(texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture, 255);
    SDL_SetTextureBlendMode(texture, batchOpaque_ ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  } else {
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
  }
  SDL_RenderGeometry(sdl_, texture, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                     static_cast<int>(indices_.size()));
  ++drawCalls_;
  vertices_.clear();
  indices_.clear();
}

void DrawContext::Strip(const std::vector<StripPoint>& points) {
  const int n = static_cast<int>(points.size());
  if (n < 2) return;
  if (hash_) {
    for (const StripPoint& p : points) hash_->Add(p.x).Add(p.y).Add(p.halfWidth).Add(p.color);
    firstQuad_ = false;
    return;
  }
  vertices_.clear();
  indices_.clear();
  // Normal of the segment leaving each point (the last point reuses the one before); a
  // segment of zero length takes its neighbour's.
  float lastNx = 0, lastNy = 0;
  bool anySegment = false;
  auto segmentNormal = [&](int i, float& nx, float& ny) {
    const float dx = points[i + 1].x - points[i].x, dy = points[i + 1].y - points[i].y;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len < 1e-4f) return false;
    nx = -dy / len;
    ny = dx / len;
    return true;
  };
  for (int i = 0; i + 1 < n; ++i) {
    float nx, ny;
    if (segmentNormal(i, nx, ny)) {
      if (!anySegment) {
        lastNx = nx;
        lastNy = ny;
      }
      anySegment = true;
    }
  }
  if (!anySegment) return;

  float prevNx = lastNx, prevNy = lastNy;  // the first valid normal stands in before the start
  for (int i = 0; i < n; ++i) {
    float nextNx = prevNx, nextNy = prevNy;
    if (i + 1 < n && !segmentNormal(i, nextNx, nextNy)) {
      nextNx = prevNx;
      nextNy = prevNy;
    }
    float mx = prevNx + nextNx, my = prevNy + nextNy;
    float ml = std::sqrt(mx * mx + my * my);
    if (ml < 1e-3f) {  // a full turn back: no sensible mitre
      mx = nextNx;
      my = nextNy;
      ml = 1;
    }
    mx /= ml;
    my /= ml;
    // Mitre length 1 / cos(half the turn), limited to twice the half width on sharp turns.
    const float cosHalf = std::max(mx * nextNx + my * nextNy, 0.5f);
    const float w = points[i].halfWidth / cosHalf;
    const SDL_Color c = points[i].color;
    // Whole pixels: SDL's software renderer draws axis-aligned quads as rectangles whose
    // position and size it truncates separately, which would leave 1-pixel seams between
    // segments at fractional coordinates.
    vertices_.push_back(SDL_Vertex{{std::round(points[i].x + mx * w), std::round(points[i].y + my * w)}, c, {0, 0}});
    vertices_.push_back(SDL_Vertex{{std::round(points[i].x - mx * w), std::round(points[i].y - my * w)}, c, {0, 0}});
    prevNx = nextNx;
    prevNy = nextNy;
  }
  for (int i = 0; i + 1 < n; ++i) {
    const int a = 2 * i;
    for (int k : {a, a + 1, a + 2, a + 1, a + 3, a + 2}) indices_.push_back(k);
  }
  batchOpaque_ = false;
  Flush(nullptr);
}

}  // namespace detail
}  // namespace tw
