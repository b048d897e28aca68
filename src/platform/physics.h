// 2D physics as game code sees it: rigid bodies, colliders, contact reports and world
// queries. Units are world units (metres), seconds and kilograms; angles are degrees.
//
// One simulated body per scene object: the object's Rigidbody2D decides how it moves
// (dynamic, kinematic or static); an object with colliders and no Rigidbody2D is static.
// Bodies and their shapes exist while the components are enabled and their object is
// active in a world that has a physics system installed; a disabled collider touches
// nothing and no query finds it. Only pairs with at least one dynamic body touch or overlap
// (triggers included): a kinematic or static body meets no kinematic or static one, so a
// kinematic body turned dynamic while inside a trigger enters it at the next step.
//
// Contacts are reported after each 0.02 s physics step, never from inside it: first
// touches go to OnCollisionEnter2D of every component of both objects, first overlaps of
// a trigger go to OnTriggerEnter2D of both. As in the mainstream engines, components that
// are switched off are told too (so a handler can switch itself on). A handler may destroy,
// deactivate, disable or resize anything: each later report is re-checked first and
// skipped when one of its two colliders is gone or switched off. Destroy only marks an
// object for the end of the frame, so a destroyed object's other reports of the same step
// are still delivered.
#pragma once

#include <string>
#include <vector>

#include "platform/fields.h"
#include "platform/math.h"
#include "platform/scene.h"

namespace tw {

// The range of a collider's sizes and offsets in scene data, local units: shapes smaller than
// a hair or larger than a continent break the solver.
inline constexpr double kMinShapeExtent = 0.001;
inline constexpr double kMaxShapeExtent = 1.0e4;

class Box2DPhysics;  // the engine's implementation
class Rigidbody2D;

namespace detail {
struct PhysicsBody;  // the engine's record of one simulated body

// Receives a collider's shape in its object's local units, offset included and before the
// transform's scale; the engine scales it and builds the simulated shapes from it.
class ShapeSink {
 public:
  virtual void Circle(Vec2 centre, float radius) = 0;
  // A convex polygon of 3 to 8 points, counter-clockwise.
  virtual void ConvexPolygon(const Vec2* points, int count) = 0;

 protected:
  ~ShapeSink() = default;
};

// Splits a closed outline (points in order, either direction, the last joined to the first)
// into convex parts of at most 8 points, each counter-clockwise. Repeated points and points
// on a straight run are dropped first. Returns false with a reason when fewer than 3 corners
// are left or the outline crosses or touches itself.
bool SplitPolygon(const std::vector<Vec2>& outline, std::vector<std::vector<Vec2>>& parts, std::string& error);
}  // namespace detail

enum class RigidbodyType2D {
  Dynamic,    // moved by gravity, forces and contacts
  Kinematic,  // moved only by its velocity or its transform; pushes dynamic bodies
  Static,     // never moves by itself; moving its transform teleports it
};

template <>
struct FieldCodec<RigidbodyType2D> {
  // "Dynamic", "Kinematic" or "Static", or the numbers 0, 1 and 2.
  static bool Read(const Json& j, RigidbodyType2D& out, LoadContext&, std::string& err) {
    if (j.is_number_integer()) {
      const int v = j.get<int>();
      if (v < 0 || v > 2) return err = "expected \"Dynamic\", \"Kinematic\" or \"Static\" (or 0, 1, 2)", false;
      out = static_cast<RigidbodyType2D>(v);
      return true;
    }
    if (j.is_string()) {
      const std::string s = j.get<std::string>();
      if (s == "Dynamic") return out = RigidbodyType2D::Dynamic, true;
      if (s == "Kinematic") return out = RigidbodyType2D::Kinematic, true;
      if (s == "Static") return out = RigidbodyType2D::Static, true;
    }
    return err = "expected \"Dynamic\", \"Kinematic\" or \"Static\" (or 0, 1, 2)", false;
  }
};

enum class ForceMode2D {
  Force,    // newtons, applied over the next physics step
  Impulse,  // newton-seconds, changes the velocity at once
};

// How an object moves. Its mass comes from its colliders: density times area.
class Rigidbody2D final : public Component {
  TW_COMPONENT(Rigidbody2D)
 public:
  Rigidbody2D() = default;
  // Copies the settings; the copy gets its own body when it is enabled (Instantiate).
  Rigidbody2D(const Rigidbody2D& o);
  ~Rigidbody2D() override;

  static void DeclareFields(FieldList<Rigidbody2D>& f) {
    f.field("bodyType", &Rigidbody2D::bodyType_)
        .field("gravityScale", &Rigidbody2D::gravityScale_, -1e3, 1e3)
        .field("linearDrag", &Rigidbody2D::linearDrag_, 0, 1e4)
        .field("angularDrag", &Rigidbody2D::angularDrag_, 0, 1e4)
        .field("fixedRotation", &Rigidbody2D::fixedRotation_)
        .field("bullet", &Rigidbody2D::bullet_);
  }

  RigidbodyType2D bodyType() const { return bodyType_; }
  void SetBodyType(RigidbodyType2D type);
  bool isKinematic() const { return bodyType_ == RigidbodyType2D::Kinematic; }
  // True: kinematic; false: dynamic (falls under gravity from the next step).
  void SetKinematic(bool kinematic);

  Vec2 velocity() const;  // units per second
  void SetVelocity(Vec2 v);
  float angularVelocity() const;  // degrees per second, counter-clockwise
  void SetAngularVelocity(float degreesPerSecond);
  float gravityScale() const { return gravityScale_; }
  void SetGravityScale(float scale);
  float linearDrag() const { return linearDrag_; }  // per second
  void SetLinearDrag(float drag);
  float angularDrag() const { return angularDrag_; }
  void SetAngularDrag(float drag);
  bool fixedRotation() const { return fixedRotation_; }
  void SetFixedRotation(bool fixed);
  // Continuous collision against static and other bodies, for fast bodies such as the ball.
  bool isBullet() const { return bullet_; }
  void SetBullet(bool bullet);

  // Kilograms: the sum of density times area of its colliders at their current scale. A
  // dynamic body whose colliders are all switched off keeps what they weighed last (one that
  // never had any weighs 1), so it still falls and can be pushed. 0 while the object has no body.
  float mass() const;
  // Does nothing for kinematic and static bodies, or while the object has no body.
  void AddForce(Vec2 force, ForceMode2D mode = ForceMode2D::Force);
  // The body's position after the last physics step (or teleport); the transform's while
  // the object has no body.
  Vec2 position() const;
  void WakeUp();

 protected:
  // Runs when enabled in an active object: the object's body is made (or turned) this type.
  void OnEnable() override;
  // Runs when disabled, deactivated or destroyed: colliders left on the object become static.
  void OnDisable() override;

 private:
  friend class Box2DPhysics;
  RigidbodyType2D bodyType_ = RigidbodyType2D::Dynamic;
  float gravityScale_ = 1.0f;
  float linearDrag_ = 0.0f;
  float angularDrag_ = 0.05f;
  bool fixedRotation_ = false;
  bool bullet_ = false;
  Vec2 velocity_{};            // kept while there is no body, given to the next body
  float angularVelocity_ = 0;  // degrees per second, likewise
  detail::PhysicsBody* body_ = nullptr;
};

// Base of every collider. Shapes follow the object's transform: position, rotation about z
// and lossy scale (a circle by the larger of |x| and |y| scale). A scale change made by game
// code is applied at the next physics step or query.
class Collider2D : public Component {
 public:
  Collider2D() = default;
  // Copies the settings; the copy builds its own shapes when it is enabled (Instantiate).
  Collider2D(const Collider2D& o);
  ~Collider2D() override;

  // A trigger reports overlaps (OnTriggerEnter2D) and pushes nothing.
  bool isTrigger() const { return isTrigger_; }
  void SetTrigger(bool trigger);
  float friction() const { return friction_; }
  void SetFriction(float friction);
  float bounciness() const { return bounciness_; }  // 0: no bounce, 1: keeps its speed
  void SetBounciness(float bounciness);
  float density() const { return density_; }  // kilograms per square unit
  void SetDensity(float density);
  Vec2 offset() const { return offset_; }  // of the shape from the object, local units
  void SetOffset(Vec2 offset);

  // The object's Rigidbody2D, or nullptr for a static collider.
  Rigidbody2D* attachedRigidbody() const;
  // Whether the world point lies inside this collider's shape as simulated now; false while
  // it is disabled or its object inactive.
  bool OverlapPoint(Vec2 worldPoint) const;

  // The shape in local units (engine use).
  virtual void DescribeShape(detail::ShapeSink& sink) const = 0;

 protected:
  template <class C>
  static void DeclareBaseFields(FieldList<C>& f) {
    f.field("isTrigger", &Collider2D::isTrigger_)
        .field("friction", &Collider2D::friction_, 0, 100)
        .field("bounciness", &Collider2D::bounciness_, 0, 10)
        .field("density", &Collider2D::density_, 0, 1e5)
        .field("offset", &Collider2D::offset_, -kMaxShapeExtent, kMaxShapeExtent);
  }
  // Runs when enabled in an active object: its shapes join the object's body.
  void OnEnable() override;
  // Runs when disabled, deactivated or destroyed: its shapes are removed.
  void OnDisable() override;
  // Rebuilds the simulated shapes after a change of the shape's own settings.
  void ShapeChanged();

  detail::PhysicsBody* body_ = nullptr;  // set while its shapes are simulated

 private:
  friend class Box2DPhysics;
  bool isTrigger_ = false;
  float friction_ = 0.4f;
  float bounciness_ = 0.0f;
  float density_ = 1.0f;
  Vec2 offset_{};
};

class CircleCollider2D final : public Collider2D {
  TW_COMPONENT(CircleCollider2D)
 public:
  static void DeclareFields(FieldList<CircleCollider2D>& f) {
    DeclareBaseFields(f);
    f.field("radius", &CircleCollider2D::radius_, kMinShapeExtent, kMaxShapeExtent);
  }
  float radius() const { return radius_; }  // local units
  // Takes effect at once, for contacts of the next step and for queries made right after.
  void SetRadius(float radius);
  void DescribeShape(detail::ShapeSink& sink) const override;

 private:
  float radius_ = 0.5f;
};

class BoxCollider2D final : public Collider2D {
  TW_COMPONENT(BoxCollider2D)
 public:
  static void DeclareFields(FieldList<BoxCollider2D>& f) {
    DeclareBaseFields(f);
    f.field("size", &BoxCollider2D::size_, kMinShapeExtent, kMaxShapeExtent);
  }
  Vec2 size() const { return size_; }  // full width and height, local units
  void SetSize(Vec2 size);
  void DescribeShape(detail::ShapeSink& sink) const override;

 private:
  Vec2 size_{1, 1};
};

// The outline of a polygon collider, read from scene data as a list of [x, y] points; a
// file with an outline that crosses itself or has no area fails to load.
struct PolygonOutline {
  std::vector<Vec2> points;
};

template <>
struct FieldCodec<PolygonOutline> {
  static bool Read(const Json& j, PolygonOutline& out, LoadContext& ctx, std::string& err) {
    std::vector<Vec2> points;
    if (!FieldCodec<std::vector<Vec2>>::Read(j, points, ctx, err)) return false;
    for (const Vec2& p : points)
      if (!detail::InRange(p, -kMaxShapeExtent, kMaxShapeExtent))
        return err = "point out of range (" + detail::RangeText(-kMaxShapeExtent, kMaxShapeExtent) + ")", false;
    std::vector<std::vector<Vec2>> parts;
    if (!detail::SplitPolygon(points, parts, err)) return false;
    out.points = std::move(points);
    return true;
  }
};

// Any simple outline, concave ones included: it is split into convex parts. Without an
// outline (none given yet) it has no shape.
class PolygonCollider2D final : public Collider2D {
  TW_COMPONENT(PolygonCollider2D)
 public:
  static void DeclareFields(FieldList<PolygonCollider2D>& f) {
    DeclareBaseFields(f);
    f.field("points", &PolygonCollider2D::outline_);
  }
  const std::vector<Vec2>& points() const { return outline_.points; }  // local units
  // Replaces the outline; a bad one is logged and the old shape kept (returns false).
  bool SetPoints(std::vector<Vec2> points);
  void DescribeShape(detail::ShapeSink& sink) const override;

 private:
  PolygonOutline outline_;
};

// What a component hears about a first touch with another collider.
struct Collision2D {
  GameObject* gameObject = nullptr;     // the other object
  Collider2D* collider = nullptr;       // the other object's collider
  Rigidbody2D* rigidbody = nullptr;     // the other object's Rigidbody2D; nullptr when static
  Collider2D* otherCollider = nullptr;  // this object's own collider in the touch
  Vec2 relativeVelocity;                // the other body's velocity minus this one's, just before the touch
  Vec2 point;                           // where they touch, world units
};

class Physics2D {
 public:
  // World units per second squared; (0, -9.81) unless set. Kept across scene loads.
  static Vec2 gravity();
  static void SetGravity(Vec2 gravity);
  // The collider whose shape contains the point (triggers included), or nullptr. With several,
  // one on a dynamic or kinematic body wins over one on a static body; among equals the one
  // whose bounding-box centre is nearest the point wins.
  static Collider2D* OverlapPoint(Vec2 point);
  // Every collider whose shape overlaps the circle (triggers included), each once.
  static std::vector<Collider2D*> OverlapCircleAll(Vec2 centre, float radius);
};

class Physics {
 public:
  // The 3D gravity vector the game reads for aiming effects: (0, -9.81, 0).
  static Vec3 gravity() { return {0.0f, -9.81f, 0.0f}; }
};

}  // namespace tw
