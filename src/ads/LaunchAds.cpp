/*
 * Takes the launch advert from request to disposal. Awake claims the single instance, fills in
 * defaults and starts the ads SDK; Start then calls ShowLaunchAd, which may request one advert and
 * start the timers. The load answer, a return to the foreground and the timers all work through
 * the cover: the handlers here show an advert only while coverUp() holds, and HideLoadingCanvas
 * ends the wait. adOnScreen_ is raised before each Show and lowered on close or failure, so that
 * the cover's own clean-up does not destroy an advert the player is looking at.
 */
#include "ads/LaunchAds.h"

#include "ads/AdFlowSupport.h"
#include "core/GameNames.h"
#include "platform/device.h"
#include "platform/format.h"
#include "platform/log.h"
#include "platform/net.h"
#include "platform/prefs.h"
#include "platform/settings.h"

namespace tw {

TW_REGISTER_COMPONENT(LaunchAds)

void LaunchAds::DeclareFields(FieldList<LaunchAds>& f) {
  f.field("AndroidInterstitialAdUnitId", &LaunchAds::AndroidInterstitialAdUnitId)
      .field("IosInterstitialAdUnitId", &LaunchAds::IosInterstitialAdUnitId)
      .field("AndroidAppOpenAdUnitId", &LaunchAds::AndroidAppOpenAdUnitId)
      .field("IosAppOpenAdUnitId", &LaunchAds::IosAppOpenAdUnitId)
      .field("NoAdsPlayerPreference", &LaunchAds::NoAdsPlayerPreference)
      .field("LoadingCanvas", &LaunchAds::LoadingCanvas)
      .field("gameOrientation", &LaunchAds::gameOrientation);
  f.op("PlayButton", &LaunchAds::PlayButton).op("Terms", &LaunchAds::Terms).op("Policy", &LaunchAds::Policy);
}

namespace {
void FillFromSetting(std::string& field, std::string_view key) {
  if (field.empty()) field = Setting::String(key);
}
}  // namespace

void LaunchAds::Awake() {
  // A later copy leaves before it touches the preferences, the native side or the SDK, so the
  // first instance's state is undisturbed.
  if (instance && instance.get() != this) {
    Destroy(&gameObject());
    return;
  }
  Device::SetSleepTimeout(SleepTimeout::NeverSleep);
  instance = this;
  DontDestroyOnLoad(&gameObject());
  FillFromSetting(AndroidInterstitialAdUnitId, "ads.launch_interstitial_unit");
  FillFromSetting(AndroidAppOpenAdUnitId, "ads.app_open_unit");
  FillFromSetting(NoAdsPlayerPreference, "ads.no_ads_key");
  adShowType = static_cast<AdShowType>(Setting::Int("ads.show_type"));
  // Defaults are written only where the key is missing, so a value stored earlier survives. The
  // default 0 matches neither advert kind in ShowLaunchAd, so nothing is requested until another
  // value is stored.
  if (!PlayerPrefs::HasKey(Prefs::LaunchAdStatusInRemoteConfig)) PlayerPrefs::SetInt(Prefs::LaunchAdStatusInRemoteConfig, 0);
  if (!PlayerPrefs::HasKey(Prefs::LaunchAdTimeoutInRemoteConfig))
    PlayerPrefs::SetInt(Prefs::LaunchAdTimeoutInRemoteConfig, 15);
  // A failed native call is only logged: currentActivity keeps its default value and the launch
  // goes on.
  try {
    AndroidJavaClass player(Setting::String(NativeSettingKeys::PlayerClass));
    currentActivity = player.GetStatic<AndroidJavaObject>(Setting::String(NativeSettingKeys::PlayerActivityField));
  } catch (const NativeCallError& e) {
    Log::Warning("ads", std::string("no current activity: ") + e.what());
  }
  // Has to follow the block above, because it hands currentActivity to the host.
  CallHomeButtonListener();
  Ads::Initialize([](const InitializationStatus&) {});
}

void LaunchAds::Start() {
  if (instance.get() != this) return;  // a second copy is going away
  // Goes first because it sets launchAdRequested_, which the branches below read. On a first run
  // it returns at its consent check and leaves the cover to the consent panel.
  ShowLaunchAd();
  const int policy = PlayerPrefs::GetInt(Prefs::Policy);
  if (policy == 0) {
    // First run: the consent panel takes the place of the waiting look.
    if (GameObject* cover = LoadingCanvas.get()) {
      if (Transform* first = cover->transform().GetChild(0)) {
        if (Transform* waiting = first->GetChild(1)) waiting->gameObject().SetActive(false);
        if (Transform* consent = first->GetChild(3)) consent->gameObject().SetActive(true);
      }
      cover->SetActive(true);
    }
  } else if (!launchAdRequested_) {
    // Consent given but no advert on its way: nothing to wait for, so the cover goes at
    // once instead of standing blank through the whole countdown.
    HideLoadingCanvas();
  }
  // With an advert requested, the countdown has raised the cover (or already lowered it).
  if (Network::reachability() == NetworkReachability::NotReachable && policy == 1) HideLoadingCanvas();
  // The handler tests its Ref before use, so an event that comes after this component is gone does
  // nothing. The `this` given to Add is the key by which OnDestroy removes the handler.
  const Ref<LaunchAds> self = this;
  AppStateEventNotifier::AppStateChanged.Add(this, [self](AppState state) {
    if (self) self->OnAppStateChanged(state);
  });
}

void LaunchAds::OnDestroy() {
  AppStateEventNotifier::AppStateChanged.Remove(this);
  // Only the owner clears the pointer; a second copy being destroyed must not unset the live
  // instance.
  if (instance.get() == this) instance = nullptr;
}

void LaunchAds::CallHomeButtonListener() {
  // The class handle is released when `host` goes out of scope, also when the call fails.
  try {
    AndroidJavaClass host(Setting::String(NativeSettingKeys::HostActivityClass));
    // The method is looked up by this string, so its spelling has to match the host's method
    // exactly.
    host.CallStatic("StartHomeButtonListner", currentActivity);
  } catch (const NativeCallError& e) {
    Log::Warning("ads", std::string("home-button listener not started: ") + e.what());
  }
}

int LaunchAds::LaunchSwitch() const { return PlayerPrefs::GetInt(Prefs::LaunchAdStatusInRemoteConfig); }

void LaunchAds::ShowLaunchAd() {
  Log::Info("ads", Format("--LaunchAdStatusInRemoteConfig---{}", LaunchSwitch()));
  // Without consent the cover is left as it is, since Start is about to put the consent panel on
  // it. The two checks after this one lower the cover, because no advert will come to do so.
  if (PlayerPrefs::GetInt(Prefs::Policy) != 1) return;
  if (NoAdsSwitchOn(NoAdsPlayerPreference)) {
    HideLoadingCanvas();
    return;
  }
  if (Network::reachability() == NetworkReachability::NotReachable) {
    Log::Info("ads", "Internet Not Available");
    HideLoadingCanvas();
    return;
  }
  // 1 asks for an interstitial and 2 for an app-open ad; with other values there is nothing to
  // wait for.
  const int kind = LaunchSwitch();
  if (kind == 1) {
    launchAdRequested_ = true;
    RequestInterstitial();
    ActivateTimer();
  } else if (kind == 2) {
    launchAdRequested_ = true;
    RequestAndLoadAppOpenAd();
    ActivateTimer();
  } else {
    HideLoadingCanvas();
  }
}

void LaunchAds::ActivateTimer() {
  Log::Info("ads", "ActivateTimer started");
  // Raised before the early return, so a repeated call still brings the cover back although it
  // starts no new countdown.
  if (LoadingCanvas) LoadingCanvas->SetActive(true);
  if (adLoadWaitingRoutine) return;  // one countdown per run
  const float seconds = static_cast<float>(PlayerPrefs::GetInt(Prefs::LaunchAdTimeoutInRemoteConfig));
  adLoadWaitingRoutine = StartCoroutine(StartCountdownTimer(seconds));
  // Runs beside the countdown for the same number of seconds. StopCountdown stops only
  // adLoadWaitingRoutine, so this one still runs out after a load answer has ended the other.
  if (!deadline_) deadline_ = StartCoroutine(CoverDeadline(seconds));
}

// Reaches its last steps only if nothing stopped it first, that is, when no load answer came in
// time. With the default of 15, remaining goes 15, 14 and so on to 0, which makes fifteen
// one-second waits.
Routine LaunchAds::StartCountdownTimer(float maxDurationInSec) {
  float remaining = maxDurationInSec;
  while (remaining > 0) {
    co_await WaitForSecondsRealtime(1.0f);  // real time: the game's time scale does not matter
    remaining -= 1;
  }
  if (interstitial) interstitial->Destroy();
  if (appOpenAd) {
    appOpenAd->Destroy();
    appOpenAd.reset();
  }
  // With the cover still up this calls StopCoroutine on this very routine, so add no step after it
  // that has to run.
  HideLoadingCanvas();
}

Routine LaunchAds::CoverDeadline(float seconds) {
  // Whole seconds, as the countdown counts them (0 or less: no wait at all).
  float remaining = seconds;
  while (remaining > 0) {
    co_await WaitForSecondsRealtime(1.0f);
    remaining -= 1;
  }
  // An advert on screen takes the cover down itself once it has opened.
  if (!adOnScreen_ && coverUp()) {
    Log::Info("ads", "launch cover: no advert on screen when the countdown ran out");
    HideLoadingCanvas();
  }
}

// A null logLine stops the countdown silently. The handle stays set afterwards, which is what
// keeps ActivateTimer from starting a second countdown.
void LaunchAds::StopCountdown(const char* logLine) {
  if (!adLoadWaitingRoutine) return;
  if (logLine) Log::Info("ads", logLine);
  StopCoroutine(adLoadWaitingRoutine);
}

// Asks for activeInHierarchy, so a cover that is itself active under an inactive parent counts as
// down.
bool LaunchAds::coverUp() const { return LoadingCanvas && LoadingCanvas->activeInHierarchy(); }

void LaunchAds::HideLoadingCanvas() {
  // With the cover already down the whole method is a no-op, so the different end paths can each
  // call it. It also means that the countdown and the interstitial are left alone in that case.
  if (!coverUp()) return;
  StopCountdown(nullptr);
  // Drops an interstitial that was never shown. Callers reacting to a close or a failure clear
  // adOnScreen_ first, otherwise this step would be skipped.
  if (interstitial && !adOnScreen_) interstitial->Destroy();
  LoadingCanvas->SetActive(false);
  Log::Info("ads", "Hiding Loading Canvas");
}

// Stores the consent that ShowLaunchAd and Start look for. It does not request an advert itself,
// so the launch advert first becomes possible at the next start.
void LaunchAds::PlayButton() {
  if (LoadingCanvas) LoadingCanvas->SetActive(false);
  PlayerPrefs::SetInt(Prefs::Policy, 1);
  PlayerPrefs::Save();
}

void LaunchAds::Terms() { Device::OpenURL(Setting::String("publisher.site") + "/terms-of-use/"); }

void LaunchAds::Policy() { Device::OpenURL(Setting::String("publisher.site") + "/privacy-policy/"); }

// --- the interstitial ---

void LaunchAds::RequestInterstitial() {
  const std::string unit = AdUnitFor(static_cast<int>(adShowType), AndroidInterstitialAdUnitId,
                                     "ads.test_interstitial_unit", "unused");
  // A repeated request destroys the earlier advert before its owner is overwritten.
  if (interstitial) interstitial->Destroy();
  interstitial = Ads::CreateInterstitial(unit);
  InterstitialAd* ad = interstitial.get();
  const Ref<LaunchAds> self = this;
  ad->OnAdLoaded.Add(this, [self] {
    if (self) self->HandleOnAdLoaded();
  });
  ad->OnAdFailedToLoad.Add(this, [self](const AdError& e) {
    if (self) self->HandleOnAdFailedToLoad(e);
  });
  ad->OnAdOpening.Add(this, [self] {
    if (self) self->HandleOnAdOpening();
  });
  ad->OnAdClosed.Add(this, [self] {
    if (self) self->HandleOnAdClosed();
  });
  // An interstitial that will not show must not keep the cover up.
  ad->OnAdFailedToShow.Add(this, [self](const AdError& e) {
    if (!self) return;
    Log::Info("ads", "launch interstitial failed to show: " + e.message);
    // Cleared before the call below, which destroys the interstitial only while this flag is
    // false.
    self->adOnScreen_ = false;
    self->HideLoadingCanvas();
  });
  Log::Info("ads", "launch ad requesting...");
  // Comes last, so that all handlers are attached before an answer can arrive.
  ad->LoadAd(CreateAdRequest());
}

void LaunchAds::HandleOnAdLoaded() {
  Log::Info("ads", "AdLoaded  +++++   .");
  // Stopped whether or not the advert can be shown now. If the app is in the background,
  // CoverDeadline is then the only limit on how long the cover stays.
  StopCountdown("HandleOnAdLoaded LaunchAdCountdownTimer Stoped!");
  // The cover may have been lowered while the load was running; an advert that arrives after that
  // is not shown.
  if (interstitial && interstitial->IsLoaded() && coverUp() && LaunchSwitch() > 0) {
    if (currentAppState == CurrentAppState::Foreground) {
      // Set before Show, so that a failure reported during the call can clear it. Set afterwards,
      // it would overwrite that and stay true.
      adOnScreen_ = true;
      interstitial->Show();
    }
    // In the background it waits: the return to the foreground shows it.
    return;
  }
  HideLoadingCanvas();
}

void LaunchAds::HandleOnAdFailedToLoad(const AdError&) {
  Log::Info("ads", "AdFailedToLoad  -----   .");
  StopCountdown("HandleOnAdFailedToLoad LaunchAdCountdownTimer Stoped!");
  HideLoadingCanvas();
}

void LaunchAds::HandleOnAdOpening() {
  Log::Info("ads", "HandleOnAdOpening event received");
  // The argument says whether an advert is up, not whether sound is on: true on opening, false on
  // closing.
  ToggleAudio(true);
  ResumeHost();
}

void LaunchAds::HandleOnAdClosed() {
  Log::Info("ads", "AdClosed  -----+++++   .");
  adOnScreen_ = false;
  ToggleAudio(false);
  HideLoadingCanvas();
  // HidePanel may have lowered the cover by now, and HideLoadingCanvas then returns before its own
  // Destroy, so the used advert is destroyed here.
  if (interstitial) interstitial->Destroy();
}

// --- the app-open ad ---

ScreenOrientation LaunchAds::GetDeviceOrientation() const {
  return gameOrientation == GameOrientation::Landscape ? ScreenOrientation::LandscapeLeft : ScreenOrientation::Portrait;
}

void LaunchAds::RequestAndLoadAppOpenAd() {
  PrintStatus("Requesting App Open ad.");
  const std::string unit =
      AdUnitFor(static_cast<int>(adShowType), AndroidAppOpenAdUnitId, "ads.test_app_open_unit", "unused");
  const Ref<LaunchAds> self = this;
  Ads::LoadAppOpenAd(unit, GetDeviceOrientation(), CreateAdRequest(),
                     [self](std::unique_ptr<AppOpenAd> ad, const AdError* error) {
                       if (self) self->OnAppOpenAdLoad(std::move(ad), error);
                     });
}

void LaunchAds::OnAppOpenAdLoad(std::unique_ptr<AppOpenAd> ad, const AdError* error) {
  StopCountdown("HandleOnAdLoaded LaunchAdCountdownTimer Stoped!");
  // Failure comes as an error or as a missing ad without one, so error may be null in this branch.
  if (error || !ad) {
    PrintStatus("App Open ad failed to load with error: " + (error ? error->responseInfo : std::string("no ad")));
    isShowingAppOpenAd = false;
    if (appOpenAd) {
      appOpenAd->Destroy();
      appOpenAd.reset();
    }
    HideLoadingCanvas();
    return;
  }
  PrintStatus("App Open ad loaded.");
  appOpenAd = std::move(ad);
  // An ad loaded at 10:00 counts as available until 14:00; from then on IsAppOpenAdAvailable
  // returns false.
  appOpenExpireTime = std::chrono::system_clock::now() + APPOPEN_TIMEOUT;
  if (appOpenAd && coverUp() && LaunchSwitch() > 0) {
    // In the background the ad is kept and the cover stays up; OnAppStateChanged shows it on
    // return if the cover is still there.
    if (currentAppState == CurrentAppState::Foreground) ShowAppOpenAd();
    return;
  }
  HideLoadingCanvas();
}

void LaunchAds::ShowAppOpenAd() {
  AppOpenAd* ad = appOpenAd.get();
  if (!ad) return;
  const Ref<LaunchAds> self = this;
  ad->OnAdFullScreenContentClosed.Add(this, [self] {
    if (!self) return;
    PrintStatus("App Open ad dismissed.");
    self->isShowingAppOpenAd = false;
    self->adOnScreen_ = false;
    self->RetireAppOpenAd();
    self->ToggleAudio(false);
    self->HideLoadingCanvas();
  });
  ad->OnAdFullScreenContentFailed.Add(this, [self](const AdError& e) {
    if (!self) return;
    PrintStatus("App Open ad failed to present with error: " + e.message);
    self->isShowingAppOpenAd = false;
    self->adOnScreen_ = false;
    self->RetireAppOpenAd();
    self->HideLoadingCanvas();
  });
  ad->OnAdFullScreenContentOpened.Add(this, [self] {
    if (!self) return;
    PrintStatus("App Open ad opened.");
    self->ToggleAudio(true);
    self->ResumeHost();
  });
  LogAppOpenImpressionAndPaid(*ad, this);
  // Both flags go up before Show, because the closed and failed handlers above are what lower
  // them.
  isShowingAppOpenAd = true;
  adOnScreen_ = true;
  ad->Show();
}

void LaunchAds::RetireAppOpenAd() {
  // Called from inside the ad's own event: destroyed and cleared now, deleted later.
  if (!appOpenAd) return;
  appOpenAd->Destroy();
  // The ad's event is still running its handlers at this point, and deleting the ad would destroy
  // them under it. Ownership therefore moves to retiredAppOpenAd_, and appOpenAd is left empty.
  retiredAppOpenAd_ = appOpenAd.take();
}

bool LaunchAds::IsAppOpenAdAvailable() const {
  return !isShowingAppOpenAd && appOpenAd && appOpenAd->IsLoaded() &&
         std::chrono::system_clock::now() < appOpenExpireTime;
}

void LaunchAds::OnAppStateChanged(AppState state) {
  Log::Info("ads", std::string("App State is ") + (state == AppState::Foreground ? "Foreground" : "Background"));
  if (state != AppState::Foreground) {
    // The load handlers read this state to choose between showing at once and waiting for the
    // foreground.
    currentAppState = CurrentAppState::Background;
    return;
  }
  currentAppState = CurrentAppState::Foreground;
  if (interstitial && interstitial->IsLoaded() && coverUp()) {
    Log::Info("ads", "Ad Requested, Ad is Available For Show.");
    StopCountdown(nullptr);
    adOnScreen_ = true;
    interstitial->Show();
  }
  // While an app-open ad is up it counts as unavailable, so a foreground event during its display
  // does not show it a second time.
  if (!IsAppOpenAdAvailable() || isShowingAppOpenAd) {
    PrintStatus("App Open ad not available.");
  } else if (appOpenAd && coverUp() && LaunchSwitch() > 0) {
    StopCountdown("HandleOnAdLoaded LaunchAdCountdownTimer Stoped!");
    ShowAppOpenAd();
  }
}

// --- shared steps ---

Routine LaunchAds::CheckInternetConnection(std::function<void(bool)> action) {
  if (Network::reachability() != NetworkReachability::NotReachable) {
    // action may be empty; otherwise it is called once, on whichever path is taken.
    if (action) action(true);
    co_return;
  }
  HttpRequest request = co_await Http::Get(Setting::String("internet.probe_url"));
  if (action) action(request.succeeded());
}

void LaunchAds::ResumeHost() {
  CallHostActivity(Setting::String(NativeSettingKeys::HostResumeMethod));
  StartCoroutine(HidePanel());
}

Routine LaunchAds::HidePanel() {
  co_await WaitForSecondsRealtime(1.5f);
  // Switches the cover off directly instead of through HideLoadingCanvas, so the countdown and the
  // interstitial are not touched while the advert is open.
  if (LoadingCanvas) LoadingCanvas->SetActive(false);
}

void LaunchAds::ToggleAudio(bool status) { StartCoroutine(ToggleAudioAtEndOfFrame(status)); }

void LaunchAds::PrintStatus(std::string_view message) { Log::Info("ads", message); }

}  // namespace tw
