// One interstitial at start, behind its own loading cover: raised at creation, the ad is
// shown in the frame after it loads (when the cover is still up and the app in front),
// and the cover comes down when the load fails, the ad closes, or a fixed 15-second
// real-time countdown ends without the ad on screen.
#pragma once

#include <string>

#include "platform/ads.h"
#include "platform/fields.h"

namespace tw {

class GameStartup : public Component {
  TW_COMPONENT(GameStartup)
 public:
  enum class AdRequestStatus { Request = 0, Pause = 1, Success = 2, Failed = 3 };

  static inline Ref<GameStartup> instance;
  std::string LaunchAdUnitId;         // empty: the setting ads.startup_interstitial_unit
  std::string NoAdsPlayerPreference;  // empty: the setting ads.no_ads_key
  PerInstance<InterstitialAd> interstitial;  // destroyed, not cleared, after use
  Ref<GameObject> LoadingCanvas;
  std::string GameUnitId;  // declared; not read
  AdRequestStatus AdCurrentStatus = AdRequestStatus::Request;
  bool isAdLoaded = false;  // set by the loaded event, taken by the next frame
  RoutineHandle adLoadWaitingRoutine;

  static constexpr float kCountdownSeconds = 15;

  void RequestInterstitial();
  void ActivateTimer();
  Routine StartCountdownTimer(float maxDurationInSec);
  void HideLoadingCanvas();
  void HandleOnAdLoaded();
  void HandleOnAdFailedToLoad(const AdError& error);
  void HandleOnAdClosed();

  // True while the cover is on screen (the report's "startupCover").
  bool coverUp() const;

  static void DeclareFields(FieldList<GameStartup>& f);

 protected:
  // Created with its scene: the first copy raises the cover and asks for the ad; a later
  // copy (the home scene loaded again) only lowers its own cover.
  void Awake() override;
  // Each frame: shows the ad that loaded since the last frame.
  void Update() override;
  // Focus back: an ad that loaded while the app was away is shown now.
  void OnApplicationFocus(bool focus) override;
  void OnDestroy() override;

 private:
  void TryShow();
  bool adOnScreen_ = false;
};

}  // namespace tw
