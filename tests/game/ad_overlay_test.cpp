// Adverts of the desktop's ad network in the running game: what is on screen while one is
// shown, who gets the pointer, the focus the game loses and gets back, and the home button.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/RewardedAdsScript.h"
#include "app/Report.h"
#include "engine/sdl/SdlRenderer.h"
#include "engine/sim/AdOverlayLayout.h"
#include "engine/sim/LocalAdNetwork.h"
#include "engine/sim/NativeShell.h"
#include "platform/native.h"
#include "platform/settings.h"
#include "support/GameFixture.h"

namespace tw::test {
namespace {

std::vector<std::string>& Seen() {
  static std::vector<std::string> log;
  return log;
}

// Writes the app events a component receives into Seen().
class AppEventLog : public Component {
  TW_COMPONENT(AppEventLog)
 protected:
  void OnApplicationFocus(bool focus) override { Seen().push_back(focus ? "focus true" : "focus false"); }
  void OnApplicationPause(bool paused) override { Seen().push_back(paused ? "pause true" : "pause false"); }
};
TW_REGISTER_COMPONENT(AppEventLog)

class AdOverlayTest : public GameFixture {
 protected:
  // The desktop's own filling network, as a player has it (the fixture turns filling off).
  AdOverlayTest() : GameFixture(true, true) { Seen().clear(); }

  // Level 1 with its ball on the slingshot, the rewarded video loaded, and a listener.
  RewardedAd& ReadyLevel() {
    StartLevel(1);
    EXPECT_TRUE(WaitForLoadedBall());
    EXPECT_TRUE(FramesUntil([] {
      RewardedAdsScript* r = RewardedAdsScript::instance.get();
      return r && r->rewardBasedVideo && r->rewardBasedVideo->IsLoaded();
    }));
    CreateGameObject("Listener")->AddComponent<AppEventLog>();
    RewardedAd& video = *RewardedAdsScript::instance->rewardBasedVideo.get();
    video.OnAdOpening.Add(this, [] { Seen().push_back("opening"); });
    video.OnUserEarnedReward.Add(this, [](const Reward&) { Seen().push_back("reward"); });
    video.OnAdClosed.Add(this, [] { Seen().push_back("closed"); });
    Seen().clear();
    return video;
  }

  // Screen points (y up) of the overlay's parts on this 540 x 960 screen.
  AdOverlayLayout Layout() const { return AdOverlayLayout::For(Screen::width(), Screen::height()); }
  Vec2 CloseControl() const {
    const auto b = Layout().closeButton;
    return {b.x + b.w / 2, static_cast<float>(Screen::height()) - (b.y + b.h / 2)};
  }
  // The last frame's pixel at (x, y from the top) as r, g, b.
  std::array<int, 3> Pixel(int x, int y) {
    Uint32 argb = 0;
    EXPECT_TRUE(session_.renderer().ReadPixel(x, y, argb));
    return {static_cast<int>((argb >> 16) & 255), static_cast<int>((argb >> 8) & 255), static_cast<int>(argb & 255)};
  }
  bool PauseOpen() { return Active("/Canvas/PausePanel"); }
};

using Log = std::vector<std::string>;

TEST_F(AdOverlayTest, AShownVideoCoversTheGameTakesItsFocusAndInputAndTheCloseControlEndsIt) {
  RewardedAd& video = ReadyLevel();
  const auto skyBefore = Pixel(8, 8);
  const Json panelsBefore = ActivePanels();
  EXPECT_EQ(panelsBefore, Json::array({"HUD"}));

  video.Show();
  Frames(2);
  ASSERT_NE(session_.adNetwork().shown(), nullptr);
  EXPECT_EQ(session_.adNetwork().shown()->format, AdFormat::Rewarded);
  EXPECT_EQ(Seen(), (Log{"focus false", "opening"})) << "the game loses focus before the opening event";
  EXPECT_FALSE(session_.world().hasFocus);

  // On screen: the dark strip across the top instead of the sky, the white close disc.
  const auto strip = Pixel(8, 8);
  EXPECT_LT(strip[0] + strip[1] + strip[2], 90) << "the advert's strip, not the game";
  EXPECT_NE(strip, skyBefore);
  const auto close = Layout().closeButton;
  const auto disc = Pixel(static_cast<int>(close.x + close.w / 2), static_cast<int>(close.y + close.h * 0.82f));
  EXPECT_GT(disc[0] + disc[1] + disc[2], 3 * 220) << "the close control is drawn";
  ASSERT_TRUE(session_.renderer().SaveScreenshot((dataDir_ / "ad.png").string()));
  // The game's panels underneath do not change; the advert is not one of them.
  EXPECT_EQ(ActivePanels(), panelsBefore);

  // The game sees no input: a drag on the ball under the advert does not pull it, and a tap
  // away from the close control leaves the advert up.
  const Vec2 ball = ScreenOf(sling().BirdToThrow->transform().position());
  PointerDown(ball);
  PointerMove(ball + Vec2{-60, -40});
  EXPECT_EQ(sling().slingshotState, SlingshotState::Idle);
  PointerUp(ball + Vec2{-60, -40});
  PointerDown({270, 480});
  PointerUp({270, 480});
  Frames(2);
  EXPECT_NE(session_.adNetwork().shown(), nullptr) << "a tap elsewhere does not close the advert";

  // Closing before the end pays nothing and gives focus back.
  PointerDown(CloseControl());
  PointerUp(CloseControl());
  Frames(1);
  EXPECT_EQ(session_.adNetwork().shown(), nullptr);
  EXPECT_EQ(Seen(), (Log{"focus false", "opening", "focus true", "closed"}));
  EXPECT_TRUE(session_.world().hasFocus);
  const auto after = Pixel(8, 8);
  EXPECT_EQ(after, skyBefore) << "the game is on screen again";

  Tap("/Canvas/HUD/PauseButton");
  Frames(2);
  EXPECT_TRUE(PauseOpen()) << "input goes to the game again";
}

TEST_F(AdOverlayTest, HeadlessVideoPlaysToItsEndPaysThenClosesItself) {
  RewardedAd& video = ReadyLevel();
  video.Show();
  Seconds(Setting::Float("ads.sim.rewarded_seconds") + 0.2f);
  EXPECT_EQ(Seen(), (Log{"focus false", "opening", "reward", "focus true", "closed"}));
  EXPECT_EQ(session_.adNetwork().opened(), std::vector<AdFormat>{AdFormat::Rewarded});
}

TEST_F(AdOverlayTest, TheBackKeyClosesTheAdvertAndNeverReachesTheGame) {
  RewardedAd& video = ReadyLevel();
  video.Show();
  Frames(2);
  Back();
  Frames(1);
  EXPECT_EQ(session_.adNetwork().shown(), nullptr);
  EXPECT_FALSE(PauseOpen()) << "the back key closed the advert, not opened the pause panel";
  EXPECT_EQ(Seen(), (Log{"focus false", "opening", "focus true", "closed"}));
}

TEST_F(AdOverlayTest, WindowFocusDoesNotReachTheGameWhileAnAdvertCoversIt) {
  RewardedAd& video = ReadyLevel();
  video.Show();
  Frames(2);
  session_.SetWindowFocus(false);  // the player switches to another window and back
  session_.SetWindowFocus(true);
  EXPECT_FALSE(session_.world().hasFocus);
  EXPECT_EQ(Seen(), (Log{"focus false", "opening"}));
  session_.SetWindowFocus(false);
  session_.adNetwork().Close();
  Frames(1);
  EXPECT_FALSE(session_.world().hasFocus) << "the advert is gone but the window is still in the back";
  session_.SetWindowFocus(true);
  EXPECT_EQ(Seen(), (Log{"focus false", "opening", "closed", "focus true"}));
}

TEST_F(AdOverlayTest, TheHomeButtonMinimisesAndReturnsAndSetsTheShellsFlag) {
  StartLevel(1);
  Frames(2);
  CreateGameObject("Listener")->AddComponent<AppEventLog>();
  Frames(1);
  // The game starts the listener with the current activity, as the launch flow does.
  AndroidJavaClass player(Setting::String("native.player_class"));
  AndroidJavaClass host(Setting::String("native.host_activity_class"));
  host.CallStatic("StartHomeButtonListner",
                  player.GetStatic<AndroidJavaObject>(Setting::String("native.player_activity_field")));
  std::vector<AppState> states;
  AppStateEventNotifier::AppStateChanged.Add(this, [&](AppState s) { states.push_back(s); });

  session_.PressHome();
  EXPECT_EQ(Seen(), (Log{"pause true", "focus false"}));
  EXPECT_TRUE(host.CallStatic<bool>("GetIsHomeButtonPressed"));
  Frames(1);
  EXPECT_EQ(Seen(), (Log{"pause true", "focus false", "pause false", "focus true"}));
  EXPECT_EQ(states, (std::vector<AppState>{AppState::Background, AppState::Foreground}));
  EXPECT_TRUE(host.CallStatic<bool>("GetIsHomeButtonPressed")) << "the flag stays until the game clears it";
  host.CallStatic("ResetIsHomeButtonPressed");
  EXPECT_FALSE(host.CallStatic<bool>("GetIsHomeButtonPressed"));
  AppStateEventNotifier::AppStateChanged.Remove(this);
}

}  // namespace
}  // namespace tw::test
