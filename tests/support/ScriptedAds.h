// Test double for the ads SDK: nothing happens on its own. Every ad the game creates gets a
// script the test drives: it decides when a load succeeds or fails and when a shown ad
// opens, pays its reward, closes or fails. Events are raised at once, from the test's call.
#pragma once

#include <cassert>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/ads.h"

namespace tw {

// The test's handle on one interstitial or rewarded ad the game created.
struct FullScreenAdScript {
  std::string unitId;
  int loadCalls = 0;
  int showCalls = 0;
  bool loaded = false;
  bool destroyed = false;                  // Destroy() was called or the object deleted
  InterstitialAd* interstitial = nullptr;  // the live object (null once deleted)
  RewardedAd* rewarded = nullptr;

  // The ad answers its load. Raises nothing for an ad that is gone.
  void FinishLoad() {
    if (Alive()) loaded = true;
    With([](auto& ad) { ad.OnAdLoaded.Raise(); });
  }
  void FailLoad(std::string message = "no fill") {
    With([&](auto& ad) { ad.OnAdFailedToLoad.Raise(AdError{3, message, "scripted"}); });
  }
  void Open() {
    With([](auto& ad) { ad.OnAdOpening.Raise(); });
  }
  void EarnReward(std::string type = "coins", double amount = 1) {
    assert(rewarded && "EarnReward: only a rewarded ad pays a reward");
    if (!destroyed && rewarded) rewarded->OnUserEarnedReward.Raise(Reward{type, amount});
  }
  void Close() {
    With([](auto& ad) { ad.OnAdClosed.Raise(); });
  }
  void FailShow(std::string message = "the ad could not be shown") {
    With([&](auto& ad) { ad.OnAdFailedToShow.Raise(AdError{0, message, "scripted"}); });
  }
  // A rewarded video watched to the end: opening, reward, closed.
  void WatchToEnd() {
    Open();
    EarnReward();
    Close();
  }

  bool Alive() const { return !destroyed && (interstitial || rewarded); }

 private:
  template <class F>
  void With(F&& raise) {
    if (destroyed) return;
    if (interstitial) raise(*interstitial);
    if (rewarded) raise(*rewarded);
  }
};

// The test's handle on one app-open load.
struct AppOpenScript : std::enable_shared_from_this<AppOpenScript> {
  std::string unitId;
  ScreenOrientation orientation = ScreenOrientation::Unknown;
  AppOpenAdLoadCallback onLoaded;
  bool answered = false;
  int showCalls = 0;
  bool destroyed = false;
  AppOpenAd* ad = nullptr;  // the live ad once filled (null once deleted)

  // Answers the load with an ad (kept by the game from then on).
  void Fill();
  void Fail(std::string message = "no fill") {
    assert(!answered && "each app-open load is answered once");
    answered = true;
    const AdError error{3, message, "scripted"};
    onLoaded(nullptr, &error);
  }
  void Open() {
    if (Live()) ad->OnAdFullScreenContentOpened.Raise();
  }
  void Close() {
    if (Live()) ad->OnAdFullScreenContentClosed.Raise();
  }
  void FailShow(std::string message = "the ad could not be shown") {
    if (Live()) ad->OnAdFullScreenContentFailed.Raise(AdError{0, message, "scripted"});
  }
  bool Live() const { return ad && !destroyed; }
};

namespace scripted_detail {

template <class Base>
class FullScreenAd final : public Base {
 public:
  FullScreenAd(std::string_view unitId, std::shared_ptr<FullScreenAdScript> script)
      : Base(std::string(unitId)), script_(std::move(script)) {
    if constexpr (std::is_same_v<Base, InterstitialAd>)
      script_->interstitial = this;
    else
      script_->rewarded = this;
  }
  ~FullScreenAd() override {
    script_->destroyed = true;
    script_->interstitial = nullptr;
    script_->rewarded = nullptr;
  }
  void LoadAd(const AdRequest&) override {
    if (!script_->destroyed) ++script_->loadCalls;
  }
  bool IsLoaded() const override { return script_->loaded && !script_->destroyed; }
  void Show() override {
    if (script_->destroyed) return;
    ++script_->showCalls;
    script_->loaded = false;  // a shown ad never reports loaded again
  }
  void Destroy() override {
    script_->destroyed = true;
    script_->loaded = false;
  }

 private:
  std::shared_ptr<FullScreenAdScript> script_;
};

class ScriptedAppOpenAd final : public AppOpenAd {
 public:
  ScriptedAppOpenAd(std::string unitId, std::shared_ptr<AppOpenScript> script)
      : AppOpenAd(std::move(unitId)), script_(std::move(script)) {
    script_->ad = this;
  }
  ~ScriptedAppOpenAd() override {
    script_->destroyed = true;
    script_->ad = nullptr;
  }
  void Show() override {
    if (!script_->destroyed) ++script_->showCalls;
  }
  bool IsLoaded() const override { return !script_->destroyed && script_->showCalls == 0; }
  void Destroy() override { script_->destroyed = true; }

 private:
  std::shared_ptr<AppOpenScript> script_;
};

}  // namespace scripted_detail

inline void AppOpenScript::Fill() {
  assert(!answered && "each app-open load is answered once");
  answered = true;
  onLoaded(std::make_unique<scripted_detail::ScriptedAppOpenAd>(unitId, shared_from_this()), nullptr);
}

// Installs itself as the ads backend for its lifetime (and restores the built-in one after).
class ScriptedAds final : public AdsBackend {
 public:
  ScriptedAds() { Ads::SetBackend(this); }
  ~ScriptedAds() override {
    if (&Ads::Backend() == this) Ads::SetBackend(nullptr);
  }
  ScriptedAds(const ScriptedAds&) = delete;
  ScriptedAds& operator=(const ScriptedAds&) = delete;

  void Initialize(std::function<void(const InitializationStatus&)> onComplete) override {
    ++initializeCalls;
    pendingInitializations_.push_back(std::move(onComplete));
  }
  // Runs the completion callbacks of every Initialize so far.
  void FinishInitialization() {
    auto pending = std::move(pendingInitializations_);
    pendingInitializations_.clear();
    for (auto& cb : pending)
      if (cb) cb(InitializationStatus{true});
  }

  std::unique_ptr<InterstitialAd> CreateInterstitial(std::string_view unitId) override {
    auto script = std::make_shared<FullScreenAdScript>();
    script->unitId = std::string(unitId);
    interstitials.push_back(script);
    return std::make_unique<scripted_detail::FullScreenAd<InterstitialAd>>(unitId, script);
  }
  std::unique_ptr<RewardedAd> CreateRewarded(std::string_view unitId) override {
    auto script = std::make_shared<FullScreenAdScript>();
    script->unitId = std::string(unitId);
    rewardedAds.push_back(script);
    return std::make_unique<scripted_detail::FullScreenAd<RewardedAd>>(unitId, script);
  }
  void LoadAppOpenAd(std::string_view unitId, ScreenOrientation orientation, const AdRequest&,
                     AppOpenAdLoadCallback onLoaded) override {
    auto script = std::make_shared<AppOpenScript>();
    script->unitId = std::string(unitId);
    script->orientation = orientation;
    script->onLoaded = std::move(onLoaded);
    appOpenLoads.push_back(script);
  }

  FullScreenAdScript& LastInterstitial() {
    assert(!interstitials.empty() && "the game created no interstitial");
    return *interstitials.back();
  }
  FullScreenAdScript& LastRewarded() {
    assert(!rewardedAds.empty() && "the game created no rewarded ad");
    return *rewardedAds.back();
  }
  AppOpenScript& LastAppOpenLoad() {
    assert(!appOpenLoads.empty() && "the game made no app-open load");
    return *appOpenLoads.back();
  }

  int initializeCalls = 0;
  // Every ad and load the game made, in order; the scripts outlive the ad objects.
  std::vector<std::shared_ptr<FullScreenAdScript>> interstitials;
  std::vector<std::shared_ptr<FullScreenAdScript>> rewardedAds;
  std::vector<std::shared_ptr<AppOpenScript>> appOpenLoads;

 private:
  std::vector<std::function<void(const InitializationStatus&)>> pendingInitializations_;
};

}  // namespace tw
