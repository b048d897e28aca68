// The app-open advert on return through the home button, and the freeze while the app has
// no focus. Losing focus stops game time (time scale 0) and pauses all audio; regaining it
// restores both. When the player comes back through the home button it shows a short
// "Welcome back" panel and, a second later, the preloaded app-open ad over it.
#pragma once

#include <string>
#include <vector>

#include "platform/ads.h"
#include "platform/fields.h"
#include "platform/native.h"
#include "platform/tween.h"

namespace tw {

class AppOpenAds : public Component {
  TW_COMPONENT(AppOpenAds)
 public:
  enum class AdShowType { Release = 0, Testing = 1 };
  enum class AdRequestStatus { OnStart = 0, AdRequested = 1, AdRequestCompleted = 2 };

  static inline Ref<AppOpenAds> instance;

  std::string AndroidAppOpenAdUnitId;  // empty: the setting ads.app_open_unit
  std::string IosAppOpenAdUnitId;
  std::string NoAdsPlayerPreference;  // empty: the setting ads.no_ads_key
  // The welcome-back panel: child 0's child 1 carries the label, its child 3 is hidden.
  Ref<GameObject> loadingCanvas;
  AdShowType adShowType = AdShowType::Release;  // from the setting ads.show_type
  AdRequestStatus adRequestStatus = AdRequestStatus::OnStart;
  PerInstance<AppOpenAd> appOpenAd;  // the preloaded ad
  AndroidJavaObject currentActivity;  // not used here

  void RequestAndLoadAppOpenAd();
  Routine ShowAppOpenAdWithLoading();
  void ShowAppOpenAd();
  bool GetIsHomeButtonPressed();
  void ResetIsHomeButtonPressed();
  void ResumeHost();
  void HidePanel();
  void ToggleAudio(bool status);
  static AdRequest CreateAdRequest() { return AdRequest::Builder().Build(); }
  static void PrintStatus(std::string_view message);

  // True while the welcome-back panel is on screen (the report's "welcomeBack").
  bool panelUp() const;

  static void DeclareFields(FieldList<AppOpenAds>& f);

 protected:
  // Created at app start: registers, writes the resume switch's default, starts the SDK.
  void Awake() override;
  // First started: preloads the first app-open ad.
  void Start() override;
  // The app gained or lost focus (another window, the home button, a full-screen ad).
  void OnApplicationFocus(bool focus) override;
  void OnDestroy() override;

 private:
  void OnAdLoaded(std::unique_ptr<AppOpenAd> ad, const AdError* error);
  void RetireAd();
  bool AdsSwitchedOff() const;
  PerInstance<AppOpenAd> retired_;
  std::vector<TweenId> fades_;  // the panel's fades not yet finished
};

}  // namespace tw
