#include "ads/RewardedAdsScript.h"

#include "core/GameNames.h"
#include "core/Shown.h"
#include "level/GameManager.h"
#include "level/LifeManagement.h"
#include "level/PowerController.h"
#include "platform/format.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/settings.h"
#include "promotion/StreamVideo.h"

namespace tw {

TW_REGISTER_COMPONENT(RewardedAdsScript)

void RewardedAdsScript::Start() {
  if (instance && instance.get() != this) {
    Destroy(&gameObject());
    return;
  }
  instance = this;
  DontDestroyOnLoad(&gameObject());
  isEarnedReward = false;
  RequestRewardBasedVideo();
}

void RewardedAdsScript::RequestRewardBasedVideo() {
  isEarnedReward = false;
  rewardPaid_ = false;
  Log::Info("ads", "---req-video ad----");
  if (isVideoAdLoaded) return;  // the loaded video stays in place
  // The previous video is replaced, neither destroyed nor detached: its events may still come.
  if (rewardBasedVideo) retired_.videos.push_back(rewardBasedVideo.take());
  const bool testing = Setting::Int("ads.show_type") == 1;
  rewardBasedVideo = Ads::CreateRewarded(Setting::String(testing ? "ads.test_rewarded_unit" : "ads.rewarded_unit"));
  RewardedAd* video = rewardBasedVideo.get();
  if (!video) return;
  const Ref<RewardedAdsScript> self = this;
  video->OnAdLoaded.Add(this, [self] {
    if (self) self->HandleRewardedAdLoaded();
  });
  video->OnAdOpening.Add(this, [self] {
    if (self) self->HandleRewardedAdOpening();
  });
  video->OnAdFailedToShow.Add(this, [self](const AdError& e) {
    if (self) self->HandleRewardedAdFailedToShow(e);
  });
  video->OnUserEarnedReward.Add(this, [self](const Reward& r) {
    if (self) self->HandleUserEarnedReward(r);
  });
  video->OnAdClosed.Add(this, [self] {
    if (self) self->HandleRewardedAdClosed();
  });
  video->LoadAd(AdRequest::Builder().Build());
}

void RewardedAdsScript::HandleRewardedAdLoaded() {
  Log::Info("ads", "HandleRewardedAdLoaded event received");
  isVideoAdLoaded = true;
}

void RewardedAdsScript::HandleRewardedAdOpening() { Log::Info("ads", "HandleRewardedAdOpening event received"); }

void RewardedAdsScript::HandleRewardedAdFailedToShow(const AdError& error) {
  Log::Info("ads", "HandleRewardedAdFailedToShow event received with message: " + error.message);
}

void RewardedAdsScript::HandleRewardedAdFailedToLoad(const AdError& error) {
  Log::Info("ads", "HandleRewardedAdFailedToLoad event received with message: " + error.message);
  isVideoAdLoaded = false;
}

void RewardedAdsScript::HandleUserEarnedReward(const Reward& reward) {
  isEarnedReward = true;
  Log::Info("ads", Format("HandleRewardedAdRewarded event received for {} {}", reward.amount, reward.type));
  if (PlayerPrefs::GetInt(Prefs::PowerVideoClicked) != 1) {
    Log::Info("ads", "****Rewarding");
    GrantExtraBall();
  } else {
    PlayerPrefs::SetInt(Prefs::PowerVideoClicked, 0);
    GrantPowerShot();
  }
}

void RewardedAdsScript::GrantExtraBall() {
  LifeManagement* lives = LifeManagement::instance.get();
  if (!lives) return;
  lives->AddExtraLife();
  rewardPaid_ = true;
  // Play resumes with the new ball: the loss screen (failed panel, with the result frame
  // and the continue offer that follow it) goes, so that losing this ball presents it again.
  if (GameManager* gm = GameManager::instance.get()) {
    SetShown(gm->GameFailedPanel, false);
    SetShown(gm->WatchVideoPanel, false);
  }
  RewardGranted.Raise(RewardKind::ExtraBall);
}

void RewardedAdsScript::GrantPowerShot() {
  PowerController* power = PowerController::instance.get();
  if (!power) return;
  power->PowerButtonClicked();
  rewardPaid_ = true;
  RewardGranted.Raise(RewardKind::PowerShot);
}

void RewardedAdsScript::HandleRewardedAdClosed() {
  Log::Info("ads", "HandleRewardedAdClosed event received");
  StartCoroutine(WaitForAdComplete());
}

Routine RewardedAdsScript::WaitForAdComplete() {
  co_await WaitForEndOfFrame{};
  const auto balls = FindGameObjectsWithTag(Tags::Bird);
  const auto bottles = FindGameObjectsWithTag(Tags::Pig);
  GameManager* gm = GameManager::instance.get();
  auto closePause = [gm] {
    if (gm && gm->PausePanel && gm->PausePanel->activeSelf()) gm->OnPlay();
  };
  if (!bottles.empty()) {
    if (!balls.empty()) {
      if (isEarnedReward && !rewardPaid_ && PlayerPrefs::GetInt(Prefs::PowerVideoClicked) == 1) {
        PlayerPrefs::SetInt(Prefs::PowerVideoClicked, 0);  // a power reward that did not take effect
        GrantPowerShot();
      }
      closePause();
    } else if (!isEarnedReward) {
      // Closed early with no ball left: the continue offer is declined.
      if (gm) {
        StreamVideo* popup = StreamVideo::instance.get();
        if (popup && popup->isPopupShown()) popup->VideoAdWatchClosedWithoutReward();
        closePause();
        gm->NoThanks();
      }
    } else {
      // Only a reward that has not been paid yet: a power shot paid at the reward, with its
      // ball gone since, is not followed by an extra ball as well.
      StreamVideo* popup = StreamVideo::instance.get();
      if (popup && popup->isPopupShown()) popup->HideCrossPromotionVideoPopupUI(true);
      if (!rewardPaid_ && PlayerPrefs::GetInt(Prefs::PowerVideoClicked) != 1) GrantExtraBall();
      closePause();
    }
  }
  // A video closed without its reward asked for nothing any more: the next reward must not
  // be taken for a power shot.
  if (!isEarnedReward) PlayerPrefs::SetInt(Prefs::PowerVideoClicked, 0);
  isVideoAdLoaded = false;
  RequestRewardBasedVideo();
}

}  // namespace tw
