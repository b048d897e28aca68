#include "engine/box2d/Box2DPhysics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/log.h"

namespace tw {

using L = detail::Lifecycle;
using detail::PhysicsBody;

namespace {

// Corners of a convex part closer than this (world units) are one corner for Box2D, and a
// part must cover more than kMinPartArea; smaller ones are left out rather than handed to
// Box2D as broken polygons.
constexpr float kWeldDistance = 0.5f * b2_linearSlop;
constexpr float kMinPartArea = b2_linearSlop * b2_linearSlop;

b2BodyType ToBox2D(RigidbodyType2D t) {
  switch (t) {
    case RigidbodyType2D::Dynamic:
      return b2_dynamicBody;
    case RigidbodyType2D::Kinematic:
      return b2_kinematicBody;
    case RigidbodyType2D::Static:
      return b2_staticBody;
  }
  return b2_staticBody;
}

Collider2D* ColliderOf(const b2Fixture* f) {
  return reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
}

float CircleScale(Vec2 scale) { return std::max(std::fabs(scale.x), std::fabs(scale.y)); }

// Builds Box2D fixtures from a collider's local shape, scaled by the object's lossy scale.
class FixtureBuilder final : public detail::ShapeSink {
 public:
  FixtureBuilder(b2Body& body, const Collider2D& collider, Vec2 scale) : body_(body), scale_(scale) {
    def_.isSensor = collider.isTrigger();
    def_.friction = collider.friction();
    def_.restitution = collider.bounciness();
    def_.density = collider.density();
    def_.userData.pointer = reinterpret_cast<std::uintptr_t>(&collider);
  }

  void Circle(Vec2 centre, float radius) override {
    b2CircleShape s;
    s.m_p.Set(centre.x * scale_.x, centre.y * scale_.y);
    s.m_radius = radius * CircleScale(scale_);
    if (!(s.m_radius > 0.0f)) {
      ++skipped;
      return;
    }
    def_.shape = &s;
    body_.CreateFixture(&def_);
  }

  void ConvexPolygon(const Vec2* points, int count) override {
    b2Vec2 v[b2_maxPolygonVertices];
    int n = 0;
    for (int i = 0; i < count && n < b2_maxPolygonVertices; ++i) {
      const b2Vec2 q(points[i].x * scale_.x, points[i].y * scale_.y);
      bool repeated = false;
      for (int k = 0; k < n && !repeated; ++k) repeated = b2DistanceSquared(q, v[k]) < kWeldDistance * kWeldDistance;
      if (!repeated) v[n++] = q;
    }
    float twiceArea = 0;
    for (int i = 0; i < n; ++i) twiceArea += b2Cross(v[i], v[(i + 1) % n]);
    if (n < 3 || std::fabs(twiceArea) * 0.5f <= kMinPartArea) {
      ++skipped;
      return;
    }
    b2PolygonShape s;
    s.Set(v, n);  // also puts a mirrored (negatively scaled) part back into counter-clockwise order
    def_.shape = &s;
    body_.CreateFixture(&def_);
  }

  int skipped = 0;

 private:
  b2Body& body_;
  Vec2 scale_;
  b2FixtureDef def_;
};

// The bounding-box centre of a collider's shapes as simulated now.
b2Vec2 CentreOf(const Collider2D& collider, const b2Body& body) {
  b2AABB box;
  bool any = false;
  for (const b2Fixture* f = body.GetFixtureList(); f; f = f->GetNext()) {
    if (ColliderOf(f) != &collider) continue;
    for (int child = 0; child < f->GetShape()->GetChildCount(); ++child) {
      b2AABB part;
      f->GetShape()->ComputeAABB(&part, body.GetTransform(), child);
      if (any) {
        box.Combine(part);
      } else {
        box = part;
        any = true;
      }
    }
  }
  return any ? box.GetCenter() : body.GetPosition();
}

}  // namespace

Box2DPhysics::Box2DPhysics() {
  contacts_.reserve(64);
  touching_.reserve(64);
}

Box2DPhysics::~Box2DPhysics() {
  // Components may outlive the system (a test's world torn down after it): unhook them.
  for (auto& rec : bodies_) {
    if (rec->rigidbody) rec->rigidbody->body_ = nullptr;
    for (Collider2D* c : rec->colliders) c->body_ = nullptr;
  }
  bodies_.clear();
  world_.reset();
}

Box2DPhysics* Box2DPhysics::Active() {
  if (!World::Exists()) return nullptr;
  return dynamic_cast<Box2DPhysics*>(World::Current().physics());
}

b2World& Box2DPhysics::EnsureWorld() {
  if (!world_) {
    world_ = std::make_unique<b2World>(b2Vec2(gravity_.x, gravity_.y));
    world_->SetContactListener(this);
  }
  return *world_;
}

void Box2DPhysics::SetGravity(Vec2 g) {
  gravity_ = g;
  if (world_) world_->SetGravity(b2Vec2(g.x, g.y));
}

// --- bodies ---

PhysicsBody* Box2DPhysics::BodyOf(const GameObject& object) {
  for (const auto& c : object.components()) {
    if (auto* rb = dynamic_cast<const Rigidbody2D*>(c.get()); rb && rb->body_) return rb->body_;
    if (auto* col = dynamic_cast<const Collider2D*>(c.get()); col && col->body_) return col->body_;
  }
  return nullptr;
}

PhysicsBody& Box2DPhysics::CreateBody(GameObject& object) {
  auto rec = std::make_unique<PhysicsBody>();
  rec->system = this;
  rec->object = &object;
  rec->index = bodies_.size();
  const Transform& t = object.transform();
  const Vec3 p = t.position();
  const float rot = t.rotationZ();
  const Vec3 s = t.lossyScale();
  rec->builtScale = {s.x, s.y};
  rec->syncedPosition = p.xy();
  rec->syncedRotation = rot;
  rec->previousPosition = rec->currentPosition = p.xy();
  rec->previousAngle = rec->currentAngle = rot * Mathf::Deg2Rad;

  b2BodyDef def;
  def.position.Set(p.x, p.y);
  def.angle = rot * Mathf::Deg2Rad;
  def.type = b2_staticBody;
  // The object's Rigidbody2D may not have been enabled yet (it comes later in the list):
  // the body starts with its settings, and the Rigidbody2D takes it over when enabled.
  if (const Rigidbody2D* rb = object.GetComponent<Rigidbody2D>(); rb && rb->enabled()) {
    def.type = ToBox2D(rb->bodyType_);
    def.gravityScale = rb->gravityScale_;
    def.linearDamping = rb->linearDrag_;
    def.angularDamping = rb->angularDrag_;
    def.fixedRotation = rb->fixedRotation_;
    def.bullet = rb->bullet_;
    def.linearVelocity.Set(rb->velocity_.x, rb->velocity_.y);
    def.angularVelocity = rb->angularVelocity_ * Mathf::Deg2Rad;
  }
  def.userData.pointer = reinterpret_cast<std::uintptr_t>(rec.get());
  rec->body = EnsureWorld().CreateBody(&def);
  bodies_.push_back(std::move(rec));
  return *bodies_.back();
}

void Box2DPhysics::DestroyBody(PhysicsBody& rec) {
  if (rec.rigidbody) rec.rigidbody->body_ = nullptr;
  for (Collider2D* c : rec.colliders) c->body_ = nullptr;
  world_->DestroyBody(rec.body);  // ends its touches (EndContact) first
  const std::size_t i = rec.index;
  if (i + 1 != bodies_.size()) {
    bodies_[i] = std::move(bodies_.back());
    bodies_[i]->index = i;
  }
  bodies_.pop_back();  // `rec` is gone now
}

void Box2DPhysics::BuildFixtures(PhysicsBody& rec, Collider2D& collider) {
  FixtureBuilder builder(*rec.body, collider, rec.builtScale);
  collider.DescribeShape(builder);
  if (builder.skipped > 0)
    Log::Warningf("physics", "{}: {} part(s) of the {} are too small at scale ({}, {}) and are left out",
                  rec.object->Path(), builder.skipped, collider.Type().name, rec.builtScale.x, rec.builtScale.y);
  UpdateMass(rec);
}

void Box2DPhysics::DestroyFixtures(PhysicsBody& rec, const Collider2D& collider) {
  b2Fixture* f = rec.body->GetFixtureList();
  while (f) {
    b2Fixture* next = f->GetNext();
    if (ColliderOf(f) == &collider) rec.body->DestroyFixture(f);
    f = next;
  }
  UpdateMass(rec);
}

void Box2DPhysics::UpdateMass(PhysicsBody& rec) {
  b2Body& b = *rec.body;
  // Box2D weighs a dynamic body by its shapes alone and leaves one without shapes at zero
  // mass, which gravity and forces then cannot move; kinematic and static bodies weigh
  // nothing to Box2D, so their colliders are summed here as well.
  b2MassData shapes{0.0f, b2Vec2(0.0f, 0.0f), 0.0f};
  for (const b2Fixture* f = b.GetFixtureList(); f; f = f->GetNext()) {
    b2MassData part;
    f->GetMassData(&part);
    shapes.mass += part.mass;
    shapes.center += part.mass * part.center;
    shapes.I += part.I;
  }
  if (shapes.mass > 0.0f) {
    shapes.center *= 1.0f / shapes.mass;
    rec.keptMass = shapes;
    if (b.GetType() == b2_dynamicBody) b.ResetMassData();
  } else if (b.GetType() == b2_dynamicBody) {
    b.SetMassData(&rec.keptMass);
  }
}

void Box2DPhysics::AttachCollider(Collider2D& collider) {
  if (collider.body_) return;
  PhysicsBody* rec = BodyOf(collider.gameObject());
  if (!rec) rec = &CreateBody(collider.gameObject());
  rec->colliders.push_back(&collider);
  collider.body_ = rec;
  BuildFixtures(*rec, collider);
}

// Also reached from the collider's destructor when a world is torn down without hooks: it
// must not look at the (half-destroyed) object.
void Box2DPhysics::DetachCollider(Collider2D& collider) {
  PhysicsBody* rec = collider.body_;
  if (!rec) return;
  DestroyFixtures(*rec, collider);
  std::erase(rec->colliders, &collider);
  collider.body_ = nullptr;
  if (rec->colliders.empty() && !rec->rigidbody) DestroyBody(*rec);
}

void Box2DPhysics::AttachRigidbody(Rigidbody2D& rb) {
  if (!rb.body_) {
    PhysicsBody* rec = BodyOf(rb.gameObject());
    if (!rec) rec = &CreateBody(rb.gameObject());
    if (rec->rigidbody && rec->rigidbody != &rb) {
      Log::Warning("physics", rb.gameObject().Path() + ": more than one Rigidbody2D; only the first moves the object");
      return;
    }
    rec->rigidbody = &rb;
    rb.body_ = rec;
  }
  ApplySettings(rb);
  rb.body_->body->SetLinearVelocity(b2Vec2(rb.velocity_.x, rb.velocity_.y));
  rb.body_->body->SetAngularVelocity(rb.angularVelocity_ * Mathf::Deg2Rad);
}

// Like DetachCollider, safe from the destructor.
void Box2DPhysics::DetachRigidbody(Rigidbody2D& rb) {
  PhysicsBody* rec = rb.body_;
  if (!rec) return;
  const b2Vec2 v = rec->body->GetLinearVelocity();
  rb.velocity_ = {v.x, v.y};
  rb.angularVelocity_ = rec->body->GetAngularVelocity() * Mathf::Rad2Deg;
  rec->rigidbody = nullptr;
  rb.body_ = nullptr;
  if (rec->colliders.empty()) {
    DestroyBody(*rec);
  } else {
    rec->body->SetType(b2_staticBody);
    rec->hasHistory = false;
  }
}

void Box2DPhysics::ApplySettings(Rigidbody2D& rb) {
  b2Body& b = *rb.body_->body;
  const b2BodyType type = ToBox2D(rb.bodyType_);
  if (b.GetType() != type) {
    b.SetType(type);  // wakes the body; a static one loses its velocity
    // SetType alone leaves new pairs to be found after the next step's solve; re-placing
    // the body where it is makes that step see them (a thrown ball inside a trigger).
    b.SetTransform(b.GetPosition(), b.GetAngle());
    rb.body_->hasHistory = false;
  }
  b.SetGravityScale(rb.gravityScale_);
  b.SetLinearDamping(rb.linearDrag_);
  b.SetAngularDamping(rb.angularDrag_);
  b.SetFixedRotation(rb.fixedRotation_);
  b.SetBullet(rb.bullet_);
  UpdateMass(*rb.body_);  // changing the type or the rotation lock re-weighs the body from its shapes
}

void Box2DPhysics::RebuildCollider(Collider2D& collider) {
  PhysicsBody* rec = collider.body_;
  if (!rec) return;
  DestroyFixtures(*rec, collider);
  BuildFixtures(*rec, collider);
  if (rec->body->GetType() != b2_staticBody) rec->body->SetAwake(true);
}

void Box2DPhysics::ResizeCircle(CircleCollider2D& circle) {
  PhysicsBody* rec = circle.body_;
  if (!rec) return;
  const float radius = circle.radius() * CircleScale(rec->builtScale);
  bool resized = false;
  for (b2Fixture* f = rec->body->GetFixtureList(); f; f = f->GetNext())
    if (ColliderOf(f) == &circle && f->GetType() == b2Shape::e_circle) {
      f->GetShape()->m_radius = radius;
      resized = true;
    }
  if (!resized || !(radius > 0.0f)) {
    RebuildCollider(circle);  // from or to no shape at all
    return;
  }
  b2Body& b = *rec->body;
  UpdateMass(*rec);
  // Re-placing the body at its own pose refreshes its broad-phase boxes, so the new size
  // counts for queries now and for new touches in the next step.
  b.SetTransform(b.GetPosition(), b.GetAngle());
  if (b.GetType() != b2_staticBody) b.SetAwake(true);
}

void Box2DPhysics::ApplyMaterial(Collider2D& collider) {
  PhysicsBody* rec = collider.body_;
  if (!rec) return;
  for (b2Fixture* f = rec->body->GetFixtureList(); f; f = f->GetNext()) {
    if (ColliderOf(f) != &collider) continue;
    f->SetSensor(collider.isTrigger());
    f->SetFriction(collider.friction());
    f->SetRestitution(collider.bounciness());
    f->SetDensity(collider.density());
  }
  UpdateMass(*rec);
}

// --- transforms ---

void Box2DPhysics::SyncOne(PhysicsBody& rec) {
  const Transform& t = rec.object->transform();
  Vec3 p, s;
  float rot;
  t.GetWorldPose(p, rot, s);
  if (s.x != rec.builtScale.x || s.y != rec.builtScale.y) {
    rec.builtScale = {s.x, s.y};
    for (Collider2D* c : rec.colliders) {
      DestroyFixtures(rec, *c);
      BuildFixtures(rec, *c);
    }
    if (rec.body->GetType() != b2_staticBody) rec.body->SetAwake(true);
  }
  if (p.x == rec.syncedPosition.x && p.y == rec.syncedPosition.y && rot == rec.syncedRotation) return;
  // Game code moved the object: teleport the body there (keeping its velocity).
  rec.body->SetTransform(b2Vec2(p.x, p.y), rot * Mathf::Deg2Rad);
  if (rec.body->GetType() != b2_staticBody) rec.body->SetAwake(true);
  rec.syncedPosition = p.xy();
  rec.syncedRotation = rot;
  rec.previousPosition = rec.currentPosition = p.xy();
  rec.previousAngle = rec.currentAngle = rot * Mathf::Deg2Rad;
}

void Box2DPhysics::SyncTransforms() {
  if (Transform::Epoch() == syncedEpoch_) return;
  // Only bodies whose object or one of its parents moved since the last sync can differ.
  for (std::size_t i = 0; i < bodies_.size(); ++i)
    if (bodies_[i]->object->transform().ChangedSince(syncedEpoch_)) SyncOne(*bodies_[i]);
  syncedEpoch_ = Transform::Epoch();
}

void Box2DPhysics::WriteBack() {
  for (auto& recPtr : bodies_) {
    PhysicsBody& rec = *recPtr;
    const b2Body& b = *rec.body;
    if (b.GetType() == b2_staticBody) continue;
    const b2Vec2 p = b.GetPosition();
    const float a = b.GetAngle();
    rec.currentPosition = {p.x, p.y};
    rec.currentAngle = a;
    rec.hasHistory = true;
    if (rec.currentPosition == rec.previousPosition && a == rec.previousAngle) continue;  // at rest
    rec.object->transform().SetPositionXYAndRotationZ({p.x, p.y}, a * Mathf::Rad2Deg, rec.syncedPosition,
                                                      rec.syncedRotation);
  }
  syncedEpoch_ = Transform::Epoch();
}

bool Box2DPhysics::InterpolatedPose(const GameObject& object, float alpha, Vec3& position, float& rotationZ) const {
  const PhysicsBody* rec = BodyOf(object);
  if (!rec || rec->system != this || !rec->hasHistory || rec->body->GetType() == b2_staticBody) return false;
  const Transform& t = object.transform();
  const Vec3 now = t.position();
  // Moved by game code since the last step: the transform is the truth until the next one.
  if (Transform::Epoch() != syncedEpoch_ &&
      (now.x != rec->syncedPosition.x || now.y != rec->syncedPosition.y || t.rotationZ() != rec->syncedRotation))
    return false;
  alpha = Mathf::Clamp01(alpha);
  const Vec2 p = rec->previousPosition + (rec->currentPosition - rec->previousPosition) * alpha;
  position = {p.x, p.y, now.z};
  rotationZ = (rec->previousAngle + (rec->currentAngle - rec->previousAngle) * alpha) * Mathf::Rad2Deg;
  return true;
}

// --- stepping and contacts ---

void Box2DPhysics::Step(float seconds) {
  if (!world_) return;  // nothing has been simulated in this scene yet
  SyncTransforms();
  for (auto& rec : bodies_) {
    const b2Vec2 p = rec->body->GetPosition();
    rec->previousPosition = {p.x, p.y};
    rec->previousAngle = rec->body->GetAngle();
  }
  contacts_.clear();
  if (observer_) observer_->BeforeStep(*world_, seconds);
  world_->Step(seconds, kVelocityIterations, kPositionIterations);
  if (observer_) observer_->AfterStep(*world_);
  WriteBack();
  Deliver();
}

void Box2DPhysics::BeginContact(b2Contact* contact) {
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  Collider2D* ca = ColliderOf(fa);
  Collider2D* cb = ColliderOf(fb);
  if (!ca || !cb || ca == cb) return;
  const Collider2D* low = std::min(ca, cb, std::less<>());
  const Collider2D* high = std::max(ca, cb, std::less<>());
  // A polygon made of several parts touches through several fixture pairs: only the first
  // counts as the colliders' first touch.
  for (TouchingPair& pair : touching_)
    if (pair.low == low && pair.high == high) {
      ++pair.fixtures;
      return;
    }
  touching_.push_back({low, high, 1});

  PendingContact pc;
  pc.a = ca;
  pc.b = cb;
  pc.trigger = fa->IsSensor() || fb->IsSensor();
  const b2Body* ba = fa->GetBody();
  const b2Body* bb = fb->GetBody();
  pc.velocityA = {ba->GetLinearVelocity().x, ba->GetLinearVelocity().y};
  pc.velocityB = {bb->GetLinearVelocity().x, bb->GetLinearVelocity().y};
  const int points = contact->GetManifold()->pointCount;
  if (!pc.trigger && points > 0) {
    b2WorldManifold wm;
    contact->GetWorldManifold(&wm);
    b2Vec2 sum(0, 0);
    for (int i = 0; i < points; ++i) sum += wm.points[i];
    pc.point = {sum.x / points, sum.y / points};
  } else {
    const b2Vec2 mid = 0.5f * (ba->GetPosition() + bb->GetPosition());
    pc.point = {mid.x, mid.y};
  }
  contacts_.push_back(pc);
}

void Box2DPhysics::EndContact(b2Contact* contact) {
  const Collider2D* ca = ColliderOf(contact->GetFixtureA());
  const Collider2D* cb = ColliderOf(contact->GetFixtureB());
  const Collider2D* low = std::min(ca, cb, std::less<>());
  const Collider2D* high = std::max(ca, cb, std::less<>());
  for (std::size_t i = 0; i < touching_.size(); ++i)
    if (touching_[i].low == low && touching_[i].high == high) {
      if (--touching_[i].fixtures == 0) {
        touching_[i] = touching_.back();
        touching_.pop_back();
      }
      return;
    }
}

void Box2DPhysics::Deliver() {
  // Index loop over a buffer no handler can grow: first touches are only recorded in Step.
  for (std::size_t i = 0; i < contacts_.size(); ++i) {
    const PendingContact pc = contacts_[i];
    for (int side = 0; side < 2; ++side) {
      const Ref<Collider2D>& selfRef = side == 0 ? pc.a : pc.b;
      const Ref<Collider2D>& otherRef = side == 0 ? pc.b : pc.a;
      Collider2D* self = selfRef.get();
      Collider2D* other = otherRef.get();
      if (!Simulated(self) || !Simulated(other)) continue;  // switched off by an earlier handler
      GameObject& receiver = self->gameObject();
      Collision2D col;
      if (!pc.trigger) {
        col.gameObject = &other->gameObject();
        col.collider = other;
        col.rigidbody = other->attachedRigidbody();
        col.otherCollider = self;
        col.relativeVelocity = side == 0 ? pc.velocityB - pc.velocityA : pc.velocityA - pc.velocityB;
        col.point = pc.point;
      }
      // Components added by a handler are not told about this touch.
      const std::size_t count = receiver.components().size();
      for (std::size_t k = 0; k < count && k < receiver.components().size(); ++k) {
        if (!Simulated(selfRef.get()) || !Simulated(otherRef.get())) break;
        Component& c = *receiver.components()[k];
        if (!L::Awoken(c)) continue;
        if (pc.trigger)
          L::OnTriggerEnter2D(c, *other);
        else
          L::OnCollisionEnter2D(c, col);
      }
    }
  }
  contacts_.clear();
}

// --- scenes ---

void Box2DPhysics::OnSceneUnloaded() {
  contacts_.clear();
  if (bodies_.empty()) {
    touching_.clear();
    world_.reset();
    return;
  }
  RebuildWorld();  // objects kept across the load move to a fresh world
}

void Box2DPhysics::RebuildWorld() {
  struct Saved {
    b2BodyDef def;
  };
  std::vector<Saved> saved(bodies_.size());
  for (std::size_t i = 0; i < bodies_.size(); ++i) {
    const b2Body& b = *bodies_[i]->body;
    b2BodyDef& d = saved[i].def;
    d.type = b.GetType();
    d.position = b.GetPosition();
    d.angle = b.GetAngle();
    d.linearVelocity = b.GetLinearVelocity();
    d.angularVelocity = b.GetAngularVelocity();
    d.linearDamping = b.GetLinearDamping();
    d.angularDamping = b.GetAngularDamping();
    d.gravityScale = b.GetGravityScale();
    d.fixedRotation = b.IsFixedRotation();
    d.bullet = b.IsBullet();
    d.awake = b.IsAwake();
    d.userData.pointer = reinterpret_cast<std::uintptr_t>(bodies_[i].get());
  }
  touching_.clear();
  world_.reset();  // frees every body without callbacks
  b2World& w = EnsureWorld();
  for (std::size_t i = 0; i < bodies_.size(); ++i) {
    PhysicsBody& rec = *bodies_[i];
    rec.body = w.CreateBody(&saved[i].def);
    rec.hasHistory = false;
    for (Collider2D* c : rec.colliders) BuildFixtures(rec, *c);
  }
}

// --- queries ---

Collider2D* Box2DPhysics::OverlapPoint(Vec2 point) {
  if (!world_) return nullptr;
  SyncTransforms();
  struct Query final : b2QueryCallback {
    b2Vec2 p;
    Collider2D* best = nullptr;
    bool bestMoving = false;
    float bestDistance = std::numeric_limits<float>::infinity();
    bool ReportFixture(b2Fixture* f) override {
      if (!f->TestPoint(p)) return true;
      Collider2D* c = ColliderOf(f);
      const b2Body& body = *f->GetBody();
      const bool moving = body.GetType() != b2_staticBody;
      const float d = b2DistanceSquared(CentreOf(*c, body), p);
      if (!best || (moving && !bestMoving) || (moving == bestMoving && d < bestDistance)) {
        best = c;
        bestMoving = moving;
        bestDistance = d;
      }
      return true;
    }
  } q;
  q.p.Set(point.x, point.y);
  b2AABB box;
  box.lowerBound.Set(point.x - b2_epsilon, point.y - b2_epsilon);
  box.upperBound.Set(point.x + b2_epsilon, point.y + b2_epsilon);
  world_->QueryAABB(&q, box);
  return q.best;
}

void Box2DPhysics::OverlapCircle(Vec2 centre, float radius, std::vector<Collider2D*>& out) {
  out.clear();
  if (!world_) return;
  SyncTransforms();
  struct Query final : b2QueryCallback {
    b2CircleShape circle;
    b2Transform identity;
    std::vector<Collider2D*>* out = nullptr;
    bool ReportFixture(b2Fixture* f) override {
      Collider2D* c = ColliderOf(f);
      if (std::find(out->begin(), out->end(), c) != out->end()) return true;
      const b2Shape* shape = f->GetShape();
      for (int child = 0; child < shape->GetChildCount(); ++child)
        if (b2TestOverlap(&circle, 0, shape, child, identity, f->GetBody()->GetTransform())) {
          out->push_back(c);
          break;
        }
      return true;
    }
  } q;
  q.circle.m_p.Set(centre.x, centre.y);
  q.circle.m_radius = std::max(radius, 0.0f);
  q.identity.SetIdentity();
  q.out = &out;
  b2AABB box;
  box.lowerBound.Set(centre.x - q.circle.m_radius, centre.y - q.circle.m_radius);
  box.upperBound.Set(centre.x + q.circle.m_radius, centre.y + q.circle.m_radius);
  world_->QueryAABB(&q, box);
}

bool Box2DPhysics::ColliderContains(const Collider2D& collider, Vec2 point) {
  SyncTransforms();
  const PhysicsBody* rec = collider.body_;
  if (!rec) return false;
  const b2Vec2 p(point.x, point.y);
  for (const b2Fixture* f = rec->body->GetFixtureList(); f; f = f->GetNext())
    if (ColliderOf(f) == &collider && f->TestPoint(p)) return true;
  return false;
}

}  // namespace tw
