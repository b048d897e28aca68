// The power shot's button: on the last ball of a level (not on the levels listed below)
// it slides in; tapping it plays a rewarded video, and the paid reward turns the loaded
// ball into a fireball (its own picture, bigger, a flame trail, a fixed throw gain) whose
// first bottle hit breaks every bottle near it.
#pragma once

#include <array>

#include "platform/fields.h"
#include "platform/render.h"

namespace tw {

class Animator;

class PowerController : public Component {
  TW_COMPONENT(PowerController)
 public:
  static inline Ref<PowerController> instance;
  Ref<Animator> anim;  // this object's controller: bools "powerIn" and "powerOut"
  bool calledPowerButton = false;  // offered or granted in this level scene
  int CurrentLevel = 0;
  Ref<GameObject> BallToThrow;  // the armed ball
  SpriteRef FireBall;
  Ref<GameObject> TrailFx1;     // the flame trail, attached to the armed ball
  Ref<GameObject> ExplosionFX;  // placed, shown and sounded by the first bottle hit
  Ref<GameObject> PowerHolder;  // the button's container
  float PowerInTime = 0, PowerOutTime = 0;  // clip lengths, recorded only

  // Levels without a power shot.
  static constexpr std::array<int, 9> kLevelsWithoutPower{14, 20, 21, 22, 23, 24, 32, 35, 36};
  static constexpr float kFireBallScale = 1.25f;  // on the ball's picture unit (see PowerButtonClicked)
  static constexpr float kPowerThrowSpeed = 4.0f;
  static bool HasPowerShot(int level);

  void WatchVideoForPower();
  void PowerButtonClicked();

  static void DeclareFields(FieldList<PowerController>& f);

 protected:
  // Created with the level scene: registers, forgets any power video asked for earlier.
  void Awake() override;
  // First started: reads the level being played.
  void Start() override;
  // Each frame: slides the button in once only the last ball is left and bottles stand.
  void Update() override;
  void OnDestroy() override;
};

}  // namespace tw
