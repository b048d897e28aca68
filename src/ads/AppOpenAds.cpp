#include "ads/AppOpenAds.h"

#include "ads/AdFlowSupport.h"
#include "ads/LaunchAds.h"
#include "core/GameNames.h"
#include "level/GameManager.h"
#include "platform/format.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/settings.h"
#include "platform/ui.h"

namespace tw {

TW_REGISTER_COMPONENT(AppOpenAds)

void AppOpenAds::DeclareFields(FieldList<AppOpenAds>& f) {
  f.field("AndroidAppOpenAdUnitId", &AppOpenAds::AndroidAppOpenAdUnitId)
      .field("IosAppOpenAdUnitId", &AppOpenAds::IosAppOpenAdUnitId)
      .field("NoAdsPlayerPreference", &AppOpenAds::NoAdsPlayerPreference)
      .field("loadingCanvas", &AppOpenAds::loadingCanvas);
}

void AppOpenAds::Awake() {
  if (instance && instance.get() != this) {
    Destroy(&gameObject());
    return;
  }
  if (!PlayerPrefs::HasKey(Prefs::AppResumeAppOpenAdStatusInRemoteConfig))
    PlayerPrefs::SetInt(Prefs::AppResumeAppOpenAdStatusInRemoteConfig, 1);
  adRequestStatus = AdRequestStatus::OnStart;
  instance = this;
  DontDestroyOnLoad(&gameObject());
  if (AndroidAppOpenAdUnitId.empty()) AndroidAppOpenAdUnitId = Setting::String("ads.app_open_unit");
  if (NoAdsPlayerPreference.empty()) NoAdsPlayerPreference = Setting::String("ads.no_ads_key");
  adShowType = static_cast<AdShowType>(Setting::Int("ads.show_type"));
  Ads::Initialize([](const InitializationStatus&) {});
}

void AppOpenAds::Start() {
  if (instance.get() != this) return;
  RequestAndLoadAppOpenAd();
}

void AppOpenAds::OnDestroy() {
  if (instance.get() == this) instance = nullptr;
}

bool AppOpenAds::AdsSwitchedOff() const {
  return NoAdsSwitchOn(NoAdsPlayerPreference) || PlayerPrefs::GetInt(Prefs::AppResumeAppOpenAdStatusInRemoteConfig) <= 0;
}

void AppOpenAds::RequestAndLoadAppOpenAd() {
  if (AdsSwitchedOff() || adRequestStatus == AdRequestStatus::AdRequested || appOpenAd) return;
  PrintStatus("Requesting App Open ad.");
  const std::string unit =
      AdUnitFor(static_cast<int>(adShowType), AndroidAppOpenAdUnitId, "ads.test_app_open_unit", "Unused");
  // The probe and the orientation belong to the launch controller, which lives all run.
  LaunchAds* launch = LaunchAds::instance.get();
  if (!launch) {
    Log::Info("ads", "no launch controller: the app-open ad is not requested");
    return;
  }
  const Ref<AppOpenAds> self = this;
  const ScreenOrientation orientation = launch->GetDeviceOrientation();
  StartCoroutine(LaunchAds::CheckInternetConnection([self, unit, orientation](bool online) {
    if (!self) return;
    if (!online) {
      Log::Info("ads", "Internet Not Available");
      return;  // the status stays: a later request tries again
    }
    // The switches may have changed while the probe ran; a load is never doubled.
    if (self->adRequestStatus == AdRequestStatus::AdRequested || self->appOpenAd) return;
    self->adRequestStatus = AdRequestStatus::AdRequested;
    Ads::LoadAppOpenAd(unit, orientation, CreateAdRequest(), [self](std::unique_ptr<AppOpenAd> ad, const AdError* e) {
      if (self) self->OnAdLoaded(std::move(ad), e);
    });
  }));
}

void AppOpenAds::OnAdLoaded(std::unique_ptr<AppOpenAd> ad, const AdError* error) {
  adRequestStatus = AdRequestStatus::AdRequestCompleted;
  if (error || !ad) {
    Log::Info("ads", Format("Failed to load the ad. (reason: {})", error ? error->message : std::string("no ad")));
    return;
  }
  PrintStatus("App open ad is loaded");
  appOpenAd = std::move(ad);  // no expiry here: it stays until shown or refused
}

void AppOpenAds::OnApplicationFocus(bool focus) {
  if (instance.get() != this) return;
  if (!focus) {
    Time::SetTimeScale(0);  // the ball, the camera and every game-time timer stop
    ToggleAudio(true);
    return;
  }
  // The pause panel holds the level still: coming back to the window must not set the ball
  // flying behind it. Play resumes with the panel's own Play button.
  const GameManager* level = GameManager::instance.get();
  const bool pausedByPlayer = level && level->PausePanel && level->PausePanel->activeInHierarchy();
  Time::SetTimeScale(pausedByPlayer ? 0 : 1);
  ToggleAudio(false);
  if (!GetIsHomeButtonPressed()) return;
  if (!appOpenAd) {
    RequestAndLoadAppOpenAd();  // the host's flag stays set for the next return
    return;
  }
  if (!appOpenAd->IsLoaded()) return;  // it is on screen already: an ad is never shown twice
  ResetIsHomeButtonPressed();
  StartCoroutine(ShowAppOpenAdWithLoading());
}

Routine AppOpenAds::ShowAppOpenAdWithLoading() {
  if (PlayerPrefs::GetInt(Prefs::Policy) != 1 || AdsSwitchedOff()) co_return;  // the ad stays preloaded
  Log::Info("ads", "ShowAppOpenAdWithLoading");
  if (GameObject* panel = loadingCanvas.get()) {
    // A fade still pending from the last return must not take this panel down.
    for (TweenId id : fades_) Tween::Cancel(id);
    fades_.clear();
    CanvasGroup* group = panel->GetComponent<CanvasGroup>();
    if (!group) group = panel->AddComponent<CanvasGroup>();
    group->SetAlpha(1);
    if (Transform* first = panel->transform().GetChild(0)) {
      if (Transform* label = first->GetChild(1)) {
        label->gameObject().SetActive(true);
        if (Text* text = label->gameObject().GetComponentInChildren<Text>(true)) text->SetText("Welcome back");
      }
      if (Transform* hidden = first->GetChild(3)) hidden->gameObject().SetActive(false);
    }
    panel->SetActive(true);
  }
  co_await WaitForSecondsRealtime(1.0f);
  ShowAppOpenAd();
}

void AppOpenAds::ShowAppOpenAd() {
  AppOpenAd* ad = appOpenAd.get();
  LaunchAds* launch = LaunchAds::instance.get();
  const bool front = launch && launch->currentAppState == LaunchAds::CurrentAppState::Foreground;
  if (!ad || !ad->IsLoaded() || !front) {
    // Nothing can be shown now (the app went back to the background during the wait, or
    // the ad is gone): the panel goes and the ad, if any, stays preloaded.
    HidePanel();
    return;
  }
  const Ref<AppOpenAds> self = this;
  ad->OnAdFullScreenContentClosed.Add(this, [self] {
    if (!self) return;
    PrintStatus("App Open ad dismissed.");
    self->HidePanel();
    self->ToggleAudio(false);
    self->RetireAd();
    self->RequestAndLoadAppOpenAd();
  });
  ad->OnAdFullScreenContentFailed.Add(this, [self](const AdError& e) {
    if (!self) return;
    PrintStatus("App Open ad failed to present with error: " + e.message);
    self->HidePanel();
    self->RetireAd();
    self->RequestAndLoadAppOpenAd();
  });
  ad->OnAdFullScreenContentOpened.Add(this, [self] {
    if (!self) return;
    PrintStatus("App Open ad opened.");
    self->ToggleAudio(true);
    self->ResumeHost();
  });
  LogAppOpenImpressionAndPaid(*ad, this);
  ad->Show();
}

void AppOpenAds::RetireAd() {
  // Called from inside the ad's own event: destroyed and cleared now, deleted later.
  if (!appOpenAd) return;
  appOpenAd->Destroy();
  retired_ = appOpenAd.take();
}

bool AppOpenAds::GetIsHomeButtonPressed() { return QueryHostActivityFlag("GetIsHomeButtonPressed"); }

void AppOpenAds::ResetIsHomeButtonPressed() { CallHostActivity("ResetIsHomeButtonPressed"); }

void AppOpenAds::ResumeHost() {
  CallHostActivity(Setting::String(NativeSettingKeys::HostResumeMethod));
  HidePanel();
}

void AppOpenAds::HidePanel() {
  GameObject* panel = loadingCanvas.get();
  if (!panel) return;
  CanvasGroup* group = panel->GetComponent<CanvasGroup>();
  if (!group) group = panel->AddComponent<CanvasGroup>();
  const Ref<GameObject> target = panel;
  std::erase_if(fades_, [](TweenId id) { return !Tween::IsRunning(id); });
  fades_.push_back(FadeCanvasGroup(*group, 0, 0.5f)
              .setDelay(1.5f)
              .setIgnoreTimeScale(true)
              .setOnComplete([target] {
                if (target) target->SetActive(false);
              })
              .id());
}

bool AppOpenAds::panelUp() const { return loadingCanvas && loadingCanvas->activeInHierarchy(); }

void AppOpenAds::ToggleAudio(bool status) { StartCoroutine(ToggleAudioAtEndOfFrame(status)); }

void AppOpenAds::PrintStatus(std::string_view message) { Log::Info("ads", message); }

}  // namespace tw
