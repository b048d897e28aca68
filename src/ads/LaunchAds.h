// The first seconds of every run: the loading cover, the first-run consent panel (terms,
// privacy, Play), and the launch advert behind the cover (an interstitial or an app-open
// ad, chosen by a stored remote switch) with a real-time countdown. It also follows the
// app going to the background and back, starts the host's home-button listener, and lends
// the resume advert its internet probe, orientation and app state.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/ads.h"
#include "platform/fields.h"
#include "platform/native.h"

namespace tw {

class LaunchAds : public Component {
  TW_COMPONENT(LaunchAds)
 public:
  enum class AdShowType { Release = 0, Testing = 1 };
  enum class CurrentAppState { Foreground = 0, Background = 1 };
  enum class GameOrientation { Portrait = 0, Landscape = 1 };

  static inline Ref<LaunchAds> instance;

  // Unit ids and the no-ads key; empty ones are taken from the settings at creation.
  std::string AndroidInterstitialAdUnitId;
  std::string IosInterstitialAdUnitId;
  std::string AndroidAppOpenAdUnitId;
  std::string IosAppOpenAdUnitId;
  std::string NoAdsPlayerPreference;
  // The cover: its child 0 holds the waiting look (child 1) and the consent panel (child 3).
  Ref<GameObject> LoadingCanvas;
  AdShowType adShowType = AdShowType::Release;  // from the setting ads.show_type
  RoutineHandle adLoadWaitingRoutine;           // the countdown; set once, never cleared
  PerInstance<InterstitialAd> interstitial;     // destroyed, not cleared, after use
  static constexpr std::chrono::hours APPOPEN_TIMEOUT{4};  // a loaded app-open ad's lifetime
  std::chrono::system_clock::time_point appOpenExpireTime;
  PerInstance<AppOpenAd> appOpenAd;
  bool isShowingAppOpenAd = false;
  CurrentAppState currentAppState = CurrentAppState::Foreground;
  GameOrientation gameOrientation = GameOrientation::Portrait;
  AndroidJavaObject currentActivity;

  void CallHomeButtonListener();
  void ShowLaunchAd();
  void ActivateTimer();
  Routine StartCountdownTimer(float maxDurationInSec);
  void HideLoadingCanvas();
  // The consent panel's three controls.
  void PlayButton();
  void Terms();
  void Policy();
  void RequestInterstitial();
  void HandleOnAdLoaded();
  void HandleOnAdFailedToLoad(const AdError& error);
  void HandleOnAdOpening();
  void HandleOnAdClosed();
  static AdRequest CreateAdRequest() { return AdRequest::Builder().Build(); }
  void RequestAndLoadAppOpenAd();
  void OnAppOpenAdLoad(std::unique_ptr<AppOpenAd> ad, const AdError* error);
  void ShowAppOpenAd();
  bool IsAppOpenAdAvailable() const;
  void OnAppStateChanged(AppState state);
  ScreenOrientation GetDeviceOrientation() const;
  // The internet probe, run as a routine on the caller's component: true at once when the
  // network is reachable, else the answer of one GET of the probe address.
  static Routine CheckInternetConnection(std::function<void(bool)> action);
  void ResumeHost();
  Routine HidePanel();
  void ToggleAudio(bool status);
  static void PrintStatus(std::string_view message);
  // This system shows no toast for the launch flow.
  void MakeToast(const std::string&, int) {}

  // True while the cover is on screen (the report's "launchCover").
  bool coverUp() const;

  static void DeclareFields(FieldList<LaunchAds>& f);

 protected:
  // Created at app start, before the first scene's objects: keeps the display awake, writes
  // the first-run switch defaults, starts the home-button listener and the ads SDK.
  void Awake() override;
  // First started: decides the launch advert and raises the cover or the consent panel.
  void Start() override;
  void OnDestroy() override;

 private:
  void StopCountdown(const char* logLine);
  int LaunchSwitch() const;
  // Lowers the cover at the latest when the countdown's time is up, even when a load
  // answer stopped the countdown but no advert could be shown.
  Routine CoverDeadline(float seconds);
  void RetireAppOpenAd();
  PerInstance<AppOpenAd> retiredAppOpenAd_;
  bool launchAdRequested_ = false;
  bool adOnScreen_ = false;  // a launch ad was asked to show and has not closed or failed
  RoutineHandle deadline_;
};

}  // namespace tw
