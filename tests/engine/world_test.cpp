// The engine rules the game depends on: hook order, end-of-frame destruction, scene loads,
// routines under the time scale, tweens and Instantiate's reference remapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/tween.h"
#include "support/EngineFixture.h"

namespace tw::test {
namespace {

// Gives the position of the first matching entry, so a hook that ran several times is placed by
// its earliest run. A missing entry gives -1, which is lower than any real position: a "comes
// before" check with a missing left side would pass, so presence has to be checked first.
std::ptrdiff_t IndexOf(const std::string& entry) {
  auto& j = Journal();
  auto it = std::find(j.begin(), j.end(), entry);
  return it == j.end() ? -1 : it - j.begin();
}

class WorldTest : public EngineFixture {};

// A registered class that declares only LateUpdate, and subclasses that add hooks: one
// registered on its own, one not (it reports its base's type).
class LateOnly : public Component {
  TW_COMPONENT(LateOnly)
 protected:
  void LateUpdate() override { Journal().push_back(gameObject().name + ".Late"); }
};
class RegisteredFixed final : public LateOnly {
  TW_COMPONENT(RegisteredFixed)
 protected:
  void FixedUpdate() override { Journal().push_back(gameObject().name + ".Fixed"); }
};
// With neither TW_COMPONENT nor a registration of its own, this class reports LateOnly, which
// declares no Update. If the hooks to run were chosen from the reported type alone, this Update
// would be lost.
class UnregisteredUpdate final : public LateOnly {
 protected:
  void Update() override { Journal().push_back(gameObject().name + ".Update"); }
};
TW_REGISTER_COMPONENT(LateOnly)
TW_REGISTER_COMPONENT(RegisteredFixed)

// Journals every Update; on its first one a switcher changes the others.
class Ticker final : public Component {
  TW_COMPONENT(Ticker)
 protected:
  void Update() override { Journal().push_back(gameObject().name); }
};
class Switcher final : public Component {
  TW_COMPONENT(Switcher)
 public:
  std::function<void()> onFirstUpdate;

 protected:
  void Update() override {
    Journal().push_back("Switcher");
    // std::exchange empties the member before the old function runs, so the switch happens in one
    // pass only. The callable lives on as a temporary until its call returns.
    if (onFirstUpdate) std::exchange(onFirstUpdate, nullptr)();
  }
};
TW_REGISTER_COMPONENT(Ticker)
TW_REGISTER_COMPONENT(Switcher)

TEST_F(WorldTest, AHookSwitchingOthersAffectsOnlyTheComponentsAfterItInTheSamePass) {
  GameObject* before = CreateGameObject("Before");  // created first: its turn is already over
  Ticker* beforeTicker = before->AddComponent<Ticker>();
  Switcher* sw = CreateGameObject("S")->AddComponent<Switcher>();
  GameObject* woken = CreateGameObject("Woken");
  Ticker* wokenTicker = woken->AddComponent<Ticker>();
  GameObject* hidden = CreateGameObject("Hidden");
  hidden->AddComponent<Ticker>();
  GameObject* doomed = CreateGameObject("Doomed");
  doomed->AddComponent<Ticker>();
  GameObject* last = CreateGameObject("Last");
  last->AddComponent<Ticker>();
  Frames(1);  // everything starts and ticks once
  // Both tickers have been through their first frame by now, so the pass below tests enabling
  // alone and not the first start of a component.
  wokenTicker->SetEnabled(false);
  beforeTicker->SetEnabled(false);
  Journal().clear();
  // The lambda holds the test's locals by reference. It runs inside the Frames(1) just below,
  // while they are still in scope.
  sw->onFirstUpdate = [&] {
    beforeTicker->SetEnabled(true);  // earlier in the pass: from the next frame on
    wokenTicker->SetEnabled(true);   // later: this very pass
    hidden->SetActive(false);        // later: skipped at once
    Destroy(doomed);                 // removed at the end of the frame: still ticks now
  };
  Frames(1);
  // Before is absent because its turn had passed when it was enabled, and Hidden because it was
  // switched off ahead of its turn.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"Switcher", "Woken", "Doomed", "Last"}));
  Journal().clear();
  Frames(1);
  // One frame later Before takes its place at the front again, Doomed is gone and Hidden is still
  // inactive. The switcher still journals, but its function is spent and changes nothing more.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"Before", "Switcher", "Woken", "Last"}));
}

TEST_F(WorldTest, EveryOverriddenFrameHookRunsWhateverTypeTheComponentReports) {
  CreateGameObject("Base")->AddComponent<LateOnly>();
  CreateGameObject("Fixed")->AddComponent<RegisteredFixed>();
  CreateGameObject("Sub")->AddComponent<UnregisteredUpdate>();
  Frames(3);  // 3 frames of 1/60 s hold two physics steps
  const auto count = [](const std::string& entry) { return std::count(Journal().begin(), Journal().end(), entry); };
  EXPECT_EQ(count("Base.Late"), 3);
  EXPECT_EQ(count("Fixed.Fixed"), 2);
  EXPECT_EQ(count("Fixed.Late"), 3) << "a subclass keeps the hooks of its base";
  EXPECT_EQ(count("Sub.Update"), 3) << "a subclass without its own type must not lose a hook";
  EXPECT_EQ(count("Sub.Late"), 3);
}

TEST_F(WorldTest, SceneLoadRunsEveryCreateHookBeforeAnyStartAndStartBeforeFirstUpdate) {
  // LoadScene reports its error as text, so comparing with the empty string checks that the load
  // worked. Early stands last in the list but has order -1, which makes file order and start order
  // differ.
  ASSERT_EQ(LoadScene(R"({"version": 1, "name": "s", "objects": [
    {"name": "A", "components": [{"type": "Recorder"}]},
    {"name": "B", "components": [{"type": "Recorder"}],
     "children": [{"name": "C", "components": [{"type": "Recorder"}]}]},
    {"name": "Early", "components": [{"type": "Recorder", "order": -1}]}
  ]})"),
            "");
  Frames(1);
  for (const char* obj : {"A", "B", "C", "Early"}) {
    SCOPED_TRACE(obj);
    const std::string o = obj;
    // This check anchors the chain below. Once Awake is known to be at 0 or later, each "less
    // than" also fails when its right-hand entry is missing, since that would be -1; so OnEnable,
    // Start and FirstUpdate are proved present as well as ordered.
    ASSERT_GE(IndexOf(o + ".Awake"), 0);
    EXPECT_LT(IndexOf(o + ".Awake"), IndexOf(o + ".OnEnable"));
    // Each object is compared with all four, itself included, which makes 16 pairs. Checking only
    // an object's own Start would miss a loader that finishes one object before it creates the
    // next.
    for (const char* other : {"A", "B", "C", "Early"})
      EXPECT_LT(IndexOf(o + ".OnEnable"), IndexOf(std::string(other) + ".Start"))
          << "create hooks of " << o << " before " << other << ".Start";
    EXPECT_LT(IndexOf(o + ".Start"), IndexOf(o + ".FirstUpdate"));
  }
  // The scene's "order" lets a later component start first.
  EXPECT_LT(IndexOf("Early.Start"), IndexOf("A.Start"));
}

TEST_F(WorldTest, InactiveObjectIsAwokenOnlyWhenActivated) {
  ASSERT_EQ(LoadScene(R"({"version": 1, "objects": [
    {"name": "Sleeper", "active": false, "components": [{"type": "Recorder"}]}]})"),
            "");
  Frames(2);
  EXPECT_EQ(IndexOf("Sleeper.Awake"), -1);
  // FindObject has to reach an object that is still inactive. Awake runs inside SetActive, before
  // it returns, which is why the journal is read without a frame in between.
  FindObject("Sleeper")->SetActive(true);
  EXPECT_GE(IndexOf("Sleeper.Awake"), 0);
  EXPECT_EQ(IndexOf("Sleeper.Start"), -1) << "Start waits for the next frame's batch";
  Frames(1);
  EXPECT_GE(IndexOf("Sleeper.Start"), 0);
  // OnDisable too is expected within the call itself, with no frame run before the check.
  FindObject("Sleeper")->SetActive(false);
  EXPECT_GE(IndexOf("Sleeper.OnDisable"), 0);
}

TEST_F(WorldTest, DestroyTakesEffectAtEndOfFrameAndLeavesDeadReferences) {
  GameObject* parent = CreateGameObject("Parent");
  GameObject* child = CreateGameObject("Child");
  child->transform().SetParent(&parent->transform());
  child->AddComponent<Recorder>();
  // These references do not keep their targets alive: they turn false once the object is removed.
  // Raw pointers to the same objects must not be used after the frame that removes them.
  Ref<GameObject> parentRef = parent;
  Ref<GameObject> childRef = child;
  Ref<Recorder> compRef = child->GetComponent<Recorder>();
  Frames(1);

  // Called between frames, Destroy only marks the object. The mark shows in isDestroyed() at once,
  // while the reference stays true and OnDestroy waits for the end of the next frame.
  Destroy(parent);
  EXPECT_TRUE(parentRef) << "still there until the frame ends";
  EXPECT_TRUE(parentRef->isDestroyed());
  EXPECT_EQ(IndexOf("Child.OnDestroy"), -1);
  Frames(1);
  EXPECT_FALSE(parentRef);
  EXPECT_FALSE(childRef) << "children go with their parent";
  EXPECT_FALSE(compRef);
  EXPECT_GE(IndexOf("Child.OnDisable"), 0);
  EXPECT_GE(IndexOf("Child.OnDestroy"), 0);
  // A list of references keeps its dead entries; they just test false.
  std::vector<Ref<GameObject>> list{parentRef, childRef};
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](auto& r) { return bool(r); }), 0);
}

TEST_F(WorldTest, SceneLoadDestroysEverythingButPersistentObjectsWithHooksRun) {
  // The position in this list is the build index: one.json is 0 and two.json is 1. The scene name
  // comes from the "name" inside each file, not from the file name.
  WriteAsset("scenes/build.json", R"({"scenes": ["one.json", "two.json"]})");
  WriteAsset("scenes/one.json", R"({"version": 1, "name": "one", "objects": [
    {"name": "Keeper", "components": [{"type": "Recorder"}]},
    {"name": "Local", "components": [{"type": "Recorder"}]}]})");
  WriteAsset("scenes/two.json",
             R"({"version": 1, "name": "two", "objects": [{"name": "Fresh", "components": [{"type": "Recorder"}]}]})");
  SceneLoader loader(assets_);
  std::string error;
  ASSERT_TRUE(loader.LoadBuildList(error)) << error;
  // The world keeps this callback for later loads, and it refers to the local loader, so every
  // load has to happen before this test returns.
  world.SetSceneLoader([&](int i, SceneInfo& info, std::vector<GameObject*>& roots, std::string& err) {
    return loader.LoadBuildIndex(world, i, info, roots, err);
  });
  ASSERT_TRUE(world.LoadSceneNow(0, &error)) << error;
  EXPECT_EQ(SceneManager::GetActiveScene().name, "one");
  // Marked before the second load is requested; Local has the same component but no mark, so the
  // mark alone decides which of the two survives.
  DontDestroyOnLoad(FindObject("Keeper"));
  Ref<GameObject> keeper = FindObject("Keeper");
  Ref<GameObject> local = FindObject("Local");
  Frames(1);

  // Unlike LoadSceneNow, this only queues the load. The old scene and its objects stay until the
  // next frame has ended.
  SceneManager::LoadScene(1);
  EXPECT_EQ(SceneManager::GetActiveScene().name, "one") << "a load waits for the end of the frame";
  EXPECT_TRUE(local);
  Frames(1);
  EXPECT_EQ(SceneManager::GetActiveScene().name, "two");
  EXPECT_EQ(SceneManager::GetActiveScene().buildIndex, 1);
  EXPECT_TRUE(keeper);
  EXPECT_FALSE(local);
  EXPECT_GE(IndexOf("Local.OnDestroy"), 0);
  EXPECT_EQ(IndexOf("Keeper.OnDestroy"), -1);
  EXPECT_NE(FindObject("Fresh"), nullptr);
}

TEST_F(WorldTest, BadSceneLeavesTheRunningSceneIntact) {
  WriteAsset("scenes/build.json", R"({"scenes": ["good.json", "bad.json"]})");
  WriteAsset("scenes/good.json", R"({"version": 1, "name": "good", "objects": [{"name": "Stay"}]})");
  // The object X is well formed and only its component type is unknown, so the load fails part way
  // through an object. That lets the test check that X is not left behind half built.
  WriteAsset("scenes/bad.json",
             R"({"version": 1, "name": "bad", "objects": [{"name": "X", "components": [{"type": "Nope"}]}]})");
  SceneLoader loader(assets_);
  std::string error;
  ASSERT_TRUE(loader.LoadBuildList(error));
  world.SetSceneLoader([&](int i, SceneInfo& info, std::vector<GameObject*>& roots, std::string& err) {
    return loader.LoadBuildIndex(world, i, info, roots, err);
  });
  ASSERT_TRUE(world.LoadSceneNow(0, &error));
  EXPECT_FALSE(world.LoadSceneNow(1, &error));
  // The message names the file, then the object, then the component type, which leads straight to
  // the faulty entry. find() is used because other text may stand around it.
  EXPECT_NE(error.find("scenes/bad.json: X: Nope: unknown component"), std::string::npos) << error;
  EXPECT_EQ(SceneManager::GetActiveScene().name, "good");
  EXPECT_NE(FindObject("Stay"), nullptr);
  EXPECT_EQ(FindObject("X"), nullptr);
}

// --- routines ---

class Waiter : public Component {
  TW_COMPONENT(Waiter)
 public:
  // Each routine below waits once and then adds one, so 0 means still waiting and 1 means the wait
  // has ended.
  int resumed = 0;
  // A coroutine copies its parameters into its frame but holds the component only through this.
  // The wait must therefore be dropped when the component dies, or the increment would write to a
  // dead object.
  Routine WaitGame(float s) {
    co_await WaitForSeconds(s);
    ++resumed;
  }
  Routine WaitReal(float s) {
    co_await WaitForSecondsRealtime(s);
    ++resumed;
  }
  Routine WaitFrame() {
    co_await NextFrame{};
    ++resumed;
  }
  Routine WaitEnd() {
    co_await WaitForEndOfFrame{};
    ++resumed;
  }
  Routine WaitStep() {
    co_await WaitForFixedUpdate{};
    ++resumed;
  }
  // Read through this each time the condition is tested, so a test can end the wait by setting it
  // between frames.
  bool flag = false;
  Routine WaitFlag() {
    co_await WaitUntil([this] { return flag; });
    ++resumed;
  }
};
TW_REGISTER_COMPONENT(Waiter)

TEST_F(WorldTest, RoutinesHonourEachWaitUnderTimeScale) {
  struct Case {
    const char* name;
    float scale;
    int frames;
    int expected;
    // Takes the component as an argument because each case makes its own; the routine is built
    // only once that component exists.
    std::function<Routine(Waiter&)> make;
  };
  // At 1/60 s a frame, 59 frames hold 0.98 s and 61 hold 1.02 s, on either side of the 1 s wait.
  // At scale 0.5, 125 frames give 125 / 60 * 0.5 = 1.04 s of game time. A NextFrame wait started
  // between frames needs two Frame calls: the first is not yet its next frame.
  const Case cases[] = {
      {"game 1 s at scale 1, 59 frames", 1, 59, 0, [](Waiter& w) { return w.WaitGame(1.0f); }},
      {"game 1 s at scale 1, 61 frames", 1, 61, 1, [](Waiter& w) { return w.WaitGame(1.0f); }},
      {"game 1 s at scale 0", 0, 600, 0, [](Waiter& w) { return w.WaitGame(1.0f); }},
      {"game 1 s at scale 0.5, 125 frames", 0.5f, 125, 1, [](Waiter& w) { return w.WaitGame(1.0f); }},
      {"real 1 s at scale 0", 0, 61, 1, [](Waiter& w) { return w.WaitReal(1.0f); }},
      {"next frame at scale 0, one frame", 0, 1, 0, [](Waiter& w) { return w.WaitFrame(); }},
      {"next frame at scale 0", 0, 2, 1, [](Waiter& w) { return w.WaitFrame(); }},
      {"end of frame at scale 0", 0, 1, 1, [](Waiter& w) { return w.WaitEnd(); }},
      {"physics step at scale 1", 1, 2, 1, [](Waiter& w) { return w.WaitStep(); }},
      {"physics step at scale 0", 0, 100, 0, [](Waiter& w) { return w.WaitStep(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh World for each case keeps objects and routines from carrying over. CreateGameObject
    // takes no world argument, so the case relies on W landing in local, the only world whose
    // frames are run here.
    World local;
    Waiter* w = CreateGameObject("W")->AddComponent<Waiter>();
    // Runs the component's first frame before the scale is changed, so that the frames counted
    // below belong to the wait alone.
    local.Frame(1.0 / 60);
    Time::SetTimeScale(c.scale);
    w->StartCoroutine(c.make(*w));
    for (int i = 0; i < c.frames; ++i) local.Frame(1.0 / 60);
    EXPECT_EQ(w->resumed, c.expected);
  }
}

TEST_F(WorldTest, ConditionWaitResumesTheFrameAfterItHolds) {
  Waiter* w = CreateGameObject("W")->AddComponent<Waiter>();
  w->StartCoroutine(w->WaitFlag());
  Frames(5);
  EXPECT_EQ(w->resumed, 0);
  // Set between frames, so the next frame is the first that can see it, and one frame is enough to
  // resume.
  w->flag = true;
  Frames(1);
  EXPECT_EQ(w->resumed, 1);
}

TEST_F(WorldTest, RoutineDiesWithItsObjectAndStopsByHandle) {
  Waiter* a = CreateGameObject("A")->AddComponent<Waiter>();
  Waiter* b = CreateGameObject("B")->AddComponent<Waiter>();
  // Both waits last 0.5 s, or 30 frames. The 60 frames run below are twice that, so a routine that
  // had survived would have counted by then.
  a->StartCoroutine(a->WaitGame(0.5f));
  const RoutineHandle h = b->StartCoroutine(b->WaitGame(0.5f));
  Destroy(&a->gameObject());
  b->StopCoroutine(h);
  // After this a points to a destroyed component, so only b's counter is read. For a, the
  // scheduler's count shows that its routine is gone.
  Frames(60);
  EXPECT_EQ(b->resumed, 0);
  EXPECT_EQ(world.scheduler().RunningCount(), 0u) << "both routine frames were freed";
}

TEST_F(WorldTest, InvokeRepeatingCallsAfterDelayThenEveryRate) {
  Waiter* w = CreateGameObject("W")->AddComponent<Waiter>();
  std::vector<float> calls;
  w->InvokeRepeating([&] { calls.push_back(Time::time()); }, 3.0f, 3.0f);
  // 600 frames make 10 s, which holds the calls at 3, 6 and 9 s but not the one at 12 s.
  Frames(60 * 10);
  ASSERT_EQ(calls.size(), 3u);
  // The tolerance grows by 0.02 s with each call, slightly more than one 1/60 s frame, so a call
  // may come up to a frame late each time and the lateness may add up.
  EXPECT_NEAR(calls[0], 3.0f, 0.04f);
  EXPECT_NEAR(calls[1], 6.0f, 0.06f);
  EXPECT_NEAR(calls[2], 9.0f, 0.08f);
}

// --- tweens ---

TEST_F(WorldTest, TweensAdvanceInGameOrRealTime) {
  GameObject* g = CreateGameObject("G");
  GameObject* r = CreateGameObject("R");
  int gameDone = 0, realDone = 0;
  Tween::Move(*g, {10, 0, 0}, 1.0f).setOnComplete([&] { ++gameDone; });
  Tween::Move(*r, {10, 0, 0}, 1.0f).setIgnoreTimeScale(true).setOnComplete([&] { ++realDone; });
  // 30 frames are 0.5 s, half of the 1 s tween, so x is about 5 of 10. One frame moves it 10 / 60
  // = 0.17, which the 0.2 tolerance covers.
  Frames(30);
  EXPECT_NEAR(g->transform().position().x, 5.0f, 0.2f);
  Time::SetTimeScale(0);
  Frames(30);
  EXPECT_NEAR(g->transform().position().x, 5.0f, 0.2f) << "game-time tween stands still at scale 0";
  // Compared exactly: a finished tween must set the target itself and not stop at a rounded value
  // near it.
  EXPECT_EQ(r->transform().position(), Vec3(10, 0, 0)) << "real-time tween reached its target";
  EXPECT_EQ(realDone, 1);
  Time::SetTimeScale(1);
  // The game-time tween has 30 frames left; the ten extra give time for a second completion call
  // to show up, if there were one.
  Frames(40);
  EXPECT_EQ(g->transform().position(), Vec3(10, 0, 0));
  EXPECT_EQ(gameDone, 1);
  EXPECT_EQ(realDone, 1) << "a handler runs once";
}

TEST_F(WorldTest, TweenDelayAndCancel) {
  GameObject* g = CreateGameObject("G");
  GameObject* k = CreateGameObject("K");
  bool killedDone = false;
  Tween::Move(*g, {6, 0, 0}, 0.5f).setDelay(0.5f);
  const TweenId killed = Tween::Move(*k, {6, 0, 0}, 0.5f).setOnComplete([&] { killedDone = true; }).id();
  // 29 frames are 0.48 s: still inside g's 0.5 s delay, and just short of the end of k's 0.5 s
  // move, so k is cancelled while nearly there.
  Frames(29);
  EXPECT_EQ(g->transform().position().x, 0.0f) << "nothing moves during the delay";
  Tween::Cancel(killed);
  // 69 frames in all are 1.15 s, past g's delay and move, which end together at 1 s. They also run
  // well past the time when k would have finished.
  Frames(40);
  EXPECT_EQ(g->transform().position().x, 6.0f);
  EXPECT_FALSE(killedDone);
  // Cancelling leaves the object where it was; it does not jump to the target.
  EXPECT_LT(k->transform().position().x, 6.0f);
}

// --- Instantiate ---

TEST_F(WorldTest, InstantiateCopiesTheTreeAndRemapsInnerReferences) {
  ASSERT_EQ(LoadScene(R"({"version": 1, "objects": [
    {"name": "Outside"},
    {"name": "Ball", "tag": "Bird", "position": [1, 2, 0], "components": [
       {"type": "Recorder", "buddy": "@./Glow", "friends": ["@./Glow", "@/Outside"], "speed": 4}],
     "children": [{"name": "Glow", "position": [0, 1, 0]}]}]})"),
            "");
  GameObject* original = FindObject("Ball");
  GameObject* copy = Instantiate(*original, Vec3{5, 5, 0}, Vec3{}, nullptr);
  ASSERT_NE(copy, original);
  EXPECT_EQ(copy->tag, "Bird");
  EXPECT_EQ(copy->transform().position(), Vec3(5, 5, 0));
  ASSERT_EQ(copy->transform().childCount(), 1);
  GameObject* copyGlow = &copy->transform().GetChild(0)->gameObject();
  auto* rec = copy->GetComponent<Recorder>();
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->speed, 4);
  EXPECT_EQ(rec->buddy.get(), copyGlow) << "a reference inside the copied tree points at the copy";
  EXPECT_EQ(rec->friends[0].get(), copyGlow);
  EXPECT_EQ(rec->friends[1].get(), FindObject("Outside")) << "a reference outside the tree is kept";
  // Remapping must write only to the copy. If the fields were changed on the shared source, the
  // original would now point into the other tree.
  EXPECT_EQ(original->GetComponent<Recorder>()->buddy.get(), FindObject("Ball/Glow"));
  // Glow keeps its local offset of (0, 1, 0) under the new parent at (5, 5, 0), which gives (5, 6,
  // 0). Copying its world position would have left it at (1, 3, 0).
  EXPECT_EQ(copyGlow->transform().position(), Vec3(5, 6, 0));
}

}  // namespace
}  // namespace tw::test
