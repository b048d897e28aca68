/*
 * Offers a stronger last shot and applies it to the ball in the slingshot. Each frame the
 * controller's counters are watched until one ball is left with bottles still standing, and the
 * button then slides in once. Asking for the video only marks the coming reward as a power shot
 * and shows or requests the advert. Applying the power is a separate step that changes the ball's
 * look and size, attaches the trail, raises the throw speed and slides the button out.
 */
#include "level/PowerController.h"

#include <algorithm>

#include "ads/RewardedAdsScript.h"
#include "bodies/SlingShot.h"
#include "core/CrossPromotionAds.h"
#include "core/GameNames.h"
#include "level/GameManager.h"
#include "level/LifeManagement.h"
#include "platform/animation.h"
#include "platform/log.h"
#include "platform/native.h"
#include "platform/prefs.h"

namespace tw {

TW_REGISTER_COMPONENT(PowerController)

void PowerController::DeclareFields(FieldList<PowerController>& f) {
  f.field("FireBall", &PowerController::FireBall)
      .field("TrailFx1", &PowerController::TrailFx1)
      .field("ExplosionFX", &PowerController::ExplosionFX)
      .field("PowerHolder", &PowerController::PowerHolder);
  f.op("WatchVideoForPower", &PowerController::WatchVideoForPower);
}

bool PowerController::HasPowerShot(int level) {
  return std::find(kLevelsWithoutPower.begin(), kLevelsWithoutPower.end(), level) == kLevelsWithoutPower.end();
}

void PowerController::Awake() {
  // The first live instance keeps the slot, and OnDestroy clears it only for its owner, so a
  // duplicate's removal leaves it intact.
  if (!instance) instance = this;
  anim = GetComponent<Animator>();
  if (!anim) Log::Info("power", "Error: Did not find anim!");
  // Without an animator both lengths are zero, and the later animation steps are skipped.
  PowerInTime = anim ? anim->ClipLength("PowerButtonEntry") : 0.0f;
  PowerOutTime = anim ? anim->ClipLength("PowerButtonExit") : 0.0f;
  calledPowerButton = false;
  PlayerPrefs::SetInt(Prefs::PowerVideoClicked, 0);  // every level scene starts without a pending power video
  if (PowerHolder && !PowerHolder->activeSelf()) PowerHolder->SetActive(true);
}

void PowerController::OnDestroy() {
  if (instance.get() == this) instance = nullptr;
}

// The level is read once here, so Update does not query the store every frame.
void PowerController::Start() { CurrentLevel = PlayerPrefs::GetInt(Prefs::SelectedLevelNumber); }

void PowerController::Update() {
  if (!HasPowerShot(CurrentLevel)) return;
  GameManager* gm = GameManager::instance.get();
  if (!gm) return;
  // The ball count includes one in flight, so 1 means the last ball. The flag keeps the entry from
  // being triggered again on later frames, and with no bottles left there is nothing to offer.
  if (gm->TotalBallCount == 1 && !calledPowerButton && gm->TotalBottleCount != 0) {
    calledPowerButton = true;
    if (Animator* a = anim.get()) a->SetBool("powerIn", true);
  }
}

void PowerController::WatchVideoForPower() {
  PlayerPrefs::SetInt(Prefs::PowerVideoClicked, 1);  // the next reward is the power shot
  RewardedAdsScript* rewarded = RewardedAdsScript::instance.get();
  if (rewarded && rewarded->rewardBasedVideo && rewarded->rewardBasedVideo->IsLoaded()) {
    rewarded->rewardBasedVideo->Show();
  } else {
    // Starts loading a video so that a later press may find one ready.
    if (rewarded) rewarded->RequestRewardBasedVideo();
    if (GameManager* gm = GameManager::instance.get()) {
      try {
        gm->makeToast("Video not loaded, please try again!", 1);
      } catch (const NativeCallError&) {
        // No toast plugin on this platform: the button simply stays.
      }
    }
  }
  if (CrossPromotionAds* holder = CrossPromotionAds::instance.get())
    holder->LogCustomEvent("WatchVideo_For_Power_Clicked", "PowerBall",
                           std::to_string(PlayerPrefs::GetInt(Prefs::SelectedLevelNumber) - 1));
}

void PowerController::PowerButtonClicked() {
  // Also set here so that Update cannot bring the button in again after the power has been used.
  calledPowerButton = true;
  PlayerPrefs::SetInt(Prefs::PowerEnabled, 1);
  SlingShot* sling = SlingShot::instance.get();
  // With no slingshot or no loaded ball this is null, and the sprite, scale and trail steps are
  // skipped.
  BallToThrow = sling ? sling->BirdToThrow.get() : nullptr;
  if (GameObject* ball = BallToThrow.get()) {
    if (auto* r = ball->GetComponent<SpriteRenderer>(); r && FireBall) r->SetSprite(FireBall);
    // Ball objects are authored at a scale of their own (the extra ball's, the game's ball
    // unit); the fireball is 1.25 of that unit, 1.6 times the loaded ball (0.78 of it).
    float unit = 1.0f;
    if (LifeManagement* lives = LifeManagement::instance.get(); lives && lives->ExtraLife)
      unit = lives->ExtraLife->transform().localScale().x;
    // With an extra ball authored at 0.4, the fireball's scale becomes 1.25 * 0.4 = 0.5 on each
    // axis.
    ball->transform().SetLocalScale(Vec3{kFireBallScale, kFireBallScale, kFireBallScale} * unit);
    if (GameObject* trail = TrailFx1.get()) {
      // Moved onto the ball before being attached, so the trail begins at the ball and then
      // travels with it; it is activated only once in place.
      trail->transform().SetPosition(ball->transform().position());
      trail->transform().SetParent(&ball->transform(), true);
      trail->SetActive(true);
    }
  }
  // Set on the slingshot rather than the ball, so it applies even when no ball was loaded.
  if (sling) sling->ThrowSpeed = kPowerThrowSpeed;
  if (Animator* a = anim.get()) {
    // The entry switch is cleared along with raising the exit one, so the two do not stay set
    // together.
    a->SetBool("powerOut", true);
    a->SetBool("powerIn", false);
  }
}

}  // namespace tw
