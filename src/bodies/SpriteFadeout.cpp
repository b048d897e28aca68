/*
 * Recomputes the sprite's alpha each frame from the time elapsed and, once it reaches 0, stops
 * updating and reports a faded ball.
 */
#include "bodies/SpriteFadeout.h"

#include "bodies/DestroyAfterSeconds.h"
#include "core/GameNames.h"

namespace tw {

TW_REGISTER_COMPONENT(SpriteFadeout)

float SpriteFadeout::AlphaAt(float elapsed, float duration, float minimum, float maximum) {
  const float t = Mathf::Clamp01(elapsed / duration);
  // At half the duration t is 0.5 and w is 0.25 * 2 = 0.5; the slope is zero at both ends.
  const float w = t * t * (3.0f - 2.0f * t);
  return maximum * w + minimum * (1.0f - w);
}

void SpriteFadeout::Update() {
  if (isDone) return;
  const float alpha = AlphaAt(Time::time() - startTime, duration, minimum, maximum);
  if (SpriteRenderer* s = sprite.get()) s->SetColor({1, 1, 1, alpha});  // any tint becomes white
  isDone = alpha <= 0;
  if (isDone && gameObject().CompareTag(Tags::Bird)) {
    destroyBird = true;
    if (DestroyAfterSeconds* latest = DestroyAfterSeconds::instance.get()) latest->OnObjectHide();
  }
}

}  // namespace tw
