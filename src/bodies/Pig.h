// A bottle, the target of a level. It is not worn down by hits: it breaks when it falls on
// a breaking surface, or when a power-shot ball touches it, and is removed a moment later.
#pragma once

#include "platform/fields.h"
#include "platform/render.h"

namespace tw {

class Pig : public Component {
  TW_COMPONENT(Pig)
 public:
  float Health = 150;  // kept for the scene data; no rule reads it
  SpriteRef SpriteShownWhenHurt;
  float ChangeSpriteHealth = 0;
  // The bottle that started last in the level; only its knocked flag is used.
  static inline Ref<Pig> instance;
  // A ball has touched a bottle and no bottle has been removed since.
  bool isBallKnockedBottle = false;
  Ref<GameObject> GreenFlagments, BlueFlagments, PinkFlagments;

  // Bottles whose centre is closer than this (x and y) to a power-shot hit break with it.
  static constexpr float kPowerRadius = 7.0f;
  static constexpr float kPowerRemovalDelay = 0.8f;  // seconds

  void GetBottlesAroundAndDestroy(GameObject& bottle);
  Routine DestroyAfter(float seconds, Ref<GameObject> bottle, Ref<GameObject> fragments);
  Routine GameOverCheck();
  void AddExplosion();

  // Breaks `bottle`: hides it, shows its broken look and its colour's fragments from the
  // three given, and starts `owner`'s removal routine. Shared by the power shot and the
  // breaking surfaces.
  template <class Owner>
  static void Break(Owner& owner, GameObject& bottle, GameObject* green, GameObject* blue, GameObject* pink,
                    float delay);

  static void DeclareFields(FieldList<Pig>& f) {
    f.field("Health", &Pig::Health)
        .field("SpriteShownWhenHurt", &Pig::SpriteShownWhenHurt)
        .field("ChangeSpriteHealth", &Pig::ChangeSpriteHealth)
        .field("GreenFlagments", &Pig::GreenFlagments)
        .field("BlueFlagments", &Pig::BlueFlagments)
        .field("PinkFlagments", &Pig::PinkFlagments);
  }

 protected:
  void Start() override { instance = this; }
  // Only a ball (tagged "Bird", with a rigid body) counts.
  void OnCollisionEnter2D(const Collision2D& collision) override;
  // Removed, whatever removed it: one bottle fewer; the last one decides the level.
  void OnDestroy() override;
};

// Shared by the bottle's and the breaking surface's removal routines.
void BreakBottleVisuals(GameObject& bottle);
GameObject* FragmentsFor(const GameObject& bottle, GameObject* green, GameObject* blue, GameObject* pink);
// After `seconds`: hides the fragments, removes the bottle, clears the knocked flag.
Routine RemoveBrokenBottle(float seconds, Ref<GameObject> bottle, Ref<GameObject> fragments);

template <class Owner>
void Pig::Break(Owner& owner, GameObject& bottle, GameObject* green, GameObject* blue, GameObject* pink, float delay) {
  BreakBottleVisuals(bottle);
  GameObject* fragments = FragmentsFor(bottle, green, blue, pink);
  if (!fragments) return;  // a bottle not named after a colour stays broken and is never removed
  fragments->transform().SetPosition(bottle.transform().position());
  fragments->SetActive(true);
  owner.StartCoroutine(owner.DestroyAfter(delay, &bottle, fragments));
}

}  // namespace tw
