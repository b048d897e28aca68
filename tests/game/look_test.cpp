// The picture a player sees at the phone's 9:16 shape stays what it was when every sprite
// was rasterised once and stretched: drawing at the shown size only sharpens edges.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/sdl/SdlRenderer.h"
#include "engine/sdl/TextureCache.h"
#include "support/GameFixture.h"

namespace tw {
namespace {

class LookTest : public test::GameFixture, public ::testing::WithParamInterface<int> {
 protected:
  ~LookTest() override { TextureCache::SetRasteriseAtDrawnSize(true); }

  std::vector<Uint32> Picture() {
    SDL_Surface* s = session_.renderer().video().surface();
    EXPECT_NE(s, nullptr);
    std::vector<Uint32> out;
    for (int y = 0; s && y < s->h; ++y) {
      const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
      out.insert(out.end(), row, row + s->w);
    }
    return out;
  }
};

// 0: the home screen; n: level n at rest before the first throw.
TEST_P(LookTest, DrawingAtTheShownSizeKeepsThePicture) {
  ASSERT_EQ(Screen::width() * 16, Screen::height() * 9) << "the reference shape is a phone's 9:16";
  if (GetParam() == 0)
    Start(Scenes::Home);
  else
    StartLevel(GetParam());
  Frames(150);  // entrance animations and the first ball's arrival are over
  const std::vector<Uint32> sized = Picture();
  TextureCache::SetRasteriseAtDrawnSize(false);
  Frames(1);
  const std::vector<Uint32> stretched = Picture();
  ASSERT_EQ(sized.size(), stretched.size());
  ASSERT_FALSE(sized.empty());

  double total = 0;
  long far = 0;
  for (std::size_t i = 0; i < sized.size(); ++i) {
    int worst = 0;
    for (int shift : {0, 8, 16}) {
      const int d =
          std::abs(static_cast<int>((sized[i] >> shift) & 0xFF) - static_cast<int>((stretched[i] >> shift) & 0xFF));
      total += d;
      worst = std::max(worst, d);
    }
    if (worst > 64) ++far;
  }
  const double meanPerChannel = total / (3.0 * static_cast<double>(sized.size()));
  const double farShare = static_cast<double>(far) / static_cast<double>(sized.size());
  EXPECT_LT(meanPerChannel, 2.0) << "of 255";
  EXPECT_LT(farShare, 0.01) << "pixels that changed by more than a quarter";
}

INSTANTIATE_TEST_SUITE_P(HomeAndLevels, LookTest, ::testing::Values(0, 1, 36));

}  // namespace
}  // namespace tw
