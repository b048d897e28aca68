// The freeze while the app has no focus, the "Welcome back" panel and the app-open advert on
// return through the home button, and the startup interstitial behind its own cover.
#include <gtest/gtest.h>

#include "support/AdFlowFixture.h"
#include "support/RecordingAnalytics.h"

namespace tw::test {
namespace {

// Plays two advert flows against scripted ad doubles: the return to a running app, and the
// interstitial that covers the home scene at start. A test writes the stored switches, starts a
// scene, then acts as the ad network by calling Fill, Fail, Open or Close on a recorded request,
// and checks the panel, the clock and the show count. The switches have to be stored before Start,
// because requests are made as the scene comes up. Delays are bracketed by two waits, one ending
// just before the expected moment and one just after it.
class ResumeAds : public AdFlowFixture {
 protected:
  // Level select (no startup interstitial), consent given, no launch advert.
  void StartPlaying(int policy = 1) {
    // Policy 1 means the terms are accepted and 0 that they are not; tests pass 0 to get a player
    // without consent.
    PlayerPrefs::SetInt(Prefs::Policy, policy);
    PlayerPrefs::SetInt(Prefs::LaunchAdStatusInRemoteConfig, 0);
    Start(Scenes::LevelSelect);
    Frames(1);
  }
  AppOpenAds& resume() { return *AppOpenAds::instance; }
  // The app-open loads the resume controller made (the launch one makes none with switch 0).
  AppOpenScript* PreloadRequest() { return ads.appOpenLoads.empty() ? nullptr : ads.appOpenLoads.back().get(); }
  std::string PanelText() {
    return Obj("AppOpenAds/WelcomeBack/Cover/Message").GetComponent<Text>()->text();
  }
  float PanelAlpha() { return Obj("AppOpenAds/WelcomeBack").GetComponent<CanvasGroup>()->alpha(); }
};

TEST_F(ResumeAds, LosingFocusFreezesTimeAndSoundUntilItReturns) {
  StartLevel(1);
  ASSERT_TRUE(WaitForLoadedBall());
  session_.world().SendApplicationFocus(false);
  EXPECT_EQ(Time::timeScale(), 0.0f) << "the ball stops when another window takes the focus";
  // The clock stops within the focus event itself, but the audio pause is checked after one frame
  // has run.
  Frames(1);
  EXPECT_TRUE(AudioListener::pause());
  // Read while the scale is already 0, so the 30 frames below must add nothing and the comparison
  // can be exact.
  const float before = Time::time();
  Frames(30);
  EXPECT_EQ(Time::time(), before) << "no game time passes without focus";
  session_.world().SendApplicationFocus(true);
  EXPECT_EQ(Time::timeScale(), 1.0f);
  Frames(1);
  EXPECT_FALSE(AudioListener::pause());
  EXPECT_FALSE(WelcomeBackUp()) << "no panel without the home button";
}

// A player who paused, switched to another window and came back finds the level still paused:
// the ball does not fly on behind the pause panel.
TEST_F(ResumeAds, ComingBackToAPausedLevelKeepsItPaused) {
  StartLevel(1);
  ASSERT_TRUE(WaitForLoadedBall());
  gm().OnPause();
  ASSERT_EQ(Time::timeScale(), 0.0f);
  session_.world().SendApplicationFocus(false);
  // Regaining focus has to bring back the scale that was in force before, here 0 from the pause.
  // Setting it to 1 regardless would restart the level behind the panel.
  session_.world().SendApplicationFocus(true);
  EXPECT_EQ(Time::timeScale(), 0.0f) << "the pause panel holds the level";
  EXPECT_TRUE(Active("Canvas/PausePanel"));
  gm().OnPlay();
  EXPECT_EQ(Time::timeScale(), 1.0f);
}

TEST_F(ResumeAds, ReturnThroughHomeWelcomesBackThenShowsThePreloadedAd) {
  StartPlaying();
  // Kept for the whole test: once the ad closes, a newer request exists and PreloadRequest() would
  // return that one instead.
  AppOpenScript* load = PreloadRequest();
  ASSERT_NE(load, nullptr) << "preloaded at start";
  EXPECT_EQ(resume().adRequestStatus, AppOpenAds::AdRequestStatus::AdRequested);
  load->Fill();
  EXPECT_EQ(resume().adRequestStatus, AppOpenAds::AdRequestStatus::AdRequestCompleted);
  LeaveThroughHome();
  ComeBack();
  EXPECT_EQ(Time::timeScale(), 1.0f);
  EXPECT_TRUE(WelcomeBackUp());
  EXPECT_EQ(PanelText(), "Welcome back");
  EXPECT_EQ(PanelAlpha(), 1.0f);
  EXPECT_FALSE(Active("AppOpenAds/WelcomeBack/Cover/Notice")) << "child 3 is hidden while welcoming";
  EXPECT_FALSE(session_.shell().homeButtonPressed()) << "the host's flag is cleared";
  // 0.9 s is short of the one-second delay and 0.9 + 0.15 = 1.05 s is past it, so the two checks
  // pin the show between them.
  Wait(0.9f);
  EXPECT_EQ(load->showCalls, 0);
  Wait(0.15f);
  EXPECT_EQ(load->showCalls, 1) << "one second after the panel";
  load->Open();
  Frames(1);
  EXPECT_TRUE(AudioListener::pause());
  EXPECT_EQ(session_.shell().resumeCalls(), 1);
  // 1.4 s after the opening frame is still before the fade begins at 1.5 s; another 0.8 s makes
  // 2.2 s, past its end at 2.0 s.
  Wait(1.4f);
  EXPECT_TRUE(WelcomeBackUp());
  Wait(0.8f);
  EXPECT_FALSE(WelcomeBackUp()) << "faded out from 1.5 to 2.0 s after the ad opened";
  // Counted before Close, since closing is what triggers the fresh request.
  const std::size_t loads = ads.appOpenLoads.size();
  load->Close();
  Frames(1);
  EXPECT_FALSE(AudioListener::pause());
  EXPECT_FALSE(resume().appOpenAd);
  EXPECT_EQ(ads.appOpenLoads.size(), loads + 1) << "a fresh ad is requested after each use";
}

TEST_F(ResumeAds, HomeWithoutAPreloadedAdRequestsOneAndKeepsTheFlag) {
  StartPlaying();
  PreloadRequest()->Fail();
  LeaveThroughHome();
  ComeBack();
  EXPECT_FALSE(WelcomeBackUp());
  EXPECT_TRUE(session_.shell().homeButtonPressed()) << "kept for the next return";
  // The failed preload and the request made on return.
  ASSERT_EQ(ads.appOpenLoads.size(), 2u);
  PreloadRequest()->Fill();
  // The next focus gain shows it, even without the home button this time.
  session_.world().SendApplicationFocus(false);
  session_.world().SendApplicationFocus(true);
  Frames(1);
  EXPECT_TRUE(WelcomeBackUp());
  Wait(1.1f);
  EXPECT_EQ(PreloadRequest()->showCalls, 1);
}

TEST_F(ResumeAds, SwitchedOffOrWithoutConsentNoAdIsShownOnReturn) {
  // The first two numbers are stored settings; requested tells whether a preload is expected at
  // start.
  struct Case {
    const char* name;
    int policy, resumeSwitch;
    bool requested;
  } cases[] = {{"resume switch 0", 1, 0, false}, {"no consent yet", 0, 1, true}};
  // The cases stop at different points. With the switch at 0 no request is made, while without
  // consent a request is made and filled, yet the return must still not show it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerPrefs::SetInt(Prefs::AppResumeAppOpenAdStatusInRemoteConfig, c.resumeSwitch);
    StartPlaying(c.policy);
    EXPECT_EQ(!ads.appOpenLoads.empty(), c.requested);
    if (AppOpenScript* load = PreloadRequest()) load->Fill();
    LeaveThroughHome();
    ComeBack();
    // Longer than the one-second delay, so a show that was merely late would be counted too.
    Wait(1.5f);
    EXPECT_FALSE(WelcomeBackUp());
    for (auto& l : ads.appOpenLoads) EXPECT_EQ(l->showCalls, 0);
    EXPECT_EQ(Time::timeScale(), 1.0f);
    RestartWithAds();
    // Emptied so that the next case's check for a request does not see this case's entries.
    ads.appOpenLoads.clear();
  }
}

TEST_F(ResumeAds, AdRefusedOnPresentHidesThePanelAndRequestsAFreshOne) {
  StartPlaying();
  PreloadRequest()->Fill();
  AppOpenScript* load = PreloadRequest();
  LeaveThroughHome();
  ComeBack();
  Wait(1.1f);
  // The refusal comes after the show call, when the panel is already up and has to be taken down
  // again.
  load->FailShow();
  Wait(2.1f);
  EXPECT_FALSE(WelcomeBackUp());
  EXPECT_EQ(ads.appOpenLoads.size(), 2u);
}

TEST_F(ResumeAds, PanelDoesNotStayWhenTheAppLeavesAgainDuringTheWait) {
  StartPlaying();
  PreloadRequest()->Fill();
  LeaveThroughHome();
  ComeBack();
  // Sent during the one-second delay, so when the delay ends the app counts as away and the show
  // is skipped.
  AppStateEventNotifier::Notify(AppState::Background);
  Wait(1.1f);
  EXPECT_EQ(PreloadRequest()->showCalls, 0);
  Wait(2.1f);
  EXPECT_FALSE(WelcomeBackUp()) << "nothing could be shown: the panel goes, the ad stays preloaded";
  // Still held because it was never shown; a closed ad, by contrast, is dropped and replaced.
  EXPECT_TRUE(resume().appOpenAd);
}

// --- the startup interstitial (home scene) ---

class StartupAds : public AdFlowFixture {
 protected:
  // The launch app-open advert is switched off here, which leaves the interstitial as the start-up
  // advert under test.
  void StartHome() {
    PlayerPrefs::SetInt(Prefs::Policy, 1);
    PlayerPrefs::SetInt(Prefs::LaunchAdStatusInRemoteConfig, 0);
    Start(Scenes::Home);
  }
  GameStartup& startup() { return *GameStartup::instance; }
};

TEST_F(StartupAds, LoadedAdIsShownNextFrameAndItsCloseLowersTheCoverAndReports) {
  RecordingAnalytics analytics;
  StartHome();
  EXPECT_TRUE(StartupCoverUp());
  FullScreenAdScript* ad = StartupInterstitial();
  ASSERT_NE(ad, nullptr);
  Wait(4);
  ad->FinishLoad();
  EXPECT_EQ(ad->showCalls, 0) << "the show waits for the frame";
  Frames(1);
  EXPECT_EQ(ad->showCalls, 1);
  EXPECT_EQ(startup().AdCurrentStatus, GameStartup::AdRequestStatus::Success);
  ad->Open();
  ad->Close();
  // No frame runs between Close and these checks, so the cover, the destruction and the report
  // must all be handled within the close callback.
  EXPECT_FALSE(StartupCoverUp());
  EXPECT_TRUE(ad->destroyed);
  ASSERT_FALSE(analytics.events.empty());
  EXPECT_EQ(analytics.events.back().event, "Startup_Interstitial_Shown");
  EXPECT_EQ(analytics.events.back().param, "Closed_interstitial");
  EXPECT_EQ(analytics.events.back().value, Device::model());
}

TEST_F(StartupAds, CoverComesDownOnFailureOrAtFifteenSeconds) {
  StartHome();
  FullScreenAdScript* ad = StartupInterstitial();
  Wait(14.5f);
  EXPECT_TRUE(StartupCoverUp());
  Wait(1.5f);  // each real-time second ends on the first frame past it
  EXPECT_FALSE(StartupCoverUp());
  EXPECT_TRUE(ad->destroyed);

  RestartWithAds();
  // Cleared so that the next scene's copy can register itself. A copy that finds another one in
  // place just lowers its cover and requests nothing.
  GameStartup::instance = nullptr;
  StartHome();
  Wait(2);
  StartupInterstitial()->FailLoad();
  EXPECT_FALSE(StartupCoverUp());
  EXPECT_EQ(startup().AdCurrentStatus, GameStartup::AdRequestStatus::Failed);
}

TEST_F(StartupAds, AdLoadedWhileTheAppIsAwayShowsOnReturnAndTheCoverStillEndsInTime) {
  StartHome();
  FullScreenAdScript* ad = StartupInterstitial();
  session_.world().SendApplicationFocus(false);
  ad->FinishLoad();
  Frames(1);
  EXPECT_EQ(ad->showCalls, 0);
  // An ad that loads without focus is parked as Pause and not shown; the frame after focus returns
  // shows it.
  EXPECT_EQ(startup().AdCurrentStatus, GameStartup::AdRequestStatus::Pause);
  session_.world().SendApplicationFocus(true);
  Frames(1);
  EXPECT_EQ(ad->showCalls, 1) << "shown once the app is back";

  RestartWithAds();
  GameStartup::instance = nullptr;
  StartHome();
  ad = StartupInterstitial();
  session_.world().SendApplicationFocus(false);
  ad->FinishLoad();
  Frames(1);
  // Focus is still lost, so game time stands still. The fifteen-second limit must count real time
  // to be reached here.
  Wait(16);
  EXPECT_FALSE(StartupCoverUp()) << "a loaded ad that never got its chance no longer keeps the cover up";
}

// A first run shows the consent panel: no interstitial may come before the terms are accepted.
TEST_F(StartupAds, NoStartupAdvertBeforeTheTermsAreAccepted) {
  PlayerPrefs::SetInt(Prefs::LaunchAdStatusInRemoteConfig, 0);
  PlayerPrefs::SetInt(Prefs::Policy, 0);
  Start(Scenes::Home);
  Frames(1);
  EXPECT_FALSE(StartupCoverUp());
  EXPECT_EQ(StartupInterstitial(), nullptr);
}

TEST_F(StartupAds, NoAdsOrASecondCopyOnlyLowersItsCover) {
  PlayerPrefs::SetInt(Settings::Get().String("ads.no_ads_key"), 1);
  StartHome();
  Frames(1);
  EXPECT_FALSE(StartupCoverUp());
  EXPECT_EQ(StartupInterstitial(), nullptr);
  // With adverts allowed again, being the second copy is the one reason left for making no
  // request.
  PlayerPrefs::SetInt(Settings::Get().String("ads.no_ads_key"), 0);
  // The home scene again: its new copy lowers its own cover and asks for nothing.
  std::string error;
  ASSERT_TRUE(session_.world().LoadSceneNow(Scenes::Home, &error)) << error;
  Frames(1);
  EXPECT_EQ(StartupInterstitial(), nullptr);
  int covers = 0;
  for (GameObject* root : {FindObject("GameStartup/StartupCover")})
    if (root && root->activeInHierarchy()) ++covers;
  EXPECT_EQ(covers, 0);
}

}  // namespace
}  // namespace tw::test
