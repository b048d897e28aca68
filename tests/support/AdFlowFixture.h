// The real game headless with the scripted ads double and a reachable network: the start-up
// and resume advert flows driven event by event, their covers looked at on screen.
#pragma once

#include <string>
#include <vector>

#include "ads/AppOpenAds.h"
#include "ads/GameStartup.h"
#include "ads/LaunchAds.h"
#include "engine/Settings.h"
#include "engine/sim/NativeShell.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/net.h"
#include "support/GameFixture.h"
#include "support/ScriptedAds.h"

namespace tw::test {

class AdFlowFixture : public GameFixture {
 protected:
  AdFlowFixture() : GameFixture(false) {
    Network::SetReachabilityOverride(NetworkReachability::ReachableViaLocalAreaNetwork);
    AppStateEventNotifier::Notify(AppState::Foreground);
  }
  ~AdFlowFixture() override {
    Network::SetReachabilityOverride(std::nullopt);
    AppStateEventNotifier::Notify(AppState::Foreground);
    AudioListener::SetPause(false);
    Time::SetTimeScale(1);
  }

  // `s` seconds of real time in frames of 0.05 s (covers and countdowns run on real time).
  void Wait(float s) {
    for (int i = 0, n = static_cast<int>(s * 20.0f + 0.5f); i < n; ++i) session_.Frame(0.05);
  }

  // A new run on the same data folder, still on the scripted double.
  void RestartWithAds() {
    Restart();
    Ads::SetBackend(&ads);
    AppStateEventNotifier::Notify(AppState::Foreground);
  }

  // Ads the game created for one unit (the launch, startup and game-over interstitials
  // share the double).
  std::vector<FullScreenAdScript*> InterstitialsFor(const std::string& unitSetting) {
    std::vector<FullScreenAdScript*> out;
    const std::string unit = Settings::Get().String(unitSetting);
    for (auto& s : ads.interstitials)
      if (s->unitId == unit) out.push_back(s.get());
    return out;
  }
  FullScreenAdScript* LaunchInterstitial() {
    auto v = InterstitialsFor("ads.launch_interstitial_unit");
    return v.empty() ? nullptr : v.back();
  }
  FullScreenAdScript* StartupInterstitial() {
    auto v = InterstitialsFor("ads.startup_interstitial_unit");
    return v.empty() ? nullptr : v.back();
  }

  bool LaunchCoverUp() { return Active("LaunchAds/LoadingCanvas"); }
  bool ConsentShown() { return Active("LaunchAds/LoadingCanvas/Cover/Consent"); }
  bool StartupCoverUp() { return Active("GameStartup/StartupCover"); }
  bool WelcomeBackUp() { return Active("AppOpenAds/WelcomeBack"); }

  // The window goes to the background (minimised: the home button) and comes back.
  void LeaveThroughHome() {
    session_.shell().OnMinimised();
    session_.world().SendApplicationFocus(false);
    AppStateEventNotifier::Notify(AppState::Background);
    session_.world().SendApplicationPause(true);
    Frames(1);
  }
  void ComeBack() {
    AppStateEventNotifier::Notify(AppState::Foreground);
    session_.world().SendApplicationPause(false);
    session_.world().SendApplicationFocus(true);
    Frames(1);
  }

  ScriptedAds ads;
};

}  // namespace tw::test
