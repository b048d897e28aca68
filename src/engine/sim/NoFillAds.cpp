/*
 * Answers each ad request with a failure, posted to MainThreadQueue so that callers get it after
 * their own call has returned, as from a real network. Ad objects guard their posted events with a
 * token that Destroy releases; the start-up and app-open callbacks are kept inside the posted work
 * and need no ad object.
 */
#include "engine/sim/NoFillAds.h"

#include <memory>

#include "engine/sim/MainThreadQueue.h"
#include "platform/log.h"

namespace tw {
namespace {

// Posted work holds a weak token of its ad: once the ad is destroyed, the work does nothing.
using AliveToken = std::shared_ptr<int>;

// Shared by both full-screen formats: they differ only in their reward event.
template <class Base>
class NoFillFullScreenAd final : public Base {
 public:
  explicit NoFillFullScreenAd(std::string_view unitId) : Base(std::string(unitId)) {}
  ~NoFillFullScreenAd() override { Destroy(); }

  void LoadAd(const AdRequest&) override {
    // An ad stays silent after Destroy: neither LoadAd nor Show posts anything.
    if (!alive_) return;
    Log::Infof("ads", "no ad network on this build: no fill for {}", this->adUnitId());
    Later([](Base& ad) { ad.OnAdFailedToLoad.Raise(NoFillAds::NoFillError()); });
  }
  bool IsLoaded() const override { return false; }
  void Show() override {
    if (!alive_) return;
    Later([](Base& ad) {
      ad.OnAdFailedToShow.Raise(AdError{4, "the ad is not loaded", "no ad network on this build"});
    });
  }
  // Releasing the only strong token also cancels events already queued. A second call, such as the
  // destructor's, changes nothing.
  void Destroy() override { alive_.reset(); }

 private:
  template <class F>
  void Later(F event) {
    // `self` is a plain pointer and may dangle by the time this runs, so the token is checked
    // before it is used.
    MainThreadQueue::Post([weak = std::weak_ptr<int>(alive_), self = this, event] {
      if (weak.lock()) event(*static_cast<Base*>(self));
    });
  }
  AliveToken alive_ = std::make_shared<int>(0);
};

}  // namespace

AdError NoFillAds::NoFillError() { return AdError{3, "no fill", "no ad network on this build"}; }

void NoFillAds::Initialize(std::function<void(const InitializationStatus&)> onComplete) {
  // Success is reported although there is no network, so start-up code waiting for it goes on. An
  // empty callback is accepted.
  MainThreadQueue::Post([onComplete = std::move(onComplete)] {
    if (onComplete) onComplete(InitializationStatus{true});
  });
}

std::unique_ptr<InterstitialAd> NoFillAds::CreateInterstitial(std::string_view unitId) {
  return std::make_unique<NoFillFullScreenAd<InterstitialAd>>(unitId);
}

std::unique_ptr<RewardedAd> NoFillAds::CreateRewarded(std::string_view unitId) {
  return std::make_unique<NoFillFullScreenAd<RewardedAd>>(unitId);
}

void NoFillAds::LoadAppOpenAd(std::string_view unitId, ScreenOrientation, const AdRequest&,
                              AppOpenAdLoadCallback onLoaded) {
  Log::Infof("ads", "no ad network on this build: no fill for {}", unitId);
  MainThreadQueue::Post([onLoaded = std::move(onLoaded)] {
    // The error lives only for the length of the callback, so a receiver must copy it to keep it.
    // The null first argument means no ad.
    const AdError error = NoFillError();
    if (onLoaded) onLoaded(nullptr, &error);
  });
}

}  // namespace tw
