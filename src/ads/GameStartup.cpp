#include "ads/GameStartup.h"

#include "ads/AdFlowSupport.h"
#include "core/CrossPromotionAds.h"
#include "core/GameNames.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/settings.h"

namespace tw {

TW_REGISTER_COMPONENT(GameStartup)

void GameStartup::DeclareFields(FieldList<GameStartup>& f) {
  f.field("LaunchAdUnitId", &GameStartup::LaunchAdUnitId)
      .field("NoAdsPlayerPreference", &GameStartup::NoAdsPlayerPreference)
      .field("LoadingCanvas", &GameStartup::LoadingCanvas)
      .field("GameUnitId", &GameStartup::GameUnitId);
}

void GameStartup::Awake() {
  if (LaunchAdUnitId.empty()) LaunchAdUnitId = Setting::String("ads.startup_interstitial_unit");
  if (NoAdsPlayerPreference.empty()) NoAdsPlayerPreference = Setting::String("ads.no_ads_key");
  if (!instance) {
    DontDestroyOnLoad(&gameObject());
    if (LoadingCanvas) LoadingCanvas->SetActive(true);
    instance = this;
    // No advert before the player has accepted the terms: on a first run the consent panel
    // is up, and an interstitial over it would be the first thing a new player sees.
    if (!NoAdsSwitchOn(NoAdsPlayerPreference) && PlayerPrefs::GetInt(Prefs::Policy) == 1) {
      RequestInterstitial();
      ActivateTimer();
      return;
    }
  }
  HideLoadingCanvas();  // a second copy, or no ads: this cover goes at once
}

void GameStartup::OnDestroy() {
  if (instance.get() == this) instance = nullptr;
}

void GameStartup::RequestInterstitial() {
  AdCurrentStatus = AdRequestStatus::Request;
  interstitial = Ads::CreateInterstitial(LaunchAdUnitId);
  InterstitialAd* ad = interstitial.get();
  const Ref<GameStartup> self = this;
  ad->OnAdLoaded.Add(this, [self] {
    if (self) self->HandleOnAdLoaded();
  });
  ad->OnAdFailedToLoad.Add(this, [self](const AdError& e) {
    if (self) self->HandleOnAdFailedToLoad(e);
  });
  ad->OnAdClosed.Add(this, [self] {
    if (self) self->HandleOnAdClosed();
  });
  // An ad that will not show must not keep the cover up.
  ad->OnAdFailedToShow.Add(this, [self](const AdError& e) {
    if (!self) return;
    Log::Info("ads", "startup interstitial failed to show: " + e.message);
    self->adOnScreen_ = false;
    self->HideLoadingCanvas();
  });
  ad->LoadAd(AdRequest::Builder().Build());
}

void GameStartup::ActivateTimer() {
  if (adLoadWaitingRoutine) return;
  adLoadWaitingRoutine = StartCoroutine(StartCountdownTimer(kCountdownSeconds));
}

Routine GameStartup::StartCountdownTimer(float maxDurationInSec) {
  float remaining = maxDurationInSec;
  while (remaining > 0) {
    co_await WaitForSecondsRealtime(1.0f);
    remaining -= 1;
  }
  // The cover always comes down by now, unless the ad is on screen (its close lowers it).
  // A loaded ad that could not be shown in time is dropped with the cover.
  if (!adOnScreen_) HideLoadingCanvas();
}

// The cover is this object's child; while the objects are being created their hierarchy
// flags are not final yet, so the cover's own switch is what counts.
bool GameStartup::coverUp() const {
  return LoadingCanvas && LoadingCanvas->activeSelf() && gameObject().activeSelf();
}

void GameStartup::HideLoadingCanvas() {
  if (!coverUp()) return;
  if (interstitial && !adOnScreen_) interstitial->Destroy();
  LoadingCanvas->SetActive(false);
}

void GameStartup::Update() {
  if (!isAdLoaded) return;
  isAdLoaded = false;
  Log::Info("ads", "AdLoaded  +++++   .");
  TryShow();
  // One attempt per loaded event; an app away or without its holder waits for the focus.
  if (AdCurrentStatus != AdRequestStatus::Success && interstitial && interstitial->IsLoaded() && coverUp())
    AdCurrentStatus = AdRequestStatus::Pause;
}

void GameStartup::TryShow() {
  CrossPromotionAds* holder = CrossPromotionAds::instance.get();
  if (interstitial && interstitial->IsLoaded() && coverUp() && holder && !holder->isPaused) {
    adOnScreen_ = true;
    interstitial->Show();
    AdCurrentStatus = AdRequestStatus::Success;
  }
}

void GameStartup::HandleOnAdLoaded() {
  isAdLoaded = true;
  Log::Info("ads", "AdLoaded  +++++   .");
}

void GameStartup::HandleOnAdFailedToLoad(const AdError&) {
  isAdLoaded = false;
  Log::Info("ads", "AdFailedToLoad  -----   .");
  AdCurrentStatus = AdRequestStatus::Failed;
  HideLoadingCanvas();
}

void GameStartup::HandleOnAdClosed() {
  Log::Info("ads", "AdClosed  -----+++++   .");
  adOnScreen_ = false;
  HideLoadingCanvas();
  if (CrossPromotionAds* holder = CrossPromotionAds::instance.get())
    holder->LogCustomEvent("Startup_Interstitial_Shown", "Closed_interstitial", Device::model());
  if (interstitial) interstitial->Destroy();
}

void GameStartup::OnApplicationFocus(bool focus) {
  if (!focus || AdCurrentStatus != AdRequestStatus::Pause) return;
  if (interstitial && interstitial->IsLoaded() && coverUp()) {
    Log::Info("ads", "Ad Requested, Ad is Available For Show.");
    // The holder learns of the focus in the same round; the show waits for the next frame.
    isAdLoaded = true;
  }
}

}  // namespace tw
