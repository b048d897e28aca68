// The launch cover, the first-run consent panel and the launch advert, through the real
// start-up objects with the scripted ads double and time under the test's control.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/AdFlowFixture.h"
#include "support/FakeDevice.h"

namespace tw::test {
namespace {

// Drives the launch cover through whole start-ups. A test stores preferences, starts a scene, then
// plays the ad network's part on the scripted adverts (load, fail, open, close) and moves time on
// by frames or seconds, checking after each step whether the cover is still up. Launch switch 1
// leads to an interstitial and 2 to an app-open advert, while 0 and 3 ask for none. What a
// start-up should see has to be stored before it, and a second start within one test comes after
// RestartWithAds.
class LaunchAdsFlow : public AdFlowFixture {
 protected:
  // Starts in level 1 (no startup interstitial there) with the stored switches.
  void StartWith(int policy, int launchSwitch) {
    PlayerPrefs::SetInt(Prefs::Policy, policy);
    PlayerPrefs::SetInt(Prefs::LaunchAdStatusInRemoteConfig, launchSwitch);
    Start(Scenes::Level, 1);
    Frames(1);
  }
  // Valid only after a start, since it dereferences the instance that the start-up creates.
  LaunchAds& launch() { return *LaunchAds::instance; }
};

TEST_F(LaunchAdsFlow, FirstRunShowsConsentAndWaitsForPlayWithoutAnAdvert) {
  FakeDevice device;
  PlayerPrefs::SetInt(Prefs::Policy, 0);  // a fresh install
  // StartWith is not used here: it would write the launch switch itself, and the check below that
  // the start-up creates that key would prove nothing.
  Start(Scenes::LevelSelect);
  Frames(1);
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::LaunchAdTimeoutInRemoteConfig), 15) << "created on a fresh install";
  EXPECT_TRUE(PlayerPrefs::HasKey(Prefs::LaunchAdStatusInRemoteConfig));
  EXPECT_TRUE(LaunchCoverUp());
  EXPECT_TRUE(ConsentShown());
  EXPECT_FALSE(Active("LaunchAds/LoadingCanvas/Cover/Waiting"));
  EXPECT_FALSE(launch().adLoadWaitingRoutine) << "no countdown on the first run";
  EXPECT_EQ(LaunchInterstitial(), nullptr);
  // Longer than the 15-second timeout, so a countdown running by mistake would have lowered the
  // cover by now.
  Wait(20);
  EXPECT_TRUE(ConsentShown()) << "the consent panel waits for the player";
  Tap("LaunchAds/LoadingCanvas/Cover/Consent/TermsButton");
  Tap("LaunchAds/LoadingCanvas/Cover/Consent/PrivacyButton");
  ASSERT_EQ(device.openedUrls.size(), 2u);
  EXPECT_EQ(device.openedUrls[0], "https://www.brevanto.com/terms-of-use/");
  EXPECT_EQ(device.openedUrls[1], "https://www.brevanto.com/privacy-policy/");
  Tap("LaunchAds/LoadingCanvas/Cover/Consent/PlayButton");
  EXPECT_FALSE(LaunchCoverUp());
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::Policy), 1);
}

TEST_F(LaunchAdsFlow, StoredTimeoutIsKeptAndTheDisplayStaysAwake) {
  PlayerPrefs::SetInt(Prefs::LaunchAdTimeoutInRemoteConfig, 7);
  StartWith(1, 1);
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::LaunchAdTimeoutInRemoteConfig), 7);
  EXPECT_EQ(Device::sleepTimeout(), SleepTimeout::NeverSleep);
  EXPECT_TRUE(session_.shell().homeButtonListenerStarted());
  ASSERT_NE(LaunchInterstitial(), nullptr);
  // The two waits stand on either side of the stored value: 6.5 s is short of 7, and 8 s in total
  // is past 7 but well before 15.
  Wait(6.5f);
  EXPECT_TRUE(LaunchCoverUp());
  Wait(1.5f);
  EXPECT_FALSE(LaunchCoverUp()) << "the stored 7 seconds, not 15";
}

// With consent given but no advert asked for, the cover goes at once (it used to stand
// blank for the whole countdown).
TEST_F(LaunchAdsFlow, NoAdvertToWaitForLowersTheCoverAtOnce) {
  struct Case {
    const char* name;
    int launchSwitch;
    bool noAds;
  } cases[] = {{"switch 0", 0, false}, {"switch 3", 3, false}, {"no-ads key", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The setting holds the name of the preference, not its value. The third case keeps switch 1,
    // which otherwise requests an interstitial, so only the no-ads key can be what holds it back.
    PlayerPrefs::SetInt(Settings::Get().String("ads.no_ads_key"), c.noAds ? 1 : 0);
    StartWith(1, c.launchSwitch);
    EXPECT_FALSE(LaunchCoverUp());
    EXPECT_EQ(LaunchInterstitial(), nullptr);
    RestartWithAds();
  }
}

TEST_F(LaunchAdsFlow, InterstitialLoadedInFrontIsShownAndTheCoverGoesAfterItOpens) {
  StartWith(1, 1);
  FullScreenAdScript* ad = LaunchInterstitial();
  ASSERT_NE(ad, nullptr);
  EXPECT_EQ(ad->loadCalls, 1);
  EXPECT_TRUE(LaunchCoverUp());
  EXPECT_TRUE(Active("LaunchAds/LoadingCanvas/Cover/Waiting"));
  // Well inside the 15-second countdown, so the advert arrives while it is still wanted.
  Wait(3);
  ad->FinishLoad();
  EXPECT_EQ(ad->showCalls, 1);
  ad->Open();
  Frames(1);
  EXPECT_TRUE(AudioListener::pause()) << "the game is silent behind the advert";
  EXPECT_EQ(session_.shell().resumeCalls(), 1);
  // 1.3 s and then 0.3 s put the checks on either side of the 1.5 s delay, which counts from the
  // opening and not from the load.
  Wait(1.3f);
  EXPECT_TRUE(LaunchCoverUp());
  Wait(0.3f);
  EXPECT_FALSE(LaunchCoverUp()) << "1.5 s after the advert opened";
  ad->Close();
  Frames(1);
  EXPECT_FALSE(AudioListener::pause());
  EXPECT_TRUE(ad->destroyed);
  // Outlasts a full countdown, so anything left running from the launch would have had time to
  // show the advert again.
  Wait(16);
  EXPECT_EQ(ad->showCalls, 1) << "shown once";
}

TEST_F(LaunchAdsFlow, InterstitialLoadedInTheBackgroundWaitsForTheReturn) {
  StartWith(1, 1);
  FullScreenAdScript* ad = LaunchInterstitial();
  ASSERT_NE(ad, nullptr);
  // The app must be in the background before the load finishes; in front, the load itself would
  // show the advert.
  AppStateEventNotifier::Notify(AppState::Background);
  ad->FinishLoad();
  EXPECT_EQ(ad->showCalls, 0);
  EXPECT_TRUE(LaunchCoverUp());
  AppStateEventNotifier::Notify(AppState::Foreground);
  EXPECT_EQ(ad->showCalls, 1) << "shown on the return";
}

// The cover always comes down: an advert that loaded but could not be shown no longer
// leaves it up for ever.
TEST_F(LaunchAdsFlow, AnAdvertThatCannotBeShownNeverKeepsTheCoverUp) {
  StartWith(1, 1);
  FullScreenAdScript* ad = LaunchInterstitial();
  ASSERT_NE(ad, nullptr);
  ad->FinishLoad();
  ad->FailShow();
  EXPECT_FALSE(LaunchCoverUp()) << "a refused show lowers it at once";
  RestartWithAds();
  StartWith(1, 1);
  // Fetched again because the restart made a new advert; the earlier pointer belongs to the run
  // before.
  ad = LaunchInterstitial();
  AppStateEventNotifier::Notify(AppState::Background);
  ad->FinishLoad();  // stops the countdown; the player never comes back
  Wait(14.5f);
  EXPECT_TRUE(LaunchCoverUp());
  Wait(1.5f);  // each real-time second ends on the first frame past it
  EXPECT_FALSE(LaunchCoverUp()) << "down when the countdown's time is up";
}

TEST_F(LaunchAdsFlow, NoAnswerWithinTheCountdownLowersTheCoverAndDropsTheAd) {
  StartWith(1, 1);
  FullScreenAdScript* ad = LaunchInterstitial();
  ASSERT_NE(ad, nullptr);
  Wait(14.5f);
  EXPECT_TRUE(LaunchCoverUp());
  Wait(1.5f);  // each real-time second ends on the first frame past it
  EXPECT_FALSE(LaunchCoverUp());
  EXPECT_TRUE(ad->destroyed);
  // Plays a network answer that arrives after the advert was given up and destroyed.
  ad->FinishLoad();
  EXPECT_EQ(ad->showCalls, 0) << "a late advert is never shown";
}

TEST_F(LaunchAdsFlow, LoadFailureLowersTheCoverAtOnce) {
  StartWith(1, 1);
  // No frame runs before the check, so the failure callback itself has to lower the cover.
  LaunchInterstitial()->FailLoad();
  EXPECT_FALSE(LaunchCoverUp());
}

TEST_F(LaunchAdsFlow, AppOpenSwitchLoadsForTheOrientationAndShowsOnLoad) {
  StartWith(1, 2);
  ASSERT_FALSE(ads.appOpenLoads.empty());
  AppOpenScript& load = *ads.appOpenLoads.front();
  EXPECT_EQ(load.unitId, Settings::Get().String("ads.app_open_unit"));
  EXPECT_EQ(load.orientation, ScreenOrientation::Portrait);
  EXPECT_EQ(launch().GetDeviceOrientation(), ScreenOrientation::Portrait);
  // Changed after the request went out, so this exercises only the orientation mapping and not the
  // load checked above.
  launch().gameOrientation = LaunchAds::GameOrientation::Landscape;
  EXPECT_EQ(launch().GetDeviceOrientation(), ScreenOrientation::LandscapeLeft);
  load.Fill();
  EXPECT_EQ(load.showCalls, 1);
  // Already true once the show is requested, before the advert reports that it opened.
  EXPECT_TRUE(launch().isShowingAppOpenAd);
  load.Open();
  Wait(1.6f);
  EXPECT_FALSE(LaunchCoverUp());
  load.Close();
  EXPECT_FALSE(launch().isShowingAppOpenAd);
  EXPECT_FALSE(launch().appOpenAd) << "dismissed: destroyed and cleared";
  EXPECT_TRUE(load.destroyed);
}

TEST_F(LaunchAdsFlow, AppOpenFailureToPresentLowersTheCover) {
  StartWith(1, 2);
  AppOpenScript& load = *ads.appOpenLoads.front();
  load.Fill();
  load.FailShow();
  EXPECT_FALSE(LaunchCoverUp());
  EXPECT_FALSE(launch().isShowingAppOpenAd);
}

TEST_F(LaunchAdsFlow, WithoutANetworkNothingIsRequestedAndTheCoverIsDown) {
  Network::SetReachabilityOverride(NetworkReachability::NotReachable);
  StartWith(1, 1);
  EXPECT_FALSE(LaunchCoverUp());
  EXPECT_EQ(LaunchInterstitial(), nullptr);
}

TEST_F(LaunchAdsFlow, ATimeoutOfZeroEndsTheCountdownAtOnce) {
  PlayerPrefs::SetInt(Prefs::LaunchAdTimeoutInRemoteConfig, 0);
  StartWith(1, 1);
  // The advert is still requested with a timeout of zero; one more frame lets the countdown end
  // and destroy it.
  Frames(1);
  EXPECT_FALSE(LaunchCoverUp());
  ASSERT_NE(LaunchInterstitial(), nullptr);
  EXPECT_TRUE(LaunchInterstitial()->destroyed);
}

TEST_F(LaunchAdsFlow, TheCountdownRunsInRealTimeWhileTheGameIsFrozen) {
  StartWith(1, 1);
  session_.world().SendApplicationFocus(false);  // time scale 0 for as long as the focus is away
  // 16 real seconds pass the 15-second timeout, while a countdown on scaled time would stand still
  // at scale 0.
  Wait(16);
  EXPECT_EQ(Time::timeScale(), 0.0f);
  EXPECT_FALSE(LaunchCoverUp());
}

TEST_F(LaunchAdsFlow, ASecondLaunchControllerRemovesItselfAndChangesNothing) {
  StartWith(1, 1);
  Ref<LaunchAds> first = LaunchAds::instance;
  GameObject* second = CreateGameObject("SecondLaunch");
  second->AddComponent<LaunchAds>();
  // A Ref turns false once its object is destroyed, which the raw pointer could not show.
  Ref<GameObject> secondRef = second;
  Frames(1);
  EXPECT_FALSE(secondRef);
  EXPECT_EQ(LaunchAds::instance.get(), first.get());
  // Still one request: the second controller went away without asking for an advert of its own.
  EXPECT_EQ(InterstitialsFor("ads.launch_interstitial_unit").size(), 1u);
}

TEST_F(LaunchAdsFlow, TheInternetProbeAsksOnlyWhenTheNetworkIsNotReachable) {
  StartWith(1, 0);
  std::vector<bool> answers;
  // The coroutine runs up to its first wait inside StartCoroutine, so an answer that needs no
  // request is there before any frame.
  launch().StartCoroutine(LaunchAds::CheckInternetConnection([&](bool ok) { answers.push_back(ok); }));
  ASSERT_EQ(answers.size(), 1u) << "answered at once, without a request";
  EXPECT_TRUE(answers[0]);
  Network::SetReachabilityOverride(NetworkReachability::NotReachable);
  // A file that does not exist makes the request fail without touching a real network.
  Settings::Get().Set("internet.probe_url", "file:///nonexistent/tarnwick-probe", nullptr);
  launch().StartCoroutine(LaunchAds::CheckInternetConnection([&](bool ok) { answers.push_back(ok); }));
  EXPECT_EQ(answers.size(), 1u) << "waits for the request";
  // The request is answered beside the frame loop: give it up to two seconds of wall time.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (answers.size() < 2 && std::chrono::steady_clock::now() < until) {
    Frames(1);
    // Frames advance only the test's own time; the sleep lets real time pass for the request to
    // finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_FALSE(answers[1]);
}

}  // namespace
}  // namespace tw::test
