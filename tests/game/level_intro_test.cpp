// The level intro on the real game scene: the camera glides to the farthest bottle and back
// before the first ball comes, a tap skips it, and the setting switches it off.
#include <gtest/gtest.h>

#include "engine/Settings.h"
#include "platform/render.h"
#include "support/GameFixture.h"
#include "view/CameraFollow.h"
#include "view/CameraMove.h"
#include "view/LevelIntro.h"

namespace tw::test {
namespace {

class LevelIntroTest : public GameFixture {
 protected:
  void StartWithIntro(int level) {
    Settings::Get().Set("level.intro", "true", nullptr);
    StartLevel(level);
  }
  Vec3 CameraAt() { return Camera::main()->transform().position(); }
  Vec3 StartOfCamera() { return Obj("Main Camera").GetComponent<CameraFollow>()->StartingPosition; }
  // The farthest bottle's position, as far as the pan bounds let the camera go.
  Vec2 FarthestBottleInBounds() {
    Vec2 best{};
    float farthest = -1;
    for (GameObject* b : FindGameObjectsWithTag(Tags::Pig)) {
      const Vec2 p = b->transform().position().xy();
      const float d = Vec2::Distance(p, StartOfCamera().xy());
      if (d > farthest) farthest = d, best = p;
    }
    return {Mathf::Clamp(best.x, 0.0f, CameraMove::kMaxX), Mathf::Clamp(best.y, 0.0f, CameraMove::kMaxY)};
  }
};

TEST_F(LevelIntroTest, GlidesToTheFarthestBottleAndBackBeforeTheFirstBall) {
  StartWithIntro(33);  // its bottles lie far beyond the start view
  Frames(1);
  const Vec2 target = FarthestBottleInBounds();
  ASSERT_GT(Vec2::Distance(target, StartOfCamera().xy()), 3.0f);
  float farthestReached = 0;
  int frames = 0;
  while (LevelIntro::instance && LevelIntro::instance->IsPlaying() && frames < 600) {
    EXPECT_EQ(GameManager::CurrentGameState, GameState::Start) << "no ball comes during the intro";
    const Vec3 c = CameraAt();
    EXPECT_GE(c.x, 0.0f);
    EXPECT_LE(c.x, CameraMove::kMaxX);
    EXPECT_GE(c.y, 0.0f);
    EXPECT_LE(c.y, CameraMove::kMaxY);
    farthestReached = std::max(farthestReached, Vec2::Distance(c.xy(), StartOfCamera().xy()));
    Frames(1);
    ++frames;
  }
  EXPECT_NEAR(farthestReached, Vec2::Distance(target, StartOfCamera().xy()), 0.05f) << "reaches the bottle";
  EXPECT_NEAR(frames / 60.0f, 2.5f, 0.1f) << "about 2.5 s";
  EXPECT_LT(Vec3::Distance(CameraAt(), StartOfCamera()), 1e-4f) << "back at the slingshot";
  EXPECT_TRUE(WaitForLoadedBall(120)) << "the first ball comes when it ends";
}

TEST_F(LevelIntroTest, ATapSkipsItAndTheSettingTurnsItOff) {
  StartWithIntro(33);
  Seconds(0.8f);
  ASSERT_GT(Vec3::Distance(CameraAt(), StartOfCamera()), 1.0f) << "on its way";
  PointerDown({270, 480});
  PointerUp({270, 480});
  EXPECT_FALSE(LevelIntro::instance->IsPlaying());
  EXPECT_LT(Vec3::Distance(CameraAt(), StartOfCamera()), 1e-4f) << "the camera is back at once";
  EXPECT_TRUE(WaitForLoadedBall(60));
  EXPECT_EQ(sling().slingshotState, SlingshotState::Idle) << "the skipping tap does not grab the ball";

  Settings::Get().Set("level.intro", "false", nullptr);
  StartLevel(33);
  Frames(1);
  EXPECT_FALSE(LevelIntro::instance->IsPlaying());
  EXPECT_TRUE(WaitForLoadedBall(60)) << "off: the first ball comes at once";
  EXPECT_LT(Vec3::Distance(CameraAt(), StartOfCamera()), 1e-4f);
}

}  // namespace
}  // namespace tw::test
