// The UI toolkit on real components: canvas scaling, anchored rectangles on screen, pointer
// routing to the topmost button (sorting order, siblings, groups, raycast targets), click
// rules, load errors of click actions, grid layouts, scroll views, fades, the toast, and the
// UI drawn headless (slices, group alpha, text rasterised once, the home scene).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/SceneLoader.h"
#include "engine/sdl/SdlRenderer.h"
#include "engine/sdl/SdlVideo.h"
#include "engine/sdl/SpriteDiskCache.h"
#include "engine/sdl/SpriteImage.h"
#include "engine/ui/TextDiskCache.h"
#include "engine/ui/UiRenderer.h"
#include "platform/ui.h"
#include "support/EngineFixture.h"
#include "support/SceneText.h"
#include "support/TempDir.h"

namespace tw::test {
namespace {

// A fresh world, the default 540 x 960 screen, and no press or toast left from other tests.
class UiTest : public EngineFixture {
 protected:
  UiTest() {
    SetScreenSize(540, 960);
    UiSystem::Reset();
    Toast::Hide();
  }
  ~UiTest() override {
    UiSystem::Reset();
    SetScreenSize(540, 960);
  }

  void Load(const std::string& scene) {
    const std::string error = LoadScene(scene);
    ASSERT_EQ(error, "");
    Frames(1);
  }

  static void Press(Vec2 p) { UiSystem::ProcessPointer({.down = true, .held = true, .up = false, .position = p}); }
  static void Hold(Vec2 p) { UiSystem::ProcessPointer({.down = false, .held = true, .up = false, .position = p}); }
  static void Release(Vec2 p) { UiSystem::ProcessPointer({.down = false, .held = false, .up = true, .position = p}); }
  static void Tap(Vec2 p) {
    Press(p);
    Release(p);
  }

  // The click actions that reached the recorder, in order.
  static std::vector<std::string> Clicks() {
    std::vector<std::string> out;
    for (const std::string& e : Journal())
      if (e.find(".Poke") != std::string::npos) out.push_back(e);
    return out;
  }

  template <class T>
  T* Find(const std::string& path) {
    GameObject* g = FindObject(path);
    EXPECT_TRUE(g) << path;
    return g ? g->GetComponent<T>() : nullptr;
  }
};

::testing::AssertionResult RectNear(Rect got, Rect want, float tol = 0.01f) {
  if (std::fabs(got.x - want.x) <= tol && std::fabs(got.y - want.y) <= tol &&
      std::fabs(got.width - want.width) <= tol && std::fabs(got.height - want.height) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.width << ", " << got.height
                                       << "), want (" << want.x << ", " << want.y << ", " << want.width << ", "
                                       << want.height << ")";
}

// --- scaling and rectangles ---

TEST_F(UiTest, CanvasScalerBlendsWidthAndHeightInLogSpace) {
  struct Case {
    float w, h, match, factor;
  };
  // Reference 1080 x 1920. Half size scales by 0.5 whatever the match; a landscape 16:9
  // screen is 16/9 wider and 9/16 lower, so match 0.25 gives sqrt(16/9) = 4/3; a 20:9 phone
  // keeps its width and is 1.25 taller (0.25 of the way in log space: 1.25^0.25).
  const Case cases[] = {
      {540, 960, 0, 0.5f},        {540, 960, 0.25f, 0.5f}, {540, 960, 1, 0.5f},           {1080, 1920, 0, 1},
      {1080, 1920, 0.25f, 1},     {1080, 1920, 1, 1},      {1920, 1080, 0, 16.0f / 9},    {1920, 1080, 0.25f, 4.0f / 3},
      {1920, 1080, 1, 9.0f / 16}, {1080, 2400, 0, 1},      {1080, 2400, 0.25f, 1.05737f}, {1080, 2400, 1, 1.25f},
  };
  CanvasScaler scaler;
  for (const Case& c : cases) {
    scaler.SetMatchWidthOrHeight(c.match);
    EXPECT_NEAR(scaler.ScaleFactorFor(c.w, c.h), c.factor, 1e-4f) << c.w << "x" << c.h << " match " << c.match;
  }
}

TEST_F(UiTest, CanvasTakesItsScaleAndSizeFromTheScreen) {
  Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"},
           {"type": "CanvasScaler", "matchWidthOrHeight": 1}]}]})");
  const Canvas* canvas = Find<Canvas>("Canvas");
  EXPECT_FLOAT_EQ(canvas->scaleFactor(), 0.5f);
  EXPECT_EQ(canvas->size(), Vec2(1080, 1920));
  SetScreenSize(1920, 1080);
  EXPECT_FLOAT_EQ(canvas->scaleFactor(), 0.5625f);
  EXPECT_NEAR(canvas->size().x, 3413.333f, 0.01f);
  // The game switches the match factor at run time (result panels).
  canvas->GetComponent<CanvasScaler>()->SetMatchWidthOrHeight(0);
  EXPECT_NEAR(canvas->scaleFactor(), 16.0f / 9, 1e-5f);
}

constexpr const char* kAnchorScene = R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"},
  {"type": "CanvasScaler", "matchWidthOrHeight": 1}], "children": [
  {"name": "Point", "components": [{"type": "RectTransform", "sizeDelta": [200, 100], "anchoredPosition": [100, -50]}]},
  {"name": "Corner", "components": [{"type": "RectTransform", "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1],
     "anchoredPosition": [-10, -10], "sizeDelta": [100, 100]}]},
  {"name": "Stretch", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-40, -40]}],
   "children": [
     {"name": "LeftHalf", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0.5, 1], "sizeDelta": [0, 0]}]},
     {"name": "Plain", "children": [{"name": "Inner", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0],
        "pivot": [0.5, 0], "sizeDelta": [0, 300]}]}]}]},
  {"name": "Scaled", "scale": 0.5, "components": [{"type": "RectTransform", "sizeDelta": [400, 400]}],
   "children": [{"name": "Child", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
     "pivot": [0, 0], "sizeDelta": [100, 100]}]}]}
]}]})";

TEST_F(UiTest, RectanglesFollowTheirAnchorsOntoTheScreen) {
  Load(kAnchorScene);
  struct Case {
    const char* path;
    Rect portrait;   // 540 x 960, canvas 1080 x 1920 (factor 0.5)
    Rect landscape;  // 1920 x 1080 at match 1, canvas 3413.33 x 1920 (factor 0.5625)
  };
  const float k = 0.5625f, cw = 1920.0f / k;
  const Case cases[] = {
      // A point anchor keeps its size and follows the centre.
      {"Canvas/Point", {270, 430, 100, 50}, {(cw / 2) * k, 860 * k, 200 * k, 100 * k}},
      // Anchored at the top-right corner with the pivot there: 10 units in from both edges.
      {"Canvas/Corner", {485, 905, 50, 50}, {(cw - 110) * k, 1810 * k, 100 * k, 100 * k}},
      // Stretch anchors follow the screen's shape, 20 units in from every edge.
      {"Canvas/Stretch", {10, 10, 520, 940}, {20 * k, 20 * k, (cw - 40) * k, 1880 * k}},
      {"Canvas/Stretch/LeftHalf", {10, 10, 260, 940}, {20 * k, 20 * k, (cw - 40) / 2 * k, 1880 * k}},
      // An object without a RectTransform passes its parent's rectangle on.
      {"Canvas/Stretch/Plain/Inner", {10, 10, 520, 150}, {20 * k, 20 * k, (cw - 40) * k, 300 * k}},
      // Scale 0.5 about the parent's centre pivot halves the child and pulls it inwards.
      {"Canvas/Scaled/Child", {220, 430, 25, 25}, {(cw / 2 - 100) * k, 860 * k, 50 * k, 50 * k}},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(RectNear(Find<RectTransform>(c.path)->ScreenRect(), c.portrait, 0.05f)) << c.path << " portrait";
  SetScreenSize(1920, 1080);
  for (const Case& c : cases)
    EXPECT_TRUE(RectNear(Find<RectTransform>(c.path)->ScreenRect(), c.landscape, 0.05f)) << c.path << " landscape";

  // rect() is the object's own size, without the scales above it.
  const Rect own = Find<RectTransform>("Canvas/Scaled/Child")->rect();
  EXPECT_TRUE(RectNear(own, {0, 0, 100, 100}));
  const Rect point = Find<RectTransform>("Canvas/Point")->rect();
  EXPECT_TRUE(RectNear(point, {-100, -50, 200, 100}));
}

// --- pointer routing ---

// Two 200 x 200 buttons at the centre of a 540 x 960 canvas (factor 1); Top is 50 to the
// right of Bottom and drawn after it. Both report to the Sink: Bottom with 1, Top with 2.
constexpr const char* kOverlapScene = R"({"objects": [
  {"name": "Sink", "components": [{"type": "Recorder"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Bottom", "components": [{"type": "RectTransform", "sizeDelta": [200, 200]}, {"type": "Image"},
      {"type": "Button", "onClick": [{"target": "@/Sink", "component": "Recorder", "operation": "PokeWith", "arg": 1}]}]},
    {"name": "Group", "components": [$GROUP], "children": [
      {"name": "Top" $TOPOBJ, "components": [{"type": "RectTransform", "sizeDelta": [200, 200], "anchoredPosition": [50, 0]},
        {"type": "Image" $TOPIMG},
        {"type": "Button" $TOPBTN, "onClick": [{"target": "@/Sink", "component": "Recorder", "operation": "PokeWith", "arg": 2}]}]}]}
  ]}]})";

std::string OverlapScene(const std::string& group = "", const std::string& topObj = "", const std::string& topImg = "",
                         const std::string& topBtn = "") {
  std::string s = Replace(kOverlapScene, "$GROUP", group);
  s = Replace(s, "$TOPOBJ", topObj);
  s = Replace(s, "$TOPIMG", topImg);
  return Replace(s, "$TOPBTN", topBtn);
}

constexpr Vec2 kOverlap{280, 480};
constexpr Vec2 kBottomOnly{190, 480};
constexpr Vec2 kTopOnly{400, 480};
constexpr Vec2 kNothing{20, 20};

TEST_F(UiTest, TapInTheOverlapGoesToTheTopmostControlThatTakesIt) {
  struct Case {
    const char* name;
    std::string scene;
    std::vector<std::string> clicks;
  };
  const Case cases[] = {
      {"later sibling on top", OverlapScene(), {"Sink.Poke2"}},
      // A button that cannot be clicked still catches the pointer with its image.
      {"non-interactable top swallows", OverlapScene("", "", "", R"(, "interactable": false)"), {}},
      {"group not interactable swallows", OverlapScene(R"({"type": "CanvasGroup", "interactable": false})"), {}},
      // Nothing catches the pointer on Top: the press reaches Bottom.
      {"image not a raycast target", OverlapScene("", "", R"(, "raycastTarget": false)"), {"Sink.Poke1"}},
      {"group lets raycasts through",
       OverlapScene(R"({"type": "CanvasGroup", "blocksRaycasts": false})"),
       {"Sink.Poke1"}},
      {"inactive top", OverlapScene("", R"(, "active": false)"), {"Sink.Poke1"}},
      {"disabled image and button",
       OverlapScene("", "", R"(, "enabled": false)", R"(, "enabled": false)"),
       {"Sink.Poke1"}},
  };
  for (const Case& c : cases) {
    World w;  // each case its own world, so the scenes do not mix
    UiSystem::Reset();
    Journal().clear();
    SceneLoader loader(assets_);
    SceneInfo info;
    std::vector<GameObject*> roots;
    std::string error;
    ASSERT_TRUE(loader.LoadText(w, c.scene, "overlap.json", info, roots, error)) << c.name << ": " << error;
    w.ActivateLoadedScene(info, roots);
    w.Frame(1.0 / 60);
    Tap(kOverlap);
    EXPECT_EQ(Clicks(), c.clicks) << c.name;
  }
}

TEST_F(UiTest, HigherSortingOrderCanvasIsOnTopWhateverTheFileOrder) {
  Load(R"({"objects": [
    {"name": "Sink", "components": [{"type": "Recorder"}]},
    {"name": "Front", "components": [{"type": "Canvas", "sortingOrder": 5}], "children": [
      {"name": "B", "components": [{"type": "RectTransform", "sizeDelta": [100, 100]}, {"type": "Image"},
        {"type": "Button", "onClick": [{"target": "@/Sink", "component": "Recorder", "operation": "PokeWith", "arg": 5}]}]}]},
    {"name": "Back", "components": [{"type": "Canvas"}], "children": [
      {"name": "B", "components": [{"type": "RectTransform", "sizeDelta": [100, 100]}, {"type": "Image"},
        {"type": "Button", "onClick": [{"target": "@/Sink", "component": "Recorder", "operation": "PokeWith", "arg": 6}]}]}]}
  ]})");
  Tap({270, 480});
  Find<Canvas>("Back")->SetSortingOrder(10);
  Tap({270, 480});
  EXPECT_EQ(Clicks(), (std::vector<std::string>{"Sink.Poke5", "Sink.Poke6"}));
}

TEST_F(UiTest, ClickNeedsPressAndReleaseOnTheSameButton) {
  Load(OverlapScene());
  Button* bottom = Find<Button>("Canvas/Bottom");

  Press(kBottomOnly);
  EXPECT_TRUE(bottom->isPressed());
  Hold(kTopOnly);
  EXPECT_FALSE(bottom->isPressed()) << "the pressed look goes when the pointer leaves";
  Hold(kBottomOnly);
  EXPECT_TRUE(bottom->isPressed());
  Release(kTopOnly);
  EXPECT_FALSE(bottom->isPressed());
  EXPECT_TRUE(Clicks().empty()) << "released over another button";

  Press(kNothing);
  Release(kTopOnly);
  EXPECT_TRUE(Clicks().empty()) << "the press began on nothing";

  Press(kTopOnly);
  Hold(kTopOnly + Vec2{5, 5});
  Release(kTopOnly + Vec2{8, -3});
  EXPECT_EQ(Clicks(), (std::vector<std::string>{"Sink.Poke2"}));

  // A button switched off between press and release does not click.
  Press(kBottomOnly);
  bottom->SetInteractable(false);
  Release(kBottomOnly);
  EXPECT_EQ(Clicks().size(), 1u);
}

TEST_F(UiTest, CodeListenersRunAfterTheSceneActions) {
  Load(OverlapScene());
  Button* top = Find<Button>("Canvas/Group/Top");
  int calls = 0;
  top->onClick().AddListener([&] {
    ++calls;
    Journal().push_back("listener.Poke");
  });
  Tap(kTopOnly);
  EXPECT_EQ(Clicks(), (std::vector<std::string>{"Sink.Poke2", "listener.Poke"}));
  top->onClick().RemoveAllListeners();
  Tap(kTopOnly);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(top->onClick().persistentCount(), 1) << "the scene's action stays";
}

TEST_F(UiTest, PointerOverUiAndScreenCentres) {
  Load(OverlapScene());
  EXPECT_TRUE(UiSystem::IsPointerOverUi(kBottomOnly));
  EXPECT_FALSE(UiSystem::IsPointerOverUi(kNothing)) << "the canvas itself catches nothing";
  EXPECT_EQ(UiSystem::Raycast(kOverlap), FindObject("Canvas/Group/Top"));
  Hold(kNothing);
  EXPECT_FALSE(UiSystem::IsPointerOverUi());
  Hold(kTopOnly);
  EXPECT_TRUE(UiSystem::IsPointerOverUi());

  Vec2 centre;
  ASSERT_TRUE(UiSystem::ScreenCentreOf(*FindObject("Canvas/Group/Top"), centre));
  EXPECT_EQ(centre, Vec2(320, 480));
  FindObject("Canvas/Group")->SetActive(false);
  EXPECT_FALSE(UiSystem::ScreenCentreOf(*FindObject("Canvas/Group/Top"), centre));
  EXPECT_FALSE(UiSystem::ScreenCentreOf(*FindObject("Sink"), centre)) << "not under a canvas";
}

TEST_F(UiTest, BadClickActionFailsTheLoadNamingFileObjectAndField) {
  struct Case {
    const char* action;
    const char* problem;
  };
  const Case cases[] = {
      {R"({"target": "@/Sink", "component": "Nope", "operation": "Poke"})", "unknown component \"Nope\""},
      {R"({"target": "@/Sink", "component": "Recorder", "operation": "Pokee"})", "Recorder has no operation \"Pokee\""},
      {R"({"target": "@/Sink", "component": "Recorder", "operation": "PokeWith", "arg": "ten"})",
       "takes a whole number"},
      {R"({"target": "@/Sink", "component": "Recorder", "operation": "PokeWith"})", "takes a whole number"},
      {R"({"target": "@/Sink", "component": "Recorder", "operation": "Poke", "arg": 3})", "takes no argument"},
      {R"({"target": "@/Canvas", "component": "Recorder", "operation": "Poke"})", "has no Recorder component"},
      {R"({"target": "@/Nowhere", "component": "Recorder", "operation": "Poke"})", "broken reference \"@/Nowhere\""},
      {R"({"target": "@/Sink", "component": "Recorder", "operation": "Poke", "args": 3})", "unknown key \"args\""},
  };
  for (const Case& c : cases) {
    const std::string scene = std::string(R"({"objects": [{"name": "Sink", "components": [{"type": "Recorder"}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [{"name": "Play", "components": [
        {"type": "Button", "onClick": [)") +
                              c.action + "]}]}]}]}";
    const std::string error = LoadScene(scene, "bad.json");
    EXPECT_EQ(error.rfind("bad.json: Canvas/Play: Button.onClick: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
  }
}

TEST_F(UiTest, ObjectArgumentsAndCopiesPointIntoTheirOwnTree) {
  Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Panel", "children": [
      {"name": "Sink", "components": [{"type": "Recorder"}]},
      {"name": "B", "components": [{"type": "RectTransform", "sizeDelta": [100, 100]}, {"type": "Image"},
        {"type": "Button", "onClick": [{"target": "@/Canvas/Panel/Sink", "component": "Recorder", "operation": "PokeWith", "arg": 7}]}]}]}]}]})");
  GameObject* panel = FindObject("Canvas/Panel");
  GameObject* copy = Instantiate(*panel, &FindObject("Canvas")->transform());
  copy->transform().GetChild(0)->gameObject().GetComponent<Recorder>()->label = "CopySink";
  FindObject("Canvas/Panel")->SetActive(false);  // only the copy is left on screen
  Frames(1);
  Tap({270, 480});
  EXPECT_EQ(Clicks(), (std::vector<std::string>{"CopySink.Poke7"}));
}

// --- layout ---

TEST_F(UiTest, GridPlacesActiveChildrenByItsConstraint) {
  struct Case {
    const char* name;
    const char* settings;
    std::vector<Vec2> cells;  // upper-left corner of each active child, canvas units
  };
  // The grid is 400 x 300 at the centre of a 540 x 960 canvas: its upper-left corner is at
  // (70, 630). Cells are 100 x 50 with 10 between them.
  const Case cases[] = {
      {"two fixed columns",
       R"("constraint": "FixedColumnCount", "constraintCount": 2)",
       {{70, 630}, {180, 630}, {70, 570}, {180, 570}, {70, 510}}},
      {"two fixed rows",
       R"("constraint": "FixedRowCount", "constraintCount": 2)",
       {{70, 630}, {180, 630}, {290, 630}, {70, 570}, {180, 570}}},
      {"flexible fits three columns",
       R"("constraint": "Flexible")",
       {{70, 630}, {180, 630}, {290, 630}, {70, 570}, {180, 570}}},
      // The 320-wide block is centred (40 in from the left) and filled from the right.
      {"centred, from the upper right",
       R"("constraint": "FixedColumnCount", "constraintCount": 3, "childAlignment": "UpperCenter", "startCorner": "UpperRight")",
       {{330, 630}, {220, 630}, {110, 630}, {330, 570}, {220, 570}}},
      {"vertical axis with padding",
       R"("constraint": "FixedRowCount", "constraintCount": 2, "startAxis": "Vertical", "padding": [5, 0, 15, 0])",
       {{75, 615}, {75, 555}, {185, 615}, {185, 555}, {295, 615}}},
  };
  for (const Case& c : cases) {
    World w;
    SceneLoader loader(assets_);
    SceneInfo info;
    std::vector<GameObject*> roots;
    std::string error;
    std::string scene = std::string(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Grid", "components": [{"type": "RectTransform", "sizeDelta": [400, 300]},
        {"type": "GridLayoutGroup", "cellSize": [100, 50], "spacing": [10, 10], )") +
                        c.settings + R"(}], "children": [
        {"name": "C0", "components": [{"type": "RectTransform"}]},
        {"name": "Off", "active": false, "components": [{"type": "RectTransform"}]},
        {"name": "C1", "components": [{"type": "RectTransform", "pivot": [0, 0]}]},
        {"name": "C2", "components": [{"type": "RectTransform"}]},
        {"name": "C3", "components": [{"type": "RectTransform"}]},
        {"name": "C4", "components": [{"type": "RectTransform"}]}]}]}]})";
    ASSERT_TRUE(loader.LoadText(w, scene, "grid.json", info, roots, error)) << c.name << ": " << error;
    w.ActivateLoadedScene(info, roots);
    w.Frame(1.0 / 60);
    for (int i = 0; i < 5; ++i) {
      const std::string path = "Canvas/Grid/C" + std::to_string(i);
      const Rect r = FindObject(path)->GetComponent<RectTransform>()->CanvasRect();
      EXPECT_TRUE(RectNear(r, {c.cells[i].x, c.cells[i].y - 50, 100, 50})) << c.name << " " << path;
    }
  }
}

TEST_F(UiTest, ScrollViewDragsItsContentWithinBoundsAndCancelsTheClick) {
  // A 200 x 200 viewport (x 170..370, y 380..580) over 600 units of content; a button at the
  // content's top.
  Load(R"({"objects": [{"name": "Sink", "components": [{"type": "Recorder"}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "View", "components": [{"type": "RectTransform", "sizeDelta": [200, 200]}, {"type": "ScrollRect", "content": "@/Canvas/View/Content"}],
     "children": [{"name": "Content", "components": [{"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "sizeDelta": [0, 600]}],
       "children": [{"name": "Item", "components": [{"type": "RectTransform", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0.5, 1], "sizeDelta": [100, 100]},
         {"type": "Image"}, {"type": "Button", "onClick": [{"target": "@/Sink", "component": "Recorder", "operation": "Poke"}]}]}]}]}]}]})");
  RectTransform* content = Find<RectTransform>("Canvas/View/Content");
  auto drag = [](Vec2 from, Vec2 to) {
    Press(from);
    Hold({from.x, (from.y + to.y) / 2});
    Hold(to);
    Release(to);
  };
  drag({270, 400}, {270, 500});
  EXPECT_FLOAT_EQ(content->anchoredPosition().y, 100);
  drag({270, 400}, {270, 1000});
  EXPECT_FLOAT_EQ(content->anchoredPosition().y, 400) << "clamped: the content's bottom meets the viewport's";
  drag({270, 560}, {270, -500});
  EXPECT_FLOAT_EQ(content->anchoredPosition().y, 0) << "clamped: the content's top meets the viewport's";
  EXPECT_FLOAT_EQ(content->anchoredPosition().x, 0) << "horizontal scrolling is off";

  drag({270, 540}, {270, 600});  // starts on the item
  EXPECT_TRUE(Clicks().empty()) << "a drag is not a click";
  content->SetAnchoredPosition({0, 0});
  Tap({270, 540});
  EXPECT_EQ(Clicks(), (std::vector<std::string>{"Sink.Poke"}));
  // Half scrolled out (the item spans y 530..630), only its part inside the viewport catches.
  content->SetAnchoredPosition({0, 50});
  EXPECT_EQ(UiSystem::Raycast({270, 560}), FindObject("Canvas/View/Content/Item"));
  EXPECT_EQ(UiSystem::Raycast({270, 600}), nullptr);
}

// --- fades and toast ---

TEST_F(UiTest, CanvasGroupFadeRunsInGameOrRealTime) {
  Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Panel", "components": [{"type": "CanvasGroup"}]}]}]})");
  CanvasGroup* group = Find<CanvasGroup>("Canvas/Panel");
  const TweenId out = FadeCanvasGroup(*group, 0, 1.0f).id();
  Frames(5, 0.1);
  EXPECT_NEAR(group->alpha(), 0.5f, 0.01f);
  world.timeScale = 0;
  Frames(5, 0.1);
  EXPECT_NEAR(group->alpha(), 0.5f, 0.01f) << "a game-time fade stands still while paused";
  Tween::Cancel(out);
  FadeCanvasGroup(*group, 1, 0.5f).setIgnoreTimeScale(true);
  Frames(6, 0.1);
  EXPECT_FLOAT_EQ(group->alpha(), 1);
}

TEST_F(UiTest, ToastShowsOneMessageForItsRealSeconds) {
  Load(R"({"objects": []})");
  world.timeScale = 0;  // a toast also runs while the game is paused
  Toast::Show("first", Toast::kLong);
  Toast::Show("Video not loaded, please try again!", Toast::kLong);
  EXPECT_EQ(Toast::text(), "Video not loaded, please try again!");
  Frames(34, 0.1);
  EXPECT_TRUE(Toast::IsShowing());
  EXPECT_NEAR(Toast::Opacity(), 0.4f, 0.01f) << "fading out over its last quarter second";
  Frames(2, 0.1);
  EXPECT_FALSE(Toast::IsShowing());
  EXPECT_EQ(Toast::text(), "");
}

// --- drawing ---

struct Rgb {
  int r, g, b;
};

::testing::AssertionResult Near(Rgb got, Rgb want, int tolerance = 10) {
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), want (" << want.r
                                       << ", " << want.g << ", " << want.b << ")";
}

// Draws headless into a 540 x 960 frame with the UI pass installed; the camera clears black.
class UiDrawTest : public UiTest {
 protected:
  UiDrawTest() {
    VideoOptions options;
    options.headless = true;
    options.width = 540;
    options.height = 960;
    std::string error;
    video_ = SdlVideo::Create(options, &error);
    EXPECT_TRUE(video_) << error;
    renderer_ = std::make_unique<SdlRenderer>(*video_);
    ui_.Install(*renderer_);
    world.SetRenderer(renderer_.get());
  }
  ~UiDrawTest() override {
    world.SetRenderer(nullptr);
    renderer_.reset();
    video_.reset();
  }

  Rgb Pixel(int x, int yUp) const {
    Uint32 argb = 0;
    EXPECT_TRUE(renderer_->ReadPixel(x, video_->height() - 1 - yUp, argb));
    return {static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF), static_cast<int>(argb & 0xFF)};
  }
  int CountPixels(Rect r, Rgb colour, int tolerance = 40) const {
    int n = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.yMax()); ++y)
      for (int x = static_cast<int>(r.x); x < static_cast<int>(r.xMax()); ++x)
        n += static_cast<bool>(Near(Pixel(x, y), colour, tolerance));
    return n;
  }

  std::unique_ptr<SdlVideo> video_;
  std::unique_ptr<SdlRenderer> renderer_;
  UiRenderer ui_;
};

constexpr const char* kCamera = R"({"name": "Cam", "tag": "MainCamera", "position": [0, 0, -10],
  "components": [{"type": "Camera", "backgroundColor": "#000000"}]})";

TEST_F(UiDrawTest, ImagesSlicesAndGroupAlpha) {
  SpriteStore::SetAssetsDir(assets_);
  // 40 x 40: a 10-pixel red frame around a blue centre.
  WriteAsset("sprites/frame.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="0 0 40 40">
    <rect width="40" height="40" fill="#ff0000"/><rect x="10" y="10" width="20" height="20" fill="#0000ff"/></svg>)");
  Load(std::string(R"({"objects": [)") + kCamera +
       R"(, {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Sliced", "components": [{"type": "RectTransform", "anchoredPosition": [0, 300], "sizeDelta": [300, 100]},
      {"type": "Image", "sprite": "sprites/frame.svg", "imageType": "Sliced", "border": 10}]},
    {"name": "Stretched", "components": [{"type": "RectTransform", "anchoredPosition": [0, 100], "sizeDelta": [300, 100]},
      {"type": "Image", "sprite": "sprites/frame.svg"}]},
    {"name": "Faded", "components": [{"type": "RectTransform", "anchoredPosition": [0, -100], "sizeDelta": [100, 100]},
      {"type": "CanvasGroup", "alpha": 0.5}, {"type": "Image", "color": "#ffffff"}]},
    {"name": "Pressed", "components": [{"type": "RectTransform", "anchoredPosition": [0, -300], "sizeDelta": [100, 100]},
      {"type": "Image", "color": "#ffffff"}, {"type": "Button", "pressedScale": 1}]}]}]})");
  Press({270, 180});
  Frames(1);
  // Sliced: x 120..420, y 730..830; the corners keep 10 pixels, so 15 in is already blue.
  EXPECT_TRUE(Near(Pixel(125, 780), {255, 0, 0}));
  EXPECT_TRUE(Near(Pixel(135, 780), {0, 0, 255}));
  EXPECT_TRUE(Near(Pixel(270, 735), {255, 0, 0}));
  // Stretched 7.5 times wide: its red border is 75 pixels wide and 25 high.
  EXPECT_TRUE(Near(Pixel(135, 580), {255, 0, 0}));
  EXPECT_TRUE(Near(Pixel(270, 540), {255, 0, 0}));
  EXPECT_TRUE(Near(Pixel(270, 580), {0, 0, 255}));
  // White at alpha 0.5 over black.
  EXPECT_TRUE(Near(Pixel(270, 380), {128, 128, 128}, 3));
  // The held button is tinted by its pressed colour (0.78).
  EXPECT_TRUE(Near(Pixel(270, 180), {199, 199, 199}, 3));
}

TEST_F(UiDrawTest, CoverKeepsTheSpritesShapeAndFillsTheRectangle) {
  SpriteStore::SetAssetsDir(assets_);
  // 40 x 40: a 10-pixel red frame around a blue centre.
  WriteAsset("sprites/frame.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="0 0 40 40">
    <rect width="40" height="40" fill="#ff0000"/><rect x="10" y="10" width="20" height="20" fill="#0000ff"/></svg>)");
  Load(std::string(R"({"objects": [)") + kCamera +
       R"(, {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Wide", "components": [{"type": "RectTransform", "anchoredPosition": [0, 200], "sizeDelta": [300, 100]},
      {"type": "Image", "sprite": "sprites/frame.svg", "cover": true}]},
    {"name": "Tall", "components": [{"type": "RectTransform", "anchoredPosition": [0, -200], "sizeDelta": [100, 300]},
      {"type": "Image", "sprite": "sprites/frame.svg", "cover": true}]}]}]})");
  // Wide, x 120..420, y 630..730: scaled 7.5 both ways, so 300 x 300 cut to its middle 100
  // rows: the red frame shows 75 pixels wide at the sides, and not at all at top and bottom.
  EXPECT_TRUE(Near(Pixel(125, 680), {255, 0, 0}));
  EXPECT_TRUE(Near(Pixel(190, 680), {255, 0, 0}));
  EXPECT_TRUE(Near(Pixel(270, 727), {0, 0, 255})) << "top edge: blue, the frame is cut off";
  EXPECT_TRUE(Near(Pixel(270, 633), {0, 0, 255}));
  EXPECT_TRUE(Near(Pixel(110, 680), {0, 0, 0})) << "nothing drawn outside the rectangle";
  EXPECT_TRUE(Near(Pixel(270, 740), {0, 0, 0}));
  // Tall, x 220..320, y 130..430: the other way round.
  EXPECT_TRUE(Near(Pixel(270, 425), {255, 0, 0}));
  EXPECT_TRUE(Near(Pixel(223, 280), {0, 0, 255})) << "left edge: blue";
  EXPECT_TRUE(Near(Pixel(270, 120), {0, 0, 0}));
}

// The interface's pictures are textures of the frame's own cache: one budget for every
// picture drawn, and the ones a scene left behind go with the world's.
TEST_F(UiDrawTest, PicturesAreKeptInTheFramesTextureCache) {
  SpriteStore::SetAssetsDir(assets_);
  WriteAsset("sprites/badge.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="0 0 40 40">
    <rect width="40" height="40" fill="#ff0000"/></svg>)");
  Load(std::string(R"({"objects": [)") + kCamera +
       R"(, {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Badge", "components": [{"type": "RectTransform", "anchoredPosition": [0, 0], "sizeDelta": [100, 100]},
      {"type": "Image", "sprite": "sprites/badge.svg"}]}]}]})");
  TextureCache& frame = renderer_->textures();
  EXPECT_EQ(frame.rasterCount(), 1u);
  EXPECT_GE(frame.sizedBytes(), std::size_t{90} * 90 * 4);
  EXPECT_TRUE(Near(Pixel(270, 480), {255, 0, 0}));
  Frames(3);
  EXPECT_EQ(frame.rasterCount(), 1u);
}

TEST(UiFit, FittedPixelsShrinkOnlyWhatDoesNotFit) {
  struct Case {
    int px, textW, textH;
    float boxW, boxH;
    int want;
  };
  const Case cases[] = {
      {40, 80, 46, 100, 50, 40},   // fits: unchanged
      {40, 200, 46, 100, 50, 20},  // twice too wide: half the size
      {40, 80, 92, 100, 46, 20},   // twice too high
      {40, 400, 46, 1, 50, 1},     // never below one pixel
      {40, 0, 0, 10, 10, 40},      // nothing measured: unchanged
  };
  for (const Case& c : cases)
    EXPECT_EQ(UiRenderer::FittedPixels(c.px, c.textW, c.textH, c.boxW, c.boxH), c.want) << c.textW << "x" << c.textH;
}

TEST_F(UiDrawTest, BestFitKeepsALabelInsideItsBox) {
  Load(std::string(R"({"objects": [)") + kCamera +
       R"(, {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Fitted", "components": [{"type": "RectTransform", "anchoredPosition": [0, 200], "sizeDelta": [100, 100]},
      {"type": "Text", "text": "36", "fontSize": 160, "bold": true, "color": "#ffffff", "alignment": "MiddleCenter",
       "outline": "#0000ff", "outlineWidth": 5, "bestFit": true}]},
    {"name": "Spilling", "components": [{"type": "RectTransform", "anchoredPosition": [0, -200], "sizeDelta": [100, 100]},
      {"type": "Text", "text": "36", "fontSize": 160, "bold": true, "color": "#ffffff", "alignment": "MiddleCenter"}]}]}]})");
  // Fitted: the box is x 220..320, y 630..730; look in bands around it.
  const Rgb white{255, 255, 255}, blue{0, 0, 255};
  EXPECT_GT(CountPixels({220, 630, 100, 100}, white), 300) << "drawn, and large";
  for (const Rect band : {Rect{170, 600, 50, 160}, Rect{320, 600, 50, 160}, Rect{220, 730, 100, 30}, Rect{220, 600, 100, 30}}) {
    EXPECT_EQ(CountPixels(band, white), 0) << "nothing outside the box at " << band.x << ", " << band.y;
    EXPECT_EQ(CountPixels(band, blue, 60), 0) << "its outline stays inside too, at " << band.x << ", " << band.y;
  }
  // The same label without it spills out of its box, x 220..320, y 130..230 (the case it mends).
  EXPECT_GT(CountPixels({170, 230, 200, 40}, white) + CountPixels({170, 90, 200, 40}, white) +
                CountPixels({170, 130, 50, 100}, white) + CountPixels({320, 130, 50, 100}, white),
            0);
}

TEST_F(UiDrawTest, TextIsRasterisedOnlyWhenItChanges) {
  Load(std::string(R"({"objects": [)") + kCamera +
       R"(, {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Label", "components": [{"type": "RectTransform", "sizeDelta": [400, 100]},
      {"type": "Text", "text": "LEVEL 1", "fontSize": 60, "color": "#ffffff", "alignment": "MiddleCenter"}]}]}]})");
  const Rect box{70, 430, 400, 100};
  EXPECT_GT(CountPixels(box, {255, 255, 255}), 200) << "the glyphs are drawn inside the text's rectangle";
  EXPECT_EQ(CountPixels({0, 330, 540, 100}, {255, 255, 255}), 0) << "and nowhere below it";
  const auto once = ui_.rasterCount();
  Text* label = Find<Text>("Canvas/Label");
  label->SetColor({1, 0, 0, 1});  // tinted when drawn: no new raster
  label->SetText("LEVEL 1");      // unchanged text
  Frames(10);
  EXPECT_EQ(ui_.rasterCount(), once);
  EXPECT_GT(CountPixels(box, {255, 0, 0}), 200);
  label->SetText("LEVEL 12");
  Frames(3);
  EXPECT_EQ(ui_.rasterCount(), once + 1);
}

// Texts at other sizes, bold, outlined and fitted to their boxes, rasterised just before a
// label, leave it looking exactly as it does alone (the font of a face is resized and its
// outline set for each text).
TEST_F(UiDrawTest, ALabelLooksTheSameWhateverTextsWereRasterisedBeforeIt) {
  Load(std::string(R"({"objects": [)") + kCamera + R"(, {"name": "Canvas", "components": [{"type": "Canvas"}],
    "children": [
    {"name": "Big", "active": false, "components": [
      {"type": "RectTransform", "anchoredPosition": [0, 300], "sizeDelta": [500, 150]},
      {"type": "Text", "text": "Big 90", "fontSize": 90, "color": "#ffffff", "outline": "#000000", "outlineWidth": 4}]},
    {"name": "Bold", "active": false, "components": [
      {"type": "RectTransform", "anchoredPosition": [0, -300], "sizeDelta": [500, 60]},
      {"type": "Text", "text": "Bold 24", "fontSize": 24, "color": "#ffffff", "bold": true}]},
    {"name": "Fitted", "active": false, "components": [
      {"type": "RectTransform", "anchoredPosition": [0, -200], "sizeDelta": [60, 60]},
      {"type": "Text", "text": "A long text fitted", "fontSize": 50, "color": "#ffffff", "bestFit": true}]},
    {"name": "Label", "components": [{"type": "RectTransform", "sizeDelta": [400, 100]},
      {"type": "Text", "text": "Ag 12", "fontSize": 40, "color": "#ffffff", "alignment": "MiddleCenter"}]}]}]})");
  const Rect box{70, 430, 400, 100};
  auto pixels = [&] {
    std::vector<Uint32> out;
    for (int y = static_cast<int>(box.y); y < static_cast<int>(box.yMax()); ++y)
      for (int x = static_cast<int>(box.x); x < static_cast<int>(box.xMax()); ++x) {
        Uint32 argb = 0;
        EXPECT_TRUE(renderer_->ReadPixel(x, video_->height() - 1 - y, argb));
        out.push_back(argb);
      }
    return out;
  };
  const std::vector<Uint32> alone = pixels();
  EXPECT_GT(CountPixels(box, {255, 255, 255}), 100);

  // The others are rasterised first (earlier in the hierarchy), then the label again.
  Text* label = Find<Text>("Canvas/Label");
  label->SetText("Ag 13");
  Frames(1);
  for (const char* other : {"Canvas/Big", "Canvas/Bold", "Canvas/Fitted"}) Find<Text>(other)->gameObject().SetActive(true);
  label->SetText("Ag 12");
  Frames(1);
  EXPECT_EQ(pixels(), alone);
  EXPECT_GT(CountPixels({20, 730, 500, 150}, {255, 255, 255}), 100) << "the big text is drawn too";
  // And the other way round: the big one again after the label.
  Text* big = Find<Text>("Canvas/Big");
  big->SetText("Big 91");
  Frames(1);
  big->SetText("Big 90");
  Frames(1);
  EXPECT_EQ(pixels(), alone);
}

TEST_F(UiDrawTest, WhatAnOpaqueFullScreenCoverHidesIsNeitherRasterisedNorDrawn) {
  SpriteStore::SetAssetsDir(assets_);
  WriteAsset("sprites/red.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">
    <rect width="100" height="100" fill="#ff0000"/></svg>)");
  // A world picture and a home text under a loading cover: a full-screen colour with its
  // own label on a canvas drawn later.
  struct Case {
    const char* cover;  // the cover's rectangle and image
    bool hides;
    unsigned coverPictures;  // the cover's own picture, made in the frame's texture cache too
  } const cases[] = {
      {R"("anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "Image", "color": "#2f6fb0")", true,
       0},
      {R"("anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "Image", "color": "#2f6fb080")",
       false, 0},  // see-through
      {R"("anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, -4]}, {"type": "Image", "color": "#2f6fb0")",
       false, 0},  // leaves a strip at top and bottom
      {R"("anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
          {"type": "Image", "color": "#2f6fb0", "sprite": "sprites/red.svg")",
       false, 1},  // a picture, which may have holes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cover);
    SpriteStore::Clear();  // the world picture is made afresh in each case
    const auto texts = ui_.rasterCount();
    const auto pictures = renderer_->textures().rasterCount();
    Load(std::string(R"({"objects": [)") + kCamera + R"(,
      {"name": "Back", "components": [{"type": "SpriteRenderer", "sprite": "sprites/red.svg"}]},
      {"name": "Home", "components": [{"type": "Canvas"}], "children": [
        {"name": "Title", "components": [{"type": "RectTransform", "sizeDelta": [400, 100]},
          {"type": "Text", "text": "HOME", "fontSize": 60, "color": "#ffffff"}]}]},
      {"name": "Loading", "components": [{"type": "Canvas", "sortingOrder": 10}], "children": [
        {"name": "Cover", "components": [{"type": "RectTransform", )" +
         c.cover + R"(}], "children": [
          {"name": "Label", "components": [{"type": "RectTransform", "anchoredPosition": [0, -300], "sizeDelta": [400, 100]},
            {"type": "Text", "text": "Loading...", "fontSize": 60, "color": "#ffffff"}]}]}]}]})");  // one frame
    EXPECT_EQ(ui_.rasterCount() - texts, c.hides ? 1u : 2u) << "the cover's label, and the home text unless hidden";
    EXPECT_EQ(renderer_->textures().rasterCount() - pictures, (c.hides ? 0u : 1u) + c.coverPictures)
        << "the world picture, and the cover's";
    if (!c.hides) continue;
    EXPECT_TRUE(Near(Pixel(270, 480), {0x2f, 0x6f, 0xb0}, 0)) << "the cover, over the world picture";
    // Taking the cover away shows what it hid, made now.
    FindObject("Loading")->SetActive(false);
    Frames(1);
    EXPECT_EQ(ui_.rasterCount() - texts, 2u) << "the home text";
    EXPECT_EQ(renderer_->textures().rasterCount() - pictures, 1u) << "the world picture";
    EXPECT_TRUE(Near(Pixel(260, 440), {255, 0, 0}, 0)) << "drawn where the cover was";
  }
}

TEST_F(UiDrawTest, TextsAreKeptOnDiskSoTheNextStartRendersNone) {
  const TempDir cache;
  SpriteDiskCache::SetFolder(cache.path());
  const std::string scene = std::string(R"({"objects": [)") + kCamera +
                            R"(, {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Label", "components": [{"type": "RectTransform", "sizeDelta": [400, 100]},
      {"type": "Text", "text": "Loading...", "fontSize": 60, "bold": true, "color": "#ffffff", "alignment": "MiddleCenter",
       "outline": "#0000ff", "outlineWidth": 4}]}]}]})";
  const Rect box{70, 430, 400, 100};
  // Each round is a start: the renderer holds no text and no font, the scene the same text.
  struct Round {
    const char* what;
    bool damage;       // the stored file is overwritten with rubbish before the round
    bool fromTheDisk;  // the text comes from the file, no font is rendered
  } const rounds[] = {{"first start", false, false}, {"second start", false, true}, {"damaged file", true, false},
                      {"after it was made again", false, true}};
  int white = -1, blue = -1;
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.what);
    if (r.damage)
      for (const auto& entry : std::filesystem::directory_iterator(cache.path()))
        WriteFileBytes(entry.path(), std::string(64, 'x'));
    ui_.ReleaseGraphics();
    const auto hits = TextDiskCache::hits();
    Load(scene);
    EXPECT_EQ(TextDiskCache::hits() - hits, r.fromTheDisk ? 1u : 0u);
    const int w = CountPixels(box, {255, 255, 255}), b = CountPixels(box, {0, 0, 255}, 60);
    EXPECT_GT(w, 200);
    EXPECT_GT(b, 100) << "with its outline";
    if (white >= 0) EXPECT_EQ(w, white) << "the same picture every time";
    if (blue >= 0) EXPECT_EQ(b, blue);
    white = w;
    blue = b;
    Destroy(FindObject("Canvas"));
    Destroy(FindObject("Cam"));
    Frames(1);
  }
  SpriteDiskCache::SetFolder({});
}

TEST_F(UiDrawTest, ToastIsADarkPillWithWhiteTextAtTheBottomCentre) {
  SpriteStore::SetAssetsDir(TW_SOURCE_ASSETS);
  Load(std::string(R"({"objects": [)") + kCamera +
       R"(, {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Panel", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
      {"type": "Image", "color": "#ff8000"}]}]}]})");
  Toast::Show("Video not loaded, please try again!", Toast::kLong);
  Frames(30);  // past the fade-in
  // The pill sits on the vertical centre line, above the bottom edge, over the canvas.
  const Rect band{40, 100, 460, 60};
  EXPECT_GT(CountPixels(band, {255, 255, 255}, 30), 100) << "white text";
  EXPECT_GT(CountPixels(band, {40, 40, 40}, 50), 1000) << "dark pill";
  EXPECT_TRUE(Near(Pixel(10, 130), {255, 128, 0})) << "the screen beside the pill is untouched";
  Frames(200);
  EXPECT_EQ(CountPixels(band, {255, 255, 255}, 30), 0) << "gone after 3.5 s";
}

TEST_F(UiDrawTest, HomeSceneShowsTitleAndAWorkingPlayButton) {
  SpriteStore::SetAssetsDir(TW_SOURCE_ASSETS);
  SceneLoader loader(TW_SOURCE_ASSETS);
  SceneInfo info;
  std::vector<GameObject*> roots;
  std::string error;
  ASSERT_TRUE(loader.LoadFile(world, "scenes/main.json", info, roots, error)) << error;
  world.ActivateLoadedScene(info, roots);
  EXPECT_EQ(world.activeScene().name, "main");
  // No ads backend answers here: the startup interstitial's cover is taken down by hand.
  FindObject("GameStartup/StartupCover")->SetActive(false);
  Frames(2);
  const auto shot = std::filesystem::current_path() / "ui_home_scene.png";
  EXPECT_TRUE(renderer_->SaveScreenshot(shot.string(), &error)) << error;

  const Rect title = FindObject("UICanvas/TitleBadge/Title")->GetComponent<RectTransform>()->ScreenRect();
  EXPECT_GT(CountPixels(title, {255, 255, 255}, 20), 300) << "white title glyphs";
  const Rect play = FindObject("UICanvas/PlayButton")->GetComponent<RectTransform>()->ScreenRect();
  Vec2 centre;
  ASSERT_TRUE(UiSystem::ScreenCentreOf(*FindObject("UICanvas/PlayButton"), centre));
  EXPECT_EQ(centre, play.center());
  EXPECT_FALSE(UiSystem::IsPointerOverUi({20, 20})) << "the background lets the pointer through to the world";

  Tap(centre);
  EXPECT_TRUE(world.hasPendingLoad()) << "Play loads the level-select screen";
}

}  // namespace
}  // namespace tw::test
