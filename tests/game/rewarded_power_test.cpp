// The continue video and the power shot through the real level scene with the scripted ads
// double: which panels the player sees after a reward, the fireball and its explosion.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "ads/RewardedAdsScript.h"
#include "app/ThrowsPlayer.h"
#include "bodies/Pig.h"
#include "level/LifeManagement.h"
#include "level/PowerController.h"
#include "platform/animation.h"
#include "platform/json.h"
#include "support/AdFlowFixture.h"
#include "support/RecordingAnalytics.h"

namespace tw::test {
namespace {

// Plays the continue video and the power shot in the real level scene, with a scripted video in
// place of the ad network. The main fixture starts each test in level 1 with a ball loaded and
// listens to RewardGranted, so a reward paid twice or as the wrong kind shows up in its two
// counters. A test then reaches an offer by losing the level or getting down to the last ball,
// marks the waiting video as loaded, opens it and ends it with or without a reward. Two frames
// follow before panels and stored flags are checked, which gives the controllers time to react.
class RewardedPlay : public AdFlowFixture {
 protected:
  void SetUp() override {
    StartLevel(1);
    ASSERT_TRUE(WaitForLoadedBall());
    ASSERT_TRUE(RewardedAdsScript::instance);
    // The fixture's address is the key under which TearDown removes the listener. The lambda
    // captures the fixture, so it must not stay registered after the test.
    RewardedAdsScript::instance->RewardGranted.Add(this, [this](RewardedAdsScript::RewardKind k) {
      (k == RewardedAdsScript::RewardKind::ExtraBall ? extraBalls : powerShots) += 1;
    });
  }
  void TearDown() override {
    // The controller may already be gone at this point, hence the check before removing.
    if (RewardedAdsScript* r = RewardedAdsScript::instance.get()) r->RewardGranted.Remove(this);
  }
  // The video now waiting in the rewarded controller, answered as loaded.
  FullScreenAdScript& LoadedVideo() {
    // Takes the newest rewarded request. A used video is followed by a new request, so call this
    // again for each video and keep the reference to the one being played.
    FullScreenAdScript& v = ads.LastRewarded();
    v.FinishLoad();
    return v;
  }
  // Every ball of the level is used up (bottles still stand): the failed panel comes up.
  void LoseTheLevel() {
    // Destroying the balls stands in for throwing them. Entries can be null, as balls already gone
    // leave their slot behind.
    for (const auto& b : gm().Birds)
      if (b) Destroy(b.get());
    ASSERT_TRUE(FramesUntil([&] { return Active("Canvas/Result/GameFailedPanel"); }, 600));
    // The result frame and then its continue offer follow the panel.
    ASSERT_TRUE(FramesUntil([&] { return Active("Canvas/Result/Frame/ContinueOffer/ContinueButton"); }, 5));
  }
  // True as soon as one of the four pieces is up, so a false result proves that the panel, the
  // frame, the offer and the video prompt have all gone.
  bool LossScreenShown() {
    return Active("Canvas/Result/GameFailedPanel") || Active("Canvas/Result/Frame") ||
           Active("Canvas/Result/Frame/ContinueOffer/ContinueButton") || Active("Canvas/WatchVideoPanel");
  }
  // Returns the first object tagged as a ball. That is the extra ball just after LoseTheLevel,
  // which destroyed the others; null means no ball exists.
  GameObject* ExtraBall() {
    for (GameObject* b : FindGameObjectsWithTag(Tags::Bird)) return b;
    return nullptr;
  }
  Animator& PowerAnim() { return *Obj("Canvas/HUD/PowerButton").GetComponent<Animator>(); }

  int extraBalls = 0, powerShots = 0;
};

TEST_F(RewardedPlay, ContinueVideoGivesOneBallClearsTheLossScreenAndTheNextLossShowsItAgain) {
  LoseTheLevel();
  EXPECT_TRUE(Active("Canvas/Result/Frame"));
  EXPECT_EQ(Obj("Canvas/Result/Frame/Header").GetComponent<Text>()->text(), "GAMEOVER");
  Tap("Canvas/Result/Frame/ContinueOffer/ContinueButton");
  Frames(1);
  ASSERT_TRUE(Active("Canvas/WatchVideoPanel"));
  FullScreenAdScript& video = LoadedVideo();
  Tap("Canvas/WatchVideoPanel/Panel/WatchButton");
  ASSERT_EQ(video.showCalls, 1);
  video.WatchToEnd();
  Frames(2);
  EXPECT_FALSE(LossScreenShown()) << "the failed panel, its frame and the offer go with the reward";
  EXPECT_TRUE(Active("Canvas/HUD"));
  EXPECT_EQ(extraBalls, 1) << "one ball, not one at the reward and another at the close";
  EXPECT_EQ(gm().TotalBallCount, 1);
  ASSERT_TRUE(WaitForLoadedBall()) << "play resumes with the extra ball";
  EXPECT_GE(ads.rewardedAds.size(), 2u) << "the next video is requested";

  GameObject* extra = ExtraBall();
  ASSERT_NE(extra, nullptr);
  // Destroying the extra ball must lead through the same panels as the first loss, which shows
  // that the reward did not leave the loss sequence marked as done.
  Destroy(extra);
  ASSERT_TRUE(FramesUntil([&] { return Active("Canvas/Result/GameFailedPanel"); }, 600))
      << "losing the extra ball presents the failed panel again";
  EXPECT_TRUE(FramesUntil([&] { return Active("Canvas/Result/Frame/ContinueOffer/ContinueButton"); }, 5));
  EXPECT_EQ(GameManager::CurrentGameState, GameState::Lost);
}

// The extra ball is a copy made after the level's layout was built from its file: thrown as
// the level's first stored throw, it knocks the layout's bottles as the first ball would.
TEST_F(RewardedPlay, TheExtraBallPlaysOnTheLevelsLayout) {
  std::ifstream in(std::string(TW_SOURCE_ASSETS) + "/levels/solutions.json");
  // Parsing is told not to throw, so a missing or broken file ends in the failed assert below.
  const Json solutions = Json::parse(in, nullptr, false);
  ASSERT_TRUE(solutions.is_object() && solutions.contains("1") && solutions["1"].is_string());
  std::vector<PlannedThrow> throws;
  std::string error;
  ASSERT_TRUE(ParseThrows(solutions["1"].get<std::string>(), throws, error)) << error;
  ASSERT_FALSE(throws.empty());

  // Taken before the throw, as the reference for a bottle that disappears.
  const int bottles = gm().TotalBottleCount;
  ASSERT_GT(bottles, 0);
  LoseTheLevel();
  Tap("Canvas/Result/Frame/ContinueOffer/ContinueButton");
  Frames(1);
  FullScreenAdScript& video = LoadedVideo();
  Tap("Canvas/WatchVideoPanel/Panel/WatchButton");
  video.WatchToEnd();
  Frames(2);
  ASSERT_TRUE(WaitForLoadedBall());
  GrabAndDrag({throws[0].dx, throws[0].dy});
  Release();
  auto knocked = [] {
    for (GameObject* b : FindGameObjectsWithTag(Tags::Pig))
      if (auto* pig = b->GetComponent<Pig>(); pig && pig->isBallKnockedBottle) return true;
    return false;
  };
  // Either sign counts: a standing object flagged as knocked, or a lower bottle total, since a
  // knocked bottle may already have been removed when the condition is polled.
  EXPECT_TRUE(FramesUntil([&] { return knocked() || gm().TotalBottleCount < bottles; }, 60 * 6))
      << "the extra ball reaches the layout's bottles";
}

TEST_F(RewardedPlay, ContinueVideoClosedEarlyDeclinesTheOffer) {
  LoseTheLevel();
  Tap("Canvas/Result/Frame/ContinueOffer/ContinueButton");
  Frames(1);
  FullScreenAdScript& video = LoadedVideo();
  Tap("Canvas/WatchVideoPanel/Panel/WatchButton");
  ASSERT_EQ(video.showCalls, 1);
  // Open followed directly by Close is a video left early: no reward is sent in between, unlike
  // WatchToEnd.
  video.Open();
  video.Close();
  Frames(2);
  EXPECT_EQ(extraBalls, 0);
  EXPECT_FALSE(Active("Canvas/WatchVideoPanel"));
  EXPECT_TRUE(Active("Canvas/Result/GameFailedPanel")) << "the loss stands";
  EXPECT_EQ(GameManager::CurrentGameState, GameState::Lost);
}

TEST_F(RewardedPlay, PowerButtonSlidesInOnTheLastBallAndItsVideoArmsAFireball) {
  RecordingAnalytics analytics;
  EXPECT_FALSE(PowerAnim().GetBool("powerIn"));
  // Set by hand to reach the last-ball condition without throwing.
  gm().TotalBallCount = 1;  // the other balls are used up
  Frames(1);
  EXPECT_TRUE(PowerAnim().GetBool("powerIn"));
  Wait(0.5f);
  // The first tap comes before the video has loaded. The player gets the toast, yet the click is
  // still stored and logged.
  Tap("Canvas/HUD/PowerButton/Button");
  EXPECT_EQ(Toast::text(), "Video not loaded, please try again!");
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::PowerVideoClicked), 1);
  ASSERT_FALSE(analytics.events.empty());
  EXPECT_EQ(analytics.events.back().event, "WatchVideo_For_Power_Clicked");
  EXPECT_EQ(analytics.events.back().param, "PowerBall");
  EXPECT_EQ(analytics.events.back().value, "0") << "level 1";

  FullScreenAdScript& video = LoadedVideo();
  Tap("Canvas/HUD/PowerButton/Button");
  ASSERT_EQ(video.showCalls, 1);
  video.WatchToEnd();
  Frames(2);
  EXPECT_EQ(powerShots, 1) << "armed once: the close step does not arm it again";
  EXPECT_EQ(extraBalls, 0);
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::PowerEnabled), 1);
  // The clicked flag marks the coming reward as a power shot. It is used up when the reward
  // arrives, while PowerEnabled stays set for the armed ball.
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::PowerVideoClicked), 0);
  GameObject* ball = sling().BirdToThrow.get();
  ASSERT_NE(ball, nullptr);
  EXPECT_EQ(ball->GetComponent<SpriteRenderer>()->sprite()->path, "sprites/balls/power_ball.svg");
  // The fireball's size is relative to the ExtraLife object: a scale of 0.4 there would make it
  // 1.25 x 0.4 = 0.5.
  const float unit = LifeManagement::instance->ExtraLife->transform().localScale().x;
  EXPECT_FLOAT_EQ(ball->transform().localScale().x, 1.25f * unit);
  EXPECT_EQ(sling().ThrowSpeed, 4.0f);
  EXPECT_TRUE(Active(ball->Path() + "/FlameTrail")) << "the flame trail rides on the ball";
  EXPECT_TRUE(PowerAnim().GetBool("powerOut"));
  EXPECT_FALSE(PowerAnim().GetBool("powerIn"));
}

TEST_F(RewardedPlay, PowerVideoClosedWithoutRewardDoesNotTurnTheNextRewardIntoAPowerShot) {
  gm().TotalBallCount = 1;
  Frames(1);
  FullScreenAdScript& power = LoadedVideo();
  // Called directly, without the tap, because the test is about the flag this sets and not about
  // the button.
  PowerController::instance->WatchVideoForPower();
  ASSERT_EQ(power.showCalls, 1);
  power.Open();
  power.Close();
  Frames(2);
  // Left at 1, this flag would turn the continue reward below into a power shot and the player
  // would get no ball.
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::PowerVideoClicked), 0) << "cleared when the video closed without reward";
  EXPECT_EQ(powerShots, 0);

  LoseTheLevel();
  // The closed video is spent, so this answers the request that came after it.
  FullScreenAdScript& next = LoadedVideo();
  gm().WatchVideo();
  ASSERT_EQ(next.showCalls, 1);
  next.WatchToEnd();
  Frames(2);
  EXPECT_EQ(extraBalls, 1) << "the continue video pays a ball";
  EXPECT_EQ(powerShots, 0);
  EXPECT_FALSE(LossScreenShown());
}

TEST_F(RewardedPlay, FireballExplodesAtTheFirstBottleItHits) {
  PowerController::instance->PowerButtonClicked();
  ASSERT_EQ(PlayerPrefs::GetInt(Prefs::PowerEnabled), 1);
  GameObject& fx = Obj("PowerEffects/Explosion");
  EXPECT_FALSE(fx.activeSelf());
  // The level's stored first throw, pulled shorter so that the power shot's throw gain of 4
  // gives it the launch speed the normal gain gives the stored pull (speed ~ gain x pull^2).
  const float shorter = std::sqrt(3.3f / PowerController::kPowerThrowSpeed);
  // With a gain of 4 the factor is sqrt(3.3 / 4), about 0.908, and the pull shrinks to about
  // (-0.999, -0.577). The squared pull falls to 0.825 of the stored one, and 4 x 0.825 = 3.3
  // restores the normal speed.
  GrabAndDrag(Vec2{-1.100f, -0.635f} * shorter);
  Release();
  ASSERT_TRUE(FramesUntil([&] { return fx.activeInHierarchy(); }, 60 * 6)) << "the fireball reached a bottle";
  const Vec2 at = fx.transform().position().xy();
  int broken = 0;
  for (GameObject* bottle : FindGameObjectsWithTag(Tags::Pig)) {
    // A broken bottle keeps its object and tag and just stops being drawn, so the search still
    // finds it. Bottles farther out are not checked.
    const bool near = Vec2::Distance(bottle->transform().position().xy(), at) < 7.0f;
    if (near) {
      EXPECT_FALSE(bottle->GetComponent<SpriteRenderer>()->enabled()) << bottle->Path() << " within 7 units";
      ++broken;
    }
  }
  // Without this the loop would pass even if no bottle stood within range.
  EXPECT_GT(broken, 0);
}

TEST(PowerLevels, NineLevelsHaveNoPowerShot) {
  for (int level = 1; level <= 36; ++level) {
    // One, a run of five (20 to 24), one and two make the nine levels; the other 27 must offer the
    // power shot.
    const bool none = level == 14 || level == 20 || level == 21 || level == 22 || level == 23 || level == 24 ||
                      level == 32 || level == 35 || level == 36;
    EXPECT_EQ(PowerController::HasPowerShot(level), !none) << "level " << level;
  }
}

// Uses the plain fixture because its test picks its own level, while RewardedPlay would have
// started level 1.
class PowerOffer : public AdFlowFixture {};

TEST_F(PowerOffer, Level14NeverOffersItAndNoOfferWithoutBottles) {
  StartLevel(14);
  ASSERT_TRUE(WaitForLoadedBall());
  // The last-ball condition is met, so the level itself is what keeps the button away.
  gm().TotalBallCount = 1;
  Frames(2);
  EXPECT_FALSE(Obj("Canvas/HUD/PowerButton").GetComponent<Animator>()->GetBool("powerIn"));
  std::string error;
  // Level 13 does have a power shot, which leaves the missing bottles as the reason for no offer
  // in this half.
  PlayerPrefs::SetInt(Prefs::SelectedLevelNumber, 13);
  ASSERT_TRUE(session_.world().LoadSceneNow(Scenes::Level, &error)) << error;
  ASSERT_TRUE(WaitForLoadedBall());
  // Both counts are set before a frame runs, so the game never sees a last ball with bottles still
  // standing.
  gm().TotalBottleCount = 0;
  gm().TotalBallCount = 1;
  Frames(2);
  EXPECT_FALSE(Obj("Canvas/HUD/PowerButton").GetComponent<Animator>()->GetBool("powerIn"));
}

}  // namespace
}  // namespace tw::test
