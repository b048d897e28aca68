// Switched-off layouts kept as scene data: built when switched on, in the place of the
// scene's order they were written at; references and lookups that lead into one build it;
// a bad value in one fails when it is switched on, with the same message as at a full load.
#include <gtest/gtest.h>

#include "support/EngineFixture.h"
#include "support/LogCapture.h"

namespace tw::test {
namespace {

// A level scene in small: effects before the layouts, a manager after them that lists them.
constexpr const char* kScene = R"({"version": 1, "name": "game", "templates": {"Bottle": "templates/bottle.json"},
  "objects": [
    {"name": "Effects", "components": [{"type": "Recorder"}]},
    {"name": "Levels", "deferInactiveChildren": true, "children": [
      {"include": "levels/level_01.json"}, {"include": "levels/level_02.json"}]},
    {"name": "Manager", "components": [{"type": "Recorder", "buddy": "$BUDDY",
                                        "friends": ["@/Levels/Level_01", "@/Levels/Level_02"]}]}]})";

std::string Scene(const std::string& managerBuddy = "@/Effects") {
  std::string s = kScene;
  s.replace(s.find("$BUDDY"), 6, managerBuddy);
  return s;
}

class KeptLayouts : public EngineFixture {
 protected:
  KeptLayouts() {
    WriteAsset("templates/bottle.json", R"({"version": 1, "object":
      {"name": "Bottle", "tag": "Pig", "components": [{"type": "Recorder", "buddy": "@./Broken"}],
       "children": [{"name": "Broken", "active": false}]}})");
    WriteLevels(R"({"type": "Recorder", "buddy": "@/Effects"})", "2");
  }
  // Level 1: a bottle and a plain object with `plain` as its component; level 2: one bottle
  // whose Recorder.speed is `speed`.
  void WriteLevels(const std::string& plain, const std::string& speed) {
    WriteAsset("levels/level_01.json", R"({"version": 1, "objects": [{"name": "Level_01", "active": false,
      "children": [{"template": "Bottle", "name": "Green", "position": [1, 0]},
                   {"name": "Plain", "components": [)" +
                                           plain + R"(]}]}]})");
    WriteAsset("levels/level_02.json", R"({"version": 1, "objects": [{"name": "Level_02", "active": false,
      "children": [{"template": "Bottle", "name": "Blue", "components": [{"type": "Recorder", "speed": )" +
                                           speed + R"(}]}]}]})");
  }
  GameObject& Layout(int n) {
    GameObject* g = world.FindByPath(n == 1 ? "Levels/Level_01" : "Levels/Level_02");
    EXPECT_NE(g, nullptr);
    return *g;
  }
  bool Built(int n) { return Layout(n).transform().childCount() > 0; }
  // Removes the loaded scene, for the next case of a table.
  void Clear() {
    for (GameObject* r : world.Roots()) Destroy(r);
    world.ProcessDestroys();
  }
};

// What a run of the scene shows: every object in the world's order, and every hook in order.
struct Trace {
  std::vector<std::string> objects;
  std::vector<std::string> hooks;
};

TEST_F(KeptLayouts, ASwitchedOnLayoutRunsAsIfTheSceneHadBuiltIt) {
  auto play = [&](bool keepAsData) {
    Trace t;
    World w;  // a world of its own per way of loading
    Journal().clear();
    SceneLoader loader(assets_);
    loader.SetDeferInactiveChildren(keepAsData);
    SceneInfo info;
    std::vector<GameObject*> roots;
    std::string error;
    EXPECT_TRUE(loader.LoadText(w, Scene(), "test.json", info, roots, error)) << error;
    w.ActivateLoadedScene(info, roots);
    EXPECT_EQ(w.HasPendingChildren(*w.FindByPath("Levels/Level_01")), keepAsData);
    // Switched on before the first frame, as the level set-up does in its start step: the
    // first frame's updates then run over the scene and the layout together.
    w.FindByPath("Levels/Level_01")->SetActive(true);
    for (int i = 0; i < 3; ++i) w.Frame(1.0 / 60);
    for (const auto& o : w.Objects()) t.objects.push_back(o->Path());
    for (GameObject* b : FindGameObjectsWithTag("Pig")) t.objects.push_back("Pig " + b->Path());
    t.hooks = Journal();
    return t;
  };
  const Trace everything = play(false);
  const Trace kept = play(true);
  EXPECT_EQ(kept.hooks, everything.hooks) << "Awake, OnEnable, Start and Update in the same order";
  std::vector<std::string> expected = everything.objects;
  std::erase_if(expected, [](const std::string& p) { return p.rfind("Levels/Level_02/", 0) == 0; });
  EXPECT_EQ(kept.objects, expected) << "the same objects in the same order, less the layout still kept";
}

TEST_F(KeptLayouts, OnlyTheSwitchedOnLayoutIsBuiltAndItsReferencesResolve) {
  ASSERT_EQ(LoadScene(Scene()), "");
  EXPECT_EQ(world.Objects().size(), 5u) << "the layouts' own objects, nothing under them";
  auto* manager = world.FindByPath("Manager")->GetComponent<Recorder>();
  ASSERT_EQ(manager->friends.size(), 2u);
  EXPECT_EQ(manager->friends[0].get(), &Layout(1)) << "a reference to a kept layout itself needs no build";
  EXPECT_FALSE(Built(1));

  Layout(1).SetActive(true);
  ASSERT_TRUE(Built(1));
  GameObject* green = world.FindByPath("Levels/Level_01/Green");
  ASSERT_NE(green, nullptr);
  EXPECT_TRUE(green->activeInHierarchy());
  EXPECT_EQ(green->GetComponent<Recorder>()->buddy.get(), world.FindByPath("Levels/Level_01/Green/Broken"))
      << "a reference inside the layout";
  EXPECT_EQ(world.FindByPath("Levels/Level_01/Plain")->GetComponent<Recorder>()->buddy.get(),
            world.FindByPath("Effects"))
      << "a reference from the layout to the rest of the scene";
  EXPECT_TRUE(world.HasPendingChildren(Layout(2))) << "the other layout stays data";

  Layout(1).SetActive(false);
  Layout(1).SetActive(true);
  EXPECT_EQ(Layout(1).transform().childCount(), 2) << "built once";
}

TEST_F(KeptLayouts, WhatLeadsIntoAKeptLayoutBuildsItSwitchedOff) {
  struct Case {
    const char* name;
    std::string managerBuddy;
    std::string plain;  // level 1's plain component
    std::function<GameObject*(World&)> act;
    const char* target;  // what the reference or the lookup must reach
  };
  const Case cases[] = {
      {"a reference from the scene", "@/Levels/Level_02/Blue", R"({"type": "Recorder"})",
       [](World& w) { return w.FindByPath("Manager")->GetComponent<Recorder>()->buddy.get(); }, "Levels/Level_02/Blue"},
      {"a reference from one layout into another", "@/Effects",
       R"({"type": "Recorder", "buddy": "@../../Level_02/Blue/Broken"})",
       [](World& w) {
         w.FindByPath("Levels/Level_01")->SetActive(true);
         return w.FindByPath("Levels/Level_01/Plain")->GetComponent<Recorder>()->buddy.get();
       },
       "Levels/Level_02/Blue/Broken"},
      {"a lookup by path", "@/Effects", R"({"type": "Recorder"})",
       [](World&) { return FindObject("Levels/Level_02/Blue"); }, "Levels/Level_02/Blue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteLevels(c.plain, "2");
    Journal().clear();
    ASSERT_EQ(LoadScene(Scene(c.managerBuddy)), "");
    GameObject* reached = c.act(world);
    ASSERT_NE(reached, nullptr);
    EXPECT_EQ(reached->Path(), c.target);
    EXPECT_FALSE(reached->activeInHierarchy()) << "built, not switched on";
    for (const std::string& hook : Journal()) EXPECT_EQ(hook.find("Blue"), std::string::npos) << hook;
    Clear();
  }
}

TEST_F(KeptLayouts, BrokenReferencesAndBadValuesFailWithTheirFileObjectAndField) {
  struct Case {
    const char* name;
    std::string managerBuddy;
    std::string blueSpeed;
    std::string loadError;  // "" when the load itself succeeds
  };
  const Case cases[] = {
      {"a reference to nothing in a kept layout", "@/Levels/Level_02/Nobody", "2",
       "test.json: Manager: Recorder.buddy: broken reference \"@/Levels/Level_02/Nobody\": no such object"},
      {"a reference into a kept layout with a bad value", "@/Levels/Level_02/Blue", "\"fast\"",
       "test.json: Manager: Recorder.buddy: the objects it leads into failed to build: levels/level_02.json: "
       "Levels/Level_02/Blue: Recorder.speed: expected a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteLevels(R"({"type": "Recorder"})", c.blueSpeed);
    EXPECT_EQ(LoadScene(Scene(c.managerBuddy)), c.loadError);
    EXPECT_TRUE(world.Roots().empty()) << "nothing of a failed load enters the world";
  }
}

TEST_F(KeptLayouts, ABadValueInAKeptLayoutFailsWhenItIsSwitchedOn) {
  WriteLevels(R"({"type": "Recorder"})", "\"fast\"");
  const std::string message = "levels/level_02.json: Levels/Level_02/Blue: Recorder.speed: expected a number";
  EXPECT_EQ(LoadScene(Scene(), "test.json", false), message) << "built with the scene, the bad value fails the load";

  ASSERT_EQ(LoadScene(Scene()), "") << "kept as data, the scene loads";
  const std::size_t objects = world.Objects().size();
  LogCapture log;
  Layout(2).SetActive(true);
  EXPECT_TRUE(log.Contains("[scene] " + message)) << log.Text();
  EXPECT_EQ(world.lastLoadError, message);
  EXPECT_TRUE(Layout(2).activeInHierarchy()) << "the game goes on";
  EXPECT_EQ(Layout(2).transform().childCount(), 0) << "nothing half built stays";
  EXPECT_EQ(world.Objects().size(), objects);
  Frames(2);
  Layout(1).SetActive(true);
  EXPECT_TRUE(Built(1)) << "the good layout still builds";
}

TEST_F(KeptLayouts, ACopyOfAKeptLayoutIsWhole) {
  ASSERT_EQ(LoadScene(Scene()), "");
  GameObject* copy = Instantiate(Layout(1));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->transform().childCount(), 2);
  EXPECT_NE(copy->transform().Find("Green/Broken"), nullptr);
  EXPECT_FALSE(copy->activeInHierarchy()) << "switched off, as the original";
  EXPECT_EQ(Layout(1).transform().childCount(), 2) << "the original was built to be copied";
}

}  // namespace
}  // namespace tw::test
