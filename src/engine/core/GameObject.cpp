// Scene objects, components and the platform functions of the scene system.
#include <unordered_map>

#include "engine/core/World.h"
#include "platform/fields.h"
#include "platform/log.h"

namespace tw {

using L = detail::Lifecycle;

// The name is taken by value and moved in, so a temporary costs no copy.
GameObject::GameObject(std::string objectName) : name(std::move(objectName)) {}

GameObject::~GameObject() {
  components_.clear();  // components go before the transform they point at
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  // Outside the world only the flag changes; nothing is applied to components at this point.
  if (inWorld_) World::Current().ApplyActivation(*this);
}

void GameObject::Attach(std::unique_ptr<Component> component) {
  Component& c = *component;
  // The owner is set before the world is told, so OnComponentAttached can already reach the
  // object. The reference c outlives the move below, since moving a unique_ptr leaves the
  // component itself where it is.
  L::Owner(c) = this;
  components_.push_back(std::move(component));
  if (inWorld_) World::Current().OnComponentAttached(c);
}

Component* GameObject::AddComponent(std::string_view typeName) {
  const ComponentType* type = ComponentRegistry::Find(typeName);
  // An unregistered type name yields null and leaves the object unchanged.
  if (!type) return nullptr;
  auto owned = type->create();
  Component* raw = owned.get();
  Attach(std::move(owned));
  return raw;
}

std::string GameObject::Path() const {
  std::string path = name;
  // Names are prepended while climbing, so "ball" under "rack" under "room" becomes
  // "room/rack/ball".
  for (const Transform* p = transform_.parent(); p; p = p->parent()) path = p->gameObject().name + "/" + path;
  return path;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  // The climb from the new parent to its root refuses a cycle, which would make the walks up the
  // parent chain endless. A null parent skips the loop and detaches the transform.
  for (const Transform* p = newParent; p; p = p->parent_)
    if (p == this) {
      Log::Error("scene", "cannot parent \"" + gameObject_->Path() + "\" under its own descendant");
      return;
    }
  // The world values must be read before the relink, because these getters work through parent_.
  const Vec3 worldPos = position();
  const float worldRot = rotationZ();
  const Vec3 worldScale = lossyScale();
  if (parent_) std::erase(parent_->children_, this);
  parent_ = newParent;
  if (parent_) parent_->children_.push_back(this);
  if (worldPositionStays) {
    // SetPosition converts through parent_, so it has to run after the new link is in place.
    // Rotation is then the difference: a world angle of 90 under a parent at 30 is stored as 60.
    SetPosition(worldPos);
    localEuler_.z = worldRot - (parent_ ? parent_->rotationZ() : 0.0f);
    const Vec3 ps = parent_ ? parent_->lossyScale() : Vec3{1, 1, 1};
    // World scale 2 under a parent scale of 4 is stored as 0.5. Where the parent's scale is almost
    // zero, the world value is stored undivided.
    auto div = [](float a, float b) { return std::fabs(b) > 1e-8f ? a / b : a; };
    localScale_ = {div(worldScale.x, ps.x), div(worldScale.y, ps.y), div(worldScale.z, ps.z)};
  }
  Touch();
  // Being active in the hierarchy can depend on the ancestors, so a new parent calls for applying
  // activation again.
  if (L::InWorld(*gameObject_)) World::Current().ApplyActivation(*gameObject_);
}

// --- Component ---

Component::~Component() = default;

void Component::SetEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  if (gameObject_) World::Current().OnComponentEnabledChanged(*this);
}

RoutineHandle Component::StartCoroutine(Routine routine) {
  if (!gameObject_ || gameObject_->isDestroyed() || !gameObject_->activeInHierarchy()) {
    // As in the mainstream engines: an inactive or removed object runs no routine.
    Log::Warning("routine", "routine not started: \"" + (gameObject_ ? gameObject_->Path() : std::string("?")) +
                                "\" is inactive or being removed");
    return {};
  }
  // The routine is owned by this component's handle, not the object's, so StopAllCoroutines leaves
  // the routines of sibling components running.
  return World::Current().scheduler().Start(std::move(routine), handle());
}

void Component::StopCoroutine(RoutineHandle h) { World::Current().scheduler().Stop(h); }
void Component::StopAllCoroutines() { World::Current().scheduler().StopAllOwnedBy(handle()); }

namespace {
// The arguments are taken by value so that they live in the coroutine frame across the waits. With
// delay 2 and rate 0.5 the calls fall due at about 2, 2.5 and 3 seconds. The loop has no exit of
// its own: it ends when stopped, when the owner is gone, or when call throws.
Routine Repeat(std::function<void()> call, float delay, float rate) {
  co_await WaitForSeconds(delay);
  for (;;) {
    call();
    co_await WaitForSeconds(rate);
  }
}
}  // namespace

RoutineHandle Component::InvokeRepeating(std::function<void()> call, float delay, float rate) {
  return StartCoroutine(Repeat(std::move(call), delay, rate));
}

// --- Instantiate ---

namespace {
// Packs a handle into one map key, index in the high half and generation in the low. The index is
// widened first, so the shift by 32 keeps its bits: index 2, generation 5 gives
// 0x0000000200000005.
std::uint64_t Key(ObjectHandle h) { return (std::uint64_t{h.index} << 32) | h.generation; }

// Leads from the handles of originals to their copies. A handle not in the map comes back
// unchanged, so a reference to something outside the copied tree still points at the same object.
class CloneMap final : public RemapTable {
 public:
  std::unordered_map<std::uint64_t, Object*> map;
  ObjectHandle Map(ObjectHandle original) const override {
    auto it = map.find(Key(original));
    return it == map.end() ? original : it->second->handle();
  }
};

// Copies one object, then its children depth first, recording each object, transform and component
// in the map. References inside the copies still point at the originals until World::Clone remaps
// them.
GameObject* CloneTree(World& world, const GameObject& src, Transform* parent, CloneMap& map,
                      std::vector<GameObject*>& made) {
  GameObject* copy = world.NewDetachedObject(src.name);
  copy->tag = src.tag;
  L::ActiveSelf(*copy) = src.activeSelf();
  Transform& t = copy->transform();
  t.SetLocalPosition(src.transform().localPosition());
  t.SetLocalEulerAngles(src.transform().localEulerAngles());
  t.SetLocalScale(src.transform().localScale());
  // The link is written directly, without SetParent: the local pose is already right, and
  // appending in source order keeps the sibling order.
  if (parent) {
    L::Parent(t) = parent;
    L::Children(*parent).push_back(&t);
  }
  map.map[Key(src.handle())] = copy;
  map.map[Key(src.transform().handle())] = &t;
  for (const auto& c : src.components()) {
    auto clone = c->Type().clone(*c);
    map.map[Key(c->handle())] = clone.get();
    L::Owner(*clone) = copy;
    L::Components(*copy).push_back(std::move(clone));
  }
  made.push_back(copy);
  for (Transform* child : src.transform().children()) CloneTree(world, child->gameObject(), &t, map, made);
  return copy;
}
}  // namespace

GameObject* World::Clone(const GameObject& original, Transform* parent) {
  // A copy is of the whole tree: children still kept as data are built first (in place,
  // switched off as they were).
  BuildAllPendingIn(const_cast<GameObject&>(original));
  CloneMap map;
  std::vector<GameObject*> made;
  GameObject* root = CloneTree(*this, original, nullptr, map, made);
  // Remapping waits until the whole tree is copied, because a field may refer to an object that
  // was copied later than its own component.
  for (GameObject* g : made)
    for (auto& c : L::Components(*g))
      for (const FieldInfo& f : c->Type().fields)
        if (f.remap) f.remap(*c, map);
  // Passing false keeps the copy's local pose, so it sits under the new parent as the original sat
  // under its own.
  if (parent) root->transform().SetParent(parent, false);
  return root;
}

GameObject* Instantiate(const GameObject& original, Vec3 position, Vec3 eulerAngles, Transform* parent) {
  World& w = World::Current();
  GameObject* root = w.Clone(original, parent);
  // The position and angles are world values even under a parent, and they are set before Enter so
  // that the object enters at its final pose.
  root->transform().SetPosition(position);
  root->transform().SetEulerAngles(eulerAngles);
  w.Enter(*root);
  return root;
}

GameObject* Instantiate(const GameObject& original, Transform* parent) {
  World& w = World::Current();
  GameObject* root = w.Clone(original, parent);
  w.Enter(*root);
  return root;
}

// --- platform functions ---

GameObject* CreateGameObject(std::string name) { return World::Current().CreateObject(std::move(name)); }
void Destroy(GameObject* object) { World::Current().MarkDestroy(object); }
void Destroy(Component* component) { World::Current().MarkDestroy(component); }
void DontDestroyOnLoad(GameObject* object) { World::Current().MakePersistent(object); }

// Scans all objects of the world and leaves out inactive ones. The pointers returned do not own
// the objects.
std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) {
  std::vector<GameObject*> out;
  for (const auto& o : World::Current().Objects())
    if (o->activeInHierarchy() && o->tag == tag) out.push_back(o.get());
  return out;
}

GameObject* FindObject(std::string_view path) { return World::Current().FindByPath(path); }

float Time::deltaTime() { return World::Current().deltaTime; }
float Time::unscaledDeltaTime() { return World::Current().unscaledDeltaTime; }
float Time::time() { return static_cast<float>(World::Current().gameTime); }
float Time::unscaledTime() { return static_cast<float>(World::Current().realTime); }
float Time::realtimeSinceStartup() { return static_cast<float>(World::Current().realTime); }
float Time::timeScale() { return World::Current().timeScale; }
// A negative scale is stored as 0, so game time can be halted but not reversed through this call.
void Time::SetTimeScale(float s) { World::Current().timeScale = s < 0 ? 0 : s; }
long Time::frameCount() { return World::Current().frameCount; }

void SceneManager::LoadScene(int buildIndex) { World::Current().RequestLoad(buildIndex); }
const SceneInfo& SceneManager::GetActiveScene() { return World::Current().activeScene(); }
int SceneManager::sceneCountInBuildSettings() { return World::Current().sceneCount; }

bool Application::isFocused() { return World::Current().hasFocus; }
// Only raises a flag and returns, so the caller's code after it still runs.
void Application::Quit() { World::Current().quitRequested = true; }

}  // namespace tw
