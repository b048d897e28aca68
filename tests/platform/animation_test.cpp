// Animation controllers on real components: clip lengths by name, a bool parameter driving a
// transition whose clip moves, fades and switches objects over game or real time, looping
// and "Any" transitions, the reset on deactivation, and load errors of bad controllers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/SceneLoader.h"
#include "platform/animation.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "support/EngineFixture.h"
#include "support/SceneText.h"

namespace tw::test {
namespace {

// The level screen's cover: Idle until "GameAnimateIn", then the 0.5 s clip slides the panel
// up from -1000, fades the cover in and shows the badge from 0.3 s on.
constexpr const char* kTransitionScene =
    R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
  {"name": "Transition", "components": [{"type": "RectTransform"}, {"type": "CanvasGroup", "alpha": 0},
    {"type": "Animator", "updateMode": "$MODE", "controller": {
      "parameters": {"GameAnimateIn": false, "Other": true},
      "states": [{"name": "Idle"}, {"name": "In", "clip": "GameAnimIn"}],
      "defaultState": "Idle",
      "transitions": [{"from": "Idle", "to": "In", "when": {"GameAnimateIn": true}}],
      "clips": [
        {"name": "GameAnimIn", "length": 0.5, "tracks": [
          {"path": "Panel", "property": "anchoredPosition", "keys": [[0, 0, -1000], [0.5, 0, 0]]},
          {"path": "", "property": "opacity", "keys": [[0, 0], [0.5, 1]]},
          {"path": "Panel/Badge", "property": "active", "keys": [[0, 0], [0.3, 1]]}]},
        {"name": "AnimateOut", "length": 1.25}]}}],
   "children": [{"name": "Panel", "components": [{"type": "RectTransform"}], "children": [{"name": "Badge"}]}]}]}]})";

// Fixture for tests that drive an Animator with fixed frame steps. Load puts the cover scene into
// the fixture's own world and keeps pointers to the parts the clip writes to, while LoadInto
// serves a test that needs a fresh world for each case.
class AnimationTest : public EngineFixture {
 protected:
  // Loads scene text into `w` (not the fixture's world) as its active scene.
  void LoadInto(World& w, const std::string& text) {
    // LoadText only builds the objects and reports its root objects. They become the world's
    // active scene in ActivateLoadedScene, so both steps are needed, in this order.
    SceneLoader loader(assets_);
    SceneInfo info;
    std::vector<GameObject*> roots;
    std::string error;
    ASSERT_TRUE(loader.LoadText(w, text, "anim.json", info, roots, error)) << error;
    w.ActivateLoadedScene(info, roots);
  }

  // Fills the $MODE placeholder before parsing, runs one frame with the parameters at their
  // defaults, then looks up the components. The animator is therefore still in Idle when a test
  // starts.
  void Load(const std::string& mode = "Normal") {
    ASSERT_EQ(LoadScene(Replace(kTransitionScene, "$MODE", mode)), "");
    Frames(1, kStep);
    anim = FindObject("Canvas/Transition")->GetComponent<Animator>();
    panel = FindObject("Canvas/Transition/Panel")->GetComponent<RectTransform>();
    group = FindObject("Canvas/Transition")->GetComponent<CanvasGroup>();
    badge = FindObject("Canvas/Transition/Panel/Badge");
  }

  // At 0.05 s a frame the 0.5 s clip takes ten steps. The checks around the badge's key at 0.3 s
  // fall at 0.25 s and 0.35 s, so rounding of the summed time cannot decide them.
  static constexpr double kStep = 0.05;
  // Set by Load and null before it. The scene owns these objects, so the pointers are good only
  // while that scene stays loaded.
  Animator* anim = nullptr;
  RectTransform* panel = nullptr;
  CanvasGroup* group = nullptr;
  GameObject* badge = nullptr;
};

// A name that no clip has, the empty one included, gives length 0 instead of an error. The match
// is on the clip's own name: "AnimateIn" finds nothing although "GameAnimIn" exists.
TEST_F(AnimationTest, ClipLengthsByName) {
  Load();
  const struct {
    const char* clip;
    float length;
  } cases[] = {{"GameAnimIn", 0.5f}, {"AnimateOut", 1.25f}, {"AnimateIn", 0}, {"", 0}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(anim->ClipLength(c.clip), c.length) << c.clip;
  // The list keeps the order of the scene text, not alphabetical order, and includes AnimateOut
  // although no state plays it.
  const std::vector<std::pair<std::string, float>> all{{"GameAnimIn", 0.5f}, {"AnimateOut", 1.25f}};
  EXPECT_EQ(anim->Clips(), all);
}

TEST_F(AnimationTest, BoolStartsTheTransitionAndTheClipPlaysOverTime) {
  Load();
  Frames(3, kStep);
  EXPECT_EQ(anim->currentState(), "Idle");
  // The scene gives the panel no position, so it rests at (0, 0). Had the clip's first key been
  // applied early, y would be -1000.
  EXPECT_EQ(panel->anchoredPosition(), Vec2(0, 0)) << "Idle plays no clip";

  anim->SetBool("GameAnimateIn", true);
  EXPECT_TRUE(anim->GetBool("GameAnimateIn"));
  Frames(1, kStep);  // the state is entered at time 0 in the frame that sets it
  EXPECT_EQ(anim->currentState(), "In");
  EXPECT_NEAR(panel->anchoredPosition().y, -1000, 0.01f);
  EXPECT_NEAR(group->alpha(), 0, 1e-4f);
  EXPECT_FALSE(badge->activeSelf());

  // Position and opacity are interpolated: -1000 + 1000 * 0.25 / 0.5 = -500, and 0.25 / 0.5 = 0.5.
  // The active track steps instead, holding 0 until its key at 0.3 s.
  Frames(5, kStep);  // 0.25 s in: half way
  EXPECT_NEAR(panel->anchoredPosition().y, -500, 0.5f);
  EXPECT_NEAR(group->alpha(), 0.5f, 1e-3f);
  EXPECT_FALSE(badge->activeSelf());
  Frames(2, kStep);  // 0.35 s: past the badge's key
  EXPECT_TRUE(badge->activeSelf());
  Frames(10, kStep);  // past the end: the last keys hold
  EXPECT_EQ(panel->anchoredPosition(), Vec2(0, 0));
  EXPECT_FLOAT_EQ(group->alpha(), 1);
  // No transition leads out of In, so the state stays after its clip has ended.
  EXPECT_EQ(anim->currentState(), "In");

  // A finished clip no longer writes, so code may move what it animated.
  panel->SetAnchoredPosition({0, 123});
  Frames(2, kStep);
  EXPECT_EQ(panel->anchoredPosition(), Vec2(0, 123));
}

TEST_F(AnimationTest, UpdateModeDecidesWhetherAPausedGameStillAnimates) {
  const struct {
    const char* mode;
    float y;
  } cases[] = {{"Normal", -1000}, {"UnscaledTime", -500}};
  for (const auto& c : cases) {
    World w;
    LoadInto(w, Replace(kTransitionScene, "$MODE", c.mode));
    w.Frame(kStep);
    // Stops game time only. Normal stays on the first key at -1000, while UnscaledTime goes on
    // with the frame's real time and reaches -500.
    w.timeScale = 0;
    Animator* a = FindObject("Canvas/Transition")->GetComponent<Animator>();
    a->SetBool("GameAnimateIn", true);
    for (int i = 0; i < 6; ++i) w.Frame(kStep);  // entered, then 0.25 s of real time
    EXPECT_EQ(a->currentState(), "In") << c.mode << ": transitions are taken while paused";
    EXPECT_NEAR(FindObject("Canvas/Transition/Panel")->GetComponent<RectTransform>()->anchoredPosition().y, c.y, 0.5f)
        << c.mode;
  }
}

TEST_F(AnimationTest, UnknownParameterIsIgnoredWithALogLine) {
  Load();
  // Logging is forced on so that the line reaches the sink whatever the setting was, and the old
  // setting is put back afterwards.
  const bool wasLogging = Log::IsEnabled();
  Log::SetEnabled(true);
  std::vector<std::string> lines;
  Log::SetSink([&](LogLevel, std::string_view sub, std::string_view text) {
    lines.push_back(std::string(sub) + ": " + std::string(text));
  });
  anim->SetBool("animateIn", true);
  // The sink holds a reference to the local `lines`, so it is removed before the first ASSERT that
  // could leave the test early. It also means that only SetBool's output is counted, not that of
  // the GetBool calls below.
  Log::SetSink(nullptr);
  Log::SetEnabled(wasLogging);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("animateIn"), std::string::npos) << lines[0];
  EXPECT_FALSE(anim->GetBool("animateIn"));
  EXPECT_TRUE(anim->GetBool("Other"));
  EXPECT_FALSE(anim->GetBool("GameAnimateIn"));
  Frames(2, kStep);
  EXPECT_EQ(anim->currentState(), "Idle");
}

TEST_F(AnimationTest, DisablingStopsAndDeactivationReturnsToTheDefaults) {
  Load();
  anim->SetBool("GameAnimateIn", true);
  anim->SetBool("Other", false);
  Frames(3, kStep);  // entered, then 0.1 s in
  ASSERT_EQ(anim->currentState(), "In");
  // The first frame enters the state at time 0 and two more add 0.1 s: -1000 + 1000 * 0.1 / 0.5 =
  // -800.
  const float y = panel->anchoredPosition().y;
  EXPECT_NEAR(y, -800, 0.5f);
  anim->SetEnabled(false);
  Frames(3, kStep);
  EXPECT_EQ(panel->anchoredPosition().y, y) << "a disabled animator does not evaluate";
  anim->SetEnabled(true);
  EXPECT_EQ(anim->currentState(), "Idle");

  // Both parameters are moved off their defaults again, so this half does not rely on what
  // disabling did to them. "Other" defaults to true, which tells a return to the declared defaults
  // from a plain clearing to false.
  anim->SetBool("GameAnimateIn", true);
  anim->SetBool("Other", false);
  Frames(2, kStep);
  GameObject* cover = FindObject("Canvas/Transition");
  // No frame runs between switching off, switching on and the checks, so the reset must not wait
  // for the next update.
  cover->SetActive(false);
  cover->SetActive(true);
  EXPECT_EQ(anim->currentState(), "Idle");
  EXPECT_FALSE(anim->GetBool("GameAnimateIn"));
  EXPECT_TRUE(anim->GetBool("Other"));
}

TEST_F(AnimationTest, LoopingClipWrapsAndAnyStateLeavesIt) {
  ASSERT_EQ(LoadScene(R"({"objects": [{"name": "Spinner", "components": [{"type": "Animator", "controller": {
      "parameters": {"animateIn": false},
      "states": [{"name": "Spin", "clip": "Spin", "loop": true}, {"name": "Out", "clip": "Fade"}],
      "transitions": [{"from": "Any", "to": "Out", "when": {"animateIn": true}}],
      "clips": [{"name": "Spin", "tracks": [{"path": "", "property": "rotation", "keys": [[0, 0], [1, 360]]}]},
                {"name": "Fade", "tracks": [{"path": "Glow", "property": "opacity", "keys": [[0, 1], [0.5, 0]]},
                                            {"path": "Glow", "property": "localScale", "keys": [[0, 1], [0.5, 3]]}]}]}}],
    "children": [{"name": "Glow", "components": [{"type": "SpriteRenderer"}]}]}]})"),
            "");
  Animator* a = FindObject("Spinner")->GetComponent<Animator>();
  EXPECT_EQ(a->currentState(), "Spin") << "the first state is the default";
  EXPECT_FLOAT_EQ(a->ClipLength("Spin"), 1) << "without a length, the last key's time";
  // The first frame enters Spin at time 0 and 25 more add 1.25 s. That wraps to 0.25 s, and 0.25 *
  // 360 = 90 degrees; a clip that did not loop would hold its last key.
  Frames(1 + 25, kStep);  // 1.25 s into a 1 s loop
  EXPECT_NEAR(FindObject("Spinner")->transform().localEulerAngles().z, 90, 0.1f);
  a->SetBool("animateIn", true);
  // The parameter stays true throughout, so entering Out again on every frame would keep stateTime
  // at 0. After 0.25 s of the 0.5 s fade, opacity is 0.5 and scale is 1 + 2 * 0.5 = 2.
  Frames(1 + 5, kStep);
  EXPECT_EQ(a->currentState(), "Out");
  EXPECT_NEAR(a->stateTime(), 0.25f, 1e-4f) << "Any does not re-enter the state it leads to";
  GameObject* glow = FindObject("Spinner/Glow");
  // Here opacity drives the sprite colour's alpha; on the cover it drives the CanvasGroup.
  EXPECT_NEAR(glow->GetComponent<SpriteRenderer>()->color().a, 0.5f, 1e-3f);
  EXPECT_NEAR(glow->transform().localScale().x, 2, 1e-3f);
  EXPECT_NEAR(glow->transform().localScale().z, 2, 1e-3f) << "one value scales uniformly";
}

TEST_F(AnimationTest, BadControllerFailsTheLoadWithItsPlace) {
  struct Case {
    const char* from;
    const char* to;
    const char* problem;
  };
  // Each case breaks one spot of the working scene. Places count from 0: states[1] is "In" and
  // tracks[2] is the badge's track, where keys[1] is blamed because its time 0 follows 0.3.
  const Case cases[] = {
      {R"("clip": "GameAnimIn"})", R"("clip": "GameAnimOut"})", "states[1].clip: no clip named \"GameAnimOut\""},
      {R"({"GameAnimateIn": true})", R"({"GameAnimateOn": true})",
       "transitions[0].when.GameAnimateOn: no parameter named"},
      {R"("defaultState": "Idle")", R"("defaultState": "Start")", "defaultState: no state named \"Start\""},
      {R"("path": "Panel/Badge")", R"("path": "Panel/Nope")", "broken reference \"@./Panel/Nope\""},
      {R"([[0, 0, -1000], [0.5, 0, 0]])", R"([[0, -1000], [0.5, 0]])",
       "clips[0].tracks[0].keys[0]: expected [t, x, y]"},
      {R"([[0, 0], [0.3, 1]])", R"([[0.3, 1], [0, 0]])", "clips[0].tracks[2].keys[1]: keys must be in time order"},
      {R"("property": "opacity")", R"("property": "alpha")", "unknown property \"alpha\""},
      {R"({"path": "Panel", "property": "anchoredPosition")",
       R"({"path": "Panel/Badge", "property": "anchoredPosition")", "has no RectTransform for anchoredPosition"},
      {R"("updateMode": "$MODE")", R"("updateMode": "Unscaled")", "Animator.updateMode: expected one of"},
  };
  for (const Case& c : cases) {
    // The case's replacement runs before $MODE is filled in, because the last case searches for
    // text that still contains the placeholder.
    const std::string scene = Replace(Replace(kTransitionScene, c.from, c.to), "$MODE", "Normal");
    // Guards against a `from` text that no longer occurs in the scene, which would leave the case
    // testing the unbroken controller.
    ASSERT_NE(scene, Replace(kTransitionScene, "$MODE", "Normal")) << c.to;
    // LoadScene returns the error text, empty on success. It must name the file, the object's path
    // and the component, and also contain the case's own problem.
    const std::string error = LoadScene(scene, "anim.json");
    EXPECT_NE(error.find("anim.json: Canvas/Transition: Animator."), std::string::npos) << error;
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace tw::test
