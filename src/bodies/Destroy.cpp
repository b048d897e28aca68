/*
 * Answers each contact with the surface by the tag of the other object. A bottle, whether already
 * hit or not, plays the breaking sound and is passed to Pig::Break with the three fragment objects
 * and the removal delay. A ball loses its trail and bounces audibly unless the latest throw is
 * already fading, and other objects just make the bounce sound.
 */
#include "bodies/Destroy.h"

#include "bodies/DestroyAfterSeconds.h"
#include "bodies/Pig.h"
#include "core/GameNames.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/render.h"

namespace tw {

// Written out by hand, where other components use the macros, because the type has to be spelled
// `class Destroy` beside the function of that name.
const ComponentType& Destroy::StaticType() {
  static const ComponentType type = MakeComponentType<class Destroy>("Destroy");
  return type;
}
// The comma expression runs the registration during static initialisation and yields true for the
// constant.
[[maybe_unused]] static const bool tw_registered_Destroy = (ComponentRegistry::Add(&Destroy::StaticType()), true);

void Destroy::DeclareFields(FieldList<class Destroy>& f) {
  f.field("ball_bounce", &Destroy::ball_bounce)
      .field("bottle_break", &Destroy::bottle_break)
      .field("force", &Destroy::force)
      .field("radius", &Destroy::radius)
      .field("upliftModifer", &Destroy::upliftModifer)
      .field("breakObj", &Destroy::breakObj)
      .field("GreenFlagments", &Destroy::GreenFlagments)
      .field("BlueFlagments", &Destroy::BlueFlagments)
      .field("PinkFlagments", &Destroy::PinkFlagments);
}

// Reads the switch at every sound, so a change made during play takes effect at the next contact.
void Destroy::PlayOnce(const AudioClipRef& clip) {
  if (PlayerPrefs::GetInt(Prefs::GameSound) == 1 || !clip) return;
  if (AudioSource* s = audioSource.get()) s->PlayOneShot(clip, 1.0f);
}

Routine Destroy::DestroyAfter(float seconds, Ref<GameObject> bottle, Ref<GameObject> fragments) {
  return RemoveBrokenBottle(seconds, bottle, fragments);
}

void Destroy::OnCollisionEnter2D(const Collision2D& collision) {
  GameObject* other = collision.gameObject;
  if (!other) return;
  if (other->CompareTag(Tags::Pig) || other->CompareTag(Tags::PigHit)) {
    PlayOnce(bottle_break);
    isTochedGround = true;
    Pig::Break(*this, *other, GreenFlagments.get(), BlueFlagments.get(), PinkFlagments.get(), kRemovalDelay);
  } else if (other->CompareTag(Tags::Bird)) {
    if (auto* trail = other->GetComponent<TrailRenderer>()) trail->SetEnabled(false);
    // This is the most recently thrown ball's component, not one looked up on the ball that hit;
    // with none alive the bounce is heard.
    DestroyAfterSeconds* latest = DestroyAfterSeconds::instance.get();
    if (latest && latest->isAddedFadeOut) return;
    PlayOnce(ball_bounce);
  } else {
    PlayOnce(ball_bounce);
  }
}

}  // namespace tw
