// The 2D physics the game relies on, on a real Box2D world stepped by the frame loop: contact
// and trigger reports, queries, body types switched at run time, scaled and concave shapes,
// transforms moved by game code, copies, scene data and scene changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "engine/box2d/Box2DPhysics.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "support/EngineFixture.h"

namespace tw::test {
namespace {

// Records what it is told (also as "<object>.Collision" in the journal); with `act` set it
// does that to the other side.
class ContactProbe : public Component {
  TW_COMPONENT(ContactProbe)
 public:
  enum class Act { None, DestroyOther, DeactivateOther, DisableOtherCollider };
  // A probe only records unless a test sets this.
  Act act = Act::None;
  std::vector<Collision2D> collisions;
  // A Ref tests false once its object has been destroyed, so an entry here does not dangle when
  // the other side goes away.
  std::vector<Ref<Collider2D>> triggers;

 protected:
  void OnCollisionEnter2D(const Collision2D& c) override {
    collisions.push_back(c);
    // The journal line is written before the act is carried out, and it outlives the probe. A test
    // can therefore still count the reports after both objects have been destroyed.
    Journal().push_back(gameObject().name + ".Collision");
    switch (act) {
      case Act::None:
        break;
      case Act::DestroyOther:
        Destroy(c.gameObject);
        break;
      case Act::DeactivateOther:
        c.gameObject->SetActive(false);
        break;
      case Act::DisableOtherCollider:
        c.collider->SetEnabled(false);
        break;
    }
  }
  void OnTriggerEnter2D(Collider2D& other) override { triggers.push_back(&other); }
};
TW_REGISTER_COMPONENT(ContactProbe)

// A boundary area in the manner of the game's play-field trigger: it removes what enters it,
// but only once armed, so bodies settling in while a level is set up are left alone.
class ArmedRemover : public Component {
  TW_COMPONENT(ArmedRemover)
 public:
  // Arming has no effect on bodies that are already inside, because the removal happens only in
  // the enter report and a body that stays inside gets no second one.
  bool armed = false;
  int entries = 0;
  std::vector<std::string> removed;

 protected:
  void OnTriggerEnter2D(Collider2D& other) override {
    // Counted before the armed check, so a test can tell an entry that was ignored from one that
    // was never reported.
    ++entries;
    if (!armed) return;
    // The name is copied into a string of its own, which stays readable after the object is gone.
    removed.push_back(other.gameObject().name);
    Destroy(&other.gameObject());
  }
};
TW_REGISTER_COMPONENT(ArmedRemover)

constexpr float kStep = Time::fixedDeltaTime;
// A positive magnitude: the expected values below subtract it for a fall.
constexpr float kG = 9.81f;

class PhysicsTest : public EngineFixture {
 protected:
  PhysicsTest() { world.SetPhysics(&physics); }
  // Member destruction comes after this body and the base class after that, so the world lets go
  // of the pointer while `physics` still exists. Without this, the base fixture would be torn down
  // with a world pointing at a dead object.
  ~PhysicsTest() override { world.SetPhysics(nullptr); }

  // Runs frames of exactly one physics step each.
  void Steps(int n) {
    // The force test below pins kStep at 0.02 s (50 / 2 * kStep = 0.5), so 60 steps are 1.2 s of
    // simulated time. The step counts in the tests are chosen against such fall times.
    for (int i = 0; i < n; ++i) world.Frame(kStep);
  }

  GameObject* At(const std::string& name, Vec2 at) {
    GameObject* g = CreateGameObject(name);
    g->transform().SetPosition({at.x, at.y, 0});
    return g;
  }
  GameObject* Ball(const std::string& name, Vec2 at, float radius, RigidbodyType2D type = RigidbodyType2D::Dynamic) {
    GameObject* g = At(name, at);
    // The type is set before the collider is attached. A Rigidbody2D left at its default is
    // dynamic, as the force test relies on, so a kinematic ball has no collider while it is still
    // dynamic.
    g->AddComponent<Rigidbody2D>()->SetBodyType(type);
    g->AddComponent<CircleCollider2D>()->SetRadius(radius);
    return g;
  }
  // A static box (no Rigidbody2D).
  GameObject* Block(const std::string& name, Vec2 at, Vec2 size, bool trigger = false) {
    GameObject* g = At(name, at);
    auto* box = g->AddComponent<BoxCollider2D>();
    box->SetSize(size);
    box->SetTrigger(trigger);
    return g;
  }
  static float Y(const GameObject* g) { return g->transform().position().y; }
  // Gives no name when no collider lies at p, which is how tests check that a spot is free. Where
  // several colliders overlap it names just the one the point query prefers: moving bodies before
  // static ones, then the nearest centre.
  static std::string NameAt(Vec2 p) {
    Collider2D* c = Physics2D::OverlapPoint(p);
    return c ? c->gameObject().name : "";
  }

  Box2DPhysics physics;
};

// --- contacts ---

TEST_F(PhysicsTest, FirstTouchIsReportedOnceToBothObjectsWithTheOtherSide) {
  GameObject* ground = Block("Ground", {0, 0}, {10, 1});  // top at y = 0.5
  GameObject* ball = Ball("Ball", {0, 2}, 0.5f);
  auto* groundProbe = ground->AddComponent<ContactProbe>();
  auto* ballProbe = ball->AddComponent<ContactProbe>();
  // A fall of 1 unit takes about 0.45 s, some 23 steps, so the rest of the 60 lets the ball settle
  // before its height is checked.
  Steps(60);

  // ASSERT rather than EXPECT, since element 0 is read below and must exist.
  ASSERT_EQ(groundProbe->collisions.size(), 1u);
  ASSERT_EQ(ballProbe->collisions.size(), 1u);
  const Collision2D& g = groundProbe->collisions[0];
  EXPECT_EQ(g.gameObject, ball);
  EXPECT_EQ(g.collider, ball->GetComponent<CircleCollider2D>());
  EXPECT_EQ(g.rigidbody, ball->GetComponent<Rigidbody2D>());
  // In a report `collider` belongs to the other side and `otherCollider` to the receiver, so the
  // ground finds its own box here.
  EXPECT_EQ(g.otherCollider, ground->GetComponent<BoxCollider2D>());
  EXPECT_NEAR(g.point.y, 0.5f, 0.05f);
  EXPECT_NEAR(g.point.x, 0.0f, 0.05f);
  // A fall of 1 unit: about sqrt(2 g) = 4.4 units per second, seen from each side.
  EXPECT_LT(g.relativeVelocity.y, -3.5f);
  // The velocity is that of the other side minus the receiver's: for the ground, -4.4 - 0. The
  // bounds leave room for the discrete steps, each of which changes the speed by about 0.2.
  EXPECT_GT(g.relativeVelocity.y, -5.0f);
  const Collision2D& b = ballProbe->collisions[0];
  EXPECT_EQ(b.gameObject, ground);
  EXPECT_EQ(b.rigidbody, nullptr) << "the ground is static";
  EXPECT_EQ(b.otherCollider, ball->GetComponent<CircleCollider2D>());
  // The ball sees the same motion with the sign turned: 0 - (-4.4) = 4.4.
  EXPECT_FLOAT_EQ(b.relativeVelocity.y, -g.relativeVelocity.y);

  EXPECT_NEAR(Y(ball), 1.0f, 0.02f) << "resting on the ground, written back to the transform";
  Steps(60);
  EXPECT_EQ(groundProbe->collisions.size(), 1u) << "resting contact is not a new touch";
  EXPECT_EQ(ballProbe->collisions.size(), 1u);
}

TEST_F(PhysicsTest, HandlerThatRemovesTheOtherSideIsSafe) {
  // Each side acts on the other at its first report; which side Box2D lists first does not
  // matter. Destroy only marks, so the other side is still told in the same step; switching
  // the other side off makes its report skipped cleanly.
  struct Case {
    const char* name;
    ContactProbe::Act act;
    int told;  // reports delivered in all, over both sides
    bool bothDestroyed;
  };
  const Case cases[] = {
      {"destroy", ContactProbe::Act::DestroyOther, 2, true},
      {"deactivate", ContactProbe::Act::DeactivateOther, 1, false},
      {"disable collider", ContactProbe::Act::DisableOtherCollider, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* ground = Block("Ground", {0, 0}, {10, 1});
    // The ball's lowest point is at 0.7 and the ground's top at 0.5. The gap of 0.2 closes at
    // about the tenth step, well within the 30 frames allowed below.
    GameObject* ball = Ball("Ball", {0, 1.2f}, 0.5f);
    ground->AddComponent<ContactProbe>()->act = c.act;
    ball->AddComponent<ContactProbe>()->act = c.act;
    // In the destroy case both objects are gone after the reporting frame, so the raw pointers
    // must not be used to check them; the Refs may be.
    Ref<GameObject> groundRef = ground, ballRef = ball;
    Journal().clear();
    // Stops after the first frame that reports anything. That frame runs to its end, so it holds
    // all the reports of its step and the destruction of marked objects.
    for (int i = 0; i < 30 && Journal().empty(); ++i) world.Frame(kStep);
    EXPECT_EQ(int(Journal().size()), c.told);
    if (c.bothDestroyed) {
      EXPECT_FALSE(groundRef);
      EXPECT_FALSE(ballRef);
      // The bodies go along with the objects, which also leaves an empty world for the next case.
      EXPECT_EQ(physics.bodyCount(), 0u);
    } else {
      Steps(20);  // nothing is reported again, nothing breaks
      EXPECT_EQ(Journal().size(), 1u);
      // Destroy only marks, so the frame after it is needed to clear both objects away before the
      // next case creates new ones with the same names.
      Destroy(ground);
      Destroy(ball);
      Steps(1);
    }
  }
}

TEST_F(PhysicsTest, TriggerEntryIsReportedToBothAndAnArmedReceiverActsOnlyOnLaterEntries) {
  // Covers -10 to 10 on both axes. Balls created at y = 12 start outside and fall in through the
  // top edge.
  GameObject* area = Block("Area", {0, 0}, {20, 20}, /*trigger=*/true);
  auto* remover = area->AddComponent<ArmedRemover>();
  // The floor is static and lies inside the area from the start, yet it is not counted: the only
  // entry expected below is the settler's.
  Block("Floor", {0, -5}, {20, 1});
  GameObject* settler = Ball("Settler", {0, 12}, 0.5f);  // falls into the area while setting up
  auto* settlerProbe = settler->AddComponent<ContactProbe>();
  // The settler falls 16 units to the floor, which takes about 1.8 s or 90 steps; the others let
  // it come to rest at -4.5 + 0.5 = -4.
  Steps(150);
  EXPECT_EQ(remover->entries, 1);
  EXPECT_TRUE(remover->removed.empty()) << "not armed yet";
  ASSERT_EQ(settlerProbe->triggers.size(), 1u);
  EXPECT_EQ(settlerProbe->triggers[0].get(), area->GetComponent<BoxCollider2D>());
  EXPECT_NEAR(Y(settler), -4.0f, 0.05f) << "a trigger pushes nothing: the ball lies on the floor";

  remover->armed = true;
  Steps(30);
  EXPECT_EQ(remover->entries, 1) << "a body already inside does not enter again";
  Ref<GameObject> late = Ball("Late", {3, 12}, 0.5f);
  // The edge is 1.5 units below the late ball's lowest point, about 28 steps of falling, so the
  // entry and the removal both fit in.
  Steps(60);
  EXPECT_EQ(remover->entries, 2);
  EXPECT_EQ(remover->removed, std::vector<std::string>{"Late"});
  EXPECT_FALSE(late);
  EXPECT_TRUE(FindObject("Settler"));

  // A waiting (kinematic) ball overlaps no static trigger; thrown (dynamic), it enters.
  GameObject* waiting = Ball("Waiting", {-5, 0}, 0.5f, RigidbodyType2D::Kinematic);
  Steps(10);
  EXPECT_EQ(remover->entries, 2);
  // The remover destroys this ball in the next step, after which `waiting` is a stale pointer; the
  // Ref can still be asked.
  Ref<GameObject> thrown = waiting;
  waiting->GetComponent<Rigidbody2D>()->SetKinematic(false);
  // The ball is already at rest inside the area, so the overlap starts with the change of type.
  // One frame is enough for the report and for the destruction it causes.
  Steps(1);
  EXPECT_EQ(remover->entries, 3);
  EXPECT_FALSE(thrown);
}

// --- queries ---

TEST_F(PhysicsTest, PointQuerySeesARadiusChangedThisFrameAndPrefersMovingBodies) {
  Block("Boundary", {0, 0}, {40, 40}, /*trigger=*/true);
  // For the point (0, 3) this centre is at distance 0 and the boundary's at distance 3, although
  // both shapes contain the point.
  Block("Stand", {0, 3}, {1, 1});
  GameObject* ball = Ball("Ball", {0, 0}, 0.8133335f, RigidbodyType2D::Kinematic);
  Ball("Other", {5, 0}, 0.5f, RigidbodyType2D::Kinematic);
  Steps(1);
  auto* circle = ball->GetComponent<CircleCollider2D>();

  EXPECT_EQ(NameAt({0, 3}), "Stand") << "among static colliders the nearest centre wins";
  EXPECT_EQ(NameAt({10, 10}), "Boundary") << "triggers are found too";
  // From here on no step is run, so each answer below must come from shapes and body types brought
  // up to date by the setters or the query itself.
  circle->SetRadius(6.0f);
  EXPECT_EQ(NameAt({0, 3}), "Ball") << "enlarged without a step in between; a kinematic body beats static ones";
  EXPECT_TRUE(circle->OverlapPoint({0, 5.9f}));
  // The other ball still has radius 0.5 and covers only x from 4.5 to 5.5, so it does not compete
  // here.
  EXPECT_EQ(NameAt({3.4f, 0}), "Ball");
  ball->GetComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Static);
  EXPECT_EQ(NameAt({0, 3}), "Stand") << "once static, the nearer centre wins again";
  ball->GetComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Kinematic);
  auto* other = FindObject("Other")->GetComponent<CircleCollider2D>();
  // With both radii at 6 the balls overlap around x = 2.5, halfway between their centres at 0 and
  // 5. At 2.4 the distances are 2.4 and 2.6, and at 2.6 they are reversed.
  other->SetRadius(6.0f);
  EXPECT_EQ(NameAt({2.4f, 0}), "Ball") << "of two moving bodies the nearer centre wins";
  EXPECT_EQ(NameAt({2.6f, 0}), "Other");
  other->SetRadius(0.5f);
  circle->SetRadius(0.8133335f);
  EXPECT_EQ(NameAt({0, 3}), "Stand");
  EXPECT_FALSE(circle->OverlapPoint({0, 3}));
}

TEST_F(PhysicsTest, CircleQueryTestsShapesExactlyAndSkipsDisabledColliders) {
  Ball("Near", {1.4f, 0}, 0.5f, RigidbodyType2D::Static);  // 1.4 < 1 + 0.5
  Ball("Far", {1.6f, 0}, 0.5f, RigidbodyType2D::Static);   // 1.6 > 1 + 0.5
  // Turned by 45 degrees, its bounding box starts at 1.3 - 0.707 = 0.593 on each axis, and that
  // corner is 0.84 from the origin, inside the circle. The nearest face is 1.838 - 0.5 = 1.34
  // away, outside it. A query that stopped at bounding boxes would list it.
  GameObject* corner = Block("Corner", {1.3f, 1.3f}, {1, 1});
  corner->transform().SetEulerAngles({0, 0, 45});  // its box reaches the circle, its shape not
  Block("Trigger", {0, -1.3f}, {1, 1}, /*trigger=*/true);
  // Its centre is well inside the circle, so only the disabled collider keeps it out. It is
  // dynamic but does not fall, as this test runs no step.
  GameObject* off = Ball("Off", {0, 0.5f}, 0.3f);
  off->GetComponent<CircleCollider2D>()->SetEnabled(false);
  // Both arms of the L reach into the circle near its inner corner at (-0.2, -0.2).
  GameObject* ell = At("Ell", {-1.2f, -1.2f});
  ell->AddComponent<PolygonCollider2D>()->SetPoints({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});

  auto names = [] {
    // A multiset keeps repeats. The L consists of several convex parts, and a query that listed it
    // once per part would show up as a second "Ell".
    std::multiset<std::string> out;
    for (Collider2D* c : Physics2D::OverlapCircleAll({0, 0}, 1.0f)) out.insert(c->gameObject().name);
    return out;
  };
  EXPECT_EQ(names(), (std::multiset<std::string>{"Ell", "Near", "Trigger"})) << "each collider once";
  off->GetComponent<CircleCollider2D>()->SetEnabled(true);
  EXPECT_EQ(names(), (std::multiset<std::string>{"Ell", "Near", "Off", "Trigger"}));
  off->SetActive(false);
  EXPECT_EQ(names(), (std::multiset<std::string>{"Ell", "Near", "Trigger"}));
}

// --- body types, forces, gravity ---

TEST_F(PhysicsTest, KinematicBodySwitchedToDynamicFallsUnderScaledGravity) {
  for (float gravityScale : {1.0f, 0.5f, 2.0f}) {
    SCOPED_TRACE(gravityScale);
    GameObject* ball = Ball("Ball", {0, 10}, 0.5f, RigidbodyType2D::Kinematic);
    auto* rb = ball->GetComponent<Rigidbody2D>();
    // Set while the body is still kinematic: the scale has to survive the switch of type below.
    rb->SetGravityScale(gravityScale);
    Steps(10);
    // Compared exactly, because a kinematic body without velocity must not drift even by rounding.
    EXPECT_EQ(Y(ball), 10.0f) << "kinematic: gravity does not move it";

    rb->SetKinematic(false);
    EXPECT_FALSE(rb->isKinematic());
    const int n = 25;
    Steps(n);
    // Box2D integrates velocity first, then position: after n steps of h the fall is
    // g h^2 n (n + 1) / 2 (the continuous g t^2 / 2 plus g h t / 2).
    const float g = kG * gravityScale;
    // For scale 1 the fall is 9.81 * 0.0004 * 25 * 26 / 2 = 1.275, against 1.226 by the continuous
    // formula. The tolerance of 0.001 tells the two apart, so a change in the order of integration
    // would fail here.
    EXPECT_NEAR(Y(ball), 10.0f - g * kStep * kStep * n * (n + 1) / 2.0f, 1e-3f);
    EXPECT_NEAR(rb->velocity().y, -g * kStep * n, 1e-3f);
    EXPECT_FLOAT_EQ(rb->position().y, Y(ball));
    Destroy(ball);
    Steps(1);
  }
}

TEST_F(PhysicsTest, ForceActsOverOneStepAndImpulseAtOnce) {
  GameObject* box = At("Box", {0, 0});
  auto* rb = box->AddComponent<Rigidbody2D>();
  // Without gravity the forces below are the only source of velocity on either axis.
  rb->SetGravityScale(0);
  box->AddComponent<BoxCollider2D>()->SetSize({1, 2});
  ASSERT_FLOAT_EQ(rb->mass(), 2.0f) << "density 1 times area 2";

  rb->AddForce({50, 0});
  EXPECT_EQ(rb->velocity().x, 0.0f) << "a force waits for the step";
  Steps(1);
  EXPECT_NEAR(rb->velocity().x, 50.0f / 2.0f * kStep, 1e-4f);
  Steps(3);
  // 50 / 2 * 0.02 = 0.5 after the first step. A force that stayed on would have reached 2.0 after
  // four.
  EXPECT_NEAR(rb->velocity().x, 0.5f, 1e-4f) << "the force is used up by one step";
  rb->AddForce({0, 4}, ForceMode2D::Impulse);
  // 4 / 2 = 2, read with no step in between.
  EXPECT_NEAR(rb->velocity().y, 2.0f, 1e-4f) << "an impulse changes the velocity at once";
}

// --- shapes ---

TEST_F(PhysicsTest, ShapesFollowTheTransformScale) {
  struct Case {
    const char* name;
    // Run after the scale has been set, so a collider must take up the scale at the moment it is
    // added.
    std::function<void(GameObject*)> add;
    Vec3 scale;
    std::vector<Vec2> inside, outside;  // relative to the object at (10, 0)
  };
  // The circle uses the larger magnitude, here |-3|, so its default radius 0.5 becomes 1.5 in all
  // directions: 1.4 is in and 1.6 is out. The unit box becomes 2 by 0.5, with half extents 1 and
  // 0.25.
  const Case cases[] = {
      {"circle by the larger scale",
       [](GameObject* g) { g->AddComponent<CircleCollider2D>(); },
       {2, -3, 1},
       {{1.4f, 0}, {0, 1.4f}, {-1.4f, 0}},
       {{1.6f, 0}, {0, 1.6f}}},
      {"box",
       [](GameObject* g) { g->AddComponent<BoxCollider2D>(); },
       {2, 0.5f, 1},
       {{0.9f, 0.2f}, {-0.9f, -0.2f}},
       {{1.1f, 0}, {0, 0.3f}}},
      {"mirrored triangle with offset",
       [](GameObject* g) {
         auto* p = g->AddComponent<PolygonCollider2D>();
         p->SetPoints({{0, 0}, {1, 0}, {0, 1}});
         // The offset is scaled as well. The corners move to (1, 0), (2, 0), (1, 1) and are then
         // mirrored to (-1, 0), (-2, 0), (-1, 1). Mirroring also reverses the winding, which must
         // not turn the shape inside out.
         p->SetOffset({1, 0});
       },
       {-1, 1, 1},
       {{-1.2f, 0.2f}, {-1.8f, 0.1f}},
       {{1.2f, 0.2f}, {-0.8f, 0.5f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* g = At("Shape", {10, 0});
    g->transform().SetLocalScale(c.scale);
    c.add(g);
    auto* col = g->GetComponent<Collider2D>();
    for (Vec2 p : c.inside) EXPECT_TRUE(col->OverlapPoint(Vec2{10, 0} + p)) << p.x << ", " << p.y;
    for (Vec2 p : c.outside) EXPECT_FALSE(col->OverlapPoint(Vec2{10, 0} + p)) << p.x << ", " << p.y;
    Destroy(g);
    Steps(1);
  }

  // Mass follows the scaled area, and a later scale change is applied at the next step.
  GameObject* ball = Ball("Ball", {0, 0}, 0.5f);
  ball->GetComponent<Rigidbody2D>()->SetGravityScale(0);
  // This time the scale changes after the collider was added, so the body has to notice it at the
  // step. The radius becomes 1 and the mass, at density 1, pi.
  ball->transform().SetLocalScale({2, 2, 1});
  Steps(1);
  EXPECT_NEAR(ball->GetComponent<Rigidbody2D>()->mass(), 3.14159f, 1e-3f);
  // 0.9 lies inside radius 1 but outside radius 0.5, so the same point tells the two scales apart
  // here and below.
  EXPECT_EQ(NameAt({0.9f, 0}), "Ball");
  ball->transform().SetLocalScale({1, 1, 1});
  Steps(1);
  EXPECT_EQ(NameAt({0.9f, 0}), "");
  EXPECT_NEAR(ball->GetComponent<Rigidbody2D>()->mass(), 3.14159f / 4, 1e-3f);
}

TEST_F(PhysicsTest, ConcaveOutlineIsSplitSoItsNotchIsEmpty) {
  GameObject* ell = At("Ell", {0, 0});
  ASSERT_TRUE(ell->AddComponent<PolygonCollider2D>()->SetPoints({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}));
  EXPECT_EQ(NameAt({1.5f, 1.5f}), "") << "the notch";
  EXPECT_EQ(NameAt({0.5f, 1.5f}), "Ell");
  EXPECT_EQ(NameAt({1.5f, 0.5f}), "Ell");

  // Balls dropped into the notch and onto the upright rest on the right faces: the inner
  // floor at y = 1 and the top at y = 2 (a convex hull would roll both off its slope).
  GameObject* inNotch = Ball("InNotch", {1.5f, 3}, 0.2f);
  GameObject* onTop = Ball("OnTop", {0.5f, 3}, 0.2f);
  Steps(120);
  EXPECT_NEAR(inNotch->transform().position().x, 1.5f, 0.01f);
  EXPECT_NEAR(Y(inNotch), 1.2f, 0.03f);
  EXPECT_NEAR(Y(onTop), 2.2f, 0.03f);

  // A plank landing flat across both prongs of a U touches two of its convex parts in the
  // same step: still one first touch of the two colliders.
  GameObject* u = At("U", {10, 0});
  // The prongs cover x from 10 to 11 and from 12 to 13 in the world, with their tops at y = 3.
  u->AddComponent<PolygonCollider2D>()->SetPoints({{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}});
  auto* probe = u->AddComponent<ContactProbe>();
  GameObject* plank = At("Plank", {11.5f, 3.5f});
  plank->AddComponent<Rigidbody2D>();
  // The plank spans x from 10 to 13, so it lands on both prongs at once. Half its thickness above
  // their tops gives the resting height of 3.1.
  plank->AddComponent<BoxCollider2D>()->SetSize({3, 0.2f});
  Steps(60);
  EXPECT_NEAR(Y(plank), 3.1f, 0.03f);
  EXPECT_EQ(probe->collisions.size(), 1u);
}

// The shoelace sum: positive for counter-clockwise outlines and negative for clockwise ones. The L
// used below has area 3 and gives 6 or -6 depending on its direction.
double TwiceArea(const std::vector<Vec2>& p) {
  double a = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Vec2 u = p[i], v = p[(i + 1) % p.size()];
    a += double(u.x) * v.y - double(v.x) * u.y;
  }
  return a;
}

// Counts the edges that a ray from q towards larger x crosses. The two comparisons with q.y treat
// a corner as belonging to one side, so a ray through it is not counted twice, and they skip
// horizontal edges, which would otherwise divide by zero. The outline must not be empty.
bool InsideOutline(const std::vector<Vec2>& p, Vec2 q) {  // even-odd rule
  bool in = false;
  for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
    if ((p[i].y > q.y) != (p[j].y > q.y) && q.x < (p[j].x - p[i].x) * (q.y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
      in = !in;
  return in;
}

TEST(PolygonSplitTest, PartsAreConvexSmallAndCoverExactlyTheOutline) {
  std::vector<Vec2> dodecagon;
  // Twelve corners of 30 degrees each on a circle of radius 3. It is convex already, but has too
  // many corners for a single part.
  for (int i = 0; i < 12; ++i) dodecagon.push_back({3 * std::cos(i * 0.5235988f), 3 * std::sin(i * 0.5235988f)});
  const struct {
    const char* name;
    std::vector<Vec2> outline;
  } cases[] = {
      {"L", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}},
      {"L clockwise", {{0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}, {0, 0}}},
      {"U", {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}},
      {"comb", {{0, 0}, {5, 0}, {5, 3}, {4, 1}, {3, 3}, {2, 1}, {1, 3}, {0, 1}}},
      {"twelve corners", dodecagon},
      {"repeats and straight runs", {{0, 0}, {1, 0}, {1, 0}, {2, 0}, {2, 2}, {1, 1.5f}, {0, 2}, {0, 1}, {0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<Vec2>> parts;
    std::string error;
    ASSERT_TRUE(detail::SplitPolygon(c.outline, parts, error)) << error;
    double sum = 0;
    for (const auto& part : parts) {
      ASSERT_GE(part.size(), 3u);
      // Box2D polygons hold at most 8 vertices by default, so a larger part could not become a
      // shape.
      ASSERT_LE(part.size(), 8u);
      for (std::size_t i = 0; i < part.size(); ++i) {  // convex and counter-clockwise
        const Vec2 a = part[i], b = part[(i + 1) % part.size()], d = part[(i + 2) % part.size()];
        // The cross product of two successive edges. Being strictly positive, it also rules out
        // repeated points and corners on a straight run, so the splitter has to drop those from
        // the last case.
        EXPECT_GT((b.x - a.x) * (d.y - b.y) - (b.y - a.y) * (d.x - b.x), 0.0f);
      }
      sum += TwiceArea(part);
    }
    // The absolute value is needed for the clockwise outline, whose sum is negative while its
    // parts are counter-clockwise. Area alone would let a gap cancel an overlap, which is why the
    // grid check follows.
    EXPECT_NEAR(sum, std::fabs(TwiceArea(c.outline)), 1e-4);
    // A point is in the outline exactly when it is in one part. The grid's odd offsets keep
    // its points off every edge and every diagonal between corners.
    for (float x = -3.0137f; x < 5.1f; x += 0.1f)
      for (float y = -3.0291f; y < 3.1f; y += 0.1f) {
        // 0 for a point outside, 1 inside; 2 would mean overlapping parts, and 0 inside the
        // outline a gap.
        int in = 0;
        for (const auto& part : parts) in += InsideOutline(part, {x, y});
        EXPECT_EQ(in, InsideOutline(c.outline, {x, y}) ? 1 : 0) << x << ", " << y;
      }
  }
}

TEST(PolygonSplitTest, BadOutlinesAreRefusedWithAReason) {
  const struct {
    const char* name;
    std::vector<Vec2> outline;
    const char* reason;
  } cases[] = {
      {"two points", {{0, 0}, {1, 0}}, "at least 3"},
      {"one point thrice", {{1, 1}, {1, 1}, {1, 1}}, "no area"},
      {"all in a line", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, "no area"},
      {"bow tie", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, "crosses"},
      {"figure eight touching at a corner", {{0, 0}, {1, 1}, {2, 0}, {2, 2}, {1, 1}, {0, 2}}, "crosses"},
      {"not a number", {{0, 0}, {1, 0}, {0, std::nanf("")}}, "finite"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<Vec2>> parts;
    std::string error;
    EXPECT_FALSE(detail::SplitPolygon(c.outline, parts, error));
    // Only a fragment of the message is compared, enough to show that the outline was refused for
    // the right reason.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST_F(PhysicsTest, BadOutlineFailsTheLoadOrIsRefusedAtRunTime) {
  // The edges from (0, 0) to (2, 2) and from (2, 0) to (0, 2) cross at (1, 1). The load must fail
  // with a text that names the object, the field and the reason.
  const std::string error = LoadScene(R"({"version": 1, "objects": [
    {"name": "Bottle", "components": [{"type": "PolygonCollider2D", "points": [[0, 0], [2, 2], [2, 0], [0, 2]]}]}]})");
  EXPECT_NE(error.find("Bottle"), std::string::npos) << error;
  EXPECT_NE(error.find("PolygonCollider2D.points"), std::string::npos) << error;
  EXPECT_NE(error.find("crosses"), std::string::npos) << error;

  std::vector<std::string> logged;
  Log::SetSink([&](LogLevel level, std::string_view, std::string_view text) {
    if (level == LogLevel::Error) logged.emplace_back(text);
  });
  GameObject* g = At("Shard", {0, 0});
  auto* poly = g->AddComponent<PolygonCollider2D>();
  ASSERT_TRUE(poly->SetPoints({{0, 0}, {1, 0}, {0, 1}}));
  EXPECT_FALSE(poly->SetPoints({{0, 0}, {2, 2}, {2, 0}, {0, 2}}));
  Log::SetSink(nullptr);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("Shard"), std::string::npos);
  // Three points are those of the first, accepted triangle; the refused outline had four.
  EXPECT_EQ(poly->points().size(), 3u);
  EXPECT_EQ(NameAt({0.2f, 0.2f}), "Shard") << "the old shape is kept";
}

// --- transforms ---

TEST_F(PhysicsTest, MovingTheTransformOfAStaticOrKinematicBodyMovesTheBody) {
  for (bool kinematic : {false, true}) {
    SCOPED_TRACE(kinematic ? "kinematic" : "static");
    GameObject* shelf = Block("Shelf", {0, 0}, {4, 0.5f});
    // The box collider exists before the body component here, so it has to move over from static
    // to kinematic.
    if (kinematic) shelf->AddComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Kinematic);
    // Lets the body be simulated at its old place first, so that what follows is a move of an
    // existing body.
    Steps(1);
    shelf->transform().SetPosition({10, 0, 0});
    GameObject* ball = Ball("Ball", {10, 2}, 0.5f);
    Steps(90);
    // Half the shelf's thickness plus the ball's radius: 0.25 + 0.5.
    EXPECT_NEAR(Y(ball), 0.75f, 0.03f) << "landed on the shelf at its new place";
    EXPECT_EQ(Y(shelf), 0.0f);
    EXPECT_EQ(NameAt({0, 0}), "");
    EXPECT_EQ(NameAt({11.5f, 0}), "Shelf");
    Destroy(shelf);
    Destroy(ball);
    Steps(1);
  }
}

TEST_F(PhysicsTest, RendererDrawsMovingBodiesBetweenTheirLastTwoSteps) {
  GameObject* ball = Ball("Ball", {0, 10}, 0.5f);
  GameObject* rock = Block("Rock", {5, 0}, {1, 1});
  Steps(5);
  const float before = Y(ball);
  Steps(1);
  const float after = Y(ball);
  ASSERT_LT(after, before);
  Vec3 pos;
  float rot = 0;
  // The factor 0.5 asks for the pose halfway between the last two steps, hence the mean of the two
  // heights below.
  ASSERT_TRUE(physics.InterpolatedPose(*ball, 0.5f, pos, rot));
  EXPECT_NEAR(pos.y, (before + after) / 2, 1e-5f);
  EXPECT_FALSE(physics.InterpolatedPose(*rock, 0.5f, pos, rot)) << "static: drawn at its transform";
  ball->transform().SetPosition({3, 3, 0});
  // Blending from the stepped positions would draw the ball away from where game code has just put
  // it, so no interpolated pose is offered.
  EXPECT_FALSE(physics.InterpolatedPose(*ball, 0.5f, pos, rot)) << "moved by game code since the step";
}

// --- copies, scene data, scene changes ---

TEST_F(PhysicsTest, InstantiatedCopyHasItsOwnBody) {
  GameObject* original = Ball("Ball", {0, 5}, 0.5f);
  original->GetComponent<Rigidbody2D>()->SetGravityScale(0);
  Steps(1);
  GameObject* copy = Instantiate(*original, {3, 5, 0}, {});
  // The copy's body is there at once, before any step, so it can be given a velocity on the next
  // line.
  EXPECT_EQ(physics.bodyCount(), 2u);
  copy->GetComponent<Rigidbody2D>()->SetVelocity({0, 10});
  EXPECT_EQ(original->GetComponent<Rigidbody2D>()->velocity().y, 0.0f);
  Steps(5);
  EXPECT_EQ(Y(original), 5.0f);
  // 10 units per second over 5 steps of 0.02 s is 1 unit, so the copy is at 6; after the next five
  // it is at 7.
  EXPECT_NEAR(Y(copy), 5.0f + 10 * 5 * kStep, 1e-4f);
  // The copy must go on moving when its source disappears, which it would not if the two shared a
  // body.
  Destroy(original);
  Steps(5);
  EXPECT_NEAR(Y(copy), 5.0f + 10 * 10 * kStep, 1e-4f);
  EXPECT_EQ(NameAt({3, Y(copy)}), "Ball");
}

TEST_F(PhysicsTest, SceneDataConfiguresBodiesAndRejectsUnknownBodyTypes) {
  // The ball lists its collider before its Rigidbody2D and the crate the other way round, so both
  // orders have to load. Body types may be given by name or by number.
  ASSERT_EQ(LoadScene(R"({"version": 1, "objects": [
    {"name": "Ball", "position": [0, 2], "scale": 2, "components": [
      {"type": "CircleCollider2D", "radius": 0.25, "bounciness": 0.5, "density": 2},
      {"type": "Rigidbody2D", "bodyType": "Kinematic", "gravityScale": 0.5, "bullet": true}]},
    {"name": "Crate", "position": [4, 0], "components": [
      {"type": "Rigidbody2D", "bodyType": 2},
      {"type": "BoxCollider2D", "size": [2, 1], "offset": [0, 1], "isTrigger": true}]},
    {"name": "Bottle", "position": [8, 0], "components": [
      {"type": "PolygonCollider2D", "points": [[0, 0], [1, 0], [1, 3], [0, 3]]}]}
  ]})"),
            "");
  auto* ball = FindObject("Ball")->GetComponent<Rigidbody2D>();
  EXPECT_TRUE(ball->isKinematic());
  EXPECT_EQ(ball->gravityScale(), 0.5f);
  EXPECT_TRUE(ball->isBullet());
  EXPECT_EQ(FindObject("Ball")->GetComponent<CircleCollider2D>()->bounciness(), 0.5f);
  EXPECT_NEAR(ball->mass(), 2 * 3.14159f * 0.25f, 1e-3f) << "density 2, radius 0.25 scaled by 2";
  EXPECT_EQ(FindObject("Crate")->GetComponent<Rigidbody2D>()->bodyType(), RigidbodyType2D::Static);
  // The box spans x from 3 to 5 and, raised by its offset, y from 0.5 to 1.5, so this point is
  // just inside its upper right corner.
  EXPECT_EQ(NameAt({4.9f, 1.4f}), "Crate") << "offset box, a trigger";
  EXPECT_EQ(NameAt({8.5f, 2.9f}), "Bottle");
  // The bottle has no Rigidbody2D but its collider still needs a body, so all three objects count.
  EXPECT_EQ(physics.bodyCount(), 3u);

  // An unknown name, a number past the valid types and a value of the wrong JSON type.
  for (const char* bad : {R"("Sideways")", "3", "true"}) {
    const std::string error = LoadScene(std::string(R"({"version": 1, "objects": [{"name": "B", "components": [
      {"type": "Rigidbody2D", "bodyType": )") +
                                        bad + "}]}]}");
    EXPECT_NE(error.find("Rigidbody2D.bodyType"), std::string::npos) << error;
  }
}

TEST_F(PhysicsTest, SceneChangeStartsAFreshWorldKeepingPersistentBodies) {
  // The loader adds no objects, so whatever is found after the change was carried over from the
  // old scene.
  world.SetSceneLoader([](int, SceneInfo& info, std::vector<GameObject*>&, std::string&) {
    info.name = "next";
    return true;
  });
  GameObject* keeper = Ball("Keeper", {0, 10}, 0.5f);
  DontDestroyOnLoad(keeper);
  Ball("Leaver", {5, 10}, 0.5f);
  Block("Floor", {0, 0}, {20, 1});
  Steps(5);
  ASSERT_TRUE(world.LoadSceneNow(1));
  // The leaver and the floor lose their bodies; the keeper's is the one left.
  EXPECT_EQ(physics.bodyCount(), 1u);
  const float y = Y(keeper);
  const float vy = keeper->GetComponent<Rigidbody2D>()->velocity().y;
  EXPECT_LT(vy, 0.0f) << "kept its motion";
  Steps(1);
  // One ordinary step from the carried-over state, velocity first and then position. A body
  // recreated at rest would miss the vy part.
  EXPECT_NEAR(Y(keeper), y + (vy - kG * kStep) * kStep, 1e-4f);
  EXPECT_EQ(NameAt({0, Y(keeper)}), "Keeper");
  // 200 steps are 4 s of falling, over 70 units. Had the old floor survived, the keeper would have
  // come to rest at y = 1.
  Steps(200);
  EXPECT_LT(Y(keeper), -5.0f) << "the old scene's floor is gone";
}

}  // namespace
}  // namespace tw::test
