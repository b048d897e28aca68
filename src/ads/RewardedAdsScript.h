// Keeps one rewarded video loaded for the whole run and turns a watched video into its
// reward: one more ball, or (when the power button asked) the power shot.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ads.h"
#include "platform/fields.h"

namespace tw {

class RewardedAdsScript : public Component {
  TW_COMPONENT(RewardedAdsScript)
 public:
  static inline Ref<RewardedAdsScript> instance;
  PerInstance<RewardedAd> rewardBasedVideo;  // the most recently requested video
  bool isVideoAdLoaded = false;
  bool isEarnedReward = false;

  enum class RewardKind { ExtraBall, PowerShot };
  // Raised each time a reward has been handed out (after the ball was added or armed).
  Signal<RewardKind> RewardGranted;

  void RequestRewardBasedVideo();
  void HandleRewardedAdLoaded();
  void HandleRewardedAdOpening();
  void HandleRewardedAdFailedToShow(const AdError& error);
  void HandleUserEarnedReward(const Reward& reward);
  void HandleRewardedAdClosed();
  void HandleRewardedAdFailedToLoad(const AdError& error);
  // One frame after a video closed: grants a reward that did not take, or declines the
  // continue offer when the player closed it early; then asks for the next video.
  Routine WaitForAdComplete();

 protected:
  // First started: a second copy removes its own object; the first stays for the run.
  void Start() override;

 private:
  // One more ball on the slingshot, the loss screen gone; the power shot on the loaded ball.
  void GrantExtraBall();
  void GrantPowerShot();
  bool rewardPaid_ = false;  // the current video's reward has been handed out
  // Videos replaced by a newer request; kept alive because their events may still be raised.
  struct Retired {
    Retired() = default;
    Retired(const Retired&) {}
    Retired& operator=(const Retired&) { return *this; }
    std::vector<std::unique_ptr<RewardedAd>> videos;
  } retired_;
};

}  // namespace tw
