/*
 * Runs a shot as a state machine stepped once per frame. Idle holds the ball at the wait position
 * and looks for a press on it, UserPulling drags it and draws the aiming line, and BirdFlying does
 * nothing here until the state returns to Idle, as InitializeBird sets it. The aiming line and the
 * throw both take their speed from ThrowVelocity, so the preview starts with the launch velocity.
 * Pulls are measured from the rest point, which SetLineLineRenderers must have computed first;
 * Start and InitializeBird both call it.
 */
#include "bodies/SlingShot.h"

#include "bodies/Bird.h"
#include "core/GameNames.h"
#include "level/GameManager.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace tw {

TW_REGISTER_COMPONENT(SlingShot)

void SlingShot::DeclareFields(FieldList<SlingShot>& f) {
  f.field("LeftSlingshotOrigin", &SlingShot::LeftSlingshotOrigin)
      .field("RightSlingshotOrigin", &SlingShot::RightSlingshotOrigin)
      .field("SlingshotLineRenderer1", &SlingShot::SlingshotLineRenderer1)
      .field("SlingshotLineRenderer2", &SlingShot::SlingshotLineRenderer2)
      .field("TrajectoryLineRenderer", &SlingShot::TrajectoryLineRenderer)
      .field("BirdToThrow", &SlingShot::BirdToThrow)
      .field("BirdWaitPosition", &SlingShot::BirdWaitPosition)
      .field("ThrowSpeed", &SlingShot::ThrowSpeed)
      .field("MaxDistance", &SlingShot::MaxDistance)
      .field("trajectoryPoints", &SlingShot::trajectoryPoints)
      .field("trajectoryPoints2", &SlingShot::trajectoryPoints2)
      .field("TrajectoryPointTemplate", &SlingShot::TrajectoryPointTemplate)
      .field("SpawnedObjects", &SlingShot::SpawnedObjects)
      .field("dots", &SlingShot::dots)
      .field("dots1", &SlingShot::dots1);
}

void SlingShot::Start() {
  for (auto* line : {SlingshotLineRenderer1.get(), SlingshotLineRenderer2.get(), TrajectoryLineRenderer.get()})
    if (line) line->SetSortingLayer(kForegroundLayer);
  slingshotState = SlingshotState::Idle;
  SetLineLineRenderers();
}

void SlingShot::Update() {
  switch (slingshotState) {
    case SlingshotState::Idle:
      UpdateIdle();
      break;
    case SlingshotState::UserPulling:
      UpdatePulling();
      break;
    case SlingshotState::BirdFlying:
      break;
  }
}

void SlingShot::SetBallRadius(float radius) {
  if (!BirdToThrow) return;
  if (auto* c = BirdToThrow->GetComponent<CircleCollider2D>()) c->SetRadius(radius);
}

void SlingShot::UpdateIdle() {
  // Repeated on every idle frame: it keeps the ball at the wait position and, through its
  // coroutine, brings back the bands that a throw has hidden.
  InitializeBird();
  DisplaySlingshotLineRenderers();
  if (!Input::GetMouseButtonDown(0) || Time::timeScale() == 0 || !BirdToThrow) return;
  if (Input::gestureTouchCount() >= 2) return;  // two fingers pinch the view; they do not grab
  // The press is tested against an enlarged collider so a finger need not hit the ball exactly.
  SetBallRadius(Constants::BirdColliderRadiusBig);
  Camera* cam = Camera::main();
  if (!cam) return;
  const Vec3 world = cam->ScreenToWorldPoint(Input::mousePosition());
  Collider2D* hit = Physics2D::OverlapPoint(world.xy());
  // The null test on hit matters: with no circle collider on the ball, a press on empty space
  // would otherwise compare null with null and start a pull. OverlapPoint returns a single
  // collider, so if it returns another one the state stays Idle.
  if (hit && hit == BirdToThrow->GetComponent<CircleCollider2D>()) slingshotState = SlingshotState::UserPulling;
}

void SlingShot::UpdatePulling() {
  DisplaySlingshotLineRenderers();
  GameObject* ball = BirdToThrow.get();
  if (!ball) return;
  const Vec3 M = SlingshotMiddleVector;
  if (Input::GetMouseButton(0) && Time::timeScale() != 0) {
    // The enlarged radius served only the press test; the drag and the flight use the normal one.
    SetBallRadius(Constants::BirdColliderRadiusNormal);
    Camera* cam = Camera::main();
    if (!cam) return;
    Vec3 p = cam->ScreenToWorldPoint(Input::mousePosition());
    // M has z 0, so the camera's z would otherwise count in the distance and use up part of the
    // pull radius.
    p.z = 0;
    // Past the limit the direction is kept and the length cut. With MaxDistance 2 and a pointer at
    // M + (3, 4), which is 5 units away, the ball goes to M + (1.2, 1.6).
    if (Vec3::Distance(p, M) > MaxDistance) p = M + (p - M).Normalized() * MaxDistance;
    ball->transform().SetPosition(p);
    DisplayTrajectoryLineRenderer2(Vec3::Distance(M, ball->transform().position()));
    GameManager* gm = GameManager::instance.get();
    // While the last ball is being pulled the power button cannot be pressed. A spring back
    // enables it again, and a throw hides it.
    if (gm && gm->TotalBallCount == 1 && gm->PowerButton && gm->PowerButton->activeInHierarchy())
      SetPowerButtonInteractable(false);
    return;
  }
  // Released (a frame whose time scale is 0 counts as released).
  SetBallRadius(Constants::BirdColliderRadiusNormal);
  if (TrajectoryLineRenderer) TrajectoryLineRenderer->SetEnabled(false);
  const float d = Vec3::Distance(M, ball->transform().position());
  GameManager* gm = GameManager::instance.get();
  // Worked out before ThrowBird, because listeners of BirdThrown may change the ball count.
  const bool lastBallWithPower =
      gm && gm->TotalBallCount == 1 && gm->PowerButton && gm->PowerButton->activeInHierarchy();
  if (d > kThrowThreshold) {
    DisableSlingshotRenderers(false);
    // State and time are set before ThrowBird, so listeners of BirdThrown already see the ball as
    // flying.
    slingshotState = SlingshotState::BirdFlying;
    TimeSinceThrown = Time::time();
    ThrowBird(d);
    if (lastBallWithPower) gm->PowerButton->SetActive(false);
    return;
  }
  // Spring back. The state stays UserPulling until the tween ends, so every further
  // released frame starts another tween; they run side by side to the same target.
  if (BirdWaitPosition)
    Tween::Move(*ball, BirdWaitPosition->position(), d / 10.0f).setOnComplete([self = Ref<SlingShot>(this)] {
      // The slingshot may be destroyed before the tween ends, so the callback holds a reference
      // and tests it.
      if (self) self->InitializeBird();
    });
  if (lastBallWithPower) SetPowerButtonInteractable(true);
}

// The Button component is looked up on the first child of PowerButton, not on PowerButton itself.
// If any link is missing, nothing changes.
void SlingShot::SetPowerButtonInteractable(bool interactable) {
  GameManager* gm = GameManager::instance.get();
  if (!gm || !gm->PowerButton) return;
  Transform* first = gm->PowerButton->transform().GetChild(0);
  if (!first) return;
  if (auto* b = first->gameObject().GetComponent<Button>()) b->SetInteractable(interactable);
}

// The ball is placed first because DisplaySlingshotLineRenderers reads its position for the moving
// ends of the bands. Without a ball or a wait position nothing changes, not even the state.
void SlingShot::InitializeBird() {
  if (!BirdToThrow || !BirdWaitPosition) return;
  BirdToThrow->transform().SetPosition(BirdWaitPosition->position());
  slingshotState = SlingshotState::Idle;
  SetLineLineRenderers();
  DisplaySlingshotLineRenderers();
  StartCoroutine(SetSlingshotLineRenderersActive(true));
}

// Sets point 0 of each band, the end fixed to the slingshot; point 1 follows the ball. The rest
// point is midway between the origins: (-1, 2) and (3, 4) give (1, 3). If either origin is
// missing, the previous rest point is kept.
void SlingShot::SetLineLineRenderers() {
  if (!LeftSlingshotOrigin || !RightSlingshotOrigin) return;
  const Vec3 l = LeftSlingshotOrigin->position();
  const Vec3 r = RightSlingshotOrigin->position();
  if (SlingshotLineRenderer1) SlingshotLineRenderer1->SetPosition(0, l);
  if (SlingshotLineRenderer2) SlingshotLineRenderer2->SetPosition(0, r);
  SlingshotMiddleVector = {(l.x + r.x) * 0.5f, (l.y + r.y) * 0.5f, 0};
}

void SlingShot::DisplaySlingshotLineRenderers() {
  if (!BirdToThrow) return;
  const Vec3 b = BirdToThrow->transform().position();
  // Band 1's ball end lies one unit nearer the camera than band 2's.
  if (SlingshotLineRenderer1) SlingshotLineRenderer1->SetPosition(1, {b.x, b.y, -1});
  if (SlingshotLineRenderer2) SlingshotLineRenderer2->SetPosition(1, b);
}

// The difference vector is already as long as the pull, and multiplying by distance again makes
// the speed quadratic. With ThrowSpeed 4, a ball 2 units left of M gets (2, 0) * 4 * 2 = (16, 0);
// at 1 unit it gets (4, 0).
Vec2 SlingShot::ThrowVelocity(Vec3 ball, float distance) const {
  return (SlingshotMiddleVector - ball).xy() * ThrowSpeed * distance;
}

// With gravity (0, -10), velocity (3, 4) and t = 0.5, the offset from the start is (1.5, 2 - 1.25)
// = (1.5, 0.75).
Vec2 SlingShot::FlightPoint(Vec2 from, Vec2 velocity, float t) {
  return from + velocity * t + Physics2D::gravity() * (0.5f * t * t);
}

void SlingShot::DisplayTrajectoryLineRenderer2(float distance) {
  if (!TrajectoryLineRenderer || !BirdToThrow) return;
  TrajectoryLineRenderer->SetEnabled(true);
  const Vec3 B = BirdToThrow->transform().position();
  const Vec2 v = ThrowVelocity(B, distance);
  TrajectoryLineRenderer->SetPositionCount(5);
  // The free flight over the first 20 physics steps, sampled every 5 steps.
  for (int i = 0; i < 5; ++i) {
    // With a physics step of 0.02 s the samples lie 0.1 s apart, and the last one, i = 4, is at
    // 0.4 s.
    const float t = Time::fixedDeltaTime * static_cast<float>(i) * 5.0f;
    const Vec2 p = FlightPoint(B.xy(), v, t);
    TrajectoryLineRenderer->SetPosition(i, {p.x, p.y, 0});
  }
}

void SlingShot::SetTrajectoryLineRenderesActive(bool active) {
  if (TrajectoryLineRenderer) TrajectoryLineRenderer->SetEnabled(active);
}

// Works in both directions: true shows the bands, false hides them. The object and its renderer
// are switched together because a band is drawn only when both are on.
void SlingShot::DisableSlingshotRenderers(bool active) {
  for (auto* line : {SlingshotLineRenderer1.get(), SlingshotLineRenderer2.get()}) {
    if (!line) continue;
    line->gameObject().SetActive(active);
    line->SetEnabled(active);
  }
}

// The bands change at the end of the frame, after its updates have run. The first-ball flag is
// read before the wait but cleared after it, so it keeps its value for the rest of the frame.
Routine SlingShot::SetSlingshotLineRenderersActive(bool active) {
  const bool wasFirst = isFirstBall;
  co_await WaitForEndOfFrame{};
  if (wasFirst) isFirstBall = false;
  DisableSlingshotRenderers(active);
}

void SlingShot::ThrowBird(float distance) {
  // Restarts the dot trail, so UpdateTrajectory begins again at the first dot for this throw.
  index = 0;
  GameObject* ball = BirdToThrow.get();
  if (!ball) return;
  const Vec3 B = ball->transform().position();
  if (auto* bird = ball->GetComponent<Bird>()) bird->OnThrow();
  // Set directly: no force and no mass; the launch speed is ThrowSpeed * distance^2.
  if (auto* rb = ball->GetComponent<Rigidbody2D>()) rb->SetVelocity(ThrowVelocity(B, distance));
  // Raised last, when the ball already has its launch velocity.
  if (BirdThrown.HasSubscribers()) BirdThrown.Raise(this);
}

// Each call places one dot of the trail at startPos. Odd ball indexes use the second set and even
// ones the first, so consecutive balls do not share dots.
void SlingShot::UpdateTrajectory(Vec3 startPos) {
  GameManager* gm = GameManager::instance.get();
  auto& set = (gm && gm->currentBirdIndex % 2 != 0) ? trajectoryPoints2 : trajectoryPoints;
  // Once the set or the dot limit is used up, further calls do nothing until a throw resets index.
  if (index >= aimDotsNum || index >= static_cast<int>(set.size())) return;
  GameObject* dot = set[static_cast<std::size_t>(index)].get();
  if (dot) {
    dot->transform().SetPosition(startPos);
    if (index % 2 == 0) {
      Vec3 s = dot->transform().localScale();
      dot->transform().SetLocalScale({s.x * 0.8f, s.y * 0.8f, s.z});
    }
    if (auto* r = dot->GetComponent<SpriteRenderer>()) r->SetEnabled(true);
    const float g = Physics::gravity().Magnitude();
    const float a = std::atan2(startPos.y - 0.1f * g, startPos.x) * 57.29578f;
    dot->transform().SetLocalEulerAngles({0, 0, a});
  }
  // Advances even when the slot was empty, so a missing dot leaves a gap instead of stopping the
  // trail.
  ++index;
}

// Hides the first set by its renderers alone; the dots remain in place for UpdateTrajectory to use
// again.
void SlingShot::ClearDots() {
  for (int i = 0; i < aimDotsNum && i < static_cast<int>(trajectoryPoints.size()); ++i)
    if (auto* d = trajectoryPoints[static_cast<std::size_t>(i)].get())
      if (auto* r = d->GetComponent<SpriteRenderer>()) r->SetEnabled(false);
}

// The same for the second set, used for odd ball indexes.
void SlingShot::ClearDots1() {
  for (int i = 0; i < aimDotsNum && i < static_cast<int>(trajectoryPoints2.size()); ++i)
    if (auto* d = trajectoryPoints2[static_cast<std::size_t>(i)].get())
      if (auto* r = d->GetComponent<SpriteRenderer>()) r->SetEnabled(false);
}

}  // namespace tw
