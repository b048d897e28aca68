/*
 * Ends a thrown ball in one of two ways: a slow ball gets a fade and is removed once transparent,
 * and the timeout removes a ball still there. Tests fall at 3 s and 6 s, just ahead of the 6.5 s
 * limit.
 */
#include "bodies/DestroyAfterSeconds.h"

#include "bodies/SpriteFadeout.h"
#include "core/GameNames.h"
#include "core/GameTypes.h"
#include "platform/physics.h"

namespace tw {

TW_REGISTER_COMPONENT(DestroyAfterSeconds)

void DestroyAfterSeconds::Start() {
  instance = this;
  InvokeRepeating([this] { OutputTime(); }, kTestInterval, kTestInterval);
  sr = GetComponent<SpriteRenderer>();
  StartCoroutine(DestroyAfter(kLifetime));
}

Routine DestroyAfterSeconds::DestroyAfter(float seconds) {
  co_await WaitForSeconds(seconds);
  if (gameObject().CompareTag(Tags::Bird)) Destroy(&gameObject());
}

void DestroyAfterSeconds::OutputTime() {
  const auto* body = GetComponent<Rigidbody2D>();
  if (!body || isAddedFadeOut) return;
  // The limit is compared with the squared speed, so it must be given in squared units.
  if (body->velocity().SqrMagnitude() <= Constants::MinBallFadeVelocity) {
    gameObject().AddComponent<SpriteFadeout>();
    isAddedFadeOut = true;
  }
}

// Needs an alpha of exactly 0 and a fade begun by OutputTime, so a ball transparent for another
// reason stays.
void DestroyAfterSeconds::OnObjectHide() {
  if (!sr || sr->color().a != 0.0f || !gameObject().CompareTag(Tags::Bird) || !isAddedFadeOut) return;
  Destroy(&gameObject());
}

}  // namespace tw
