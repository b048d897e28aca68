// The runtime that owns every scene object and drives one frame:
//   input (by the caller) -> Start of new components -> fixed steps of 0.02 s of game time
//   (FixedUpdate, physics step, contacts, routines waiting for the step) -> Update ->
//   routines waiting a frame, seconds or a condition -> tweens -> LateUpdate -> render ->
//   routines waiting for the end of the frame -> pending destroys -> pending scene load.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Scheduler.h"
#include "engine/core/Tweens.h"
#include "platform/scene.h"

namespace tw {

// Engine services that the frame loop calls at fixed points (physics, renderer).
class PhysicsSystem {
 public:
  virtual ~PhysicsSystem() = default;
  virtual void Step(float seconds) = 0;  // one fixed step, then deliver contacts
  virtual void OnSceneUnloaded() = 0;    // the old scene's bodies are gone
  // Where the renderer should draw a moving body: between its last two physics poses,
  // `alpha` of the way (0..1). False for objects without a moving body (use the transform).
  virtual bool InterpolatedPose(const GameObject&, float /*alpha*/, Vec3& /*position*/, float& /*rotationZ*/) const {
    return false;
  }
};

class RenderSystem {
 public:
  virtual ~RenderSystem() = default;
  // `alpha` is how far game time has gone past the last physics step, in steps (0..1).
  virtual void Render(float alpha) = 0;
  // A scene was loaded in place of another: what only the scene left behind drew can go.
  virtual void SceneChanged() {}
};

class World;

// Children of an object that its scene file keeps as data until they are needed: the level
// scene's 36 layouts, of which a level shows one, are built only when it is switched on.
class PendingChildren {
 public:
  virtual ~PendingChildren() = default;
  // Builds the children under `parent` as detached objects (World::NewDetachedObject) and
  // resolves their references; false with one message naming file, object path and field.
  virtual bool Build(World& world, GameObject& parent, std::string& error) = 0;
};

// Builds the scene with this build index as detached objects (NewDetachedObject) and
// returns its roots; returns false with one message on bad data.
using SceneLoaderFn =
    std::function<bool(int buildIndex, SceneInfo& info, std::vector<GameObject*>& roots, std::string& error)>;

namespace detail {
class Lifecycle {
 public:
  static void Awake(Component& c) { c.Awake(); }
  static void OnEnable(Component& c) { c.OnEnable(); }
  static void Start(Component& c) { c.Start(); }
  static void FixedUpdate(Component& c) { c.FixedUpdate(); }
  static void Update(Component& c) { c.Update(); }
  static void LateUpdate(Component& c) { c.LateUpdate(); }
  static void OnDisable(Component& c) { c.OnDisable(); }
  static void OnDestroy(Component& c) { c.OnDestroy(); }
  static void OnCollisionEnter2D(Component& c, const Collision2D& col) { c.OnCollisionEnter2D(col); }
  static void OnTriggerEnter2D(Component& c, Collider2D& other) { c.OnTriggerEnter2D(other); }
  static void OnApplicationFocus(Component& c, bool f) { c.OnApplicationFocus(f); }
  static void OnApplicationPause(Component& c, bool p) { c.OnApplicationPause(p); }
  static void OnScreenResized(Component& c) { c.OnScreenResized(); }

  // Engine-side access to object internals.
  static GameObject*& Owner(Component& c) { return c.gameObject_; }
  static bool& Started(Component& c) { return c.started_; }
  static bool& StartQueued(Component& c) { return c.startQueued_; }
  static bool& Awoken(Component& c) { return c.awoken_; }
  static bool& EnabledCalled(Component& c) { return c.enabledCalled_; }
  static std::uint64_t& Seq(Component& c) { return c.worldSeq_; }
  static bool& InWorld(GameObject& g) { return g.inWorld_; }
  static bool& Destroyed(GameObject& g) { return g.destroyed_; }
  static bool& Persistent(GameObject& g) { return g.persistent_; }
  static bool& ActiveInHierarchy(GameObject& g) { return g.activeInHierarchy_; }
  static bool& ActiveSelf(GameObject& g) { return g.activeSelf_; }
  static std::vector<std::unique_ptr<Component>>& Components(GameObject& g) { return g.components_; }
  static Transform*& Parent(Transform& t) { return t.parent_; }
  static std::vector<Transform*>& Children(Transform& t) { return t.children_; }
};
}  // namespace detail

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The world the platform functions act on; exactly one exists while the game runs.
  static World& Current();
  static bool Exists();

  // --- objects ---
  // Creates an object that is not yet in the world (the scene loader fills it first).
  GameObject* NewDetachedObject(std::string name);
  // Puts a detached tree into the world: activation state, Awake and OnEnable in tree order.
  void Enter(GameObject& root);
  void EnterAll(const std::vector<GameObject*>& roots);
  GameObject* CreateObject(std::string name);
  GameObject* Clone(const GameObject& original, Transform* parent);
  void MarkDestroy(GameObject* object);
  void MarkDestroy(Component* component);
  void MakePersistent(GameObject* object);
  const std::vector<std::unique_ptr<GameObject>>& Objects() const { return objects_; }
  std::vector<GameObject*> Roots() const;
  // Finds an object by its path from the scene root, building kept children on the way.
  GameObject* FindByPath(std::string_view path);

  // --- children kept as data ---
  // `object` (detached: being loaded) gets its children from `pending` when it is first
  // active in the world, when a path leads into it (FindDescendant) or before it is copied.
  void SetPendingChildren(GameObject& object, std::unique_ptr<PendingChildren> pending);
  bool HasPendingChildren(const GameObject& object) const { return !pending_.empty() && pending_.count(&object); }
  // Builds them now. They take the place in the scene's order (objects, hooks, tags) that
  // they would have had if the scene had built them with it; in the world they enter
  // switched off and the caller's activation wakes them. On failure nothing of them stays
  // and `error` holds the message.
  bool BuildPendingChildren(GameObject& object, std::string* error = nullptr);
  // A descendant of `from` by a path of names ("Level_03/Vase1"), building kept children on
  // the way; nullptr when there is none (or a build failed: `error` says why).
  Transform* FindDescendant(Transform& from, std::string_view path, std::string* error = nullptr);

  // Called by GameObject/Component when activation or enabled state changes.
  void ApplyActivation(GameObject& object);
  void OnComponentAttached(Component& component);
  void OnComponentEnabledChanged(Component& component);

  // --- frame ---
  // Runs one frame of `realSeconds` real time (the headless loop passes 1/60).
  void Frame(double realSeconds);
  void RunStarts();
  void SendApplicationFocus(bool hasFocus);
  void SendApplicationPause(bool paused);
  // Tells every started component that Screen reports a new size. Frame calls it when the
  // size differs from the one of the frame before.
  void SendScreenResized();

  // --- time ---
  float timeScale = 1.0f;
  double gameTime = 0;  // seconds of game time since start
  double realTime = 0;  // seconds of real time since start
  float deltaTime = 0;  // game seconds of the current frame
  float unscaledDeltaTime = 0;
  long frameCount = 0;
  double fixedAccumulator = 0;  // game seconds not yet covered by physics steps
  // Largest game-time step one frame may cover (a stall must not explode physics).
  static constexpr double kMaxFrameDelta = 0.1;

  Scheduler& scheduler() { return scheduler_; }
  Tweens& tweens() { return tweens_; }

  // --- scenes ---
  void SetSceneLoader(SceneLoaderFn loader) { sceneLoader_ = std::move(loader); }
  void RequestLoad(int buildIndex) { pendingLoad_ = buildIndex; }
  bool hasPendingLoad() const { return pendingLoad_ >= 0; }
  // Unloads the current scene and loads `buildIndex` now (the start-up path and tests).
  bool LoadSceneNow(int buildIndex, std::string* error = nullptr);
  const SceneInfo& activeScene() const { return activeScene_; }
  // Makes `info` the active scene and puts its detached roots into the world.
  void ActivateLoadedScene(const SceneInfo& info, const std::vector<GameObject*>& roots);
  // Deletes detached objects that never entered the world (a failed load).
  void DiscardDetached(const std::vector<GameObject*>& roots);
  int sceneCount = 3;
  std::string lastLoadError;

  void SetPhysics(PhysicsSystem* p) { physics_ = p; }
  PhysicsSystem* physics() const { return physics_; }
  void SetRenderer(RenderSystem* r) { renderer_ = r; }
  RenderSystem* renderer() const { return renderer_; }

  bool quitRequested = false;
  bool hasFocus = true;

  void ProcessDestroys();

 private:
  void Awaken(GameObject& object);
  void DisableTree(GameObject& object);
  void Unload();
  void DestroyNow(GameObject& object);
  void CollectTree(GameObject& object, std::vector<GameObject*>& out);
  void RemoveObjectStorage(const std::vector<GameObject*>& doomed);
  void ForgetPending(const std::vector<GameObject*>& gone);
  void BuildAllPendingIn(GameObject& root);
  // One list per frame hook, holding only the components whose class overrides it.
  enum class Pass { Fixed, Update, Late };
  template <class F>
  void ForEachRunnable(Pass pass, F&& hook);
  void AddToWorldList(Component& c);
  // `c` may have become runnable or stopped being so (started, enabled, activated).
  void MarkRunnableChanged(Component& c);
  void UpdateRunnableLists();

  int screenWidth_ = 0, screenHeight_ = 0;  // the size the started components were told of

  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<Component*> components_;  // every component in the world, creation order; null = removed
  // The started, enabled components of active objects whose class declares the pass's
  // hook, in world order (by sequence number); the per-frame passes walk only these.
  // Changes are collected in runnableChanged_ and applied before the next hook runs.
  std::vector<Component*> runnable_[3];
  std::vector<Component*> runnableChanged_;
  bool runnableDirty_ = false;
  std::uint64_t nextSeq_ = 1;
  // Kept children by their parent, with the first of the sequence numbers held back for
  // their components when the parent entered the world (0: not in the world yet).
  struct Pending {
    std::unique_ptr<PendingChildren> build;
    std::uint64_t firstSeq = 0;
  };
  std::unordered_map<const GameObject*, Pending> pending_;
  // Sequence numbers held back for one object's kept children: far more components than a
  // layout has (about two hundred); a bigger subtree takes its numbers at the end.
  static constexpr std::uint64_t kPendingSeqSpan = std::uint64_t{1} << 24;
  std::vector<Ref<Component>> startBatch_;  // kept between frames so starting allocates nothing
  std::vector<Ref<Component>> pendingStarts_;
  std::vector<Ref<GameObject>> pendingObjectDestroys_;
  std::vector<Ref<Component>> pendingComponentDestroys_;
  bool componentsDirty_ = false;
  int pendingLoad_ = -1;
  // The frame at whose end the heap freed by the last scene change goes back to the system.
  static constexpr long kTrimHeapAfterFrames = 3;
  long trimHeapAtFrame_ = -1;
  SceneInfo activeScene_;
  SceneLoaderFn sceneLoader_;
  Scheduler scheduler_;
  Tweens tweens_;
  PhysicsSystem* physics_ = nullptr;
  RenderSystem* renderer_ = nullptr;
  World* previous_ = nullptr;
};

}  // namespace tw
