// Bodies whose collider is switched off still weigh something: a vase touched for the first
// time switches its collider off and must still be flung, and a broken bottle (collider off
// too) must fall for its last seconds instead of hanging in the air.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/GameNames.h"
#include "platform/json.h"
#include "platform/physics.h"
#include "support/GameFixture.h"

namespace tw::test {
namespace {

class BodiesWithoutCollider : public GameFixture {};

// The first level whose layout places a vase, and the vase's object path; 0 when none does.
int FirstLevelWithAVase(std::string& path) {
  for (int n = 1; n <= Scenes::LevelCount; ++n) {
    char file[64], root[16];
    std::snprintf(file, sizeof file, "%s/levels/level_%02d.json", TW_SOURCE_ASSETS, n);
    std::snprintf(root, sizeof root, "Level_%02d", n);
    std::ifstream in(file);
    const Json doc = Json::parse(in, nullptr, false);
    if (!doc.is_object() || !doc.contains("objects") || doc["objects"].empty()) continue;
    for (const Json& o : doc["objects"][0].value("children", Json::array()))
      if (o.value("template", "") == "Vase") {
        path = std::string("Levels/") + root + "/" + o.value("name", "Vase");
        return n;
      }
  }
  return 0;
}

TEST_F(BodiesWithoutCollider, VaseIsFlungAtItsFirstTouchAndThenFalls) {
  std::string path;
  const int level = FirstLevelWithAVase(path);
  if (level == 0) GTEST_SKIP() << "no level places a vase";
  StartLevel(level);
  Frames(2);
  Ref<GameObject> vase = &Obj(path);
  ASSERT_TRUE(vase);
  const Vec3 start = vase->transform().position();
  // One of the level's bottles dropped onto the vase is its first touch.
  const auto bottles = FindGameObjectsWithTag(Tags::Pig);
  ASSERT_FALSE(bottles.empty());
  GameObject& bottle = *bottles.front();
  bottle.transform().SetPosition(start + Vec3{0, 1.6f, 0});
  bottle.GetComponent<Rigidbody2D>()->SetVelocity({0, -4});
  ASSERT_TRUE(FramesUntil([&] { return !vase->GetComponent<PolygonCollider2D>()->enabled(); }, 60))
      << "the vase is touched";
  auto* body = vase->GetComponent<Rigidbody2D>();
  EXPECT_FALSE(body->isKinematic());
  EXPECT_GT(body->mass(), 0.0f) << "a dynamic body keeps its weight without its collider";
  float highest = vase->transform().position().y;
  for (int i = 0; i < 30; ++i) {
    Frames(1);
    highest = std::max(highest, vase->transform().position().y);
  }
  EXPECT_GT(highest, start.y + 0.5f) << "flung upwards by its throw";
  Seconds(1.5f);
  EXPECT_LT(vase->transform().position().y, highest - 2.0f) << "and falls afterwards";
}

TEST_F(BodiesWithoutCollider, BrokenBottleFallsUntilItIsRemoved) {
  StartLevel(1);
  Frames(2);
  auto bottles = FindGameObjectsWithTag(Tags::Pig);
  ASSERT_FALSE(bottles.empty());
  Ref<GameObject> bottle = bottles.front();
  bottle->transform().SetPosition({8, -3.0f, 0});  // just above the ground
  bottle->GetComponent<Rigidbody2D>()->SetVelocity({0, -3});
  ASSERT_TRUE(FramesUntil([&] { return !bottle->GetComponent<PolygonCollider2D>()->enabled(); }, 120))
      << "breaks on landing";
  const float brokenAt = bottle->transform().position().y;
  Seconds(1.0f);
  ASSERT_TRUE(bottle) << "removed only after 3 s";
  // Under gravity it falls 0.5 g t^2 less what its bounce gave it: several units in a second.
  EXPECT_LT(bottle->transform().position().y, brokenAt - 2.0f) << "a broken bottle falls, it does not float";
}

}  // namespace
}  // namespace tw::test
