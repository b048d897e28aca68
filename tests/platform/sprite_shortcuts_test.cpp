// The software renderer's shortcuts give the picture the plain path gives: the opaque middle
// of a large picture copied from its copy in the window's format, a slowly turning picture
// turned once per small step and then copied, and a colour baked into a picture's pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/sdl/DrawContext.h"
#include "engine/sdl/SpriteImage.h"
#include "engine/sdl/TextureCache.h"
#include "engine/ui/ComposedPictures.h"
#include "platform/render.h"
#include "support/EngineFixture.h"

namespace tw::test {
namespace {

constexpr int kW = 400, kH = 300;

std::string Svg(int w, int h, const std::string& body) {
  const std::string ws = std::to_string(w), hs = std::to_string(h);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + ws + "\" height=\"" + hs + "\" viewBox=\"0 0 " + ws +
         " " + hs + "\">" + body + "</svg>";
}

// A frame of its own: a software renderer on a surface of `format`, its texture cache and
// drawing context, over a striped background so that blending shows.
struct Frame {
  explicit Frame(Uint32 format, Uint32 outputFormat)
      : surface(SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, format)),
        sdl(SDL_CreateSoftwareRenderer(surface)),
        textures(std::make_unique<TextureCache>(sdl)),
        ctx(std::make_unique<detail::DrawContext>(sdl, *textures)) {
    textures->SetOutputFormat(outputFormat);
  }
  ~Frame() {
    ctx.reset();
    textures.reset();
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
  }
  void Begin() {
    Projection p;
    p.width = kW;
    p.height = kH;
    textures->BeginFrame();
    ctx->BeginFrame(p, 0);
    ctx->turned().BeginFrame();
    for (int y = 0; y < kH; y += 10) {
      const SDL_Rect stripe{0, y, kW, 10};
      SDL_SetRenderDrawColor(sdl, (y / 10) % 2 ? 200 : 40, 90, (y / 10) % 2 ? 30 : 220, 255);
      SDL_RenderFillRect(sdl, &stripe);
    }
  }
  Uint32 Pixel(int x, int y) const {
    Uint8 r, g, b;
    const Uint32 p = *reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) + y * surface->pitch +
                                                     x * 4);
    SDL_GetRGB(p, surface->format, &r, &g, &b);
    return (Uint32{r} << 16) | (Uint32{g} << 8) | b;
  }

  SDL_Surface* surface;
  SDL_Renderer* sdl;
  std::unique_ptr<TextureCache> textures;
  std::unique_ptr<detail::DrawContext> ctx;
};

struct Difference {
  long differing = 0;  // pixels with a channel more than 64 apart
  double mean = 0;     // per channel, 0-255
  int largest = 0;     // the largest channel difference
};

Difference Compare(const Frame& a, const Frame& b) {
  Difference d;
  double sum = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const Uint32 p = a.Pixel(x, y), q = b.Pixel(x, y);
      int worst = 0;
      for (int shift : {0, 8, 16}) {
        const int delta = std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF));
        sum += delta;
        worst = std::max(worst, delta);
      }
      d.differing += worst > 64;
      d.largest = std::max(d.largest, worst);
    }
  d.mean = sum / (3.0 * kW * kH);
  return d;
}

class SpriteShortcuts : public EngineFixture {
 protected:
  SpriteShortcuts() {
    SpriteStore::SetAssetsDir(assets_);
    // Opaque through and through, with a pattern that shows any shift.
    WriteAsset("sprites/opaque.svg",
               Svg(300, 200, "<rect width=\"300\" height=\"200\" fill=\"#3080c0\"/>"
                             "<rect x=\"20\" y=\"30\" width=\"40\" height=\"90\" fill=\"#f0d020\"/>"
                             "<circle cx=\"220\" cy=\"120\" r=\"50\" fill=\"#c03040\"/>"));
    // An opaque body inside a soft, see-through outline (like the hills and the rock).
    WriteAsset("sprites/outlined.svg",
               Svg(300, 200, "<ellipse cx=\"150\" cy=\"100\" rx=\"148\" ry=\"98\" fill=\"#60a040\"/>"
                             "<rect x=\"100\" y=\"60\" width=\"30\" height=\"80\" fill=\"#204010\"/>"));
    // A sun: see-through corners, halves of two colours so a wrong turn shows.
    WriteAsset("sprites/sun.svg",
               Svg(160, 160, "<circle cx=\"80\" cy=\"80\" r=\"70\" fill=\"#f0c020\"/>"
                             "<rect x=\"75\" y=\"0\" width=\"10\" height=\"80\" fill=\"#d04010\"/>"
                             "<rect x=\"10\" y=\"76\" width=\"70\" height=\"8\" fill=\"#2040d0\"/>"));
  }
};

TEST_F(SpriteShortcuts, OpaqueMiddlesCopiedInTheWindowFormatLookTheSame) {
  struct Case {
    const char* what;
    const char* sprite;
    Color tint;
    bool shortcut;  // whether the window-format copy is used
  };
  const Case cases[] = {
      {"opaque picture", "sprites/opaque.svg", {1, 1, 1, 1}, true},
      {"opaque inside a see-through outline", "sprites/outlined.svg", {1, 1, 1, 1}, true},
      {"half faded", "sprites/outlined.svg", {1, 1, 1, 0.5f}, false},
      {"partly off the frame", "sprites/outlined.svg", {1, 1, 1, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SpriteRef sprite = Sprites::Load(c.sprite);
    ASSERT_TRUE(sprite);
    const SDL_FPoint centre = std::string(c.what) == "partly off the frame" ? SDL_FPoint{30, 280} : SDL_FPoint{200, 150};
    // The plain path (no copies) against the shortcut, both into a window-format frame.
    Frame plain(SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888);
    Frame shortcut(SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_RGB888);
    for (Frame* f : {&plain, &shortcut}) {
      f->Begin();
      f->ctx->QuadPixels(sprite.get(), centre, {300, 200}, 0, false, false, c.tint);
      SDL_RenderFlush(f->sdl);
    }
    const TextureCache::Sized sized = shortcut.textures->GetTinted(*sprite, 300, 200, ToSdl(c.tint));
    EXPECT_EQ(sized.solid != nullptr && c.tint.a == 1, c.shortcut);
    if (c.shortcut) EXPECT_GE(sized.solidArea.w * sized.solidArea.h, TextureCache::kSolidMinPixels);
    const Difference d = Compare(plain, shortcut);
    EXPECT_EQ(d.differing, 0);
    EXPECT_EQ(d.mean, 0.0);
  }
}

TEST_F(SpriteShortcuts, LargestOpaqueRectangle) {
  struct Case {
    const char* what;
    const char* rows;  // '#' opaque, '.' see-through, '+' half, rows split by '/'
    SDL_Rect want;
  };
  const Case cases[] = {
      {"all opaque", "####/####/####", {0, 0, 4, 3}},
      {"nothing opaque", "..../..../....", {0, 0, 0, 0}},
      {"half alpha is not opaque", "++++/++++", {0, 0, 0, 0}},
      {"a body under an outline", "..#.../.####./######/######/######", {0, 2, 6, 3}},
      {"a hole splits it", "#####/##.##/#####/#####", {0, 2, 5, 2}},
      {"a tall column wins over a short row", "#.../#.../#.../#.../###.", {0, 0, 1, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> rows;
    for (std::string s = c.rows;;) {
      const auto slash = s.find('/');
      rows.push_back(s.substr(0, slash));
      if (slash == std::string::npos) break;
      s = s.substr(slash + 1);
    }
    const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const char k = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
        reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x] =
            k == '#' ? 0xFF102030u : k == '+' ? 0x80102030u : 0u;
      }
    const SDL_Rect got = LargestOpaqueRect(s);
    SDL_FreeSurface(s);
    EXPECT_EQ(got.w * got.h, c.want.w * c.want.h);
    if (c.want.w * c.want.h > 0) {
      EXPECT_EQ(got.x, c.want.x);
      EXPECT_EQ(got.y, c.want.y);
      EXPECT_EQ(got.w, c.want.w);
      EXPECT_EQ(got.h, c.want.h);
    }
  }
}

// Draws the sun at `degrees` (ours: counter-clockwise) through the context, and the same
// turned directly by SDL at `referenceDegrees` into `reference`.
void DrawSun(Frame& frame, Frame& reference, const SpriteAsset& sun, float degrees, float referenceDegrees) {
  frame.Begin();
  frame.ctx->QuadPixels(&sun, {200, 150}, {160, 160}, degrees, false, false, {1, 1, 1, 1});
  SDL_RenderFlush(frame.sdl);
  reference.Begin();
  const TextureCache::Sized t = reference.textures->GetTinted(sun, 160, 160, {255, 255, 255, 255});
  ASSERT_TRUE(t.texture);
  SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t.texture, SDL_ScaleModeNearest);
  const SDL_FRect dst{120, 70, 160, 160};
  SDL_RenderCopyExF(reference.sdl, t.texture, nullptr, &dst, -referenceDegrees, nullptr, SDL_FLIP_NONE);
  SDL_RenderFlush(reference.sdl);
}

TEST_F(SpriteShortcuts, ASlowlyTurningPictureIsTurnedOncePerStepAndLooksTheSame) {
  const SpriteRef sun = Sprites::Load("sprites/sun.svg");
  ASSERT_TRUE(sun);
  Frame frame(SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ARGB8888);
  Frame reference(SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ARGB8888);
  const int frames = 40;
  const float perFrame = 0.2f;  // the game's sun: 12 degrees a second
  for (int i = 0; i < frames; ++i) {
    SCOPED_TRACE(i);
    const float degrees = 30.0f + i * perFrame;
    // What the cache draws is the angle rounded to its step.
    const double step = detail::TurnedSpriteCache::kStepDegrees;
    const float rounded = i == 0 ? degrees : static_cast<float>(std::round(degrees / step) * step);
    DrawSun(frame, reference, *sun, degrees, rounded);
    const Difference d = Compare(frame, reference);
    // Only edge pixels may land a pixel apart (SDL and the cache round sample positions
    // their own way); a wrong turn, mirror or place moves the blue and red bars by many.
    EXPECT_LT(d.differing, 160 * 160 / 50);
    EXPECT_LT(d.mean, 1.0);
  }
  const std::uint64_t turns = frame.ctx->turned().turns();
  EXPECT_GT(turns, 0u);
  EXPECT_LE(turns, static_cast<std::uint64_t>(frames * perFrame / detail::TurnedSpriteCache::kStepDegrees) + 2);
}

TEST_F(SpriteShortcuts, AFastTurnIsDrawnAtItsExactAngle) {
  const SpriteRef sun = Sprites::Load("sprites/sun.svg");
  ASSERT_TRUE(sun);
  Frame frame(SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ARGB8888);
  Frame reference(SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ARGB8888);
  for (int i = 0; i < 10; ++i) {
    const float degrees = 10.0f + i * 7.0f;  // a tumbling bottle
    DrawSun(frame, reference, *sun, degrees, degrees);
    const Difference d = Compare(frame, reference);
    EXPECT_EQ(d.differing, 0) << i;
    EXPECT_EQ(d.mean, 0.0) << i;
  }
  EXPECT_EQ(frame.ctx->turned().turns(), 0u);
}

// A panel of three copies of a round-ended picture: ends kept, middle stretched (as the
// level's ball counter is sliced), drawn at `dst` into `r`.
void DrawPanel(SDL_Renderer* r, SDL_Texture* tex, const SDL_FRect& dst) {
  const SDL_Rect left{0, 0, 40, 80}, middle{40, 0, 80, 80}, right{120, 0, 40, 80};
  const SDL_FRect a{dst.x, dst.y, 40, dst.h}, b{dst.x + 40, dst.y, dst.w - 80, dst.h},
      c{dst.x + dst.w - 40, dst.y, 40, dst.h};
  SDL_RenderCopyF(r, tex, &left, &a);
  SDL_RenderCopyF(r, tex, &middle, &b);
  SDL_RenderCopyF(r, tex, &right, &c);
}

TEST_F(SpriteShortcuts, AComposedPanelLooksLikeItsPiecesDrawnOneByOne) {
  WriteAsset("sprites/panel.svg", Svg(160, 80, "<rect x=\"2\" y=\"2\" width=\"156\" height=\"76\" rx=\"38\" "
                                               "fill=\"#203040\" fill-opacity=\"0.8\"/>"
                                               "<rect x=\"30\" y=\"30\" width=\"100\" height=\"6\" fill=\"#f0f0f0\"/>"));
  const SpriteRef panel = Sprites::Load("sprites/panel.svg");
  ASSERT_TRUE(panel);
  struct Case {
    const char* what;
    SDL_FRect dst;
    SDL_Color mod;
  };
  const Case cases[] = {
      {"as drawn", {50, 40, 300, 120}, {255, 255, 255, 255}},
      {"tinted and faded", {50, 40, 300, 120}, {255, 128, 64, 160}},
      {"another size", {10, 100, 380, 60}, {255, 255, 255, 255}},
  };
  Frame direct(SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ARGB8888);
  Frame composed(SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ARGB8888);
  detail::ComposedPictures pictures(composed.sdl);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int repeat = 0; repeat < 2; ++repeat) {  // made, then served as it is
      direct.Begin();
      SDL_Texture* dtex = direct.textures->Get(*panel);
      ASSERT_TRUE(dtex);
      SDL_SetTextureBlendMode(dtex, SDL_BLENDMODE_BLEND);
      SDL_SetTextureColorMod(dtex, c.mod.r, c.mod.g, c.mod.b);
      SDL_SetTextureAlphaMod(dtex, c.mod.a);
      DrawPanel(direct.sdl, dtex, c.dst);
      SDL_RenderFlush(direct.sdl);

      composed.Begin();
      pictures.BeginFrame();
      SDL_Texture* ctex = composed.textures->Get(*panel);
      const std::uint64_t key = static_cast<std::uint64_t>(c.dst.w) * 4096 + static_cast<std::uint64_t>(c.dst.h);
      ASSERT_TRUE(pictures.Draw(key, ctex, c.dst, c.mod, [&](SDL_Renderer* r, const SDL_FRect& into) {
        SDL_SetTextureBlendMode(ctex, SDL_BLENDMODE_NONE);
        SDL_SetTextureColorMod(ctex, 255, 255, 255);
        SDL_SetTextureAlphaMod(ctex, 255);
        DrawPanel(r, ctex, into);
      }));
      SDL_RenderFlush(composed.sdl);
      // Stretching then blending rounds a level or two apart from blending while stretching.
      const Difference d = Compare(direct, composed);
      EXPECT_LE(d.largest, 4);
      EXPECT_LT(d.mean, 0.5);
    }
  }
  EXPECT_EQ(pictures.composed(), 2u);  // two sizes; the tint is applied when drawn
}

TEST(BakedTint, GivesExactlyWhatSdlsColourModulationGives) {
  // Every channel value against every colour value: a picture 256 pixels wide whose row y
  // holds the values 0..255 in red, green and blue and 255 - y in alpha (some rows 61
  // pixels wide, so the bake's tail after its blocks is covered too).
  for (const int width : {256, 61}) {
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, width, 256, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_TRUE(src);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < width; ++x)
        reinterpret_cast<Uint32*>(static_cast<Uint8*>(src->pixels) + y * src->pitch)[x] =
            (Uint32(255 - y) << 24) | (Uint32(x) << 16) | (Uint32((x * 7) & 255) << 8) | Uint32(255 - x);
    for (const Uint32 rgb : {0x000000u, 0xFFFFFFu, 0x7F3FC0u, 0xBFE3F7u, 0x01FE80u}) {
      SCOPED_TRACE(testing::Message() << std::hex << rgb << " width " << std::dec << width);
      SDL_Surface* modulated = SDL_CreateRGBSurfaceWithFormat(0, width, 256, 32, SDL_PIXELFORMAT_ARGB8888);
      SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
      SDL_SetSurfaceColorMod(src, (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
      ASSERT_EQ(SDL_BlitSurface(src, nullptr, modulated, nullptr), 0);
      SDL_SetSurfaceColorMod(src, 255, 255, 255);
      SDL_Surface* baked = SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_ARGB8888, 0);
      detail::BakeTint(baked->pixels, baked->w, baked->h, baked->pitch, rgb);
      int differ = 0;
      for (int y = 0; y < 256; ++y)
        for (int x = 0; x < width; ++x) {
          const Uint32 a = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(modulated->pixels) +
                                                           y * modulated->pitch)[x];
          const Uint32 b =
              reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(baked->pixels) + y * baked->pitch)[x];
          if (a != b && differ++ < 3) ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << a << " vs " << b;
        }
      EXPECT_EQ(differ, 0);
      SDL_FreeSurface(modulated);
      SDL_FreeSurface(baked);
    }
    SDL_FreeSurface(src);
  }
}

}  // namespace
}  // namespace tw::test
