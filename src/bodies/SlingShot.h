// The slingshot: holds the loaded ball in the pouch, lets the player grab it with the
// primary pointer, drags it within MaxDistance of the rest point while drawing the two
// bands and a five-point aiming line, and on release throws it (speed grows with the square
// of the pull) or lets it spring back. Every throw raises BirdThrown.
#pragma once

#include <vector>

#include "core/GameTypes.h"
#include "platform/fields.h"
#include "platform/render.h"

namespace tw {

class SlingShot : public Component {
  TW_COMPONENT(SlingShot)
 public:
  Vec3 SlingshotMiddleVector{};  // the rest point of the pull (z 0); written M in comments
  SlingshotState slingshotState = SlingshotState::Idle;
  Ref<Transform> LeftSlingshotOrigin, RightSlingshotOrigin;
  Ref<LineRenderer> SlingshotLineRenderer1, SlingshotLineRenderer2;
  Ref<LineRenderer> TrajectoryLineRenderer;
  Ref<GameObject> BirdToThrow;
  Ref<Transform> BirdWaitPosition;
  float ThrowSpeed = 0;   // throw gain; the power shot sets it to 4
  float MaxDistance = 0;  // maximum pull radius around M, world units
  float TimeSinceThrown = 0;
  std::vector<Ref<GameObject>> trajectoryPoints, trajectoryPoints2;  // dot sets for the dot trail
  Ref<GameObject> TrajectoryPointTemplate, SpawnedObjects, dots, dots1;
  static inline int aimDotsNum = 100;
  int index = 0;
  bool isFirstBall = true;
  static inline Ref<SlingShot> instance;
  Event<SlingShot> BirdThrown;

  // A release with a pull above this many world units throws; at or below it springs back.
  static constexpr float kThrowThreshold = 1.0f;

  void InitializeBird();
  void SetLineLineRenderers();
  void DisplaySlingshotLineRenderers();
  void DisplayTrajectoryLineRenderer2(float distance);
  void SetTrajectoryLineRenderesActive(bool active);
  void DisableSlingshotRenderers(bool active);
  Routine SetSlingshotLineRenderersActive(bool active);
  void ThrowBird(float distance);
  void UpdateTrajectory(Vec3 startPos);
  void ClearDots();
  void ClearDots1();

  // The velocity a throw from `ball` gives: (M - ball) * ThrowSpeed * pull.
  Vec2 ThrowVelocity(Vec3 ball, float distance) const;
  // Where a free body thrown with `velocity` from `from` is after `t` seconds of gravity.
  static Vec2 FlightPoint(Vec2 from, Vec2 velocity, float t);

  static void DeclareFields(FieldList<SlingShot>& f);

 protected:
  void Awake() override {
    instance = this;
    isFirstBall = true;
  }
  // First started: puts the lines on the foreground layer and finds the rest point.
  void Start() override;
  // Each frame while switched on: the state step of the shot.
  void Update() override;

 private:
  void UpdateIdle();
  void UpdatePulling();
  void SetPowerButtonInteractable(bool interactable);
  void SetBallRadius(float radius);
};

}  // namespace tw
