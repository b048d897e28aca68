// Resizing the window while the game runs: the level view, the slingshot and the
// backgrounds follow the new shape, panning still reaches the slingshot, a ball in flight
// keeps its course, and the menus take their landscape layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/GameFixture.h"

namespace tw::test {
namespace {

constexpr int kPortraitW = 540, kPortraitH = 960;
constexpr int kLandscapeW = 960, kLandscapeH = 540;

class ResizeTest : public GameFixture {
 protected:
  void Resize(int w, int h) {
    session_.Resize(w, h);
    Frames(2);  // the world hears of it at the start of the next frame
  }
  // The visible world rectangle of the main camera.
  static Rect View() {
    const Camera* cam = Camera::main();
    const Vec3 c = cam->transform().position();
    const float halfH = cam->orthographicSize, halfW = halfH * cam->aspect();
    return {c.x - halfW, c.y - halfH, 2 * halfW, 2 * halfH};
  }
  static bool InView(Vec3 p) {
    const Rect v = View();
    return p.x > v.x && p.x < v.xMax() && p.y > v.y && p.y < v.yMax();
  }
  // Whether the sprite at `path` covers the whole view, and keeps the picture's shape.
  ::testing::AssertionResult CoversTheView(const std::string& path) {
    GameObject& g = Obj(path);
    const auto* r = g.GetComponent<SpriteRenderer>();
    if (!r || !r->sprite()) return ::testing::AssertionFailure() << path << " has no sprite";
    const Vec3 s = g.transform().lossyScale();
    const Vec2 size = r->sprite()->worldSize();
    const Vec3 c = g.transform().position();
    const Rect v = View();
    const float halfW = size.x * s.x / 2, halfH = size.y * s.y / 2;
    if (s.x != s.y) return ::testing::AssertionFailure() << path << " is stretched: " << s.x << " x " << s.y;
    if (c.x - halfW > v.x + 1e-3f || c.x + halfW < v.xMax() - 1e-3f || c.y - halfH > v.y + 1e-3f ||
        c.y + halfH < v.yMax() - 1e-3f)
      return ::testing::AssertionFailure() << path << " covers " << 2 * halfW << " x " << 2 * halfH << " of a "
                                           << v.width << " x " << v.height << " view";
    return ::testing::AssertionSuccess();
  }
  Vec3 SlingshotAt() { return sling().transform().position(); }
};

TEST_F(ResizeTest, LandscapeToPortraitKeepsTheSlingshotTheBallAndTheBackgroundsInView) {
  session_.Resize(kLandscapeW, kLandscapeH);
  StartLevel(3);
  ASSERT_TRUE(WaitForLoadedBall());
  ASSERT_TRUE(InView(SlingshotAt()));
  // A picture theme: the picture and its darkening layer over the sky.
  Obj("/Main Camera/Picture/Image").SetActive(true);
  Obj("/Main Camera/Dark").SetActive(true);
  Frames(1);
  for (const char* bg : {"/Main Camera/Sky", "/Main Camera/Picture/Image", "/Main Camera/Dark"})
    EXPECT_TRUE(CoversTheView(bg)) << "16:9";

  Resize(kPortraitW, kPortraitH);
  EXPECT_FLOAT_EQ(Camera::main()->orthographicSize, 4.6f) << "the 9:16 view size";
  EXPECT_TRUE(InView(SlingshotAt())) << "slingshot at " << SlingshotAt().x << ", view from " << View().x;
  ASSERT_TRUE(WaitForLoadedBall());
  EXPECT_TRUE(InView(sling().BirdToThrow->transform().position())) << "the loaded ball sits in the slingshot";
  for (const char* bg : {"/Main Camera/Sky", "/Main Camera/Picture/Image", "/Main Camera/Dark"})
    EXPECT_TRUE(CoversTheView(bg)) << "9:16 after the resize";
  // Hidden while the window changed, shown afterwards: still fitted to the new shape.
  Obj("/Main Camera/Picture/Image").SetActive(false);
  Resize(kLandscapeW, kLandscapeH);
  Obj("/Main Camera/Picture/Image").SetActive(true);
  Frames(1);
  EXPECT_TRUE(CoversTheView("/Main Camera/Picture/Image")) << "shown again in 16:9";
  Resize(kPortraitW, kPortraitH);

  // The same placement as a level started in portrait.
  const Vec3 resized = SlingshotAt();
  Restart();
  StartLevel(3);
  ASSERT_TRUE(WaitForLoadedBall());
  EXPECT_NEAR(SlingshotAt().x, resized.x, 1e-3f);
  EXPECT_NEAR(SlingshotAt().y, resized.y, 1e-3f);
}

TEST_F(ResizeTest, PanningAfterAResizeBringsTheSlingshotBack) {
  session_.Resize(kLandscapeW, kLandscapeH);
  StartLevel(3);
  ASSERT_TRUE(WaitForLoadedBall());
  Resize(kPortraitW, kPortraitH);
  ASSERT_TRUE(WaitForLoadedBall());
  // Drag from the right edge to the left: the view pans right, away from the slingshot.
  const float y = kPortraitH * 0.7f;
  PointerDown({kPortraitW - 20.0f, y});
  Frames(5);
  for (int i = 1; i <= 60; ++i) PointerMove({kPortraitW - 20.0f - i * 8.0f, y});
  PointerUp(session_.input().pointerPosition());
  ASSERT_GT(Camera::main()->transform().position().x, 3.0f);
  ASSERT_FALSE(InView(SlingshotAt()));

  Resize(kLandscapeW, kLandscapeH);
  Resize(kPortraitW, kPortraitH);
  // Drag back the other way until the pan stops at its left bound.
  PointerDown({20, y});
  Frames(5);
  for (int i = 1; i <= 90; ++i) PointerMove({20.0f + i * 5.0f, y});
  PointerUp(session_.input().pointerPosition());
  EXPECT_FLOAT_EQ(Camera::main()->transform().position().x, 0.0f);
  EXPECT_TRUE(InView(SlingshotAt()));
}

TEST_F(ResizeTest, ABallInFlightKeepsItsCourseWhileTheSlingshotMoves) {
  StartLevel(3);
  ASSERT_TRUE(WaitForLoadedBall());
  GameObject* ball = sling().BirdToThrow.get();
  GrabAndDrag({-1.6f, -0.8f});
  Release();
  Frames(10);
  ASSERT_EQ(sling().slingshotState, SlingshotState::BirdFlying);
  const Vec3 before = ball->transform().position();
  const Vec3 slingBefore = SlingshotAt();
  session_.Resize(kLandscapeW, kLandscapeH);
  Frames(1);
  ASSERT_GT(std::abs(SlingshotAt().x - slingBefore.x), 2.0f) << "the slingshot took its landscape place";
  const Vec3 after = ball->transform().position();
  EXPECT_LT(Vec3::Distance(before, after), 0.5f) << "one frame of flight, not a jump with the slingshot";
}

TEST_F(ResizeTest, AZoomedViewKeepsThePlayersZoom) {
  StartLevel(3);
  ASSERT_TRUE(WaitForLoadedBall());
  Camera::main()->orthographicSize = 3.5f;  // pinched in
  Resize(kLandscapeW, kLandscapeH);
  Resize(kPortraitW, kPortraitH);
  EXPECT_FLOAT_EQ(Camera::main()->orthographicSize, 3.5f);
}

// Pairs of home-screen pieces that must not cover each other.
std::vector<std::string> Overlaps(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  std::vector<Rect> rects;
  for (const std::string& p : paths) {
    GameObject* g = FindObject(p);
    const auto* rt = g ? g->GetComponent<RectTransform>() : nullptr;
    rects.push_back(rt ? rt->ScreenRect() : Rect{});
  }
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const Rect& a = rects[i];
    if (a.x < -0.5f || a.y < -0.5f || a.xMax() > Screen::width() + 0.5f || a.yMax() > Screen::height() + 0.5f)
      out.push_back(paths[i] + " leaves the screen");
    for (std::size_t j = i + 1; j < rects.size(); ++j) {
      const Rect& b = rects[j];
      if (a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax()) out.push_back(paths[i] + " / " + paths[j]);
    }
  }
  return out;
}

const std::vector<std::string> kHomePieces = {"/UICanvas/TitleBadge", "/UICanvas/Decor", "/UICanvas/PlayButton",
                                              "/UICanvas/BottomBar"};

TEST_F(ResizeTest, HomeLayoutWorksInBothShapesAndFollowsAResize) {
  session_.Resize(kLandscapeW, kLandscapeH);
  Start(Scenes::Home);
  UntilHomeIsFree();
  Seconds(0.6f);  // the screen's enter animation
  EXPECT_EQ(Overlaps(kHomePieces), std::vector<std::string>{}) << "16:9 at start";
  Resize(kPortraitW, kPortraitH);
  EXPECT_EQ(Overlaps(kHomePieces), std::vector<std::string>{}) << "9:16 after a resize";
  Resize(1920, 1080);
  EXPECT_EQ(Overlaps(kHomePieces), std::vector<std::string>{}) << "full HD after a resize";
  Tap("/UICanvas/PlayButton");
  EXPECT_TRUE(FramesUntil([] { return SceneManager::GetActiveScene().buildIndex == Scenes::LevelSelect; }, 60))
      << "Play still answers where it now stands";
}

TEST_F(ResizeTest, LevelNumbersStayInsideTheirTilesInLandscape) {
  PlayerPrefs::SetInt(Prefs::UnlockedLevel, 35);
  PlayerPrefs::SetInt(Prefs::SelectedLevelNumber, 30);
  session_.Resize(kLandscapeW, kLandscapeH);
  Start(Scenes::LevelSelect);
  Seconds(0.6f);
  int checked = 0;
  for (int n = 25; n <= 36; ++n) {
    GameObject& tile = Obj("/UICanvas/Screen/Levels_Page3/Level" + std::to_string(n));
    const auto* image = tile.GetComponent<Image>();
    ASSERT_TRUE(image && image->sprite());
    // The tile is drawn keeping its shape inside its cell.
    const Rect cell = tile.GetComponent<RectTransform>()->ScreenRect();
    const Vec2 sprite{static_cast<float>(image->sprite()->width), static_cast<float>(image->sprite()->height)};
    const float k = std::min(cell.width / sprite.x, cell.height / sprite.y);
    const float tileW = sprite.x * k;
    GameObject* number = tile.transform().GetChild(1) ? &tile.transform().GetChild(1)->gameObject() : nullptr;
    ASSERT_NE(number, nullptr);
    if (!number->activeInHierarchy()) continue;
    const Rect label = number->GetComponent<RectTransform>()->ScreenRect();
    EXPECT_LE(label.width, tileW + 0.5f) << "level " << n;
    EXPECT_TRUE(number->GetComponent<Text>()->bestFit()) << "level " << n << ": the label shrinks into its box";
    ++checked;
  }
  EXPECT_EQ(checked, 12);
  EXPECT_EQ(Overlaps({"/UICanvas/Screen/Header", "/UICanvas/Screen/Levels_Page3", "/UICanvas/Screen/PageDots"}),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace tw::test
