// The world queries and settings of game code, served by the installed physics system.
#include "engine/box2d/Box2DPhysics.h"
#include "platform/log.h"

namespace tw {

namespace {
// Each call looks up the active physics system afresh and forwards to it. With none installed,
// queries find nothing, gravity reads as this constant, which equals the system's own starting
// value, and setting gravity is dropped with a warning.
constexpr Vec2 kDefaultGravity{0.0f, -9.81f};
}

Vec2 Physics2D::gravity() {
  const Box2DPhysics* physics = Box2DPhysics::Active();
  return physics ? physics->gravity() : kDefaultGravity;
}

void Physics2D::SetGravity(Vec2 g) {
  if (Box2DPhysics* physics = Box2DPhysics::Active())
    physics->SetGravity(g);
  else
    Log::Warning("physics", "no physics system is installed: gravity left unchanged");
}

Collider2D* Physics2D::OverlapPoint(Vec2 point) {
  Box2DPhysics* physics = Box2DPhysics::Active();
  return physics ? physics->OverlapPoint(point) : nullptr;
}

// Returns an empty list, never an error, when no system is installed.
std::vector<Collider2D*> Physics2D::OverlapCircleAll(Vec2 centre, float radius) {
  std::vector<Collider2D*> out;
  if (Box2DPhysics* physics = Box2DPhysics::Active()) physics->OverlapCircle(centre, radius, out);
  return out;
}

}  // namespace tw
