// The collider components: their settings, and the shape each one describes to the engine.
#include "engine/box2d/Box2DPhysics.h"
#include "platform/log.h"

namespace tw {

// Each setting is stored in the component first and then passed to the physics system while body_
// is set, that is, while the collider is simulated. Geometry changes go through ShapeChanged and
// rebuild the shapes, material changes are copied onto the existing ones, and a circle's radius is
// resized in place. DescribeShape hands the geometry to a sink with the offset already added.
TW_REGISTER_COMPONENT(CircleCollider2D)
TW_REGISTER_COMPONENT(BoxCollider2D)
TW_REGISTER_COMPONENT(PolygonCollider2D)

Collider2D::Collider2D(const Collider2D& o)
    : Component(o),
      isTrigger_(o.isTrigger_),
      friction_(o.friction_),
      bounciness_(o.bounciness_),
      density_(o.density_),
      offset_(o.offset_) {}

// A collider destroyed while attached must leave its body's record, which holds a raw pointer to
// it.
Collider2D::~Collider2D() {
  if (body_) body_->system->DetachCollider(*this);
}

void Collider2D::OnEnable() {
  if (Box2DPhysics* physics = Box2DPhysics::Active()) physics->AttachCollider(*this);
}

void Collider2D::OnDisable() {
  if (body_) body_->system->DetachCollider(*this);
}

void Collider2D::ShapeChanged() {
  if (body_) body_->system->RebuildCollider(*this);
}

// The field is set before the call because ApplyMaterial reads the value from the component.
void Collider2D::SetTrigger(bool trigger) {
  isTrigger_ = trigger;
  if (body_) body_->system->ApplyMaterial(*this);
}

void Collider2D::SetFriction(float friction) {
  friction_ = friction;
  if (body_) body_->system->ApplyMaterial(*this);
}

void Collider2D::SetBounciness(float bounciness) {
  bounciness_ = bounciness;
  if (body_) body_->system->ApplyMaterial(*this);
}

void Collider2D::SetDensity(float density) {
  density_ = density;
  if (body_) body_->system->ApplyMaterial(*this);
}

void Collider2D::SetOffset(Vec2 offset) {
  offset_ = offset;
  ShapeChanged();
}

// Without a body record, the object's own component is looked up instead.
Rigidbody2D* Collider2D::attachedRigidbody() const {
  if (body_) return body_->rigidbody;
  return GetComponent<Rigidbody2D>();
}

bool Collider2D::OverlapPoint(Vec2 worldPoint) const {
  return body_ && body_->system->ColliderContains(*this, worldPoint);
}

// --- circle ---

void CircleCollider2D::SetRadius(float radius) {
  radius_ = radius;
  if (body_) body_->system->ResizeCircle(*this);
}

void CircleCollider2D::DescribeShape(detail::ShapeSink& sink) const { sink.Circle(offset(), radius_); }

// --- box ---

void BoxCollider2D::SetSize(Vec2 size) {
  size_ = size;
  ShapeChanged();
}

void BoxCollider2D::DescribeShape(detail::ShapeSink& sink) const {
  // The absolute value keeps the corners counter-clockwise when one side is negative: size (-2, 1)
  // at offset (1, 0) gives h = (1, 0.5) and corners from (0, -0.5) to (2, 0.5).
  const Vec2 h{std::fabs(size_.x) * 0.5f, std::fabs(size_.y) * 0.5f};
  const Vec2 o = offset();
  const Vec2 corners[4] = {
      {o.x - h.x, o.y - h.y}, {o.x + h.x, o.y - h.y}, {o.x + h.x, o.y + h.y}, {o.x - h.x, o.y + h.y}};
  sink.ConvexPolygon(corners, 4);
}

// --- polygon ---

bool PolygonCollider2D::SetPoints(std::vector<Vec2> points) {
  std::vector<std::vector<Vec2>> parts;
  std::string error;
  // This split only validates, before outline_ is touched, so a rejected outline leaves the old
  // shape in place. DescribeShape splits again, as the parts are not kept.
  if (!detail::SplitPolygon(points, parts, error)) {
    Log::Error("physics", gameObject().Path() + ": PolygonCollider2D outline rejected, shape kept: " + error);
    return false;
  }
  outline_.points = std::move(points);
  ShapeChanged();
  return true;
}

void PolygonCollider2D::DescribeShape(detail::ShapeSink& sink) const {
  if (outline_.points.empty()) return;  // not given yet (added from code, SetPoints follows)
  std::vector<std::vector<Vec2>> parts;
  std::string error;
  if (!detail::SplitPolygon(outline_.points, parts, error)) {
    Log::Error("physics", gameObject().Path() + ": PolygonCollider2D has no usable outline: " + error);
    return;
  }
  const Vec2 o = offset();
  for (auto& part : parts) {
    for (Vec2& p : part) p += o;
    sink.ConvexPolygon(part.data(), static_cast<int>(part.size()));
  }
}

}  // namespace tw
