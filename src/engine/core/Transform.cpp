/*
 * Derives world positions, rotations and scales from the local values each transform stores.
 * WorldPose climbs to the root and applies ChildPose on the way back down, so a read costs a step
 * per ancestor and sees the latest local values. World setters go the other way, through the
 * parent's pose, and store local values only. Rotation is carried down the tree about z alone, and
 * changes to local values are followed by Touch.
 */
#include <algorithm>
#include <cmath>

#include "platform/scene.h"

namespace tw {

namespace {
// World pose of a transform in the game's 2D view: position, rotation about z, scale.
struct Pose {
  Vec3 position;
  float rotation = 0;  // degrees
  Vec3 scale{1, 1, 1};
};

// Most objects are not turned: skip the library calls for an angle of zero. Exact, since
// cos(+-0) is 1 and sin(+-0) is +-0.
inline void CosSin(float rad, float& c, float& s) {
  if (rad == 0.0f) {
    c = 1.0f;
    s = rad;
    return;
  }
  c = std::cos(rad);
  s = std::sin(rad);
}

Pose ChildPose(const Pose& p, const Transform& t);

// A root's local values are its world values. The recursion ends only because SetParent refuses
// cycles.
Pose WorldPose(const Transform& t) {
  if (!t.parent()) return {t.localPosition(), t.localEulerAngles().z, t.localScale()};
  return ChildPose(WorldPose(*t.parent()), t);
}

// The world pose of `t` under a parent whose world pose is `p`.
Pose ChildPose(const Pose& p, const Transform& t) {
  const Vec3 lp = t.localPosition();
  const float rad = p.rotation * Mathf::Deg2Rad;
  float c, s;
  CosSin(rad, c, s);
  // The order is scale, turn, then shift. With the parent at (10, 0), turned 90 degrees and scaled
  // by 2, local (1, 0) becomes (2, 0), then (0, 2), then (10, 2).
  const float sx = lp.x * p.scale.x, sy = lp.y * p.scale.y;
  Pose w;
  w.position = {p.position.x + c * sx - s * sy, p.position.y + s * sx + c * sy, p.position.z + lp.z * p.scale.z};
  w.rotation = p.rotation + t.localEulerAngles().z;
  const Vec3 ls = t.localScale();
  w.scale = {p.scale.x * ls.x, p.scale.y * ls.y, p.scale.z * ls.z};
  return w;
}

// Undoes ChildPose in reverse order: shift, turn, then scale. In that example, world (10, 2)
// becomes (0, 2), then (2, 0), then local (1, 0).
Vec3 InversePoint(const Pose& p, Vec3 world) {
  const float rad = -p.rotation * Mathf::Deg2Rad;
  float c, s;
  CosSin(rad, c, s);
  const float dx = world.x - p.position.x, dy = world.y - p.position.y;
  const float rx = c * dx - s * dy, ry = s * dx + c * dy;
  // On an axis with almost no scale no local value can reach the point, so 0 is used instead of a
  // huge or infinite quotient.
  auto safeDiv = [](float a, float b) { return std::fabs(b) > 1e-8f ? a / b : 0.0f; };
  return {safeDiv(rx, p.scale.x), safeDiv(ry, p.scale.y), safeDiv(world.z - p.position.z, p.scale.z)};
}
}  // namespace

void Transform::SetLocalPosition(Vec3 p) {
  localPosition_ = p;
  Touch();
}
void Transform::SetLocalEulerAngles(Vec3 d) {
  localEuler_ = d;
  Touch();
}
void Transform::SetLocalScale(Vec3 s) {
  localScale_ = s;
  Touch();
}

Vec3 Transform::position() const { return WorldPose(*this).position; }

void Transform::SetPosition(Vec3 world) {
  localPosition_ = parent_ ? InversePoint(WorldPose(*parent_), world) : world;
  Touch();
}

float Transform::rotationZ() const { return WorldPose(*this).rotation; }

// Only z includes the ancestors' turns; x and y are the local angles. SetEulerAngles mirrors this
// by subtracting the parent's rotation from z alone.
Vec3 Transform::eulerAngles() const { return {localEuler_.x, localEuler_.y, rotationZ()}; }

void Transform::SetEulerAngles(Vec3 d) {
  const float parentZ = parent_ ? parent_->rotationZ() : 0.0f;
  localEuler_ = {d.x, d.y, d.z - parentZ};
  Touch();
}

Vec3 Transform::lossyScale() const { return WorldPose(*this).scale; }

void Transform::SetPositionXYAndRotationZ(Vec2 xy, float zDegrees, Vec2& newPosition, float& newRotationZ) {
  // The same arithmetic as SetPosition then SetEulerAngles then position() and rotationZ(),
  // with the parent's pose computed once.
  if (!parent_) {
    // Without a parent, local and world agree, so the depth is kept by reusing the local z.
    localPosition_ = {xy.x, xy.y, localPosition_.z};
    localEuler_ = {localEuler_.x, localEuler_.y, zDegrees - 0.0f};
    Touch();
    newPosition = {localPosition_.x, localPosition_.y};
    newRotationZ = localEuler_.z;
    return;
  }
  const Pose parent = WorldPose(*parent_);
  // The world depth is taken before the local position is overwritten, so that moving in x and y
  // keeps it.
  const float z = ChildPose(parent, *this).position.z;
  localPosition_ = InversePoint(parent, {xy.x, xy.y, z});
  localEuler_ = {localEuler_.x, localEuler_.y, zDegrees - parent.rotation};
  Touch();
  // The results are computed back from the stored local values, so they carry the same rounding a
  // later position() or rotationZ() would show.
  const Pose now = ChildPose(parent, *this);
  newPosition = {now.position.x, now.position.y};
  newRotationZ = now.rotation;
}

// One climb serves all three values, where the separate getters would each make their own.
void Transform::GetWorldPose(Vec3& position, float& rotationZ, Vec3& scale) const {
  const Pose p = WorldPose(*this);
  position = p.position;
  rotationZ = p.rotation;
  scale = p.scale;
}

Vec3 Transform::forward() const {
  // The local z axis after the x (pitch) and y (yaw) turns; the game only reads its x.
  const float ax = localEuler_.x * Mathf::Deg2Rad, ay = localEuler_.y * Mathf::Deg2Rad;
  // Uses this transform's own angles and ignores its parents. No turn gives (0, 0, 1); a yaw of 90
  // gives about (1, 0, 0).
  return {std::sin(ay) * std::cos(ax), -std::sin(ax), std::cos(ay) * std::cos(ax)};
}

void Transform::Rotate(float zDegrees) {
  // The angle is not wrapped: 350 plus 20 is kept as 370.
  localEuler_.z += zDegrees;
  Touch();
}

Vec3 Transform::TransformPoint(Vec3 local) const {
  const Pose p = WorldPose(*this);
  const float rad = p.rotation * Mathf::Deg2Rad;
  float c, s;
  CosSin(rad, c, s);
  const float sx = local.x * p.scale.x, sy = local.y * p.scale.y;
  return {p.position.x + c * sx - s * sy, p.position.y + s * sx + c * sy, p.position.z + local.z * p.scale.z};
}

Vec3 Transform::InverseTransformPoint(Vec3 world) const { return InversePoint(WorldPose(*this), world); }

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= static_cast<int>(children_.size())) return nullptr;
  return children_[static_cast<std::size_t>(index)];
}

int Transform::GetSiblingIndex() const {
  if (!parent_) return 0;
  const auto& s = parent_->children_;
  // A linear search of the parent's list, in the order the children were attached.
  return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

// Walks down one level per name, matching direct children only and taking the first of equal
// names. "a/b" looks for "a" here, then "b" under it; any miss gives null, and an empty path gives
// this transform.
Transform* Transform::Find(std::string_view path) const {
  const Transform* at = this;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : at->children_)
      if (c->gameObject().name == name) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    at = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Transform*>(at);
}

}  // namespace tw
