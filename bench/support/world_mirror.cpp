/*
 * Turns a live b2World into a list of changes per body and applies that list to a second, plain
 * b2World. Just before a step the recorder compares the bodies with the state it last knew and
 * writes what differs into the script; after the step it takes over what the step itself moved, so
 * that is not recorded as a change. The replay finds its bodies by script id and puts initial
 * bodies and later changes through the same Apply. BeforeStep must precede AfterStep, and Build
 * must precede stepping. In lockstep the replay reads the recorder's own growing script.
 */
#include "support/world_mirror.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "support/stats.h"

namespace bench {

namespace {

// The game's record of a body (Box2D 2.4 has no const accessor).
std::uintptr_t UserOf(const b2Body* b) { return const_cast<b2Body*>(b)->GetUserData().pointer; }

bool SameFilter(const b2Filter& a, const b2Filter& b) {
  return a.categoryBits == b.categoryBits && a.maskBits == b.maskBits && a.groupIndex == b.groupIndex;
}

// Compared exactly, without a tolerance: a mass that differs in its last bit already counts as
// re-weighed.
bool SameMass(const b2MassData& a, const b2MassData& b) {
  return a.mass == b.mass && a.center == b.center && a.I == b.I;
}

// Copies the values out, so the state stays usable after the game destroys the fixture. A shape
// that is neither circle nor polygon ends the whole program.
FixtureState ReadFixture(const b2Fixture& f) {
  FixtureState s;
  const b2Shape* shape = f.GetShape();
  s.type = shape->GetType();
  s.radius = shape->m_radius;
  if (s.type == b2Shape::e_circle) {
    s.centre = static_cast<const b2CircleShape*>(shape)->m_p;
  } else if (s.type == b2Shape::e_polygon) {
    const auto* p = static_cast<const b2PolygonShape*>(shape);
    s.vertices.assign(p->m_vertices, p->m_vertices + p->m_count);
  } else {
    // Edges and chains are not made by the game; a mirror without them would be wrong.
    std::fprintf(stderr, "world_mirror: a fixture of shape type %d cannot be copied\n", static_cast<int>(s.type));
    std::exit(1);
  }
  s.friction = f.GetFriction();
  s.restitution = f.GetRestitution();
  s.restitutionThreshold = f.GetRestitutionThreshold();
  s.density = f.GetDensity();
  s.sensor = f.IsSensor();
  s.filter = f.GetFilterData();
  return s;
}

// CreateFixture clones the shape it is given, so the circle and polygon here may be locals that go
// away on return.
b2Fixture* CreateFixture(b2Body& body, const FixtureState& s) {
  b2FixtureDef def;
  def.friction = s.friction;
  def.restitution = s.restitution;
  def.restitutionThreshold = s.restitutionThreshold;
  def.density = s.density;
  def.isSensor = s.sensor;
  def.filter = s.filter;
  b2CircleShape circle;
  b2PolygonShape polygon;
  if (s.type == b2Shape::e_circle) {
    circle.m_p = s.centre;
    circle.m_radius = s.radius;
    def.shape = &circle;
  } else {
    // The vertices are Box2D's own (already hulled and ordered): copied as they are, so
    // the plain polygon is the game's exactly, centroid and normals recomputed alike.
    polygon.Set(s.vertices.data(), static_cast<int>(s.vertices.size()));
    // A new polygon shape starts with Box2D's default skin radius; the recorded one replaces it.
    polygon.m_radius = s.radius;
    def.shape = &polygon;
  }
  return body.CreateFixture(&def);
}

// Only what the game changes on a live fixture (the shape's kind and outline never are).
bool ChangeableInPlace(const FixtureState& was, const FixtureState& now) {
  // A circle stays as long as its centre does, whatever its radius, material or filter. A polygon
  // stays only if every recorded value is equal; otherwise it is listed as removed and added
  // again.
  return was.type == now.type && (now.type == b2Shape::e_circle ? was.centre == now.centre : was == now);
}

// SetDensity does not re-weigh the body, and writing the radius does not refresh its broad-phase
// box. Apply does both afterwards, through its mass comparison and a SetTransform.
void ChangeInPlace(b2Fixture& f, const FixtureState& s) {
  f.SetSensor(s.sensor);
  f.SetFriction(s.friction);
  f.SetRestitution(s.restitution);
  f.SetRestitutionThreshold(s.restitutionThreshold);
  f.SetDensity(s.density);
  f.SetFilterData(s.filter);
  f.GetShape()->m_radius = s.radius;
}

bool SameSettings(const BodyState& a, const BodyState& b) {
  return a.linearDamping == b.linearDamping && a.angularDamping == b.angularDamping &&
         a.gravityScale == b.gravityScale && a.bullet == b.bullet && a.fixedRotation == b.fixedRotation &&
         a.sleepingAllowed == b.sleepingAllowed;
}

}  // namespace

bool FixtureState::operator==(const FixtureState& o) const {
  // The sizes are compared before std::equal, which would otherwise read past the end of a shorter
  // second list.
  return type == o.type && radius == o.radius && centre == o.centre && vertices.size() == o.vertices.size() &&
         std::equal(vertices.begin(), vertices.end(), o.vertices.begin(),
                    [](b2Vec2 a, b2Vec2 b) { return a == b; }) &&
         friction == o.friction && restitution == o.restitution && restitutionThreshold == o.restitutionThreshold &&
         density == o.density && sensor == o.sensor && SameFilter(filter, o.filter);
}

// Counts changed bodies, not changed properties: one body both moved and thrown before a step adds
// 1.
long WorldScript::changeCount() const {
  long n = 0;
  for (const Step& s : steps) n += static_cast<long>(s.changes.size());
  return n;
}

BodyState ReadBody(const b2Body& b) {
  BodyState s;
  s.type = b.GetType();
  s.position = b.GetPosition();
  s.angle = b.GetAngle();
  s.linearVelocity = b.GetLinearVelocity();
  s.angularVelocity = b.GetAngularVelocity();
  s.linearDamping = b.GetLinearDamping();
  s.angularDamping = b.GetAngularDamping();
  s.gravityScale = b.GetGravityScale();
  s.bullet = b.IsBullet();
  s.fixedRotation = b.IsFixedRotation();
  s.awake = b.IsAwake();
  s.enabled = b.IsEnabled();
  s.sleepingAllowed = b.IsSleepingAllowed();
  // Read from the body, not worked out from its fixtures, because the game may have set a mass of
  // its own.
  b.GetMassData(&s.mass);
  // Box2D lists fixtures newest first; kept in creation order so the replay makes them alike.
  for (const b2Fixture* f = b.GetFixtureList(); f; f = f->GetNext()) s.fixtures.push_back(ReadFixture(*f));
  std::reverse(s.fixtures.begin(), s.fixtures.end());
  return s;
}

// ---------------- recording ----------------

WorldRecorder::WorldRecorder() = default;
WorldRecorder::~WorldRecorder() = default;

// Starts afresh, so one recorder can serve several levels in turn. The lockstep world is built
// last, since Build makes its bodies from script_.initial.
void WorldRecorder::Begin(b2World& world, bool lockstep) {
  script_ = WorldScript{};
  known_.clear();
  lockstep_.reset();
  firstDivergence_ = -1;
  largestLockstep_ = 0;
  script_.gravity = world.GetGravity();
  script_.allowSleeping = world.GetAllowSleeping();
  script_.warmStarting = world.GetWarmStarting();
  script_.continuous = world.GetContinuousPhysics();
  script_.subStepping = world.GetSubStepping();
  // Oldest body first, as the game made them (Box2D lists the newest first).
  std::vector<const b2Body*> bodies;
  for (const b2Body* b = world.GetBodyList(); b; b = b->GetNext()) bodies.push_back(b);
  std::reverse(bodies.begin(), bodies.end());
  for (const b2Body* b : bodies) {
    // Ids are handed out in step with the pushes to `initial`, so an id is also the body's index
    // there; Build relies on this.
    Known k = Read(*b, script_.bodyIds++);
    script_.initial.push_back(k.state);
    known_[b] = std::move(k);
  }
  if (lockstep) {
    // The replay holds a reference to script_, not a copy, so it sees the steps that are recorded
    // later.
    lockstep_ = std::make_unique<WorldReplay>(script_);
    lockstep_->Build();
  }
}

// The fixture pointers are reversed just as ReadBody reverses the states, so index i means the
// same fixture in both lists.
WorldRecorder::Known WorldRecorder::Read(const b2Body& body, int id) const {
  Known k{id, UserOf(&body), ReadBody(body), {}};
  for (const b2Fixture* f = body.GetFixtureList(); f; f = f->GetNext()) k.fixtures.push_back(f);
  std::reverse(k.fixtures.begin(), k.fixtures.end());
  return k;
}

// Works out what the game did since the last step by comparing the world with known_. Destructions
// are listed first, then creations and updates, oldest body first, so the replay makes its bodies
// in the game's order.
void WorldRecorder::BeforeStep(b2World& world, float seconds) {
  WorldScript::Step step;
  step.seconds = seconds;
  // The world's bodies oldest first, as the game made them.
  std::vector<const b2Body*> bodies;
  for (const b2Body* b = world.GetBodyList(); b; b = b->GetNext()) bodies.push_back(b);
  std::reverse(bodies.begin(), bodies.end());
  std::map<const b2Body*, bool> alive;
  for (const b2Body* b : bodies) {
    auto it = known_.find(b);
    // An address alone does not identify a body, as Box2D may reuse it. If body 7 is gone and
    // another with a different user record sits at its address, 7 is destroyed and the newcomer
    // gets a fresh id.
    if (it != known_.end() && it->second.user == UserOf(b)) alive[b] = true;
  }
  // Destroyed since the last step (or a new body now where one was).
  for (auto it = known_.begin(); it != known_.end();) {
    if (alive.count(it->first)) {
      ++it;
      continue;
    }
    BodyChange gone;
    gone.kind = BodyChange::Kind::Destroy;
    gone.id = it->second.id;
    step.changes.push_back(std::move(gone));
    it = known_.erase(it);
  }
  for (const b2Body* b : bodies) {
    auto it = known_.find(b);
    if (it == known_.end()) {  // made since the last step
      BodyChange c;
      c.kind = BodyChange::Kind::Create;
      // Ids only grow and are not reused after a destruction, so an id names one body throughout
      // the script.
      Known k = Read(*b, script_.bodyIds++);
      c.id = k.id;
      c.state = k.state;
      known_[b] = std::move(k);
      step.changes.push_back(std::move(c));
      continue;
    }
    Known& known = it->second;
    Known now = Read(*b, known.id);
    // Refers into known_, so the comparisons below must be finished before `known` is overwritten
    // at the end of the loop.
    const BodyState& was = known.state;
    BodyChange c;
    c.id = known.id;
    c.type = now.state.type != was.type;
    c.settings = !SameSettings(now.state, was);
    c.enabled = now.state.enabled != was.enabled;
    c.pose = now.state.position != was.position || now.state.angle != was.angle;
    c.velocity =
        now.state.linearVelocity != was.linearVelocity || now.state.angularVelocity != was.angularVelocity;
    c.mass = !SameMass(now.state.mass, was.mass);
    c.awake = now.state.awake != was.awake;
    // Fixtures one by one: gone, kept (perhaps changed in place), new.
    std::vector<const b2Fixture*> kept;
    std::vector<FixtureState> keptWas;
    // Fixtures are matched by pointer. With A, B, C known, B gone, C altered in place and D new,
    // the result is removed {1}, kept A and C, changed {1} (C's place after the removal) and added
    // D.
    for (std::size_t i = 0; i < known.fixtures.size(); ++i) {
      const auto pos = std::find(now.fixtures.begin(), now.fixtures.end(), known.fixtures[i]);
      const bool stays = pos != now.fixtures.end() &&
                         ChangeableInPlace(was.fixtures[i], now.state.fixtures[pos - now.fixtures.begin()]);
      if (stays) {
        kept.push_back(known.fixtures[i]);
        keptWas.push_back(was.fixtures[i]);
      } else {
        c.removedFixtures.push_back(static_cast<int>(i));
      }
    }
    for (std::size_t k = 0; k < kept.size(); ++k) {
      const auto pos = std::find(now.fixtures.begin(), now.fixtures.end(), kept[k]);
      if (!(now.state.fixtures[pos - now.fixtures.begin()] == keptWas[k]))
        c.changedFixtures.push_back(static_cast<int>(k));
    }
    // The list after the removals must be the kept ones in the same order, then the new.
    for (std::size_t i = 0; i < now.fixtures.size(); ++i)
      if (std::find(kept.begin(), kept.end(), now.fixtures[i]) == kept.end())
        c.addedFixtures.push_back(now.state.fixtures[i]);
    c.fixtures = !c.removedFixtures.empty() || !c.changedFixtures.empty() || !c.addedFixtures.empty();
    if (c.fixtures) {
      // Kept fixtures first, in their old order, then the new ones: the order the mirror
      // will hold them in (and the game's too, unless it re-made one in the middle).
      std::vector<const b2Fixture*> order = kept;
      std::vector<FixtureState> states;
      for (const b2Fixture* f : kept)
        states.push_back(now.state.fixtures[std::find(now.fixtures.begin(), now.fixtures.end(), f) -
                                            now.fixtures.begin()]);
      for (std::size_t i = 0; i < now.fixtures.size(); ++i)
        if (std::find(kept.begin(), kept.end(), now.fixtures[i]) == kept.end()) {
          order.push_back(now.fixtures[i]);
          states.push_back(now.state.fixtures[i]);
        }
      // Apply looks up a changed fixture's new state by its place after the removals, so the
      // stored states must have the kept fixtures first.
      now.fixtures = order;
      now.state.fixtures = states;
    }
    // A body nobody touched leaves no entry. A touched one becomes the new reference, so the same
    // change is not recorded again before the next step.
    if (c.type || c.fixtures || c.settings || c.enabled || c.pose || c.velocity || c.mass || c.awake) {
      c.state = now.state;
      step.changes.push_back(std::move(c));
      known = std::move(now);
    }
  }
  // Pushed even without changes: the step's length must be replayed, and AfterStep takes the last
  // entry as the current step.
  script_.steps.push_back(std::move(step));
}

void WorldRecorder::AfterStep(b2World&) {
  // What the step moved is the step's own doing, not a change to replay.
  script_.finalPositions.clear();
  // Only what a step can move is refreshed here. The pointers are still good because BeforeStep
  // has just dropped the destroyed bodies.
  for (auto& [body, known] : known_) {
    known.state.position = body->GetPosition();
    known.state.angle = body->GetAngle();
    known.state.linearVelocity = body->GetLinearVelocity();
    known.state.angularVelocity = body->GetAngularVelocity();
    known.state.awake = body->IsAwake();
    script_.finalPositions[known.id] = body->GetPosition();
  }
  if (!lockstep_) return;
  // The plain world takes the step just recorded, its changes first, so both worlds have made the
  // same number of steps when compared.
  lockstep_->StepOnce(script_.steps.size() - 1);
  double worst = 0;
  for (const auto& [body, known] : known_)
    if (const b2Body* plain = lockstep_->body(known.id))
      worst = std::max(worst, double((plain->GetPosition() - body->GetPosition()).Length()));
  largestLockstep_ = std::max(largestLockstep_, worst);
  // The limit is 1e-3 m. Only the first step beyond it is kept, as an index from 0, while the
  // largest distance goes on growing.
  if (worst > 1e-3 && firstDivergence_ < 0) firstDivergence_ = static_cast<int>(script_.steps.size()) - 1;
}

// ---------------- replaying ----------------

WorldReplay::WorldReplay(const WorldScript& script) : script_(script) {}

// Makes a fresh world and forgets the old bodies, so a script can be replayed from its start
// again. The script is only referenced and must outlive the replay.
void WorldReplay::Build() {
  world_ = std::make_unique<b2World>(script_.gravity);
  world_->SetAllowSleeping(script_.allowSleeping);
  world_->SetWarmStarting(script_.warmStarting);
  world_->SetContinuousPhysics(script_.continuous);
  world_->SetSubStepping(script_.subStepping);
  bodies_.assign(static_cast<std::size_t>(script_.bodyIds), nullptr);
  fixtures_.assign(bodies_.size(), {});
  for (std::size_t id = 0; id < script_.initial.size(); ++id) {
    BodyChange c;
    c.kind = BodyChange::Kind::Create;
    c.id = static_cast<int>(id);
    c.state = script_.initial[id];
    Apply(c);
  }
}

// Goes on from the world's present state, so each full replay needs its own Build first.
void WorldReplay::Run(int velocityIterations, int positionIterations) {
  for (const WorldScript::Step& step : script_.steps) {
    for (const BodyChange& c : step.changes) Apply(c);
    world_->Step(step.seconds, velocityIterations, positionIterations);
  }
}

void WorldReplay::StepOnce(std::size_t index, int velocityIterations, int positionIterations) {
  const WorldScript::Step& step = script_.steps[index];
  for (const BodyChange& c : step.changes) Apply(c);
  world_->Step(step.seconds, velocityIterations, positionIterations);
}

void WorldReplay::Apply(const BodyChange& c) {
  const auto index = static_cast<std::size_t>(c.id);
  // In lockstep the lists were sized when only the initial bodies existed, so a later creation may
  // lie past their end. The references below are taken after the resize, which could invalidate
  // them.
  if (index >= bodies_.size()) {
    bodies_.resize(index + 1, nullptr);
    fixtures_.resize(index + 1);
  }
  b2Body*& slot = bodies_[index];
  std::vector<b2Fixture*>& fixtures = fixtures_[index];
  const BodyState& s = c.state;
  if (c.kind == BodyChange::Kind::Destroy) {
    // Destroying a body frees its fixtures too, so their pointers are dropped with it.
    if (slot) world_->DestroyBody(slot);
    slot = nullptr;
    fixtures.clear();
    return;
  }
  const bool create = c.kind == BodyChange::Kind::Create;
  if (create) {
    b2BodyDef def;
    def.type = s.type;
    def.position = s.position;
    def.angle = s.angle;
    def.linearVelocity = s.linearVelocity;
    def.angularVelocity = s.angularVelocity;
    def.linearDamping = s.linearDamping;
    def.angularDamping = s.angularDamping;
    def.gravityScale = s.gravityScale;
    def.bullet = s.bullet;
    def.fixedRotation = s.fixedRotation;
    def.awake = s.awake;
    def.enabled = s.enabled;
    def.allowSleep = s.sleepingAllowed;
    slot = world_->CreateBody(&def);
    for (const FixtureState& f : s.fixtures) fixtures.push_back(CreateFixture(*slot, f));
  }
  b2Body* b = slot;
  if (!b) return;
  if (!create) {
    // The type goes first: SetType re-weighs the body, wakes it and, for a static body, clears its
    // velocities. Mass, velocities and sleep are put right further down.
    if (c.type) {
      b->SetType(s.type);
      // The game re-places a body whose type changed, so the next step finds its new pairs.
      b->SetTransform(b->GetPosition(), b->GetAngle());
    }
    if (c.fixtures) {
      // Removed from the back so that the remaining positions stay valid: for {0, 2}, 2 goes first
      // and 0 still names the same fixture.
      for (auto i = c.removedFixtures.rbegin(); i != c.removedFixtures.rend(); ++i) {
        b->DestroyFixture(fixtures[static_cast<std::size_t>(*i)]);
        fixtures.erase(fixtures.begin() + *i);
      }
      for (int i : c.changedFixtures)
        ChangeInPlace(*fixtures[static_cast<std::size_t>(i)], s.fixtures[static_cast<std::size_t>(i)]);
      // Adding or destroying a fixture with density makes Box2D weigh the body again, which the
      // mass comparison below corrects.
      for (const FixtureState& f : c.addedFixtures) fixtures.push_back(CreateFixture(*b, f));
      // A circle resized in place counts for new touches once its boxes are refreshed.
      if (!c.changedFixtures.empty()) b->SetTransform(b->GetPosition(), b->GetAngle());
    }
    // Set before mass, velocity and sleep: a changed fixed rotation re-weighs the body and stops
    // its spin, and forbidding sleep wakes it.
    if (c.settings) {
      b->SetLinearDamping(s.linearDamping);
      b->SetAngularDamping(s.angularDamping);
      b->SetGravityScale(s.gravityScale);
      b->SetBullet(s.bullet);
      b->SetFixedRotation(s.fixedRotation);
      b->SetSleepingAllowed(s.sleepingAllowed);
    }
    if (c.enabled) b->SetEnabled(s.enabled);
  }
  // The game weighs some bodies itself (a dynamic body whose colliders are switched off
  // keeps what they weighed): the same mass here, before the velocities, which a new
  // centre of mass would otherwise shift.
  b2MassData mass;
  b->GetMassData(&mass);
  // Box2D ignores SetMassData on bodies that are not dynamic. Comparing first leaves a body alone
  // when its fixtures already give the recorded mass.
  if (b->GetType() == b2_dynamicBody && !SameMass(mass, s.mass)) b->SetMassData(&s.mass);
  if (!create) {
    if (c.pose) b->SetTransform(s.position, s.angle);
    if (c.velocity) {
      b->SetLinearVelocity(s.linearVelocity);
      b->SetAngularVelocity(s.angularVelocity);
    }
  }
  // Comes last because the calls above, such as setting a non-zero velocity, can wake a body that
  // the game left asleep.
  if (b->IsAwake() != s.awake) b->SetAwake(s.awake);
}

double WorldReplay::LargestDeviation() const {
  double worst = 0;
  // Meaningful once the last recorded step has been replayed, as the positions are those after it.
  // A body missing here is skipped, not counted as a deviation.
  for (const auto& [id, p] : script_.finalPositions)
    if (const b2Body* b = bodies_[static_cast<std::size_t>(id)]) worst = std::max(worst, double((b->GetPosition() - p).Length()));
  return worst;
}

double WorldReplay::MedianDeviation() const {
  std::vector<double> d;
  for (const auto& [id, p] : script_.finalPositions)
    if (const b2Body* b = bodies_[static_cast<std::size_t>(id)]) d.push_back((b->GetPosition() - p).Length());
  // For an even number of bodies this is the upper of the two middle distances, and 0 when there
  // are none.
  return Median(d);
}

}  // namespace bench
