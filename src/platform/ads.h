// The mobile ads SDK as the game sees it: initialisation, ad requests, the interstitial,
// rewarded and app-open formats with their events, and the app-state notifier.
//
// Timing and threading, for every format and backend:
// - Every event and callback arrives on the main thread, from the frame loop (never from
//   inside the call that caused it: LoadAd, Show and the load call return first).
// - IsLoaded() is true from the moment OnAdLoaded is raised until the ad is shown or
//   destroyed. A shown ad never reports loaded again; each ad object is shown at most once.
// - A destroyed ad (Destroy(), or its object deleted) raises nothing more, reports not loaded
//   and ignores further calls; destroying twice is fine.
// - For a rewarded ad watched to the end, OnUserEarnedReward comes before OnAdClosed.
// - Showing a full-screen ad takes focus from the game and closing it gives focus back,
//   as on a phone.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/async.h"
#include "platform/device.h"

namespace tw {

// An ad request. The game sends empty ones: AdRequest::Builder().Build().
class AdRequest {
 public:
  class Builder {
   public:
    AdRequest Build() const { return AdRequest(); }
  };
};

// Why a load or a show failed.
struct AdError {
  int code = 0;              // the ad network's code (3: no fill)
  std::string message;       // "no fill"
  std::string responseInfo;  // text form of the network's response information, for the log
};

struct Reward {
  std::string type;  // "coins"
  double amount = 0;
};

// Money an impression earned.
struct AdValue {
  std::string currencyCode;  // "USD"
  long long value = 0;       // micros of the currency
};

struct InitializationStatus {
  bool ready = true;
};

// What the interstitial and the rewarded formats share: a unit id, load and show, and
// the events of a full-screen ad.
class FullScreenAd {
 public:
  explicit FullScreenAd(std::string unitId) : unitId_(std::move(unitId)) {}
  virtual ~FullScreenAd() = default;
  FullScreenAd(const FullScreenAd&) = delete;
  FullScreenAd& operator=(const FullScreenAd&) = delete;

  const std::string& adUnitId() const { return unitId_; }
  // Starts a load; the answer is OnAdLoaded or OnAdFailedToLoad.
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual bool IsLoaded() const = 0;
  // Shows a loaded ad: OnAdOpening, later OnAdClosed. Not loaded: OnAdFailedToShow.
  virtual void Show() = 0;
  virtual void Destroy() = 0;

  // Raised by the ads backend (see the timing rules at the top).
  Signal<> OnAdLoaded;
  Signal<const AdError&> OnAdFailedToLoad;
  Signal<> OnAdOpening;
  Signal<> OnAdClosed;
  Signal<const AdError&> OnAdFailedToShow;

 private:
  std::string unitId_;
};

class InterstitialAd : public FullScreenAd {
 public:
  using FullScreenAd::FullScreenAd;
};

// Shown like an interstitial; OnUserEarnedReward comes before OnAdClosed when watched to the end.
class RewardedAd : public FullScreenAd {
 public:
  using FullScreenAd::FullScreenAd;
  Signal<const Reward&> OnUserEarnedReward;
};

// An app-open ad exists only once loaded (see Ads::LoadAppOpenAd).
class AppOpenAd {
 public:
  explicit AppOpenAd(std::string unitId) : unitId_(std::move(unitId)) {}
  virtual ~AppOpenAd() = default;
  AppOpenAd(const AppOpenAd&) = delete;
  AppOpenAd& operator=(const AppOpenAd&) = delete;

  const std::string& adUnitId() const { return unitId_; }
  // Presents the ad: OnAdFullScreenContentOpened (and OnAdImpressionRecorded, OnAdPaid),
  // later OnAdFullScreenContentClosed; or OnAdFullScreenContentFailed.
  virtual void Show() = 0;
  virtual bool IsLoaded() const = 0;  // loaded and not yet shown or destroyed
  virtual void Destroy() = 0;

  Signal<> OnAdFullScreenContentOpened;
  Signal<> OnAdFullScreenContentClosed;
  Signal<const AdError&> OnAdFullScreenContentFailed;
  Signal<> OnAdImpressionRecorded;
  Signal<const AdValue&> OnAdPaid;

 private:
  std::string unitId_;
};

// The answer of an app-open load: exactly one of `ad` and `error` is set.
using AppOpenAdLoadCallback = std::function<void(std::unique_ptr<AppOpenAd> ad, const AdError* error)>;

// The ad network the engine installs (the desktop's local networks, a test's scripted double).
class AdsBackend {
 public:
  virtual ~AdsBackend() = default;
  virtual void Initialize(std::function<void(const InitializationStatus&)> onComplete) = 0;
  virtual std::unique_ptr<InterstitialAd> CreateInterstitial(std::string_view unitId) = 0;
  virtual std::unique_ptr<RewardedAd> CreateRewarded(std::string_view unitId) = 0;
  virtual void LoadAppOpenAd(std::string_view unitId, ScreenOrientation orientation, const AdRequest& request,
                             AppOpenAdLoadCallback onLoaded) = 0;
};

// The game's entry points; each goes to the installed backend. Main thread only.
class Ads {
 public:
  // `onComplete` runs once the SDK is ready (on the main thread, later).
  static void Initialize(std::function<void(const InitializationStatus&)> onComplete);
  // A new, unloaded ad for `unitId`; never null.
  static std::unique_ptr<InterstitialAd> CreateInterstitial(std::string_view unitId);
  static std::unique_ptr<RewardedAd> CreateRewarded(std::string_view unitId);
  // Loads an app-open ad for the orientation; `onLoaded` runs later on the main thread.
  static void LoadAppOpenAd(std::string_view unitId, ScreenOrientation orientation, const AdRequest& request,
                            AppOpenAdLoadCallback onLoaded);

  // Borrows `backend`, which must outlive every ad it made. nullptr restores the built-in
  // backend, which fills nothing: every load fails with "no fill".
  static void SetBackend(AdsBackend* backend);
  static AdsBackend& Backend();
};

// The app-state values of the ads SDK.
enum class AppState { Background = 0, Foreground = 1 };

// Reports the app going to the background (home button, window minimised) and coming back.
class AppStateEventNotifier {
 public:
  // Raised on the main thread once per change.
  static inline Signal<AppState> AppStateChanged;
  // Called by the engine when the app goes to the background or comes back; repeats of the
  // current state are ignored.
  static void Notify(AppState state);
  static AppState current();
};

}  // namespace tw
