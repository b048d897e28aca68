// Pointer routing: presses go to the topmost element that catches the pointer; a click is a
// press and a release on the same interactable button; drags that start in a scroll view
// scroll it.
#include <vector>

#include "engine/ui/UiLayout.h"
#include "platform/ui.h"

namespace tw {

namespace {

// Pixels the pointer may move before a press becomes a drag of the scroll view under it.
constexpr float kDragThreshold = 12.0f;

struct PointerState {
  Ref<Button> pressed;     // the button the press began on (interactable then)
  Ref<ScrollRect> scroll;  // the scroll view the press began in
  Vec2 pressAt;
  Vec2 last;
  bool active = false;  // a press is in progress
  bool dragging = false;
  bool hasPosition = false;
  Vec2 position;  // last routed pointer position
};

PointerState& State() {
  static PointerState state;
  return state;
}

std::vector<ui::Node>& Nodes() {
  static std::vector<ui::Node> nodes;
  return nodes;
}

const ui::Node* HitNode(Vec2 p) {
  auto& nodes = Nodes();
  ui::Collect(nodes, false);
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    if (!it->blocksRaycasts) continue;
    if (it->clipped && !it->clip.Contains(p)) continue;
    if (!it->screen.Contains(p)) continue;
    if (ui::IsRaycastTarget(*it->object)) return &*it;
  }
  return nullptr;
}

template <class T>
T* NearestEnabled(GameObject* g) {
  for (Transform* t = g ? &g->transform() : nullptr; t; t = t->parent()) {
    if (T* c = t->gameObject().GetComponent<T>(); c && c->enabled()) return c;
    if (const Canvas* canvas = t->gameObject().GetComponent<Canvas>(); canvas && canvas->isRootCanvas()) break;
  }
  return nullptr;
}

Button* ButtonAt(Vec2 p) {
  const ui::Node* hit = HitNode(p);
  return hit ? NearestEnabled<Button>(hit->object) : nullptr;
}

// Pointer pixels to units of the content's parent.
Vec2 PixelsToContentUnits(const ScrollRect& s, Vec2 pixels) {
  const RectTransform* content = s.content();
  if (!content || !content->transform().parent()) return {};
  ui::Frame f;
  float k = 1;
  if (!ui::FrameOf(content->transform().parent()->gameObject(), f, k)) return {};
  const float sx = k * f.toCanvas.scale.x, sy = k * f.toCanvas.scale.y;
  return {sx != 0 ? pixels.x / sx : 0, sy != 0 ? pixels.y / sy : 0};
}

}  // namespace

void UiSystem::SetPressed(Button* b, bool pressed) {
  if (b) b->pressed_ = pressed;
}

void UiSystem::UpdateLayout() {
  for (GridLayoutGroup* g : GridLayoutGroup::All())
    if (g->isActiveAndEnabled()) g->SetLayout();
}

void UiSystem::ProcessPointer(const PointerSample& pointer) {
  PointerState& st = State();
  UpdateLayout();
  st.position = pointer.position;
  st.hasPosition = true;
  const Vec2 p = pointer.position;

  if (pointer.down) {
    SetPressed(st.pressed.get(), false);
    const ui::Node* hit = HitNode(p);
    GameObject* g = hit ? hit->object : nullptr;
    Button* b = NearestEnabled<Button>(g);
    st.pressed = b && b->IsInteractable() ? b : nullptr;
    st.scroll = NearestEnabled<ScrollRect>(g);
    st.pressAt = st.last = p;
    st.active = true;
    st.dragging = false;
  }
  if (!st.active) return;
  if (!pointer.down && !pointer.held && !pointer.up) {
    // The release was never seen (focus lost): the press ends without a click.
    SetPressed(st.pressed.get(), false);
    st = PointerState{.hasPosition = true, .position = p};
    return;
  }

  if (ScrollRect* s = st.scroll.get()) {
    if (!st.dragging && Vec2::Distance(p, st.pressAt) > kDragThreshold) {
      st.dragging = true;
      SetPressed(st.pressed.get(), false);
      st.pressed.Reset();
      st.last = st.pressAt;
    }
    if (st.dragging) s->ScrollBy(PixelsToContentUnits(*s, p - st.last));
  }
  st.last = p;

  Button* pressed = st.pressed.get();
  if (pointer.up) {
    const bool click = pressed && !st.dragging && ButtonAt(p) == pressed && pressed->IsInteractable();
    SetPressed(pressed, false);
    st = PointerState{.hasPosition = true, .position = p};
    if (click) pressed->onClick().Invoke();
    return;
  }
  if (pressed) SetPressed(pressed, ButtonAt(p) == pressed);
}

bool UiSystem::IsPointerOverUi() {
  const PointerState& st = State();
  return st.hasPosition && IsPointerOverUi(st.position);
}

bool UiSystem::IsPointerOverUi(Vec2 screenPosition) { return HitNode(screenPosition) != nullptr; }

GameObject* UiSystem::Raycast(Vec2 screenPosition) {
  const ui::Node* hit = HitNode(screenPosition);
  return hit ? hit->object : nullptr;
}

bool UiSystem::ScreenCentreOf(const GameObject& object, Vec2& out) {
  if (!object.activeInHierarchy()) return false;
  ui::Frame f;
  float k = 1;
  const Canvas* root = nullptr;
  if (!ui::FrameOf(object, f, k, &root) || !root || !root->isActiveAndEnabled()) return false;
  const Rect r = ui::ToScreen(f.toCanvas.Apply(f.local), k);
  out = r.center();
  return true;
}

void UiSystem::Reset() {
  PointerState& st = State();
  SetPressed(st.pressed.get(), false);
  st = PointerState{};
}

Button* UiSystem::pressedButton() { return State().pressed.get(); }

}  // namespace tw
