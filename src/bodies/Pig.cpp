/*
 * Breaks bottles and keeps the level's bottle count. A ball's hit sets the shared knocked flag
 * and, with the power shot armed, breaks the bottles around the hit one through Break, whose
 * delayed routine destroys them. Destruction by any route ends in OnDestroy, which lowers the
 * count and calls GameOver at zero unless a restart is under way.
 */
#include "bodies/Pig.h"

#include "core/CrossPromotionAds.h"
#include "core/GameNames.h"
#include "level/GameManager.h"
#include "level/PowerController.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/prefs.h"

namespace tw {

TW_REGISTER_COMPONENT(Pig)

void BreakBottleVisuals(GameObject& bottle) {
  // Only the renderer and collider are switched off. The object itself lives on, so the bottle
  // count does not drop until it is destroyed.
  if (auto* r = bottle.GetComponent<SpriteRenderer>()) r->SetEnabled(false);
  if (Transform* first = bottle.transform().GetChild(0)) {
    first->gameObject().SetActive(true);
    first->SetPosition(bottle.transform().position());
  }
  if (auto* c = bottle.GetComponent<PolygonCollider2D>()) c->SetEnabled(false);
}

GameObject* FragmentsFor(const GameObject& bottle, GameObject* green, GameObject* blue, GameObject* pink) {
  if (bottle.name == "Green") return green;
  if (bottle.name == "Blue") return blue;
  if (bottle.name == "Pink") return pink;
  return nullptr;
}

// Both references are tested after the wait because either object may have died meanwhile; the
// knocked flag is cleared even then.
Routine RemoveBrokenBottle(float seconds, Ref<GameObject> bottle, Ref<GameObject> fragments) {
  co_await WaitForSeconds(seconds);
  if (fragments) fragments->SetActive(false);
  if (bottle) Destroy(bottle.get());
  if (Pig* last = Pig::instance.get()) last->isBallKnockedBottle = false;
}

Routine Pig::DestroyAfter(float seconds, Ref<GameObject> bottle, Ref<GameObject> fragments) {
  return RemoveBrokenBottle(seconds, bottle, fragments);
}

void Pig::OnCollisionEnter2D(const Collision2D& collision) {
  if (!collision.rigidbody || !collision.gameObject || !collision.gameObject->CompareTag(Tags::Bird)) return;
  // An absent key reads 0, so effects are on until the player stores 1.
  const bool soundOn = PlayerPrefs::GetInt(Prefs::GameSound) != 1;
  if (PlayerPrefs::GetInt(Prefs::PowerEnabled) == 1) {
    // The power shot's explosion shows and sounds at the first bottle it touches; a second
    // bottle touched by the same shot only moves it.
    PowerController* power = PowerController::instance.get();
    if (GameObject* fx = power ? power->ExplosionFX.get() : nullptr) {
      fx->transform().SetPosition(transform().position());
      if (!fx->activeInHierarchy()) {
        fx->SetActive(true);
        if (soundOn)
          if (auto* source = fx->GetComponent<AudioSource>()) source->Play();
      }
    }
    GetBottlesAroundAndDestroy(gameObject());
  }
  if (soundOn)
    if (auto* source = GetComponent<AudioSource>()) source->Play();
  if (Pig* last = instance.get()) last->isBallKnockedBottle = true;
}

void Pig::GetBottlesAroundAndDestroy(GameObject& bottle) {
  const Vec2 centre = bottle.transform().position().xy();
  for (GameObject* other : FindGameObjectsWithTag(Tags::Pig)) {
    // The hit bottle is at distance 0 from the centre, so the search includes it too; a bottle
    // exactly 7 units away stays whole.
    if (Vec2::Distance(other->transform().position().xy(), centre) < kPowerRadius)
      Break(*this, *other, GreenFlagments.get(), BlueFlagments.get(), PinkFlagments.get(), kPowerRemovalDelay);
  }
}

void Pig::OnDestroy() {
  GameManager* gm = GameManager::instance.get();
  if (!gm) return;
  // Lowered before the restart test, so a restart skips only the game-over decision, not the
  // counting.
  gm->TotalBottleCount -= 1;
  CrossPromotionAds* holder = CrossPromotionAds::instance.get();
  if (holder && holder->isGameRestarted) return;
  if (gm->TotalBottleCount == 0) gm->GameOver();
}

Routine Pig::GameOverCheck() {
  co_await WaitForSeconds(1.0f);
  // Looked up after the wait, since the manager may be gone a second later.
  if (GameManager* gm = GameManager::instance.get()) gm->GameOver();
}

void Pig::AddExplosion() {
  Log::Info("bottle", "Calling explosion function");
  if (auto* body = GetComponent<Rigidbody2D>()) body->AddForce({50, 50}, ForceMode2D::Impulse);
}

}  // namespace tw
