// The physics system on Box2D: one b2World per scene, stepped by the frame loop at 0.02 s,
// with transforms pushed into bodies before each step and body poses written back after it.
// Box2D's callbacks only record first touches; they are delivered to the components after
// the step, when the world may be changed freely.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/World.h"
#include "platform/physics.h"

namespace tw {

namespace detail {
// The engine's record of one scene object's body. Owned by the Box2DPhysics; the object's
// Rigidbody2D and enabled colliders point at it while they are simulated.
struct PhysicsBody {
  Box2DPhysics* system = nullptr;
  GameObject* object = nullptr;
  b2Body* body = nullptr;
  Rigidbody2D* rigidbody = nullptr;    // the enabled Rigidbody2D driving it, if any
  std::vector<Collider2D*> colliders;  // enabled colliders whose shapes it carries
  std::size_t index = 0;               // its place in the system's list
  Vec2 builtScale{1, 1};               // the lossy scale its shapes were built at
  // The transform's world pose as last written or pushed (degrees for the rotation).
  Vec2 syncedPosition;
  float syncedRotation = 0;
  // The body's pose before and after the last step (radians), for drawing in between.
  Vec2 previousPosition, currentPosition;
  float previousAngle = 0, currentAngle = 0;
  bool hasHistory = false;
  // What its colliders weighed when it last had any with a mass (about the body's origin).
  // A dynamic body keeps it while none is enabled, so it still falls and takes pushes; one
  // that never had a collider weighs a kilogram.
  b2MassData keptMass{1.0f, b2Vec2(0.0f, 0.0f), 0.0f};
};
}  // namespace detail

class Box2DPhysics final : public PhysicsSystem, private b2ContactListener {
 public:
  // Sees the b2World right before and right after each b2World::Step (transforms already
  // pushed in; poses not yet written back, contacts not yet delivered). The benchmarks use
  // it to replay the game's changes to the world in a plain Box2D world at the same steps.
  class StepObserver {
   public:
    virtual ~StepObserver() = default;
    virtual void BeforeStep(b2World& world, float seconds) = 0;
    virtual void AfterStep(b2World& world) = 0;
  };

  static constexpr int kVelocityIterations = 8;
  static constexpr int kPositionIterations = 3;

  Box2DPhysics();
  ~Box2DPhysics() override;
  Box2DPhysics(const Box2DPhysics&) = delete;
  Box2DPhysics& operator=(const Box2DPhysics&) = delete;

  // The system installed in the current world, or nullptr (no world, or none installed).
  static Box2DPhysics* Active();

  // --- PhysicsSystem ---
  void Step(float seconds) override;
  void OnSceneUnloaded() override;
  bool InterpolatedPose(const GameObject& object, float alpha, Vec3& position, float& rotationZ) const override;

  // --- world settings and queries ---
  Vec2 gravity() const { return gravity_; }
  void SetGravity(Vec2 gravity);
  Collider2D* OverlapPoint(Vec2 point);
  void OverlapCircle(Vec2 centre, float radius, std::vector<Collider2D*>& out);
  bool ColliderContains(const Collider2D& collider, Vec2 point);
  // Pushes transforms that game code moved or rescaled since the last look into their bodies.
  void SyncTransforms();
  std::size_t bodyCount() const { return bodies_.size(); }
  // At most one; nullptr to stop. Not owned.
  void SetStepObserver(StepObserver* observer) { observer_ = observer; }
  b2World* world() const { return world_.get(); }

  // --- the components' side ---
  void AttachCollider(Collider2D& collider);
  void DetachCollider(Collider2D& collider);
  void AttachRigidbody(Rigidbody2D& rigidbody);
  void DetachRigidbody(Rigidbody2D& rigidbody);
  // Rebuilds one collider's shapes (its own settings changed).
  void RebuildCollider(Collider2D& collider);
  // A circle's radius changed: resized in place, so touches in progress go on.
  void ResizeCircle(CircleCollider2D& circle);
  // Copies the collider's trigger, friction, bounciness and density onto its shapes.
  void ApplyMaterial(Collider2D& collider);
  // Copies the Rigidbody2D's type and settings onto its body.
  void ApplySettings(Rigidbody2D& rigidbody);
  // After its shapes, type or rotation lock changed: the body weighs what its colliders
  // weigh, or, dynamic without a collider that has a mass, what they weighed last.
  void UpdateMass(detail::PhysicsBody& record);

 private:
  struct PendingContact {
    Ref<Collider2D> a, b;
    bool trigger = false;
    Vec2 point;
    Vec2 velocityA, velocityB;
  };
  struct TouchingPair {
    const Collider2D* low;
    const Collider2D* high;
    int fixtures;  // touching fixture pairs between the two colliders
  };

  b2World& EnsureWorld();
  static detail::PhysicsBody* BodyOf(const GameObject& object);
  detail::PhysicsBody& CreateBody(GameObject& object);
  void DestroyBody(detail::PhysicsBody& record);
  void BuildFixtures(detail::PhysicsBody& record, Collider2D& collider);
  void DestroyFixtures(detail::PhysicsBody& record, const Collider2D& collider);
  void SyncOne(detail::PhysicsBody& record);
  void WriteBack();
  void Deliver();
  void RebuildWorld();
  static bool Simulated(const Collider2D* collider) { return collider && collider->body_; }

  // b2ContactListener: called inside b2World::Step (and when shapes are destroyed); they
  // only count touching pairs and record first touches.
  void BeginContact(b2Contact* contact) override;
  void EndContact(b2Contact* contact) override;

  std::unique_ptr<b2World> world_;
  Vec2 gravity_{0.0f, -9.81f};
  std::vector<std::unique_ptr<detail::PhysicsBody>> bodies_;
  std::vector<PendingContact> contacts_;  // first touches of the current step
  std::vector<TouchingPair> touching_;
  std::uint64_t syncedEpoch_ = 0;  // Transform::Epoch() when poses last matched
  StepObserver* observer_ = nullptr;
};

}  // namespace tw
