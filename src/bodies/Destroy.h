// A breaking surface (the ground and other hard surfaces): a bottle that lands on it
// breaks; anything else bounces with a sound.
//
// The class shares its name with the engine's Destroy(GameObject*) function: inside the
// game, write `class Destroy` where the type is meant.
#pragma once

#include "platform/audio.h"
#include "platform/fields.h"

namespace tw {

class Destroy : public Component {
 public:
  static const ComponentType& StaticType();
  const ComponentType& Type() const override { return StaticType(); }

  AudioClipRef ball_bounce;   // a ball or any other object hits the surface
  AudioClipRef bottle_break;  // a bottle hits the surface
  Ref<AudioSource> audioSource;
  float force = 50, radius = 5, upliftModifer = 5;  // kept for the scene data; no rule reads them
  bool isTochedGround = false;
  Ref<GameObject> breakObj;
  Ref<GameObject> GreenFlagments, BlueFlagments, PinkFlagments;

  static constexpr float kRemovalDelay = 3.0f;  // seconds from breaking to removal

  Routine DestroyAfter(float seconds, Ref<GameObject> bottle, Ref<GameObject> fragments);

  static void DeclareFields(FieldList<class Destroy>& f);

 protected:
  void Start() override { audioSource = GetComponent<AudioSource>(); }
  void OnCollisionEnter2D(const Collision2D& collision) override;

 private:
  void PlayOnce(const AudioClipRef& clip);
};

}  // namespace tw
