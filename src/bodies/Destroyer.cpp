/*
 * Removes balls and bottles that enter the trigger, once the level's opening has passed; without a
 * GameManager that wait does not apply.
 */
#include "bodies/Destroyer.h"

#include "bodies/Pig.h"
#include "core/GameNames.h"
#include "level/GameManager.h"
#include "platform/physics.h"

namespace tw {

TW_REGISTER_COMPONENT(Destroyer)

void Destroyer::OnTriggerEnter2D(Collider2D& other) {
  GameManager* gm = GameManager::instance.get();
  if (gm && !gm->isAnimateBirdToSlingshot) return;
  GameObject& body = other.gameObject();
  if (body.CompareTag(Tags::Bird)) {
    Destroy(&body);
  } else if (body.CompareTag(Tags::Pig)) {
    Destroy(&body);
    // Bird::OnDestroy reads this flag when choosing between delayed judging and GameOver.
    if (Pig* last = Pig::instance.get()) last->isBallKnockedBottle = false;
  }
}

}  // namespace tw
