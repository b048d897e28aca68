// The scene and component system: scene objects with names, tags, activation and a
// transform tree; components with lifecycle hooks; timed routines; the clock and time
// scale; and scene loading by build index. Game components include this and nothing lower.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/event.h"
#include "platform/math.h"
#include "platform/ref.h"
#include "platform/routine.h"

namespace tw {

class Component;
class GameObject;
class Collider2D;
struct Collision2D;
struct ComponentType;

namespace detail {
class Lifecycle;  // the engine's side of the hooks
}

// Position, rotation (Euler angles in degrees; the game turns about z) and scale of a scene
// object, relative to its parent. World values combine the parents' (2D rotation about z).
class Transform final : public Object {
 public:
  GameObject& gameObject() const { return *gameObject_; }

  Vec3 localPosition() const { return localPosition_; }
  void SetLocalPosition(Vec3 p);
  Vec3 localEulerAngles() const { return localEuler_; }
  void SetLocalEulerAngles(Vec3 degrees);
  Vec3 localScale() const { return localScale_; }
  void SetLocalScale(Vec3 s);

  Vec3 position() const;  // world position, world units
  void SetPosition(Vec3 world);
  float rotationZ() const;   // world rotation about z, degrees
  Vec3 eulerAngles() const;  // world Euler angles (x and y as set locally)
  void SetEulerAngles(Vec3 degrees);
  Vec3 lossyScale() const;
  Vec3 forward() const;         // the local z axis in world space
  void Rotate(float zDegrees);  // about its own z axis

  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;

  Transform* parent() const { return parent_; }
  // Re-parents; with worldPositionStays the world position, rotation and scale are kept.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const;  // nullptr when out of range
  int GetSiblingIndex() const;
  // Finds a descendant by a path of names ("Panel/Title"); nullptr when absent.
  Transform* Find(std::string_view path) const;
  const std::vector<Transform*>& children() const { return children_; }

  // Bumped on every change of any transform; the physics and renderer use it to notice moves.
  static std::uint64_t Epoch() { return epoch_; }
  // True when this transform or one of its parents changed after Epoch() read `epoch`:
  // a cheap walk up the parents, no trigonometry.
  bool ChangedSince(std::uint64_t epoch) const {
    for (const Transform* t = this; t; t = t->parent_)
      if (t->stamp_ > epoch) return true;
    return false;
  }
  // World position, rotation about z (degrees) and lossy scale from one walk up the parents.
  void GetWorldPose(Vec3& position, float& rotationZ, Vec3& scale) const;
  // Moves to world (x, y) keeping the world z and turns to world rotation `zDegrees`; gives
  // back the world position and rotation as position() and rotationZ() now read them.
  void SetPositionXYAndRotationZ(Vec2 xy, float zDegrees, Vec2& newPosition, float& newRotationZ);

 private:
  friend class GameObject;
  friend class detail::Lifecycle;
  explicit Transform(GameObject* owner) : gameObject_(owner) {}
  void Touch() { stamp_ = ++epoch_; }

  GameObject* gameObject_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vec3 localPosition_{};
  Vec3 localEuler_{};
  Vec3 localScale_{1, 1, 1};
  std::uint64_t stamp_ = 0;  // the epoch of this transform's last change
  static inline std::uint64_t epoch_ = 1;
};

class GameObject final : public Object {
 public:
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject() override;

  std::string name;
  std::string tag = "Untagged";

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Activation runs OnEnable/OnDisable (and Awake on first activation) below this object.
  void SetActive(bool active);
  bool CompareTag(std::string_view t) const { return tag == t; }

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* AddComponent() {
    auto owned = std::make_unique<T>();
    T* raw = owned.get();
    Attach(std::move(owned));
    return raw;
  }
  // Adds a registered component by type name; nullptr when the name is unknown.
  Component* AddComponent(std::string_view typeName);
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Marked for removal at the end of the frame (or already removed).
  bool isDestroyed() const { return destroyed_; }
  bool persistent() const { return persistent_; }
  // Names of the object and its ancestors, outermost first, joined by "/".
  std::string Path() const;

  // Objects are created through CreateGameObject, Instantiate or the scene loader.
  explicit GameObject(std::string objectName);

 private:
  friend class detail::Lifecycle;
  void Attach(std::unique_ptr<Component> component);

  Transform transform_{this};
  std::vector<std::unique_ptr<Component>> components_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;  // set when the object enters the world
  bool inWorld_ = false;
  bool destroyed_ = false;
  bool persistent_ = false;
};

// Base of every component. Hooks run on the main thread, in this order for one component:
// Awake, OnEnable, Start (before its first Update), then per frame FixedUpdate (per physics
// step), contact callbacks, Update, LateUpdate; OnDisable and OnDestroy at the end.
class Component : public Object {
 public:
  Component() = default;
  Component(const Component& o) : Object(o), startOrder(o.startOrder), enabled_(o.enabled_) {}
  Component& operator=(const Component&) = delete;
  ~Component() override;

  GameObject& gameObject() const { return *gameObject_; }
  Transform& transform() const { return gameObject_->transform(); }
  template <class T>
  T* GetComponent() const {
    return gameObject_->GetComponent<T>();
  }

  // A disabled component gets no FixedUpdate/Update/LateUpdate; its routines keep running.
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const { return enabled_ && gameObject_ && gameObject_->activeInHierarchy(); }

  // Runs the routine at once up to its first wait.
  RoutineHandle StartCoroutine(Routine routine);
  void StopCoroutine(RoutineHandle handle);
  void StopAllCoroutines();
  // Calls `call` after `delay` seconds of game time and then every `rate` seconds.
  RoutineHandle InvokeRepeating(std::function<void()> call, float delay, float rate);

  // Lower starts first within one frame's batch of new components (scene data "order").
  int startOrder = 0;

  virtual const ComponentType& Type() const = 0;

 protected:
  // Created: runs once when the object is first active in the world; every object of the
  // same scene file exists and scene references are resolved.
  virtual void Awake() {}
  // Runs each time the component becomes enabled and active in the hierarchy.
  virtual void OnEnable() {}
  // Runs once before the component's first Update, after every Awake of its scene load.
  virtual void Start() {}
  // Runs before each 0.02 s physics step of game time.
  virtual void FixedUpdate() {}
  virtual void Update() {}
  // Runs after Update, routines and tweens of the frame.
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  // Runs when the object is removed (end of frame, or its scene unloads); the object and
  // its other components still exist.
  virtual void OnDestroy() {}
  // Contacts and trigger entries are delivered after the physics step.
  virtual void OnCollisionEnter2D(const Collision2D&) {}
  virtual void OnTriggerEnter2D(Collider2D&) {}
  virtual void OnApplicationFocus(bool /*hasFocus*/) {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  // Runs at the start of the first frame after the screen (the window) changed size, for
  // every started component, in the order they entered the world (a scene's camera, listed
  // first, takes its new size before the objects placed in its view); Screen and the
  // cameras already report the new shape. Hidden objects hear it too, so they come back
  // placed for the shape they reappear in.
  virtual void OnScreenResized() {}

 private:
  friend class detail::Lifecycle;
  friend class GameObject;
  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool startQueued_ = false;
  bool enabledCalled_ = false;  // OnEnable ran without a matching OnDisable
  std::uint64_t worldSeq_ = 0;  // the order in which it entered the world
};

// Creates an empty active object at the root of the current scene.
GameObject* CreateGameObject(std::string name);
// Deep copy of `original` and its children; references inside the copied tree point to
// the copies. The copy is placed at `position` with `eulerAngles`, under `parent`.
GameObject* Instantiate(const GameObject& original, Vec3 position, Vec3 eulerAngles, Transform* parent = nullptr);
GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
// Marks for removal at the end of the frame.
void Destroy(GameObject* object);
void Destroy(Component* component);
// Keeps a root object (and its children) alive across scene loads.
void DontDestroyOnLoad(GameObject* object);
// Active objects with the tag, in scene order.
std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);
// Finds an object by its path from the scene root, such as "SlingShot/WaitPosition".
GameObject* FindObject(std::string_view path);

// The clock. Game time is real time times the time scale.
class Time {
 public:
  static constexpr float fixedDeltaTime = 0.02f;  // seconds of game time per physics step
  static float deltaTime();                       // game seconds of the last frame
  static float unscaledDeltaTime();               // real seconds of the last frame
  static float time();                            // game seconds since start
  static float unscaledTime();                    // real seconds since start
  static float realtimeSinceStartup();
  static float timeScale();
  static void SetTimeScale(float scale);
  static long frameCount();
};

struct SceneInfo {
  int buildIndex = -1;
  std::string name;
};

class SceneManager {
 public:
  // Takes effect at the end of the current frame: every object not kept across loads is
  // destroyed (its OnDestroy runs), then the scene with this build index is loaded.
  static void LoadScene(int buildIndex);
  static const SceneInfo& GetActiveScene();
  static int sceneCountInBuildSettings();
};

// App-wide engine switches a game component may set.
class Application {
 public:
  static bool isFocused();
  static void Quit();  // ends the program cleanly after this frame
};

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (includeInactive || activeInHierarchy_)
    if (auto* c = GetComponent<T>()) return c;
  for (Transform* child : transform_.children()) {
    const GameObject& go = child->gameObject();
    if (!includeInactive && !go.activeInHierarchy()) continue;
    if (auto* c = go.GetComponentInChildren<T>(includeInactive)) return c;
  }
  return nullptr;
}

}  // namespace tw
