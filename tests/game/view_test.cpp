// Camera and screen placement: pan bounds and speed ramp, pinch limits, the view size per
// screen shape, anchor placement and background fitting, and the ball and camera timings.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Settings.h"
#include "platform/input.h"
#include "support/GameFixture.h"
#include "view/Align.h"
#include "view/CameraFixRatio.h"
#include "view/CameraFollow.h"
#include "view/CameraMove.h"
#include "view/CameraPinchToZoom.h"
#include "view/ScreenFit.h"
#include "view/SineMove.h"
#include "view/UIFlexibleGridController.h"

namespace tw::test {
namespace {

TEST(ViewNumbers, AspectRoundingPicksTheViewSize) {
  struct Case {
    float aspect, sceneSize, size;
  };
  const Case cases[] = {
      {9.0f / 16.0f, 5.0f, 4.6f},                        // 0.5625 rounds to 0.56
      {3.0f / 5.0f, 4.0f, 5.0f},                         // 0.6
      {3.0f / 4.0f, 5.5f, 5.5f},                         // other shapes keep the scene's size
      {16.0f / 9.0f, 5.0f, 5.0f}, {0.565f, 7.0f, 4.6f},  // halfway goes to the even neighbour: 56.5 -> 56
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(CameraFixAspectRatio::SizeFor(c.aspect, c.sceneSize), c.size) << c.aspect;
  EXPECT_FLOAT_EQ(CameraFixAspectRatio::RoundedAspect(0.5625f), 0.56f);
}

TEST(ViewNumbers, ScreenFitAndGridCells) {
  // Twice as wide as high, orthographic size 5, a 100 x 100 px sprite at 100 px per unit:
  // the 20 x 10 view is covered by a 20 x 20 square, cut at top and bottom, not a stretched
  // 20 x 10 oval.
  EXPECT_EQ(ScreenFit::FitScale({1, 1}, 5, 2000, 1000), Vec3(20, 20, 0));
  // A portrait picture (1 x 2 units) on a portrait view of the same shape fits exactly.
  EXPECT_EQ(ScreenFit::FitScale({1, 2}, 5, 1000, 2000), Vec3(5, 5, 0));
  Vec2 cell, spacing;
  float cw = 0, ch = 0;
  ASSERT_TRUE(UIFlexibleGridController::CellSizeFor(300, 400, 2, false, 0.75f, cell, spacing, cw, ch));
  EXPECT_EQ(ch, 200);
  EXPECT_EQ(cell, Vec2(160, 187));
  EXPECT_EQ(spacing, Vec2(10, 10));
  EXPECT_FALSE(UIFlexibleGridController::CellSizeFor(0, 400, 2, false, 0, cell, spacing, cw, ch))
      << "a zero width is an error";
}

TEST(ViewNumbers, AnchorsOfTheScreen) {
  EXPECT_EQ(Align::AnchorPoint(4, {0, 0}, 540, 960), Vec2(270, 480));
  EXPECT_EQ(Align::AnchorPoint(0, {10, -5}, 540, 960), Vec2(10, 955));
  EXPECT_EQ(Align::AnchorPoint(8, {0, 0}, 540, 960), Vec2(540, 0));
  EXPECT_EQ(Align::AnchorPoint(42, {10, 10}, 540, 960), Vec2(0, 0)) << "unknown anchor: lower-left, no offset";
}

class ViewOnTheGameScene : public GameFixture {};

TEST_F(ViewOnTheGameScene, DecorationsSwingOnTheirAxisAndFreezeWhilePaused) {
  StartLevel(1);
  Frames(1);
  GameObject* swing = CreateGameObject("Swing");
  swing->transform().SetPosition({1, 2, 0});
  auto* h = swing->AddComponent<HorizontalMove>();
  GameObject* bob = CreateGameObject("Bob");
  bob->transform().SetPosition({1, 2, 0});
  auto* v = bob->AddComponent<VericleMove>();
  h->delta = v->delta = 0.5f;
  Frames(20);
  const float wave = 0.5f * std::sin(Time::time() * 3.0f);
  ASSERT_NE(wave, 0.0f);
  EXPECT_EQ(swing->transform().position(), Vec3(1 + wave, 2, 0));
  EXPECT_EQ(bob->transform().position(), Vec3(1, 2 + wave, 0));

  Time::SetTimeScale(0);
  Frames(10);
  EXPECT_EQ(swing->transform().position(), Vec3(1 + wave, 2, 0)) << "paused: frozen in place";
  EXPECT_EQ(bob->transform().position(), Vec3(1, 2 + wave, 0));
  Time::SetTimeScale(1);
}

TEST_F(ViewOnTheGameScene, AlignDividesTheXOffsetAndReplacesDepth) {
  StartLevel(1);
  Frames(1);
  GameObject* probe = CreateGameObject("Probe");
  probe->transform().SetPosition({0, 0, 3});
  Align* a = probe->AddComponent<Align>();
  a->alignment = Align::Alignment::MiddleCenter;
  a->xPosition = 2.5f;
  a->yPosition = 1.0f;
  a->zPosition = -2.0f;
  Frames(1);
  const Vec3 cam = Camera::main()->transform().position();
  EXPECT_NEAR(probe->transform().position().x, cam.x + 2.0f, 1e-4) << "x offset 2.5 moves 2 units";
  EXPECT_NEAR(probe->transform().position().y, cam.y + 1.0f, 1e-4);
  EXPECT_EQ(probe->transform().position().z, -2.0f);
}

TEST_F(ViewOnTheGameScene, PanStartsSlowRampsUpAndStaysInBounds) {
  StartLevel(1);
  ASSERT_TRUE(WaitForLoadedBall());
  Transform& cam = Camera::main()->transform();
  CameraMove* move = Camera::main()->GetComponent<CameraMove>();
  ASSERT_NE(move, nullptr);
  const Vec2 start{400, 800};  // away from the ball and the buttons
  PointerDown(start);
  const Vec3 before = cam.position();
  int waited = 0;
  Vec2 at = start;
  while (move->dragSpeed == 0 && waited < 10) {  // a tap shorter than 0.05 s never pans
    at = at + Vec2{-10, 0};
    PointerMove(at);
    ++waited;
  }
  EXPECT_GE(waited, 3) << "more than 0.05 s must pass first";
  EXPECT_NEAR(cam.position().x, before.x, 1e-5) << "the first pan frame moves nothing (speed 0)";
  EXPECT_NEAR(move->dragSpeed, 0.002f, 1e-6);
  at = at + Vec2{-10, 0};
  PointerMove(at);
  EXPECT_NEAR(cam.position().x - before.x, 10 * 0.002f, 1e-4) << "then the pointer delta times the growing speed";
  for (int i = 0; i < 200; ++i) PointerMove(at + Vec2{-30.0f * i, -20.0f * i});
  EXPECT_LE(move->dragSpeed, 0.102f + 1e-6) << "the ramp stops at about 0.1";
  EXPECT_LE(cam.position().x, CameraMove::kMaxX);
  EXPECT_GE(cam.position().x, 0.0f);
  EXPECT_LE(cam.position().y, CameraMove::kMaxY);
  EXPECT_NEAR(cam.position().x, CameraMove::kMaxX, 1e-4) << "dragged far left: pinned at the right bound";
  PointerUp(start);
  for (int i = 0; i < 10; ++i) {
    PointerDown(start);
    for (int k = 0; k < 80; ++k) PointerMove(start + Vec2{30.0f * k, 30.0f * k});
    PointerUp(start);
  }
  EXPECT_GE(cam.position().x, 0.0f);
  EXPECT_GE(cam.position().y, 0.0f);
}

// Two fingers zoom in a level as the level runs it: the level keeps multi-touch off for the
// pointer, and the pinch still reads both touches. The gesture neither pans nor grabs.
// The pan speed is per pixel of the reference 540 x 960 screen: the same drag across the
// same share of the window moves the view as far at every window size.
// Three window sizes, up to 1080 x 1920: the pan reads the window's size, not its pixels.
class PanAtWindowSizes : public GameFixture {
 protected:
  PanAtWindowSizes() : GameFixture(/*render=*/false) {}
};

TEST_F(PanAtWindowSizes, PanFollowsTheFingerAtEveryWindowSize) {
  struct Case {
    int width, height;
  };
  float reference = 0;
  for (const Case c : {Case{540, 960}, Case{1080, 1920}, Case{270, 480}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    ASSERT_TRUE(Settings::Get().Set("window.width", std::to_string(c.width), nullptr));
    ASSERT_TRUE(Settings::Get().Set("window.height", std::to_string(c.height), nullptr));
    Restart();
    StartLevel(1);
    ASSERT_TRUE(WaitForLoadedBall());
    ASSERT_EQ(Screen::height(), c.height);
    const float k = static_cast<float>(c.height) / 960.0f;  // window pixels per reference pixel
    Transform& cam = Camera::main()->transform();
    const Vec3 before = cam.position();
    Vec2 at{0.75f * c.width, 0.85f * c.height};  // away from the ball and the buttons
    PointerDown(at);
    for (int i = 0; i < 30; ++i) {
      at = at + Vec2{-4.0f * k, 0};
      PointerMove(at);
    }
    PointerUp(at);
    const float moved = cam.position().x - before.x;
    ASSERT_GT(moved, 0.05f);
    if (reference == 0) reference = moved;
    EXPECT_NEAR(moved, reference, reference * 0.02f) << "the same share of the window, the same pan";
  }
  Settings::Get().ResetToDefaults();
}

TEST_F(ViewOnTheGameScene, PinchZoomsInALevelAndClampsTheViewSize) {
  StartLevel(1);
  ASSERT_TRUE(WaitForLoadedBall());
  ASSERT_FALSE(Input::multiTouchEnabled()) << "the level switches multi-touch off";
  Camera* cam = Camera::main();
  const Vec3 camAt = cam->transform().position();
  auto pinch = [&](float from, float to) {
    session_.Frame(1.0 / 60, [&] {
      session_.input().TouchDown(1, 270 - from, 600);
      session_.input().TouchDown(2, 270 + from, 600);
    });
    for (int i = 1; i <= 10; ++i) {
      const float d = from + (to - from) * i / 10.0f;
      session_.Frame(1.0 / 60, [&] {
        session_.input().TouchMove(1, 270 - d, 600);
        session_.input().TouchMove(2, 270 + d, 600);
      });
    }
    session_.Frame(1.0 / 60, [&] {
      session_.input().TouchUp(1, 270 - to, 600);
      session_.input().TouchUp(2, 270 + to, 600);
    });
  };
  const float startSize = cam->orthographicSize;
  pinch(100, 140);  // spread by 80 px
  EXPECT_LT(cam->orthographicSize, startSize) << "two fingers zoom in a level";
  pinch(200, 10);  // fingers close: zoom out
  EXPECT_FLOAT_EQ(cam->orthographicSize, 5.0f) << "never above 5";
  pinch(10, 250);  // fingers spread: zoom in
  EXPECT_FLOAT_EQ(cam->orthographicSize, 3.0f) << "never below 3";
  EXPECT_EQ(cam->transform().position(), camAt) << "a pinch does not pan";
  EXPECT_EQ(sling().slingshotState, SlingshotState::Idle) << "nor grab the ball";
  EXPECT_FALSE(Input::multiTouchEnabled()) << "the switch is left as the level set it";
}

TEST_F(ViewOnTheGameScene, BallMoveUsesItsPositionOverTenAndTheCameraReturnHasAMinimum) {
  StartLevel(1);
  ASSERT_TRUE(WaitForLoadedBall());
  // A ball at (10, 0) moving to a wait position at (0, 0) takes |(1, 0) - (0, 0)| / 25 = 0.04 s.
  GameObject* wait = &sling().BirdWaitPosition->gameObject();
  const Vec3 oldWait = wait->transform().position();
  wait->transform().SetPosition({0, 0, 0});
  GameObject* ball = gm().Birds[1].get();
  ball->transform().SetPosition({10, 0, 0});
  gm().currentBirdIndex = 1;
  gm().AnimateBirdToSlingshot();
  session_.world().Frame(0.03);
  EXPECT_NE(GameManager::CurrentGameState, GameState::Playing) << "not there after 0.03 s";
  session_.world().Frame(0.011);
  EXPECT_EQ(GameManager::CurrentGameState, GameState::Playing) << "arrived after 0.04 s";
  wait->transform().SetPosition(oldWait);
  // The camera already at its start returns in 0.1 s.
  CameraFollow* follow = Camera::main()->GetComponent<CameraFollow>();
  ASSERT_EQ(Camera::main()->transform().position(), follow->StartingPosition);
  follow->IsFollowing = true;
  sling().slingshotState = SlingshotState::BirdFlying;
  gm().isThrownBirdDestroyed = true;
  session_.world().Frame(1.0 / 60);  // the controller starts the return
  session_.world().Frame(0.08);
  EXPECT_TRUE(follow->IsFollowing);
  session_.world().Frame(0.03);
  EXPECT_FALSE(follow->IsFollowing) << "back after 0.1 s";
}

}  // namespace
}  // namespace tw::test
