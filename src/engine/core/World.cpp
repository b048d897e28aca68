/*
 * Keeps scene objects in one owning list and carries them through their lives: built detached,
 * entered, awakened, started, updated, destroyed. EnterAll numbers components and ApplyActivation
 * switches trees on or off, calling hooks through Awaken, which queues new components for
 * RunStarts. Changes of state are collected and folded into per-hook lists that ForEachRunnable
 * walks by sequence number, so a hook may switch components during a pass. Destruction is marked
 * at once but carried out by ProcessDestroys, because hooks and lists hold raw pointers until
 * then. LoadSceneNow builds a scene detached, unloads the old one, then enters the new one.
 */
#include "engine/core/World.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cassert>
#include <typeinfo>
#include <unordered_set>

#include "platform/fields.h"
#include "platform/log.h"
#include "platform/render.h"

namespace tw {

using L = detail::Lifecycle;

namespace {
World* g_current = nullptr;
}

namespace detail {
// With no world these three read 0, so time can be asked for before a World exists.
double GameClock() { return g_current ? g_current->gameTime : 0.0; }
double RealClock() { return g_current ? g_current->realTime : 0.0; }
long FrameNumber() { return g_current ? g_current->frameCount : 0; }
}  // namespace detail

// Worlds nest: the newest becomes current and remembers the one before. They must be destroyed in
// reverse order, or g_current is set back to the wrong world.
World::World() : previous_(g_current) { g_current = this; }

World::~World() {
  // Tear down without hooks: the program or test is ending.
  scheduler_.Clear();
  tweens_.Clear();
  // The lists of raw component pointers are emptied before objects_ frees the components, and
  // g_current still names this world while their destructors run.
  components_.clear();
  for (auto& list : runnable_) list.clear();
  runnableChanged_.clear();
  pending_.clear();
  objects_.clear();
  g_current = previous_;
}

World& World::Current() {
  assert(g_current && "no World exists: create one (the app or a test fixture) before using scene objects");
  return *g_current;
}
bool World::Exists() { return g_current != nullptr; }

// --- objects ---

GameObject* World::NewDetachedObject(std::string name) {
  // The object is owned by objects_ from here on, though its inWorld flag is still off; Roots and
  // FindByPath skip it by that flag. The returned pointer stays valid when the list grows, because
  // the list holds unique_ptrs.
  objects_.push_back(std::make_unique<GameObject>(std::move(name)));
  return objects_.back().get();
}

// Appends parents before their children, siblings in order. Hook order, sequence numbers and the
// order of built children follow from this. Kept children that are not built yet are not included.
void World::CollectTree(GameObject& object, std::vector<GameObject*>& out) {
  out.push_back(&object);
  for (Transform* c : object.transform().children()) CollectTree(c->gameObject(), out);
}

void World::Enter(GameObject& root) { EnterAll({&root}); }

// Works in two passes: the whole set is put in the world and numbered first, and activation comes
// second. An Awake in the first root can therefore already find objects of the last one.
void World::EnterAll(const std::vector<GameObject*>& roots) {
  std::vector<GameObject*> all;
  for (GameObject* r : roots) CollectTree(*r, all);
  for (GameObject* g : all) {
    L::InWorld(*g) = true;
    // Starting from off makes ApplyActivation see a change for each object that should be on;
    // otherwise it would return early and no Awake would run.
    L::ActiveInHierarchy(*g) = false;
    for (auto& c : L::Components(*g)) AddToWorldList(*c);
    // Kept children take the numbers after their parent's components, where the scene's
    // own build would have put them, so that they run and draw in the same order.
    if (auto it = pending_.find(g); it != pending_.end()) {
      // With two components numbered 5 and 6, firstSeq is 7 and nextSeq_ jumps to 7 + 16777216 =
      // 16777223. The numbers between wait for this object's children, however late they are
      // built.
      it->second.firstSeq = nextSeq_;
      nextSeq_ += kPendingSeqSpan;
    }
  }
  for (GameObject* r : roots) ApplyActivation(*r);
}

GameObject* World::CreateObject(std::string name) {
  GameObject* g = NewDetachedObject(std::move(name));
  Enter(*g);
  return g;
}

// Recomputes one object's state from its own switch and its parent's, then recurses. The parent's
// hooks run before the children's, both when switching on and when switching off.
void World::ApplyActivation(GameObject& g) {
  if (!L::InWorld(g)) return;
  Transform* parent = g.transform().parent();
  const bool want = g.activeSelf() && (!parent || parent->gameObject().activeInHierarchy());
  // No change here means none below either, so the recursion stops.
  if (want == g.activeInHierarchy()) return;
  // Built before the flag changes and before the loop over children at the end, which then wakes
  // them like any others. A failed build is not tried again, since its entry is already gone.
  if (want && HasPendingChildren(g)) {
    std::string error;
    if (!BuildPendingChildren(g, &error)) {
      // The file was read when the scene loaded, so this is a fault in one of its values;
      // the object comes on without its children and the game goes on.
      lastLoadError = error;
      Log::Error("scene", error);
    }
  }
  // Set before any hook runs, so hooks see the new state and a nested call for the same state
  // returns early.
  L::ActiveInHierarchy(g) = want;
  for (auto& c : L::Components(g)) MarkRunnableChanged(*c);
  if (want) {
    Awaken(g);
  } else {
    for (std::size_t i = 0; i < L::Components(g).size(); ++i) {
      Component& c = *L::Components(g)[i];
      if (L::EnabledCalled(c)) {
        // Cleared before the hook, so a hook that switches its own component or object again does
        // not cause a second OnDisable.
        L::EnabledCalled(c) = false;
        L::OnDisable(c);
      }
    }
  }
  // Children follow; index loop because hooks may re-parent.
  for (std::size_t i = 0; i < g.transform().children().size(); ++i)
    ApplyActivation(g.transform().children()[i]->gameObject());
}

// Takes components one by one: Awake once in a lifetime, then OnEnable at each switching on. A
// disabled component still gets Awake when its object is active. The flags make repeated calls
// harmless, so callers can pass an object that is partly awake.
void World::Awaken(GameObject& g) {
  auto& comps = L::Components(g);
  for (std::size_t i = 0; i < comps.size(); ++i) {
    if (!g.activeInHierarchy()) return;  // a hook deactivated the object
    Component& c = *comps[i];
    if (!L::Awoken(c)) {
      L::Awoken(c) = true;
      L::Awake(c);
    }
    // Tested again after Awake, which may have disabled the component or switched the object off.
    if (c.enabled() && !L::EnabledCalled(c) && g.activeInHierarchy()) {
      L::EnabledCalled(c) = true;
      L::OnEnable(c);
      // StartQueued keeps a component that is switched off and on again before RunStarts from
      // being queued twice.
      if (!L::Started(c) && !L::StartQueued(c)) {
        L::StartQueued(c) = true;
        pendingStarts_.push_back(&c);
      }
    }
  }
}

void World::OnComponentAttached(Component& c) {
  GameObject& g = c.gameObject();
  // Components of a detached object are left alone here; EnterAll or BuildPendingChildren numbers
  // them when the object enters.
  if (!L::InWorld(g)) return;
  AddToWorldList(c);
  if (g.activeInHierarchy()) Awaken(g);
}

void World::AddToWorldList(Component& c) {
  // Numbers grow, so appending keeps components_ sorted by them. The binary search in
  // BuildPendingChildren depends on that.
  L::Seq(c) = nextSeq_++;
  components_.push_back(&c);
}

void World::MarkRunnableChanged(Component& c) {
  // The same component may be added several times between updates; UpdateRunnableLists drops the
  // duplicates.
  runnableChanged_.push_back(&c);
  runnableDirty_ = true;
}

void World::OnComponentEnabledChanged(Component& c) {
  MarkRunnableChanged(c);
  GameObject& g = c.gameObject();
  if (!L::InWorld(g) || !g.activeInHierarchy()) return;
  if (c.enabled() && !L::EnabledCalled(c)) {
    Awaken(g);
  } else if (!c.enabled() && L::EnabledCalled(c)) {
    L::EnabledCalled(c) = false;
    L::OnDisable(c);
  }
}

void World::MarkDestroy(GameObject* object) {
  if (!object || object->isDestroyed()) return;
  std::vector<GameObject*> tree;
  CollectTree(*object, tree);
  // The whole tree counts as destroyed at once, while its memory stays until ProcessDestroys. Just
  // the top object is queued, as its tree is collected again there.
  for (GameObject* g : tree) L::Destroyed(*g) = true;
  pendingObjectDestroys_.push_back(object);
}

void World::MarkDestroy(Component* component) {
  if (!component) return;
  pendingComponentDestroys_.push_back(component);
}

void World::MakePersistent(GameObject* object) {
  if (!object) return;
  // Only a root can be kept; like the mainstream engines, a child takes its root along.
  GameObject* root = object;
  while (root->transform().parent()) root = &root->transform().parent()->gameObject();
  std::vector<GameObject*> tree;
  CollectTree(*root, tree);
  // Unload looks at the flag on roots, so a child that later becomes a root itself is still kept.
  for (GameObject* g : tree) L::Persistent(*g) = true;
}

std::vector<GameObject*> World::Roots() const {
  std::vector<GameObject*> roots;
  for (const auto& o : objects_)
    if (!o->transform().parent() && L::InWorld(*o)) roots.push_back(o.get());
  return roots;
}

// For "/Menu/Panel/Text" the first name is "Menu" and the rest "Panel/Text". Roots may share a
// name: if the rest is not found under one, the next is tried. Inactive objects are found too, and
// a failed build counts as not found.
GameObject* World::FindByPath(std::string_view path) {
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const auto slash = path.find('/');
  const std::string_view first = path.substr(0, slash);
  // Index loop: a build on the way adds objects.
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    GameObject* o = objects_[i].get();
    if (o->transform().parent() || !L::InWorld(*o) || o->name != first) continue;
    if (slash == std::string_view::npos) return o;
    if (Transform* t = FindDescendant(o->transform(), path.substr(slash + 1))) return &t->gameObject();
  }
  return nullptr;
}

// --- children kept as data ---

void World::SetPendingChildren(GameObject& object, std::unique_ptr<PendingChildren> pending) {
  assert(!L::InWorld(object) && "children can be kept as data only while their parent is being loaded");
  pending_[&object] = Pending{std::move(pending), 0};
}

bool World::BuildPendingChildren(GameObject& object, std::string* error) {
  // The entry leaves the map before Build runs, so a lookup during the build does not start it
  // again.
  auto it = pending_.find(&object);
  if (it == pending_.end()) return true;
  Pending pending = std::move(it->second);
  pending_.erase(it);

  std::string err;
  const bool built = pending.build->Build(*this, object, err);
  std::vector<GameObject*> made;
  // Whatever is under the object now is taken as made by this build, and a failure deletes it.
  // Nothing else may be parented here beforehand.
  for (Transform* c : object.transform().children()) CollectTree(c->gameObject(), made);
  if (!built) {
    // The links go first, since DiscardDetached frees the children without touching their parent's
    // list.
    L::Children(object.transform()).clear();
    DiscardDetached(made);
    if (error) *error = err;
    return false;
  }
  if (made.empty()) return true;

  // Into the scene's order right after their parent (it has no other children), in tree
  // order, as the scene's own build lays them out. FindGameObjectsWithTag lists by it.
  std::unordered_map<const GameObject*, std::size_t> madeIndex;
  for (std::size_t i = 0; i < made.size(); ++i) madeIndex[made[i]] = i;
  std::vector<std::unique_ptr<GameObject>> madeOwned(made.size());
  // Example: the list A, P, B, c1, c2 with c1 and c2 built for P becomes A, P, c1, c2, B. Moving
  // the children out leaves nulls, which the next loop skips. Raw pointers to the objects stay
  // valid.
  for (auto& o : objects_)
    if (auto m = madeIndex.find(o.get()); m != madeIndex.end()) madeOwned[m->second] = std::move(o);
  std::vector<std::unique_ptr<GameObject>> ordered;
  ordered.reserve(objects_.size());
  for (auto& o : objects_) {
    if (!o) continue;
    const bool isParent = o.get() == &object;
    ordered.push_back(std::move(o));
    if (isParent)
      for (auto& m : madeOwned) ordered.push_back(std::move(m));
  }
  objects_.swap(ordered);

  if (!L::InWorld(object)) return true;  // the scene is still being loaded: it enters with it
  // Enter switched off, with the sequence numbers held back for them.
  std::vector<Component*> entering;
  std::uint64_t seq = pending.firstSeq;
  const std::uint64_t lastSeq = pending.firstSeq + kPendingSeqSpan - 1;
  for (GameObject* g : made) {
    L::InWorld(*g) = true;
    L::ActiveInHierarchy(*g) = false;
    for (auto& c : L::Components(*g)) {
      // With firstSeq 7 the first component gets 8 and the last possible one 16777222, just below
      // the 16777223 that nextSeq_ went on from. Further components are numbered at the end.
      if (pending.firstSeq != 0 && seq < lastSeq) {
        L::Seq(*c) = ++seq;
        entering.push_back(c.get());
      } else {
        AddToWorldList(*c);
      }
    }
    // Kept children inside kept children (no scene has them) take their numbers at the end.
    if (auto p = pending_.find(g); p != pending_.end()) {
      p->second.firstSeq = nextSeq_;
      nextSeq_ += kPendingSeqSpan;
    }
  }
  // The held-back numbers belong to this parent alone, so no other component lies between them and
  // one insertion keeps components_ sorted.
  if (!entering.empty()) {
    const auto at = std::lower_bound(components_.begin(), components_.end(), entering.front(),
                                     [](Component* a, Component* b) { return L::Seq(*a) < L::Seq(*b); });
    components_.insert(at, entering.begin(), entering.end());
  }
  return true;
}

// Walks one name at a time, building kept children just where the name is not found among the
// present ones. "Level_03/Vase1" looks up "Level_03", then "Vase1" below it. An empty path gives
// `from` itself, and a plain miss leaves `error` untouched.
Transform* World::FindDescendant(Transform& from, std::string_view path, std::string* error) {
  Transform* at = &from;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    Transform* next = at->Find(name);
    if (!next && HasPendingChildren(at->gameObject())) {
      if (!BuildPendingChildren(at->gameObject(), error)) return nullptr;
      next = at->Find(name);
    }
    if (!next) return nullptr;
    at = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return at;
}

void World::BuildAllPendingIn(GameObject& root) {
  if (pending_.empty()) return;
  if (HasPendingChildren(root)) {
    std::string error;
    if (!BuildPendingChildren(root, &error)) Log::Error("scene", error);
  }
  // The size is read again each round and the build comes first, so children just made are
  // searched as well.
  for (std::size_t i = 0; i < root.transform().children().size(); ++i)
    BuildAllPendingIn(root.transform().children()[i]->gameObject());
}

void World::ForgetPending(const std::vector<GameObject*>& gone) {
  if (pending_.empty()) return;
  // The map is keyed by address, so entries must go before their objects are freed; a new object
  // at the same address would otherwise inherit them.
  for (GameObject* g : gone) pending_.erase(g);
}

// --- destruction ---

void World::ProcessDestroys() {
  // OnDisable and OnDestroy may mark more objects or components, so rounds go on until both queues
  // are empty.
  while (!pendingObjectDestroys_.empty() || !pendingComponentDestroys_.empty()) {
    std::vector<Ref<Component>> compBatch;
    // Swapped out first, so hooks add to a fresh queue and not to the one being walked.
    compBatch.swap(pendingComponentDestroys_);
    std::unordered_set<const Component*> doomedComponents;
    for (auto& ref : compBatch) {
      Component* c = ref.get();
      if (!c || doomedComponents.count(c)) continue;
      if (L::EnabledCalled(*c)) {
        L::EnabledCalled(*c) = false;
        L::OnDisable(*c);
      }
      if (L::Awoken(*c)) L::OnDestroy(*c);
      scheduler_.StopAllOwnedBy(c->handle());
      doomedComponents.insert(c);
    }

    std::vector<Ref<GameObject>> batch;
    batch.swap(pendingObjectDestroys_);
    std::vector<GameObject*> doomed;
    for (auto& ref : batch)
      if (GameObject* g = ref.get()) CollectTree(*g, doomed);
    // Sorted by address just to drop duplicates, which arise when a child and later its parent
    // were marked. Tree order is lost here, so the hooks below walk the batch again.
    std::sort(doomed.begin(), doomed.end());
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    for (auto& ref : batch)  // hooks in tree order
      if (GameObject* root = ref.get()) {
        std::vector<GameObject*> tree;
        CollectTree(*root, tree);
        for (GameObject* g : tree) {
          auto& comps = L::Components(*g);
          for (std::size_t i = 0; i < comps.size(); ++i)
            if (L::EnabledCalled(*comps[i])) {
              L::EnabledCalled(*comps[i]) = false;
              L::OnDisable(*comps[i]);
            }
          // An object's components are disabled before the first of them gets OnDestroy. One that
          // was never awakened gets no OnDestroy.
          for (std::size_t i = 0; i < comps.size(); ++i)
            if (L::Awoken(*comps[i])) L::OnDestroy(*comps[i]);
        }
      }
    for (GameObject* g : doomed)
      for (auto& c : L::Components(*g)) {
        scheduler_.StopAllOwnedBy(c->handle());
        doomedComponents.insert(c.get());
      }
    if (!doomedComponents.empty()) {
      auto doomedOne = [&](Component* c) { return c == nullptr || doomedComponents.count(c) > 0; };
      // The world's raw pointers to the doomed components must go before the memory does, or the
      // next pass would call into freed objects.
      std::erase_if(components_, doomedOne);
      for (auto& list : runnable_) std::erase_if(list, doomedOne);
      std::erase_if(runnableChanged_, doomedOne);
    }
    // Components removed on their own (their object stays).
    for (auto& ref : compBatch) {
      Component* c = ref.get();
      // Components of destroyed objects are freed with their object in RemoveObjectStorage.
      if (!c || c->gameObject().isDestroyed()) continue;
      auto& comps = L::Components(c->gameObject());
      std::erase_if(comps, [&](const std::unique_ptr<Component>& p) { return p.get() == c; });
    }
    RemoveObjectStorage(doomed);
  }
}

void World::RemoveObjectStorage(const std::vector<GameObject*>& doomed) {
  if (doomed.empty()) return;
  // Detach roots of doomed trees from surviving parents.
  for (GameObject* g : doomed) {
    Transform* parent = g->transform().parent();
    // Links are cut just where a doomed tree meets a living parent; inside the tree both ends are
    // freed together.
    if (parent && !parent->gameObject().isDestroyed()) {
      auto& siblings = L::Children(*parent);
      std::erase(siblings, &g->transform());
      L::Parent(g->transform()) = nullptr;
    }
  }
  ForgetPending(doomed);
  std::unordered_set<const GameObject*> set(doomed.begin(), doomed.end());
  // Release ownership first, then delete, so no destructor sees a half-erased list.
  std::vector<std::unique_ptr<GameObject>> dying;
  for (auto& o : objects_)
    if (set.count(o.get())) dying.push_back(std::move(o));
  std::erase_if(objects_, [](const std::unique_ptr<GameObject>& o) { return !o; });
  dying.clear();
}

// --- frame ---

namespace {
bool Runnable(Component* c) {
  // Started is required, so no frame hook runs before Start. The destroyed flag is not looked at
  // here: marking alone does not take a component out of the lists.
  return c && L::Started(*c) && c->enabled() && c->gameObject().activeInHierarchy();
}

// `pass` is both the index into runnable_ and the value of Pass: 0 fixed, 1 update, 2 late.
bool HasHook(Component& c, int pass) {
  const ComponentType& type = c.Type();
  if (!type.cls || *type.cls != typeid(c)) return true;  // an unregistered subclass may add any hook
  return pass == 0 ? type.fixedUpdate : pass == 1 ? type.update : type.lateUpdate;
}
}  // namespace

void World::UpdateRunnableLists() {
  runnableDirty_ = false;
  if (runnableChanged_.empty()) return;
  // The order by address serves just to remove duplicates; places in the lists come from the
  // sequence number.
  std::sort(runnableChanged_.begin(), runnableChanged_.end());
  runnableChanged_.erase(std::unique(runnableChanged_.begin(), runnableChanged_.end()), runnableChanged_.end());
  const auto bySeq = [](Component* a, Component* b) { return L::Seq(*a) < L::Seq(*b); };
  for (Component* c : runnableChanged_) {
    const bool runnable = Runnable(c);
    for (int q = 0; q < 3; ++q) {
      auto& list = runnable_[q];
      // Finds where the component stands, or where it would have to go, so one search serves both
      // inserting and erasing.
      auto at = std::lower_bound(list.begin(), list.end(), c, bySeq);
      const bool listed = at != list.end() && *at == c;
      const bool wanted = runnable && HasHook(*c, q);
      if (wanted && !listed) list.insert(at, c);
      if (!wanted && listed) list.erase(at);
    }
  }
  runnableChanged_.clear();
}

template <class F>
void World::ForEachRunnable(Pass pass, F&& hook) {
  if (runnableDirty_) UpdateRunnableLists();
  const std::vector<Component*>& list = runnable_[static_cast<int>(pass)];
  for (std::size_t i = 0; i < list.size();) {
    Component& c = *list[i];
    // Remembered before the hook, because the component may no longer be in the list afterwards
    // and its index may have moved.
    const std::uint64_t seq = L::Seq(c);
    hook(c);
    if (!runnableDirty_) {
      ++i;
      continue;
    }
    // A hook switched something on or off: go on with the components after this one as
    // they are now, exactly as a walk over every component would.
    UpdateRunnableLists();
    // Say the list holds 3, 5, 9 and the hook of 5 switches 3 off and 7 on. The list becomes 5, 7,
    // 9 and the walk goes on with 7. Had it switched on 4, that one would wait for the next pass.
    i = static_cast<std::size_t>(
        std::upper_bound(list.begin(), list.end(), seq, [](std::uint64_t s, Component* o) { return s < L::Seq(*o); }) -
        list.begin());
  }
}

void World::RunStarts() {
  // Start may create or enable further components; they are started in this same call, in a later
  // batch.
  while (!pendingStarts_.empty()) {
    startBatch_.swap(pendingStarts_);
    pendingStarts_.clear();
    // Insertion sort by start order: stable, in place (batches are small).
    for (std::size_t i = 1; i < startBatch_.size(); ++i) {
      Ref<Component> item = startBatch_[i];
      const int order = item ? item->startOrder : 0;
      std::size_t j = i;
      for (; j > 0; --j) {
        const Component* prev = startBatch_[j - 1].get();
        // Stopping at equal orders keeps the queue's order among them: 10, 0, 10, -5 becomes -5,
        // 0, 10, 10. Components already gone count as 0.
        if ((prev ? prev->startOrder : 0) <= order) break;
        startBatch_[j] = startBatch_[j - 1];
      }
      startBatch_[j] = item;
    }
    for (auto& ref : startBatch_) {
      Component* c = ref.get();
      if (!c) continue;
      // Cleared before the checks, so a component skipped because it is switched off can be queued
      // again at its next OnEnable.
      L::StartQueued(*c) = false;
      if (L::Started(*c) || !c->isActiveAndEnabled() || c->gameObject().isDestroyed()) continue;
      L::Started(*c) = true;
      MarkRunnableChanged(*c);
      L::Start(*c);
    }
    startBatch_.clear();
  }
}

void World::Frame(double realSeconds) {
  unscaledDeltaTime = static_cast<float>(realSeconds);
  realTime += realSeconds;
  // The cap comes before the scale: a stall of 0.5 s at timeScale 2 gives 0.2 s of game time,
  // while unscaledDeltaTime stays 0.5. At timeScale 0 no fixed step runs, but Update still does.
  const double gameDelta = std::min(realSeconds, kMaxFrameDelta) * timeScale;
  deltaTime = static_cast<float>(gameDelta);
  gameTime += gameDelta;

  if (Screen::width() != screenWidth_ || Screen::height() != screenHeight_) {
    // The first frame just records the size, as there is no earlier one to differ from.
    const bool first = screenWidth_ == 0;
    screenWidth_ = Screen::width();
    screenHeight_ = Screen::height();
    if (!first) SendScreenResized();
  }
  RunStarts();
  fixedAccumulator += gameDelta;
  constexpr double kStep = Time::fixedDeltaTime;
  // The small tolerance lets a sum that rounding left a hair under one step still count as a step.
  // With 0.05 s collected, two steps of 0.02 run and 0.01 stays for the next frame.
  while (fixedAccumulator >= kStep - 1e-9) {
    fixedAccumulator -= kStep;
    ForEachRunnable(Pass::Fixed, [](Component& c) { L::FixedUpdate(c); });
    if (physics_) physics_->Step(Time::fixedDeltaTime);
    scheduler_.ResumeFixedStep();
    // Components made by the step's hooks, contacts or routines are started before the next step.
    RunStarts();
  }
  // The tolerance can leave a tiny negative rest, which would give the renderer an alpha below 0.
  if (fixedAccumulator < 0) fixedAccumulator = 0;

  // No RunStarts follows in this frame, so components that become active from here on get Start in
  // the next one.
  ForEachRunnable(Pass::Update, [](Component& c) { L::Update(c); });
  scheduler_.ResumeAfterUpdate(gameTime, realTime, frameCount);
  tweens_.Update(deltaTime, unscaledDeltaTime);
  ForEachRunnable(Pass::Late, [](Component& c) { L::LateUpdate(c); });
  if (renderer_) renderer_->Render(static_cast<float>(fixedAccumulator / kStep));
  scheduler_.ResumeEndOfFrame(frameCount);
  ProcessDestroys();
  scheduler_.Sweep();
  // A load at the end of frame 100 sets this to 103. Another load before then moves it further on.
  // The initial -1 matches no frame, as the count starts at 0.
  if (frameCount == trimHeapAtFrame_) {
#ifdef __GLIBC__
    // The scene left behind freed its objects, bodies and pictures in the middle of the
    // heap, where the allocator keeps the pages; given back here, or a long session stays at
    // its largest level's size. About 0.2 ms, so not in the load nor its first frames.
    malloc_trim(0);
#endif
  }
  if (pendingLoad_ >= 0) {
    const int index = pendingLoad_;
    // Cleared before loading, so a load requested by an Awake of the new scene is kept for the end
    // of the next frame. Of several requests in one frame the last wins.
    pendingLoad_ = -1;
    std::string error;
    if (!LoadSceneNow(index, &error)) Log::Error("scene", error);
  }
  ++frameCount;
}

void World::SendApplicationFocus(bool focus) {
  hasFocus = focus;
  // Walked by index with the size read each round, since a hook may add components. Disabled
  // components are told too, if they are awake and their object is active.
  for (std::size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i];
    if (c && L::Awoken(*c) && c->gameObject().activeInHierarchy()) L::OnApplicationFocus(*c, focus);
  }
}

void World::SendScreenResized() {
  for (std::size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i];
    // Unlike focus and pause, this also reaches started components on inactive objects, so they
    // know the size when they come back on.
    if (c && L::Started(*c) && !c->gameObject().isDestroyed()) L::OnScreenResized(*c);
  }
}

void World::SendApplicationPause(bool paused) {
  for (std::size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i];
    if (c && L::Awoken(*c) && c->gameObject().activeInHierarchy()) L::OnApplicationPause(*c, paused);
  }
}

// --- scenes ---

void World::Unload() {
  // The next scene may already lie in objects_, built but detached. Roots leaves it out, so just
  // the old scene is marked.
  for (GameObject* root : Roots())
    if (!root->persistent()) MarkDestroy(root);
  ProcessDestroys();
  scheduler_.Sweep();
  if (physics_) physics_->OnSceneUnloaded();
}

bool World::LoadSceneNow(int buildIndex, std::string* error) {
  if (!sceneLoader_) {
    if (error) *error = "no scene loader is set";
    return false;
  }
  if (buildIndex < 0 || buildIndex >= sceneCount) {
    if (error) *error = "there is no scene with build index " + std::to_string(buildIndex);
    return false;
  }
  // The new scene is built detached first, so a bad file leaves the running scene intact.
  SceneInfo info;
  std::vector<GameObject*> roots;
  std::string err;
  if (!sceneLoader_(buildIndex, info, roots, err)) {
    // A loader that fails may already have built some roots; they are deleted here without hooks.
    DiscardDetached(roots);
    lastLoadError = err;
    if (error) *error = err;
    return false;
  }
  Unload();
  ActivateLoadedScene(info, roots);
  if (renderer_) renderer_->SceneChanged();
  trimHeapAtFrame_ = frameCount + kTrimHeapAfterFrames;
  return true;
}

void World::ActivateLoadedScene(const SceneInfo& info, const std::vector<GameObject*>& roots) {
  // Set before the roots enter, so their Awake and OnEnable hooks see the new scene as the active
  // one.
  activeScene_ = info;
  EnterAll(roots);
}

void World::DiscardDetached(const std::vector<GameObject*>& roots) {
  std::vector<GameObject*> all;
  for (GameObject* r : roots) CollectTree(*r, all);
  ForgetPending(all);
  // BuildPendingChildren passes whole trees flattened, so `all` can hold a child more than once;
  // the set makes each object count once.
  std::unordered_set<const GameObject*> set(all.begin(), all.end());
  std::vector<std::unique_ptr<GameObject>> dying;
  for (auto& o : objects_)
    if (set.count(o.get())) dying.push_back(std::move(o));
  // The list is compacted first; the objects are freed when `dying` goes out of scope, so their
  // destructors see no nulls in it.
  std::erase_if(objects_, [](const std::unique_ptr<GameObject>& o) { return !o; });
}

}  // namespace tw
