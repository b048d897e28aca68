// Level play on the real game scene, headless: loading balls, the shot, the ball's end,
// bottles breaking, the end decision and what the player sees of the result.
#include <gtest/gtest.h>

#include <cmath>

#include "bodies/Bird.h"
#include "bodies/DestroyAfterSeconds.h"
#include "bodies/Pig.h"
#include "core/CrossPromotionAds.h"
#include "level/LifeManagement.h"
#include "platform/physics.h"
#include "engine/sim/LocalAdNetwork.h"
#include "support/GameFixture.h"
#include "support/RecordingAnalytics.h"
#include "support/ScriptedAds.h"
#include "view/CameraFollow.h"

namespace tw::test {
namespace {

class LevelPlay : public GameFixture {
 protected:
  // The loaded ball is thrown from rest point + pull.
  void Throw(Vec2 pull) {
    ASSERT_TRUE(WaitForLoadedBall());
    GrabAndDrag(pull);
    Release();
  }
  std::string CountText() { return Obj("Canvas/HUD/BallsCount").GetComponent<Text>()->text(); }
  // Ends the current shot as the ball's removal would (it touched nothing).
  void EndShot() {
    sling().slingshotState = SlingshotState::BirdFlying;
    Destroy(sling().BirdToThrow.get());
  }
  GameObject* AnyBottle() {
    auto bottles = FindGameObjectsWithTag(Tags::Pig);
    return bottles.empty() ? nullptr : bottles.front();
  }
};

TEST_F(LevelPlay, CountLabelFollowsTheBallsOfAFourBallLevel) {
  StartLevel(1);
  session_.world().RunStarts();
  EXPECT_EQ(CountText(), "4") << "the count at start is the level's balls";
  Frames(1);
  EXPECT_EQ(CountText(), "3") << "as soon as the first ball moves to the slingshot";
  for (const char* expected : {"2", "1"}) {
    ASSERT_TRUE(WaitForLoadedBall());
    EndShot();
    ASSERT_TRUE(FramesUntil([&] {
      return gm().currentBirdIndex > 0 && GameManager::CurrentGameState == GameState::Playing &&
             CountText() == expected;
    })) << "waiting for "
        << expected;
  }
  ASSERT_TRUE(WaitForLoadedBall());
  EndShot();
  ASSERT_TRUE(WaitForLoadedBall());
  EXPECT_EQ(gm().currentBirdIndex, 3);
  EXPECT_FALSE(Active("Canvas/HUD/BallsCount")) << "the count, its sign and background hide with the last ball";
  EXPECT_FALSE(Active("Canvas/HUD/X"));
  EXPECT_FALSE(Active("Canvas/HUD/BallsBg"));
}

TEST_F(LevelPlay, LevelSetUpFollowsTheTableForEveryLevel) {
  for (int level : {35, 1, 2}) {
    SCOPED_TRACE(level);
    LifeManagement::LevelSetup setup;
    ASSERT_TRUE(LifeManagement::SetupFor(level, setup));
    GameFixture* self = this;
    (void)self;
    std::string error;
    PlayerPrefs::SetInt(Prefs::SelectedLevelNumber, level);
    ASSERT_TRUE(session_.world().LoadSceneNow(Scenes::Level, &error)) << error;
    Frames(2);
    EXPECT_EQ(static_cast<int>(gm().Birds.size()), setup.balls);
    EXPECT_EQ(gm().TotalBallCount, setup.balls);
    EXPECT_EQ(gm().TotalBottleCount, static_cast<int>(FindGameObjectsWithTag(Tags::Pig).size()));
    EXPECT_GT(gm().TotalBottleCount, 0);
  }
  LifeManagement::LevelSetup late;
  ASSERT_TRUE(LifeManagement::SetupFor(35, late));
  EXPECT_EQ(late.balls, 6);
  EXPECT_EQ(late.anchor, 5) << "middle-right";
  EXPECT_EQ(LifeManagement::StandOffset(late.standIndex), 2.0f);
  LifeManagement::LevelSetup last;
  ASSERT_TRUE(LifeManagement::SetupFor(1, last));
  EXPECT_EQ(last.balls, 4);
  EXPECT_EQ(LifeManagement::StandOffset(last.standIndex), -1.0f);
  EXPECT_FALSE(LifeManagement::SetupFor(0, last));
  EXPECT_FALSE(LifeManagement::SetupFor(37, last));
}

TEST_F(LevelPlay, StandSitsAtTheLevelsOffsetFromTheSlingshot) {
  // A middle-right level: the stand 2 units further right (before the 1.25 division) and 2.5 lower.
  int level = 0;
  for (int n = 1; n <= Scenes::LevelCount && !level; ++n) {
    LifeManagement::LevelSetup s;
    if (LifeManagement::SetupFor(n, s) && s.standIndex == 0) level = n;
  }
  ASSERT_GT(level, 0) << "no level has a right-hand slingshot";
  StartLevel(level);
  Frames(2);
  const Vec3 fork = Obj("SlingShot").transform().position();
  const Vec3 stand = Obj("SlingShot/Stand").transform().position();
  EXPECT_NEAR(stand.x - fork.x, 2.0f / 1.25f, 1e-4);
  EXPECT_NEAR(stand.y - fork.y, -2.5f, 1e-4);
}

TEST_F(LevelPlay, ReleaseAtExactlyOneSpringsBackAndLongerPullsThrow) {
  StartLevel(1);
  ASSERT_TRUE(WaitForLoadedBall());
  GrabAndDrag({-1.0f, 0.0f});
  const float pull = Vec3::Distance(sling().SlingshotMiddleVector, sling().BirdToThrow->transform().position());
  ASSERT_NEAR(pull, 1.0f, 0.05f) << "the pointer lands on screen pixels";
  // Pin the ball at exactly 1.0 to test the boundary itself.
  Vec3 exact = sling().SlingshotMiddleVector + Vec3{-1.0f, 0, 0};
  sling().BirdToThrow->transform().SetPosition(exact);
  session_.Frame(1.0 / 60, [&] { session_.input().PointerUp(0, 0); });
  EXPECT_NE(sling().slingshotState, SlingshotState::BirdFlying) << "a pull of exactly 1.0 springs back";
  ASSERT_TRUE(WaitForLoadedBall()) << "the ball is back at rest and the slingshot Idle";
  Seconds(0.3f);  // the spring-back tweens of the other released frames end too
  EXPECT_EQ(gm().TotalBallCount, 4);
  Throw({-1.2f, -0.3f});
  EXPECT_EQ(sling().slingshotState, SlingshotState::BirdFlying);
}

TEST_F(LevelPlay, DragIsPinnedToMaxDistanceAndLaunchSpeedIsQuadraticThroughTheRestPoint) {
  StartLevel(1);
  ASSERT_TRUE(WaitForLoadedBall());
  GrabAndDrag({-2.2f, -1.1f});  // beyond the pull radius, still on screen
  const Vec3 M = sling().SlingshotMiddleVector;
  Vec3 ball = sling().BirdToThrow->transform().position();
  EXPECT_NEAR(Vec3::Distance(M, ball), sling().MaxDistance, 1e-3) << "pinned on the circle";
  const Vec2 dir = (Vec2{-2.2f, -1.1f}).Normalized();
  EXPECT_NEAR(((ball - M).xy().Normalized() - dir).Magnitude(), 0, 0.01f)
      << "in the pointer's direction; M " << M.x << "," << M.y << " ball " << ball.x << "," << ball.y;

  // The velocity a throw gives: ThrowSpeed * d^2 along (M - ball).
  const Vec2 v1 = sling().ThrowVelocity(M + Vec3{-0.6f, -0.6f, 0}, std::sqrt(0.72f));
  const Vec2 v2 = sling().ThrowVelocity(M + Vec3{-1.2f, -1.2f, 0}, std::sqrt(2.88f));
  EXPECT_NEAR(v2.Magnitude() / v1.Magnitude(), 4.0f, 1e-4) << "doubling the pull quadruples the speed";
  EXPECT_NEAR(Vec2::Dot(v2.Normalized(), Vec2{1, 1}.Normalized()), 1.0f, 1e-5) << "through the rest point";
  Release();
  Rigidbody2D* body = sling().BirdToThrow->GetComponent<Rigidbody2D>();
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(body->isKinematic());
  const float d = sling().MaxDistance;
  EXPECT_NEAR(body->velocity().Magnitude(), sling().ThrowSpeed * d * d, 0.5f);
}

TEST_F(LevelPlay, AimingLinesLastPointIsWhereTheBallIsAfterTwentySteps) {
  StartLevel(1);
  ASSERT_TRUE(WaitForLoadedBall());
  GrabAndDrag({-1.5f, -0.4f});
  LineRenderer* aim = sling().TrajectoryLineRenderer.get();
  ASSERT_NE(aim, nullptr);
  ASSERT_EQ(aim->positionCount(), 5);
  EXPECT_TRUE(aim->enabled()) << "shown while dragging";
  const Vec3 predicted = aim->GetPosition(4);
  GameObject* ball = sling().BirdToThrow.get();
  // Release exactly on a step boundary, then count 20 physics steps of the thrown ball.
  session_.world().fixedAccumulator = 0;
  session_.Frame(0.0, [&] { session_.input().PointerUp(0, 0); });
  for (int i = 0; i < 20; ++i) session_.world().Frame(Time::fixedDeltaTime);
  const Vec3 actual = ball->transform().position();
  EXPECT_NEAR(actual.x, predicted.x, 0.05f);
  EXPECT_NEAR(actual.y, predicted.y, 0.05f);
  EXPECT_FALSE(aim->enabled()) << "hidden after the release";
}

TEST_F(LevelPlay, ThrownBallTimesOutAndTheLevelGoesOnWhenItTouchedNothing) {
  StartLevel(1);
  Throw({0.0f, -1.9f});  // straight up: it comes back down on the slingshot's rock
  Ref<GameObject> ball = sling().BirdToThrow.get();
  ASSERT_TRUE(ball);
  ASSERT_NE(ball->GetComponent<DestroyAfterSeconds>(), nullptr);
  Seconds(6.6f);
  EXPECT_FALSE(ball) << "removed by 6.5 s at the latest";
  EXPECT_EQ(gm().TotalBallCount, 3);
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::PowerEnabled), 0);
  EXPECT_TRUE(WaitForLoadedBall()) << "the next ball comes in";
  EXPECT_EQ(gm().currentBirdIndex, 1);
}

TEST_F(LevelPlay, SlowBallFadesFromTheThreeSecondTest) {
  StartLevel(1);
  Throw({1.05f, 0.0f});  // a soft lob backwards onto the rock: it comes to rest quickly
  Ref<GameObject> ball = sling().BirdToThrow.get();
  Seconds(2.9f);
  ASSERT_TRUE(ball);
  EXPECT_FALSE(ball->GetComponent<DestroyAfterSeconds>()->isAddedFadeOut);
  Seconds(0.3f);
  ASSERT_TRUE(ball);
  EXPECT_TRUE(ball->GetComponent<DestroyAfterSeconds>()->isAddedFadeOut) << "slow at the 3 s test";
  const float alpha = ball->GetComponent<SpriteRenderer>()->color().a;
  EXPECT_LT(alpha, 1.0f);
  Seconds(3.2f);
  EXPECT_FALSE(ball) << "destroyed once faded (about 6 s)";
}

TEST_F(LevelPlay, KnockedBottleDelaysTheJudgementByThreeOrFourAndAHalfSeconds) {
  ScriptedAds ads;  // no game-over advert: each decision is presented at once
  StartLevel(1);
  Frames(2);
  // A ball removed after it knocked a bottle waits 3.0 s while balls remain, 4.5 s after the last.
  for (const auto& [ballsLeftAfter, wait] : {std::pair{2, 3.0f}, std::pair{0, 4.5f}}) {
    SCOPED_TRACE(wait);
    gm().TotalBallCount = ballsLeftAfter + 1;
    ASSERT_TRUE(Pig::instance);
    Pig::instance->isBallKnockedBottle = true;
    const int bottles = gm().TotalBottleCount;
    GameObject* spare = Instantiate(*gm().Birds.back().get(), Vec3{-6, 0, 0}, Vec3{});
    Destroy(spare);
    Frames(1);
    EXPECT_EQ(gm().TotalBallCount, ballsLeftAfter);
    // Remove the bottles so the delayed end decision wins: it must not come before `wait`.
    gm().TotalBottleCount = 0;
    Seconds(wait - 0.1f);
    EXPECT_NE(GameManager::CurrentGameState, GameState::Won) << "not judged before " << wait << " s";
    Seconds(0.2f);
    EXPECT_EQ(GameManager::CurrentGameState, GameState::Won);
    UntilNoAdvert();  // the game-over interstitial of that win holds the game until it closes
    GameManager::CurrentGameState = GameState::Playing;
    gm().TotalBottleCount = bottles;
    Obj("Canvas/Result/GameWonPanel").SetActive(false);
    // The win brought up the game-over interstitial, which stops game time while it covers
    // the level; headless it closes itself.
    ASSERT_TRUE(FramesUntil([&] { return session_.adNetwork().shown() == nullptr && Time::timeScale() > 0; }, 600));
  }
}

TEST_F(LevelPlay, BottleBreaksOnTheGroundShowsFragmentsAndIsRemovedThreeSecondsLater) {
  StartLevel(1);
  Frames(2);
  Ref<GameObject> bottle = AnyBottle();
  ASSERT_TRUE(bottle);
  const int before = gm().TotalBottleCount;
  const std::string colour = bottle->name;
  bottle->transform().SetPosition({8, -3.0f, 0});  // just above the ground
  bottle->GetComponent<Rigidbody2D>()->SetVelocity({0, -3});
  ASSERT_TRUE(FramesUntil([&] { return !bottle->GetComponent<SpriteRenderer>()->enabled(); }, 120))
      << "breaks on landing";
  EXPECT_TRUE(bottle->transform().GetChild(0)->gameObject().activeSelf()) << "its broken look shows";
  EXPECT_TRUE(Active("Effects/" + colour + "Fragments"));
  Seconds(2.9f);
  EXPECT_TRUE(bottle) << "still there before 3 s";
  Seconds(0.2f);
  EXPECT_FALSE(bottle);
  EXPECT_EQ(gm().TotalBottleCount, before - 1);
  EXPECT_FALSE(Active("Effects/" + colour + "Fragments"));
}

TEST_F(LevelPlay, BoundaryTriggerIgnoresBodiesUntilTheFirstBallMoves) {
  StartLevel(1);
  // Before the first frame's update nothing has moved to the slingshot yet.
  session_.world().RunStarts();
  gm().isAnimateBirdToSlingshot = false;
  Ref<GameObject> bottle = AnyBottle();
  ASSERT_TRUE(bottle);
  GameObject* boundary = &Obj("Boundary/Bottom");
  // Push the first ball's arrival off: keep the state from starting the cycle.
  GameManager::CurrentGameState = GameState::Lost;
  bottle->transform().SetPosition(boundary->transform().position());
  Frames(3);
  EXPECT_TRUE(bottle) << "idle before the first ball moves";
  gm().isAnimateBirdToSlingshot = true;
  bottle->transform().SetPosition({7, 0, 0});  // out of the trigger, then in again
  Frames(2);
  bottle->transform().SetPosition(boundary->transform().position());
  Frames(3);
  EXPECT_FALSE(bottle) << "removed once play has begun";
}

TEST_F(LevelPlay, PowerBallBreaksEveryBottleCloserThanSevenButNotAtSeven) {
  StartLevel(1);
  Frames(2);
  GameObject* first = AnyBottle();
  ASSERT_NE(first, nullptr);
  // Three bottles on the ground far right: the one hit, one 6.9 away, one exactly 7.0 away.
  const Vec3 hit{4, 6, 0};
  first->transform().SetPosition(hit);
  GameObject* near = Instantiate(*first, hit + Vec3{-6.9f, 0, 0}, Vec3{});
  GameObject* far = Instantiate(*first, hit + Vec3{0, 7.0f, 0}, Vec3{});
  for (GameObject* b : {first, near, far}) b->GetComponent<Rigidbody2D>()->SetKinematic(true);
  ASSERT_NEAR(Vec2::Distance(near->transform().position().xy(), first->transform().position().xy()), 6.9f, 1e-4);
  ASSERT_NEAR(Vec2::Distance(far->transform().position().xy(), first->transform().position().xy()), 7.0f, 1e-4);
  gm().TotalBottleCount += 2;
  PlayerPrefs::SetInt(Prefs::PowerEnabled, 1);
  first->GetComponent<Pig>()->GetBottlesAroundAndDestroy(*first);
  EXPECT_FALSE(first->GetComponent<SpriteRenderer>()->enabled());
  EXPECT_FALSE(near->GetComponent<SpriteRenderer>()->enabled()) << "6.9 away breaks";
  EXPECT_TRUE(far->GetComponent<SpriteRenderer>()->enabled()) << "exactly 7.0 away does not";
  Ref<GameObject> nearRef = near;
  Seconds(0.9f);
  EXPECT_FALSE(nearRef) << "removed 0.8 s later";
}

TEST_F(LevelPlay, GameOverDecidesFromTheTwoCounters) {
  StartLevel(1);
  Frames(2);
  struct Case {
    int bottles, balls;
    GameState expected;
    bool failedPanel;
  };
  const Case cases[] = {
      {2, 1, GameState::Playing, false},   // the level goes on
      {2, 0, GameState::Lost, true},       // out of balls with bottles standing
      {0, 2, GameState::Won, false},       // last bottle gone while balls wait
      {0, 0, GameState::Won, false},       // both at once: bottles decide
      {0, -1, GameState::Playing, false},  // negative balls: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bottles) + " bottles, " + std::to_string(c.balls) + " balls");
    GameManager::CurrentGameState = GameState::Playing;
    Obj("Canvas/Result/GameWonPanel").SetActive(false);
    Obj("Canvas/Result/GameFailedPanel").SetActive(false);
    gm().TotalBottleCount = c.bottles;
    gm().TotalBallCount = c.balls;
    gm().GameOver();
    EXPECT_EQ(GameManager::CurrentGameState, c.expected);
    EXPECT_EQ(Active("Canvas/Result/GameFailedPanel"), c.failedPanel);
    EXPECT_EQ(Active("Canvas/Result/GameWonPanel"), c.expected == GameState::Won);
  }
  // A level has one outcome: a bottle removed after the loss does not turn it into a win.
  GameManager::CurrentGameState = GameState::Playing;
  Obj("Canvas/Result/GameWonPanel").SetActive(false);
  gm().TotalBottleCount = 1;
  gm().TotalBallCount = 0;
  gm().GameOver();
  ASSERT_EQ(GameManager::CurrentGameState, GameState::Lost);
  gm().TotalBottleCount = 0;
  gm().TotalBallCount = 0;
  gm().GameOver();
  EXPECT_EQ(GameManager::CurrentGameState, GameState::Lost);
  EXPECT_TRUE(Active("Canvas/Result/GameFailedPanel"));
  EXPECT_FALSE(Active("Canvas/Result/GameWonPanel"));
}

TEST_F(LevelPlay, OutOfBallsIsJudgedOnlyWhenNothingKnockedIsStillFalling) {
  StartLevel(1);
  Frames(2);
  Ref<GameObject> bottle = AnyBottle();
  ASSERT_TRUE(bottle);
  gm().TotalBallCount = 0;
  ASSERT_EQ(gm().TotalBottleCount, 1);
  // Knocked off its stand: it is still in the air above the ground when the last ball's wait ends.
  bottle->transform().SetPosition({8, 0, 0});
  bottle->GetComponent<Rigidbody2D>()->SetVelocity({0, 1});
  gm().GameOver();
  EXPECT_NE(GameManager::CurrentGameState, GameState::Lost) << "not judged while a bottle falls";
  EXPECT_FALSE(Active("Canvas/Result/GameFailedPanel"));
  // It lands on the ground and breaks, and its removal 3 s later wins the level, once and for good.
  ASSERT_TRUE(FramesUntil([&] { return GameManager::CurrentGameState == GameState::Won; }, 60 * 6));
  EXPECT_FALSE(bottle);
  // The won panel follows the game-over interstitial, which closes itself in a headless run.
  EXPECT_TRUE(FramesUntil([&] { return Active("Canvas/Result/GameWonPanel"); }, 60 * 6));
  Seconds(1.0f);
  EXPECT_EQ(GameManager::CurrentGameState, GameState::Won);
  EXPECT_FALSE(Active("Canvas/Result/GameFailedPanel"));
}

TEST_F(LevelPlay, ABallArrivingAfterTheWinDoesNotReopenPlay) {
  ScriptedAds ads;
  StartLevel(1);
  ASSERT_TRUE(FramesUntil([] { return GameManager::CurrentGameState == GameState::BirdMovingToSlingshot; }, 10));
  // The last bottle goes while the ball is still on its way to the slingshot.
  gm().TotalBottleCount = 0;
  gm().GameOver();
  ASSERT_EQ(GameManager::CurrentGameState, GameState::Won);
  Seconds(1.0f);
  EXPECT_EQ(GameManager::CurrentGameState, GameState::Won) << "the ball's arrival leaves the level won";
  EXPECT_FALSE(sling().enabled());
  EXPECT_TRUE(Active("Canvas/Result/GameWonPanel"));
}

TEST_F(LevelPlay, OutOfBallsWithEverythingAtRestIsLostAtOnce) {
  StartLevel(1);
  Frames(2);
  gm().TotalBallCount = 0;
  gm().GameOver();
  EXPECT_EQ(GameManager::CurrentGameState, GameState::Lost);
  EXPECT_TRUE(Active("Canvas/Result/GameFailedPanel"));
}

TEST_F(LevelPlay, WonPanelsProgressAndTheRatingOffer) {
  RecordingAnalytics analytics;
  struct Case {
    int level, unlockedBefore, rated;
    int unlockedAfter;
    bool next, rating;
  };
  const Case cases[] = {
      {5, 3, 0, 5, true, false}, {3, 10, 0, 10, true, false},  {8, 7, 0, 8, true, true},
      {8, 7, 1, 8, true, false}, {36, 35, 0, 36, false, true}, {12, 11, 0, 12, true, true},
  };
  bool started = false;
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    PlayerPrefs::SetInt(Prefs::UnlockedLevel, c.unlockedBefore);
    PlayerPrefs::SetInt(Prefs::RateUs, c.rated);
    if (!started) {
      StartLevel(c.level);
      started = true;
    } else {
      PlayerPrefs::SetInt(Prefs::SelectedLevelNumber, c.level);
      std::string error;
      ASSERT_TRUE(session_.world().LoadSceneNow(Scenes::Level, &error)) << error;
    }
    Frames(2);
    gm().TotalBottleCount = 0;
    gm().GameOver();
    EXPECT_TRUE(Active("Canvas/Result/GameWonPanel"));
    EXPECT_EQ(Obj("Canvas/Result/Frame/Status").GetComponent<Text>()->text(),
              "LEVEL " + std::to_string(c.level) + " COMPLETED!");
    EXPECT_EQ(Obj("Canvas/Result/Frame/Header").GetComponent<Text>()->text(), "COMPLETED");
    EXPECT_EQ(Obj("Canvas/Result/Frame/NextLevelButton").activeSelf(), c.next);
    EXPECT_FALSE(Obj("Canvas/Result/Frame/RetryButton").activeSelf());
    EXPECT_EQ(Obj("Canvas/Result/Frame/RatePanel").activeSelf(), c.rating);
    EXPECT_EQ(Obj("Canvas/Result/Frame/GameOver_ScrollView").activeSelf(), !c.rating);
    EXPECT_EQ(gm().isRateUSClicked, c.rating);
    EXPECT_EQ(PlayerPrefs::GetInt(Prefs::UnlockedLevel), c.unlockedAfter) << "only rises";
    ASSERT_FALSE(analytics.events.empty());
    EXPECT_EQ(analytics.events.back().event, "Completed level: " + std::to_string(c.level));
    EXPECT_EQ(analytics.events.back().param, "Levels Finished");
    EXPECT_EQ(analytics.events.back().value, std::to_string(c.level));
  }
}

TEST_F(LevelPlay, LossShowsALoadedInterstitialFirstAndOnlyOnce) {
  ScriptedAds ads;
  RecordingAnalytics analytics;
  StartLevel(2);
  ASSERT_TRUE(WaitForLoadedBall());
  ASSERT_FALSE(ads.interstitials.empty()) << "requested when the level scene was created";
  FullScreenAdScript& ad = ads.LastInterstitial();
  EXPECT_EQ(ad.loadCalls, 1);
  ad.FinishLoad();
  gm().TotalBallCount = 0;
  gm().GameOver();
  EXPECT_EQ(GameManager::CurrentGameState, GameState::Lost);
  EXPECT_EQ(ad.showCalls, 1) << "the advert comes first";
  EXPECT_FALSE(Active("Canvas/Result/GameFailedPanel"));
  ad.Close();
  Frames(1);
  EXPECT_TRUE(Active("Canvas/Result/GameFailedPanel"))
      << "presented at the end of the frame after the close; state " << ToString(GameManager::CurrentGameState);
  EXPECT_EQ(Obj("Canvas/Result/Frame/Status").GetComponent<Text>()->text(), "LEVEL 2 FAILED!");
  ASSERT_FALSE(analytics.events.empty());
  EXPECT_EQ(analytics.events.back().event, "GameOver_Interstitial_Shown");
  EXPECT_EQ(analytics.events.back().param, "ClosingAd");
  // After a continue (play reopened) the second loss has no advert: once shown it reports not loaded.
  Obj("Canvas/Result/GameFailedPanel").SetActive(false);
  GameManager::CurrentGameState = GameState::Playing;
  gm().GameOver();
  EXPECT_EQ(ad.showCalls, 1);
  EXPECT_TRUE(Active("Canvas/Result/GameFailedPanel"));
}

TEST_F(LevelPlay, BackKeyPausesDuringPlayLeavesFromPauseAndIsIgnoredAfterTheDecision) {
  StartLevel(1);
  ASSERT_TRUE(WaitForLoadedBall());
  Back();
  EXPECT_TRUE(Active("Canvas/PausePanel"));
  EXPECT_EQ(Time::timeScale(), 0.0f);
  Back();  // in the pause panel: leave for the level-select screen after the cover
  Seconds(gm().AnimInTime + 1.1f);
  EXPECT_EQ(SceneManager::GetActiveScene().buildIndex, Scenes::LevelSelect);
  EXPECT_EQ(Time::timeScale(), 1.0f);

  std::string error;
  PlayerPrefs::SetInt(Prefs::SelectedLevelNumber, 1);
  ASSERT_TRUE(session_.world().LoadSceneNow(Scenes::Level, &error)) << error;
  ASSERT_TRUE(WaitForLoadedBall());
  GameManager::CurrentGameState = GameState::Won;  // decided, its panel not up yet
  Back();
  EXPECT_FALSE(Active("Canvas/PausePanel"));
  EXPECT_EQ(Time::timeScale(), 1.0f);
}

TEST_F(LevelPlay, AppHolderIsKeptOnceAndSwitchesTheLogOff) {
  StartLevel(1);
  ASSERT_TRUE(CrossPromotionAds::instance);
  Ref<CrossPromotionAds> first = CrossPromotionAds::instance;
  EXPECT_TRUE(first->gameObject().persistent());
  EXPECT_FALSE(Log::IsEnabled());
  GameObject* second = CreateGameObject("SecondHolder");
  second->AddComponent<CrossPromotionAds>();
  Ref<GameObject> secondRef = second;
  Frames(1);
  EXPECT_FALSE(secondRef) << "a second holder removes its own object";
  EXPECT_EQ(CrossPromotionAds::instance.get(), first.get());
  std::string error;
  ASSERT_TRUE(session_.world().LoadSceneNow(Scenes::Level, &error));
  EXPECT_EQ(CrossPromotionAds::instance.get(), first.get()) << "kept across scene loads";
  EXPECT_FALSE(CrossPromotionAds::instance->isGameRestarted) << "cleared by the new level";
}

}  // namespace
}  // namespace tw::test
