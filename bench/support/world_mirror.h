// The game's own Box2D world, recorded from the moment a level is loaded, and replayed in
// a plain b2World with nothing around it: the same bodies with the same shapes, masses,
// poses and settings, built from what the game's world holds, and every change the game
// makes between two steps (a collider switched off when a bottle breaks, a body made,
// destroyed, moved, thrown, re-weighed) applied to the plain world before the same step.
//
//   WorldRecorder rec;   rec.Begin(*physics->world());   physics->SetStepObserver(&rec);
//   ... the game's frames ...                            physics->SetStepObserver(nullptr);
//   WorldReplay plain(rec.script());   plain.Build();   plain.Run();   // the timed part
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/box2d/Box2DPhysics.h"

namespace bench {

// One fixture as Box2D holds it (the game makes circles and convex polygons).
struct FixtureState {
  b2Shape::Type type = b2Shape::e_circle;
  float radius = 0;
  b2Vec2 centre{0, 0};  // a circle's
  std::vector<b2Vec2> vertices;  // a polygon's
  float friction = 0, restitution = 0, restitutionThreshold = 0, density = 0;
  bool sensor = false;
  b2Filter filter;
  bool operator==(const FixtureState& o) const;
};

// One body as a step reads it.
struct BodyState {
  b2BodyType type = b2_staticBody;
  b2Vec2 position{0, 0}, linearVelocity{0, 0};
  float angle = 0, angularVelocity = 0;
  float linearDamping = 0, angularDamping = 0, gravityScale = 1;
  bool bullet = false, fixedRotation = false, awake = true, enabled = true, sleepingAllowed = true;
  b2MassData mass{0, {0, 0}, 0};
  std::vector<FixtureState> fixtures;
};

// A change the game made to one body between two steps.
struct BodyChange {
  enum class Kind : std::uint8_t { Create, Destroy, Update } kind = Kind::Update;
  int id = 0;  // the body's number in the script
  // What changed (Update); everything for Create.
  bool type = false, fixtures = false, settings = false, enabled = false, pose = false, velocity = false,
       mass = false, awake = false;
  BodyState state;  // the body after the change (its fixtures in creation order)
  // With `fixtures`: one fixture at a time, as the game changed them, so the others keep
  // their broad-phase proxies and touches. Positions in the body's list of fixtures before
  // the change (removed), after the removals (changed in place), then the new ones appended.
  std::vector<int> removedFixtures;
  std::vector<int> changedFixtures;       // material, filter or a circle's radius, in place
  std::vector<FixtureState> addedFixtures;
};

struct WorldScript {
  b2Vec2 gravity{0, -9.81f};
  bool allowSleeping = true, warmStarting = true, continuous = true, subStepping = false;
  std::vector<BodyState> initial;  // ids 0..n-1
  struct Step {
    float seconds = 0;
    std::vector<BodyChange> changes;  // applied before the step, in order
  };
  std::vector<Step> steps;
  int bodyIds = 0;  // ids handed out (initial bodies and those made later)
  // The game's poses after its last recorded step, by id (destroyed bodies left out), for
  // the check that the replay ends where the game did.
  std::map<int, b2Vec2> finalPositions;
  long changeCount() const;
};

// Reads one body of a b2World.
BodyState ReadBody(const b2Body& body);

class WorldReplay;

class WorldRecorder final : public tw::Box2DPhysics::StepObserver {
 public:
  WorldRecorder();
  ~WorldRecorder() override;
  // Takes the world as it is now (a level just loaded, before its first step). With
  // `lockstep` a plain world replays each step as it is recorded and is compared with the
  // game's after it (the check that the two step alike, not for timing).
  void Begin(b2World& world, bool lockstep = false);
  // With lockstep: the first step after which a body was more than 1 mm from the game's
  // (-1: none), and the largest distance seen.
  int firstDivergence() const { return firstDivergence_; }
  double largestLockstepDeviation() const { return largestLockstep_; }
  const WorldScript& script() const { return script_; }
  int steps() const { return static_cast<int>(script_.steps.size()); }

  void BeforeStep(b2World& world, float seconds) override;
  void AfterStep(b2World& world) override;

 private:
  struct Known {
    int id;
    std::uintptr_t user;  // the game's record of the body, to tell a new body at an old address
    BodyState state;      // as the last step left it, or as last recorded
    std::vector<const b2Fixture*> fixtures;  // in creation order, beside state.fixtures
  };
  Known Read(const b2Body& body, int id) const;
  WorldScript script_;
  std::map<const b2Body*, Known> known_;
  std::unique_ptr<WorldReplay> lockstep_;
  int firstDivergence_ = -1;
  double largestLockstep_ = 0;
};

// A plain b2World that replays a script: Build() makes the initial bodies (not part of
// what is timed), Run() applies each step's changes and steps it.
class WorldReplay {
 public:
  explicit WorldReplay(const WorldScript& script);
  void Build();
  // Applies step `index`'s changes and steps once (Run does all of them in order).
  void StepOnce(std::size_t index, int velocityIterations = tw::Box2DPhysics::kVelocityIterations,
                int positionIterations = tw::Box2DPhysics::kPositionIterations);
  b2Body* body(int id) const {
    return static_cast<std::size_t>(id) < bodies_.size() ? bodies_[static_cast<std::size_t>(id)] : nullptr;
  }
  void Run(int velocityIterations = tw::Box2DPhysics::kVelocityIterations,
           int positionIterations = tw::Box2DPhysics::kPositionIterations);
  b2World& world() { return *world_; }
  int bodyCount() const { return world_->GetBodyCount(); }
  // Metres between each body's pose here and the game's after the last step: the largest.
  double LargestDeviation() const;
  double MedianDeviation() const;

 private:
  void Apply(const BodyChange& change);
  const WorldScript& script_;
  std::unique_ptr<b2World> world_;
  std::vector<b2Body*> bodies_;  // by id; nullptr once destroyed
  std::vector<std::vector<b2Fixture*>> fixtures_;  // by id, in creation order
};

}  // namespace bench
