#include "engine/sdl/TurnedSpriteCache.h"

#include <algorithm>
#include <cmath>

namespace tw::detail {

TurnedSpriteCache::~TurnedSpriteCache() {
  for (auto& [key, e] : entries_)
    if (e.turned) SDL_DestroyTexture(e.turned);
}

void TurnedSpriteCache::BeginFrame() {
  ++frame_;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (frame_ - it->second.lastFrame > kKeptFrames) {
      if (it->second.turned) SDL_DestroyTexture(it->second.turned);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

bool TurnedSpriteCache::Draw(std::uint64_t picture, SDL_Texture* texture, const SDL_FRect& dst, double sdlDegrees,
                             SDL_RendererFlip flip) {
  const int w = static_cast<int>(dst.w), h = static_cast<int>(dst.h);
  if (w < kMinSide || h < kMinSide || w > kMaxSide || h > kMaxSide) return false;
  // The key holds the flip too: a flipped picture turns into other pixels.
  const std::uint64_t key = picture * 4 + static_cast<std::uint64_t>(flip & 3);
  Entry& e = entries_[key];
  const bool seen = e.lastFrame > 0;
  double moved = std::fmod(std::fabs(sdlDegrees - e.lastDegrees), 360.0);
  moved = std::min(moved, 360.0 - moved);
  e.lastDegrees = sdlDegrees;
  e.lastFrame = frame_;
  if (!seen || moved > kStepDegrees) return false;  // first seen, or turning fast: exact

  const long step = std::lround(sdlDegrees / kStepDegrees);
  if (!e.valid || e.step != step || e.w != w || e.h != h || e.source != texture) {
    if (e.w != w || e.h != h || e.source != texture) {
      if (e.turned) SDL_DestroyTexture(e.turned);
      e.turned = nullptr;
      e.w = w;
      e.h = h;
      if (!ReadPixels(e, texture)) return false;
      // Room for any angle, with the picture's corner at whole pixels in the middle.
      const int reach = static_cast<int>(std::ceil(std::sqrt(double(w) * w + double(h) * h))) + 4;
      e.W = w + 2 * ((reach - w + 1) / 2);
      e.H = h + 2 * ((reach - h + 1) / 2);
    }
    e.valid = Turn(e, step, flip);
    if (!e.valid) return false;
  }
  const SDL_FRect out{dst.x - (e.W - w) / 2, dst.y - (e.H - h) / 2, static_cast<float>(e.W),
                      static_cast<float>(e.H)};
  SDL_RenderCopyF(renderer_, e.turned, nullptr, &out);
  return true;
}

bool TurnedSpriteCache::ReadPixels(Entry& e, SDL_Texture* texture) {
  e.source = nullptr;
  e.pixels.assign(static_cast<std::size_t>(e.w) * e.h, 0);
  SDL_Texture* scratch = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, e.w, e.h);
  if (!scratch) return false;
  // Copied (not blended) into a target of its size and read back: the texture's own pixels.
  SDL_Texture* target = SDL_GetRenderTarget(renderer_);
  SDL_Rect clip;
  SDL_RenderGetClipRect(renderer_, &clip);
  const bool clipped = SDL_RenderIsClipEnabled(renderer_);
  SDL_Rect viewport;
  SDL_RenderGetViewport(renderer_, &viewport);
  SDL_BlendMode mode;
  SDL_GetTextureBlendMode(texture, &mode);
  bool ok = SDL_SetRenderTarget(renderer_, scratch) == 0;
  if (ok) {
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    ok = SDL_RenderCopy(renderer_, texture, nullptr, nullptr) == 0 &&
         SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, e.pixels.data(), e.w * 4) == 0;
    SDL_SetTextureBlendMode(texture, mode);
  }
  SDL_SetRenderTarget(renderer_, target);
  SDL_RenderSetViewport(renderer_, &viewport);
  SDL_RenderSetClipRect(renderer_, clipped ? &clip : nullptr);
  SDL_DestroyTexture(scratch);
  if (ok) e.source = texture;
  return ok;
}

bool TurnedSpriteCache::Turn(Entry& e, long step, SDL_RendererFlip flip) {
  if (!e.turned) {
    e.turned = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, e.W, e.H);
    if (!e.turned) return false;
    SDL_SetTextureBlendMode(e.turned, SDL_BLENDMODE_BLEND);
  }
  void* out = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(e.turned, nullptr, &out, &pitch) != 0) return false;
  // Each pixel of the turned picture takes the picture's pixel under its centre, turned
  // back (clockwise on screen, y down, as SDL turns), flipped as SDL flips before turning.
  const double radians = step * kStepDegrees * 3.14159265358979323846 / 180.0;
  const double c = std::cos(radians), s = std::sin(radians);
  const double cx = e.W * 0.5, cy = e.H * 0.5, hw = e.w * 0.5, hh = e.h * 0.5;
  const bool flipX = (flip & SDL_FLIP_HORIZONTAL) != 0, flipY = (flip & SDL_FLIP_VERTICAL) != 0;
  // 16.16 fixed point; each row only walks the span whose centres fall inside the picture.
  constexpr double kOne = 65536.0;
  const auto du = static_cast<std::int64_t>(std::llround(c * kOne));
  const auto dv = static_cast<std::int64_t>(std::llround(-s * kOne));
  const std::int64_t limitU = static_cast<std::int64_t>(e.w) << 16, limitV = static_cast<std::int64_t>(e.h) << 16;
  for (int y = 0; y < e.H; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out) + static_cast<std::ptrdiff_t>(y) * pitch);
    const double dy = y + 0.5 - cy;
    // Source position of this row's first pixel centre.
    const double u0 = (0.5 - cx) * c + dy * s + hw;
    const double v0 = -(0.5 - cx) * s + dy * c + hh;
    // The x range where 0 <= u < w and 0 <= v < h (a pixel more each side, checked below).
    double lo = 0, hi = e.W;
    auto clampTo = [&](double start, double slope, double limit) {
      if (std::fabs(slope) < 1e-12) {
        if (start < 0 || start >= limit) hi = lo;  // the whole row is outside
        return;
      }
      double a0 = (0 - start) / slope, a1 = (limit - start) / slope;
      if (a0 > a1) std::swap(a0, a1);
      lo = std::max(lo, std::floor(a0) - 1);
      hi = std::min(hi, std::ceil(a1) + 1);
    };
    clampTo(u0, c, e.w);
    clampTo(v0, -s, e.h);
    const int x0 = std::clamp(static_cast<int>(lo), 0, e.W), x1 = std::clamp(static_cast<int>(hi), x0, e.W);
    std::fill(row, row + x0, 0u);
    std::fill(row + x1, row + e.W, 0u);
    std::int64_t u = std::llround((u0 + x0 * c) * kOne), v = std::llround((v0 - x0 * s) * kOne);
    for (int x = x0; x < x1; ++x, u += du, v += dv) {
      if (u < 0 || v < 0 || u >= limitU || v >= limitV) {
        row[x] = 0;
        continue;
      }
      const int sx = static_cast<int>(u >> 16), sy = static_cast<int>(v >> 16);
      row[x] = e.pixels[static_cast<std::size_t>(flipY ? e.h - 1 - sy : sy) * e.w + (flipX ? e.w - 1 - sx : sx)];
    }
  }
  SDL_UnlockTexture(e.turned);
  e.step = step;
  ++turns_;
  return true;
}

}  // namespace tw::detail
