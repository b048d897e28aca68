// The ads backend of a build without an ad network: it initialises, and every load fails
// with "no fill" one frame later. Events arrive on the main thread through MainThreadQueue.
#pragma once

#include "platform/ads.h"

namespace tw {

class NoFillAds final : public AdsBackend {
 public:
  // The error every load answers with (code 3, as ad networks report an empty fill).
  static AdError NoFillError();

  void Initialize(std::function<void(const InitializationStatus&)> onComplete) override;
  std::unique_ptr<InterstitialAd> CreateInterstitial(std::string_view unitId) override;
  std::unique_ptr<RewardedAd> CreateRewarded(std::string_view unitId) override;
  void LoadAppOpenAd(std::string_view unitId, ScreenOrientation orientation, const AdRequest& request,
                     AppOpenAdLoadCallback onLoaded) override;
};

}  // namespace tw
