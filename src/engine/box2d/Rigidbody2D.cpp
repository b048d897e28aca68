// Rigidbody2D: the settings live in the component; while the object is simulated they are
// mirrored onto its Box2D body.
#include "engine/box2d/Box2DPhysics.h"

namespace tw {

// Setters store the value in the component and, while body_ is set, mirror it onto the Box2D body.
// Velocity and position are read from the body while simulated, since stepping changes them there.
// Angular speed is in degrees here and in radians in Box2D.
TW_REGISTER_COMPONENT(Rigidbody2D)

Rigidbody2D::Rigidbody2D(const Rigidbody2D& o)
    : Component(o),
      bodyType_(o.bodyType_),
      gravityScale_(o.gravityScale_),
      linearDrag_(o.linearDrag_),
      angularDrag_(o.angularDrag_),
      fixedRotation_(o.fixedRotation_),
      bullet_(o.bullet_) {}

Rigidbody2D::~Rigidbody2D() {
  if (body_) body_->system->DetachRigidbody(*this);
}

void Rigidbody2D::OnEnable() {
  if (Box2DPhysics* physics = Box2DPhysics::Active()) physics->AttachRigidbody(*this);
}

void Rigidbody2D::OnDisable() {
  if (body_) body_->system->DetachRigidbody(*this);
}

void Rigidbody2D::SetBodyType(RigidbodyType2D type) {
  bodyType_ = type;
  if (body_) body_->system->ApplySettings(*this);
}

void Rigidbody2D::SetKinematic(bool kinematic) {
  SetBodyType(kinematic ? RigidbodyType2D::Kinematic : RigidbodyType2D::Dynamic);
}

// velocity_ holds only the last value set through this component, so it serves just while there is
// no body.
Vec2 Rigidbody2D::velocity() const {
  if (!body_) return velocity_;
  const b2Vec2 v = body_->body->GetLinearVelocity();
  return {v.x, v.y};
}

void Rigidbody2D::SetVelocity(Vec2 v) {
  velocity_ = v;
  if (body_) body_->body->SetLinearVelocity(b2Vec2(v.x, v.y));
}

float Rigidbody2D::angularVelocity() const {
  return body_ ? body_->body->GetAngularVelocity() * Mathf::Rad2Deg : angularVelocity_;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond) {
  angularVelocity_ = degreesPerSecond;
  // For example, 180 degrees per second reaches Box2D as about 3.14 radians per second.
  if (body_) body_->body->SetAngularVelocity(degreesPerSecond * Mathf::Deg2Rad);
}

void Rigidbody2D::SetGravityScale(float scale) {
  gravityScale_ = scale;
  if (body_) body_->body->SetGravityScale(scale);
}

void Rigidbody2D::SetLinearDrag(float drag) {
  linearDrag_ = drag;
  if (body_) body_->body->SetLinearDamping(drag);
}

void Rigidbody2D::SetAngularDrag(float drag) {
  angularDrag_ = drag;
  if (body_) body_->body->SetAngularDamping(drag);
}

void Rigidbody2D::SetFixedRotation(bool fixed) {
  fixedRotation_ = fixed;
  if (!body_) return;
  body_->body->SetFixedRotation(fixed);
  // Box2D recomputes the mass from the shapes when the lock changes, which would lose the kept
  // mass of a dynamic body with no enabled collider, so UpdateMass must come afterwards.
  body_->system->UpdateMass(*body_);
}

void Rigidbody2D::SetBullet(bool bullet) {
  bullet_ = bullet;
  if (body_) body_->body->SetBullet(bullet);
}

float Rigidbody2D::mass() const {
  if (!body_) return 0.0f;
  const b2Body& b = *body_->body;
  if (b.GetType() == b2_dynamicBody) return b.GetMass();
  // Box2D gives kinematic and static bodies no mass; report what the colliders weigh.
  float m = 0;
  // Each shape's mass is its density times its area, so a 1 by 2 box of density 3 adds 6.
  for (const b2Fixture* f = b.GetFixtureList(); f; f = f->GetNext()) {
    b2MassData md;
    f->GetMassData(&md);
    m += md.mass;
  }
  return m;
}

// Without a body the push is dropped, not stored. An impulse changes velocity at once: 10 on a 2
// kg body adds 5 m/s. The same value as a force acts over the next step, adding 0.1 m/s in 0.02 s.
// Box2D ignores both on bodies that are not dynamic; the true argument wakes a sleeping one.
void Rigidbody2D::AddForce(Vec2 force, ForceMode2D mode) {
  if (!body_) return;
  const b2Vec2 f(force.x, force.y);
  if (mode == ForceMode2D::Impulse)
    body_->body->ApplyLinearImpulseToCenter(f, true);
  else
    body_->body->ApplyForceToCenter(f, true);  // Box2D clears forces after each step
}

// While simulated this is the body's position, which lags behind a transform moved since the last
// sync.
Vec2 Rigidbody2D::position() const {
  if (!body_) return transform().position().xy();
  const b2Vec2 p = body_->body->GetPosition();
  return {p.x, p.y};
}

void Rigidbody2D::WakeUp() {
  if (body_) body_->body->SetAwake(true);
}

}  // namespace tw
