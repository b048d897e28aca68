/*
 * Takes a ball from waiting, through the throw, to its removal. The throw frees the body and adds
 * DestroyAfterSeconds, which later removes the object; that removal, or one from elsewhere, ends
 * in OnDestroy, where the shot is handed to the GameManager for judging.
 */
#include "bodies/Bird.h"

#include "bodies/DestroyAfterSeconds.h"
#include "bodies/Pig.h"
#include "core/CrossPromotionAds.h"
#include "core/GameNames.h"
#include "level/GameManager.h"
#include "platform/audio.h"
#include "platform/prefs.h"
#include "platform/render.h"

namespace tw {

TW_REGISTER_COMPONENT(Bird)

void Bird::Start() {
  if (auto* trail = GetComponent<TrailRenderer>()) {
    trail->SetEnabled(false);
    trail->SetSortingLayer(kForegroundLayer);
  }
  if (auto* body = GetComponent<Rigidbody2D>()) body->SetKinematic(true);
  State = BirdState::BeforeThrown;
}

void Bird::OnThrow() {
  if (PlayerPrefs::GetInt(Prefs::GameSound) != 1)
    if (auto* source = GetComponent<AudioSource>()) source->Play();
  if (auto* trail = GetComponent<TrailRenderer>()) trail->SetEnabled(true);
  if (auto* body = GetComponent<Rigidbody2D>()) body->SetKinematic(false);
  // Puts the collider at its in-flight radius as the ball becomes a free body.
  if (auto* circle = GetComponent<CircleCollider2D>()) circle->SetRadius(Constants::BirdColliderRadiusNormal);
  State = BirdState::Thrown;
  gameObject().AddComponent<DestroyAfterSeconds>();
  // No per-frame work; the destruction step still runs.
  SetEnabled(false);
}

void Bird::OnDestroy() {
  if (GameManager* gm = GameManager::instance.get()) {
    // Must come before the delay is chosen below: with 1 ball counted, this one leaves 0 and the
    // wait is 4.5 s; with 3 counted, 2 remain and it is 3 s.
    gm->TotalBallCount -= 1;
    gm->isThrownBirdDestroyed = true;
    Pig* lastPig = Pig::instance.get();
    if (!lastPig || lastPig->isBallKnockedBottle) {
      // Give touched bottles time to fall and be removed before the level is judged.
      gm->StartCoroutine(gm->CompleteTheGame(gm->TotalBallCount != 0 ? 3.0f : 4.5f));
    } else {
      // A restart also removes balls, and that must not count as a lost game.
      CrossPromotionAds* holder = CrossPromotionAds::instance.get();
      if (!(holder && holder->isGameRestarted)) gm->GameOver();
    }
  }
  // The power lasts for one ball, so its flag is cleared even when no GameManager is left.
  if (PlayerPrefs::GetInt(Prefs::PowerEnabled) == 1) PlayerPrefs::SetInt(Prefs::PowerEnabled, 0);
}

}  // namespace tw
