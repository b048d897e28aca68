/*
 * Draws a fixed, busy scene straight through SDL: a background, turning sprites, lines, a moving
 * trail and texts. The constructor rasterises the pictures and texts once into textures; Step then
 * advances the frame counter, places everything with the small position functions and presents.
 * Positions depend only on an index and the frame number, so the same frame number gives the same
 * scene. A picture or font that cannot be loaded clears `ok_`.
 */
#include "support/raw_busy_frame.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cmath>
#include <cstdio>

#include "engine/sdl/SpriteImage.h"

namespace bench {

using tw::Color;
using tw::Vec3;

Vec3 RawBusyFrame::SpritePosition(int i) { return {-2.4f + (i % 6) * 0.96f, -4.2f + (i / 6) * 0.9f, 0}; }
float RawBusyFrame::SpriteAngle(int i, long frame) { return static_cast<float>(i * 13 + frame); }
Vec3 RawBusyFrame::LinePoint(int line, int k) {
  return {-2.0f + k * 1.0f, 3.0f - line * 1.2f + ((k % 2) ? 0.4f : -0.4f), 0};
}
// A circle of radius 2 at 3 radians a second: one turn takes about 2.1 seconds, or 126 frames.
Vec3 RawBusyFrame::MoverPosition(long frame) {
  const float t = frame / 60.0f;
  return {2.0f * std::cos(t * 3.0f), 2.0f * std::sin(t * 3.0f), 0};
}
std::string RawBusyFrame::TextOf(int i) {
  return "Level " + std::to_string(i + 1) + ": " + std::to_string(1000 * (i + 1));
}
Color RawBusyFrame::LineColor(int line) {
  static const Color colors[kLines] = {{1, 0.9f, 0.2f, 1}, {0.2f, 1, 0.4f, 1}, {1, 1, 1, 0.8f}};
  return colors[line];
}

// Rasterises an SVG for the size it is drawn at. Converting to ARGB8888 puts alpha in the top
// byte, which the scan below relies on. The caller owns the texture; null means failure.
SDL_Texture* RawBusyFrame::Picture(const char* path, int w, int h, bool& opaque) {
  const std::string file = std::string(TW_SOURCE_ASSETS) + "/" + path;
  SDL_RWops* rw = SDL_RWFromFile(file.c_str(), "rb");
  SDL_Surface* drawn = rw ? IMG_LoadSizedSVG_RW(rw, w, h) : nullptr;
  if (rw) SDL_RWclose(rw);
  SDL_Surface* argb = drawn ? SDL_ConvertSurfaceFormat(drawn, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
  SDL_FreeSurface(drawn);
  if (!argb) {
    std::fprintf(stderr, "raw frame: cannot rasterise %s: %s\n", file.c_str(), SDL_GetError());
    ok_ = false;
    return nullptr;
  }
  opaque = true;
  for (int y = 0; y < argb->h && opaque; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
    for (int x = 0; x < argb->w && opaque; ++x) opaque = (row[x] >> 24) == 0xFF;
  }
  SDL_Texture* t = SDL_CreateTextureFromSurface(sdl_, argb);
  SDL_FreeSurface(argb);
  // A picture with no see-through pixel is drawn without blending; a single alpha below 255 turns
  // it on.
  if (t) SDL_SetTextureBlendMode(t, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  return t;
}

RawBusyFrame::RawBusyFrame(SDL_Renderer* renderer, int width, int height, bool copyEx)
    : sdl_(renderer), width_(width), height_(height), copyEx_(copyEx), ppu_(height / 10.0f) {
  // The game's pictures at the size they are shown: 100 picture pixels per world unit in
  // the files, a ball at half its size.
  auto nativeSize = [](const char* path, int& w, int& h) {
    tw::SpriteStore::SetAssetsDir(TW_SOURCE_ASSETS);
    const tw::SpriteRef s = tw::Sprites::Load(path);
    w = s ? s->width : 100;
    h = s ? s->height : 100;
  };
  int bw, bh, ow, oh;
  nativeSize("sprites/balls/ball.svg", bw, bh);
  nativeSize("sprites/bottles/green.svg", ow, oh);
  // The height spans 10 world units, so at 960 pixels `ppu_` is 96 and a picture 100 wide makes a
  // ball 48 wide: 100 * 0.01 * 96 * 0.5. Rounding gives the texture and its rectangle the same
  // whole size.
  ballW_ = std::round(bw * 0.01f * ppu_ * 0.5f);
  ballH_ = std::round(bh * 0.01f * ppu_ * 0.5f);
  bottleW_ = std::round(ow * 0.01f * ppu_);
  bottleH_ = std::round(oh * 0.01f * ppu_);
  bool opaque = false;
  bg_ = Picture("sprites/backgrounds/sky.svg", width, height, opaque);
  ball_ = Picture("sprites/balls/ball.svg", static_cast<int>(ballW_), static_cast<int>(ballH_), opaque);
  bottle_ = Picture("sprites/bottles/green.svg", static_cast<int>(bottleW_), static_cast<int>(bottleH_), opaque);
  if (ball_) SDL_SetTextureBlendMode(ball_, SDL_BLENDMODE_BLEND);
  if (bottle_) SDL_SetTextureBlendMode(bottle_, SDL_BLENDMODE_BLEND);
  if (TTF_WasInit() == 0) TTF_Init();
  TTF_Font* font = TTF_OpenFont(kFont, static_cast<int>(std::lround(28.0f * height / 960.0f)));
  if (!font) ok_ = false;
  const float k = height / 960.0f;
  for (int i = 0; i < kTexts; ++i) {
    const std::string s = TextOf(i);
    SDL_Surface* glyphs = font ? TTF_RenderUTF8_Blended(font, s.c_str(), SDL_Color{255, 255, 255, 255}) : nullptr;
    if (!glyphs) {
      ok_ = false;
      continue;
    }
    texts_[i] = SDL_CreateTextureFromSurface(sdl_, glyphs);
    // Two columns, 120 left and right of the centre, in rows 60 apart, all scaled by `k`: at
    // height 960, text 3 is centred 120 right of the middle and 140 down.
    const float cx = width * 0.5f + ((i % 2) ? 120.0f : -120.0f) * k, cy = (80.0f + (i / 2) * 60.0f) * k;
    textRects_[i] = {std::round(cx - glyphs->w * 0.5f), std::round(cy - glyphs->h * 0.5f),
                     static_cast<float>(glyphs->w), static_cast<float>(glyphs->h)};
    SDL_FreeSurface(glyphs);
  }
  if (font) TTF_CloseFont(font);
  ok_ = ok_ && bg_ && ball_ && bottle_;
  vertices_.reserve(1024);
  indices_.reserve(2048);
}

RawBusyFrame::~RawBusyFrame() {
  // The renderer is not destroyed here and must still exist, since destroying it frees its
  // textures too.
  for (SDL_Texture* t : {bg_, ball_, bottle_}) if (t) SDL_DestroyTexture(t);
  for (SDL_Texture* t : texts_) if (t) SDL_DestroyTexture(t);
}

void RawBusyFrame::Step() {
  ++frame_;
  // World y points up and screen y down, hence the minus; the world origin is the middle of the
  // frame.
  auto px = [&](Vec3 w) { return SDL_FPoint{width_ * 0.5f + w.x * ppu_, height_ * 0.5f - w.y * ppu_}; };
  const SDL_FRect full{0, 0, static_cast<float>(width_), static_cast<float>(height_)};
  SDL_RenderCopyF(sdl_, bg_, nullptr, &full);  // covers the frame: no clear under it

  for (int i = 0; i < kSprites; ++i) {
    SDL_Texture* t = i % 2 ? bottle_ : ball_;
    const float w = i % 2 ? bottleW_ : ballW_, h = i % 2 ? bottleH_ : ballH_;
    const SDL_FPoint c = px(SpritePosition(i));
    const float angle = SpriteAngle(i, frame_);
    if (copyEx_) {
      const SDL_FRect dst{std::round(c.x - w * 0.5f), std::round(c.y - h * 0.5f), w, h};
      // SDL turns clockwise for positive angles while the scene's angles run counter-clockwise, so
      // the sign flips.
      SDL_RenderCopyExF(sdl_, t, nullptr, &dst, -angle, nullptr, SDL_FLIP_NONE);
      continue;
    }
    // The same turn done by hand: the corners are rotated with y up, then y is subtracted on the
    // way to the screen. The factor converts degrees to radians.
    const float cs = std::cos(angle * 0.0174533f), sn = std::sin(angle * 0.0174533f);
    const float cx[4] = {-w * 0.5f, w * 0.5f, w * 0.5f, -w * 0.5f}, cy[4] = {h * 0.5f, h * 0.5f, -h * 0.5f, -h * 0.5f};
    const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
    SDL_Vertex quad[4];
    for (int q = 0; q < 4; ++q)
      quad[q] = {{c.x + cx[q] * cs - cy[q] * sn, c.y - (cx[q] * sn + cy[q] * cs)}, {255, 255, 255, 255}, {u[q], v[q]}};
    static const int kQuad[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(sdl_, t, quad, 4, kQuad, 6);
  }

  // Lines and the trail: one quad per segment, no joins.
  SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
  auto ribbon = [&](int n, auto point, auto halfWidth, auto color) {
    vertices_.clear();
    indices_.clear();
    for (int k = 0; k + 1 < n; ++k) {
      const SDL_FPoint a = px(point(k)), b = px(point(k + 1));
      const float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
      // Two points in the same place have no direction, and dividing by such a length would blow
      // up the normal.
      if (len < 1e-3f) continue;
      const float nx = -dy / len, ny = dx / len, wa = halfWidth(k), wb = halfWidth(k + 1);
      const int base = static_cast<int>(vertices_.size());
      vertices_.push_back({{std::round(a.x + nx * wa), std::round(a.y + ny * wa)}, color(k), {0, 0}});
      vertices_.push_back({{std::round(a.x - nx * wa), std::round(a.y - ny * wa)}, color(k), {0, 0}});
      vertices_.push_back({{std::round(b.x + nx * wb), std::round(b.y + ny * wb)}, color(k + 1), {0, 0}});
      vertices_.push_back({{std::round(b.x - nx * wb), std::round(b.y - ny * wb)}, color(k + 1), {0, 0}});
      // Corners 0 and 1 are the two sides at the segment's start, 2 and 3 those at its end; the
      // triangles 0-1-2 and 1-3-2 share the edge 1-2. `base` shifts them past the earlier
      // segments.
      for (int q : {0, 1, 2, 1, 3, 2}) indices_.push_back(base + q);
    }
    SDL_RenderGeometry(sdl_, nullptr, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                       static_cast<int>(indices_.size()));
  };
  for (int l = 0; l < kLines; ++l) {
    const Color c = LineColor(l);
    const SDL_Color sc{static_cast<Uint8>(c.r * 255), static_cast<Uint8>(c.g * 255), static_cast<Uint8>(c.b * 255),
                       static_cast<Uint8>(c.a * 255)};
    // The half-width tapers from 0.06 world units at the first point to 0.03 at the last, turned
    // into pixels by `ppu_`.
    ribbon(
        kLinePoints, [&](int k) { return LinePoint(l, k); },
        [&](int k) { return (0.12f - 0.06f * k / (kLinePoints - 1)) * 0.5f * ppu_; }, [&](int) { return sc; });
  }
  // The trail: the mover's last 0.5 s, a point per frame.
  constexpr int kTrail = 30;
  // Point 0 is the oldest, 29 frames back, with no width and fully transparent; point 29 is the
  // current frame, 0.15 units to each side and opaque.
  ribbon(
      kTrail, [&](int k) { return MoverPosition(frame_ - (kTrail - 1 - k)); },
      [&](int k) { return 0.3f * (k / float(kTrail - 1)) * 0.5f * ppu_; },
      [&](int k) { return SDL_Color{255, 153, 51, static_cast<Uint8>(255 * k / (kTrail - 1))}; });

  for (int i = 0; i < kTexts; ++i)
    if (texts_[i]) SDL_RenderCopyF(sdl_, texts_[i], nullptr, &textRects_[i]);
  SDL_RenderPresent(sdl_);
}

bool RawBusyFrame::SavePng(const std::string& path) const {
  SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_ARGB8888);
  bool ok = shot && SDL_RenderReadPixels(sdl_, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch) == 0;
  if (ok) {
    for (int y = 0; y < height_; ++y) {
      auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(shot->pixels) + y * shot->pitch);
      // Alpha is forced to opaque so that whatever the renderer left in that channel cannot make
      // the saved picture see-through.
      for (int x = 0; x < width_; ++x) row[x] |= 0xFF000000u;
    }
    ok = IMG_SavePNG(shot, path.c_str()) == 0;
  }
  SDL_FreeSurface(shot);
  return ok;
}

}  // namespace bench
