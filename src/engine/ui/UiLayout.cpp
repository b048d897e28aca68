/*
 * Works out where interface objects lie on the screen. A Frame holds an object's rectangle and the
 * transform that takes it to canvas units; RootFrame starts one from a canvas and ChildFrame
 * derives a child's from its parent's. Collect walks down from the root canvases and lists a node
 * per active object, handing alpha, interaction flags and clipping down on the way. FrameOf finds
 * the frame of a single object by climbing to its root canvas first. Positions become pixels only
 * at the end, through the canvas's scale factor.
 */
#include "engine/ui/UiLayout.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

namespace tw::ui {

namespace {

// Which interface kinds a component class is (itself or by inheritance). Worked out once per
// class with dynamic_cast, then a pointer comparison: the walk looks at every component of
// every interface object on every frame, and a dynamic_cast per kind was a tenth of an idle
// menu's CPU.
enum Kind : unsigned {
  // Separate bits, because one class may be of several kinds at once.
  kGroup = 1u << 0,
  kButton = 1u << 1,
  kCanvas = 1u << 2,
  kScroll = 1u << 3,
  kRect = 1u << 4,
  kImage = 1u << 5,
  kRawImage = 1u << 6,
  kText = 1u << 7,
};

// typeid gives the object's actual class, not Component. Classes of no kind are stored with 0, so
// they are not cast again either. Should a class have two type_info objects, it merely gets a
// second entry with the same bits.
unsigned KindsOf(Component& c) {
  static std::vector<std::pair<const std::type_info*, unsigned>> known;
  const std::type_info* type = &typeid(c);
  for (const auto& [t, kinds] : known)
    if (t == type) return kinds;
  unsigned kinds = 0;
  if (dynamic_cast<CanvasGroup*>(&c)) kinds |= kGroup;
  if (dynamic_cast<Button*>(&c)) kinds |= kButton;
  if (dynamic_cast<Canvas*>(&c)) kinds |= kCanvas;
  if (dynamic_cast<ScrollRect*>(&c)) kinds |= kScroll;
  if (dynamic_cast<RectTransform*>(&c)) kinds |= kRect;
  if (dynamic_cast<Image*>(&c)) kinds |= kImage;
  if (dynamic_cast<RawImage*>(&c)) kinds |= kRawImage;
  if (dynamic_cast<Text*>(&c)) kinds |= kText;
  known.emplace_back(type, kinds);
  return kinds;
}

template <class T>
void Take(T*& slot, Component* c, unsigned kinds, unsigned kind) {
  // The first component of a kind wins. The cast needs no check as long as kind is the bit that
  // KindsOf sets for T.
  if (!slot && (kinds & kind)) slot = static_cast<T*>(c);
}

}  // namespace

Parts PartsOf(const GameObject& object) {
  Parts p;
  for (const auto& owned : object.components()) {
    Component* c = owned.get();
    const unsigned kinds = KindsOf(*c);
    if (!kinds) continue;
    Take(p.group, c, kinds, kGroup);
    Take(p.button, c, kinds, kButton);
    Take(p.canvas, c, kinds, kCanvas);
    Take(p.scroll, c, kinds, kScroll);
    Take(p.rect, c, kinds, kRect);
    Take(p.image, c, kinds, kImage);
    Take(p.rawImage, c, kinds, kRawImage);
    Take(p.text, c, kinds, kText);
  }
  return p;
}

Vec2 ScreenSize() { return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())}; }

Frame RootFrame(const Canvas& canvas, float& pixelsPerUnit) {
  pixelsPerUnit = canvas.scaleFactor();
  const Vec2 size = canvas.size();
  Frame f;
  f.local = {0, 0, size.x, size.y};
  f.pivot = {size.x * 0.5f, size.y * 0.5f};
  return f;
}

Frame ChildFrame(const Frame& parent, const GameObject& child) { return ChildFrame(parent, child, PartsOf(child).rect); }

Frame ChildFrame(const Frame& parent, const GameObject& child, const RectTransform* rt) {
  // An object without a RectTransform passes its parent's frame on unchanged; its own position and
  // scale are not applied.
  if (!rt) {
    Frame f = parent;
    return f;
  }
  const Rect& p = parent.local;
  const Vec2 amin = rt->anchorMin(), amax = rt->anchorMax(), pv = rt->pivot();
  // Anchors are fractions of the parent's rectangle, and the size delta is added to the distance
  // between them. In a parent 400 wide at 0, anchors 0.25 and 0.75 give 100 to 300; a size delta
  // of -20 makes the width 180, and a pivot of 0.5 with no offset lies at 200, so the left edge is
  // at 110.
  const float ax0 = p.x + p.width * amin.x, ax1 = p.x + p.width * amax.x;
  const float ay0 = p.y + p.height * amin.y, ay1 = p.y + p.height * amax.y;
  const Vec2 size{(ax1 - ax0) + rt->sizeDelta().x, (ay1 - ay0) + rt->sizeDelta().y};
  const Vec3 offset = child.transform().localPosition();
  const Vec2 pivotPoint{ax0 + (ax1 - ax0) * pv.x + rt->anchoredPosition().x + offset.x,
                        ay0 + (ay1 - ay0) * pv.y + rt->anchoredPosition().y + offset.y};
  Frame f;
  f.local = {pivotPoint.x - size.x * pv.x, pivotPoint.y - size.y * pv.y, size.x, size.y};
  f.pivot = pivotPoint;
  const Vec3 s = child.transform().localScale();
  // Scale goes into the transform while local stays unscaled, so children are anchored to the
  // unscaled rectangle and scaled along with it.
  f.toCanvas = (s.x == 1 && s.y == 1) ? parent.toCanvas : parent.toCanvas.ScaledAbout(pivotPoint, {s.x, s.y});
  return f;
}

const Canvas* RootCanvasOf(const GameObject& object) {
  const Canvas* root = nullptr;
  // Overwrites root on the way up, so the topmost canvas wins and not the nearest.
  for (const Transform* t = &object.transform(); t; t = t->parent())
    if (const Canvas* c = t->gameObject().GetComponent<Canvas>()) root = c;
  return root;
}

// The recursion ends at a root canvas, and the frames are built on the way back. If the chain has
// none, the result is false and the outputs are untouched. Unlike Collect, it ignores whether
// objects are active and whether buttons are pressed.
bool FrameOf(const GameObject& object, Frame& out, float& pixelsPerUnit, const Canvas** root) {
  const Canvas* canvas = object.GetComponent<Canvas>();
  if (canvas && canvas->isRootCanvas()) {
    out = RootFrame(*canvas, pixelsPerUnit);
    if (root) *root = canvas;
    return true;
  }
  const Transform* parent = object.transform().parent();
  if (!parent) return false;
  Frame pf;
  if (!FrameOf(parent->gameObject(), pf, pixelsPerUnit, root)) return false;
  out = ChildFrame(pf, object);
  return true;
}

Rect ToScreen(const Rect& r, float k) { return {r.x * k, r.y * k, r.width * k, r.height * k}; }

Rect Intersect(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
  const float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
  // Rectangles that do not meet give a width or height of 0, never a negative one.
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

bool IsRaycastTarget(const GameObject& object) {
  bool hasGraphic = false;
  if (const Image* i = object.GetComponent<Image>()) {
    hasGraphic = true;
    if (i->enabled() && i->raycastTarget()) return true;
  }
  if (const RawImage* r = object.GetComponent<RawImage>()) {
    hasGraphic = true;
    if (r->enabled() && r->raycastTarget()) return true;
  }
  if (const Text* t = object.GetComponent<Text>()) {
    hasGraphic = true;
    if (t->enabled() && t->raycastTarget()) return true;
  }
  // Graphics decide for the object, even disabled ones: if it has some and none accepts the
  // pointer, a button or scroll view on it does not make it a target. Only an object with no
  // graphic falls through to those.
  if (hasGraphic) return false;
  const Button* b = object.GetComponent<Button>();
  const ScrollRect* s = object.GetComponent<ScrollRect>();
  return (b && b->enabled()) || (s && s->enabled());
}

namespace {

struct Walk {
  std::vector<Node>& out;
  bool visual;
  const Canvas* canvas;
  float k;

  // The inherited state is passed by value, so what one object changes reaches its descendants but
  // not its siblings.
  void Visit(GameObject& g, const Parts& parts, const Frame& frame, float alpha, bool interactable, bool blocks,
             bool clipped, Rect clip) {
    if (!g.activeInHierarchy()) return;
    Frame f = frame;
    if (const CanvasGroup* group = parts.group; group && group->enabled()) {
      alpha *= group->alpha();
      interactable = interactable && group->interactable();
      blocks = blocks && group->blocksRaycasts();
    }
    // Only a visual walk applies the pressed scale; otherwise the button keeps its full rectangle
    // while held. The scale goes into f, so the children shrink with the button.
    if (visual)
      if (const Button* b = parts.button; b && b->isPressed() && b->pressedScale() != 1)
        f.toCanvas = f.toCanvas.ScaledAbout(f.pivot, {b->pressedScale(), b->pressedScale()});

    Node n;
    n.object = &g;
    n.parts = parts;
    n.canvas = canvas;
    n.screen = ToScreen(f.toCanvas.Apply(f.local), k);
    const Vec2 pc = f.toCanvas.Apply(f.pivot);
    n.pivotScreen = {pc.x * k, pc.y * k};
    // The object's own angle, not summed with its ancestors'; a canvas counts as unrotated.
    n.rotation = parts.canvas ? 0.0f : g.transform().localEulerAngles().z;
    n.pixelScale = k * f.toCanvas.scale.y;
    n.alpha = alpha;
    n.interactable = interactable;
    n.blocksRaycasts = blocks;
    n.clipped = clipped;
    n.clip = clip;
    out.push_back(n);

    // Comes after the node is stored, so a scroll view clips its descendants but not itself.
    // Inside another scroll view the clip narrows to the part common to both.
    if (const ScrollRect* s = parts.scroll; s && s->enabled()) {
      clip = clipped ? Intersect(clip, n.screen) : n.screen;
      clipped = true;
    }
    for (Transform* child : g.transform().children()) {
      GameObject& c = child->gameObject();
      if (!c.activeInHierarchy()) continue;
      const Parts childParts = PartsOf(c);
      Visit(c, childParts, ChildFrame(f, c, childParts.rect), alpha, interactable, blocks, clipped, clip);
    }
  }
};

}  // namespace

void Collect(std::vector<Node>& out, bool visual) {
  out.clear();
  static std::vector<Canvas*> roots;
  roots.clear();
  // Nested canvases are left out here because the walk reaches them as descendants of their root.
  for (Canvas* c : Canvas::All())
    if (c->isActiveAndEnabled() && c->isRootCanvas()) roots.push_back(c);
  // Stable insertion sort in place: a handful of canvases, and no buffer to allocate per frame.
  for (std::size_t i = 1; i < roots.size(); ++i) {
    Canvas* item = roots[i];
    std::size_t j = i;
    // The strict comparison keeps canvases of equal order as Canvas::All() lists them.
    for (; j > 0 && roots[j - 1]->sortingOrder() > item->sortingOrder(); --j) roots[j] = roots[j - 1];
    roots[j] = item;
  }
  for (Canvas* c : roots) {
    Walk w{out, visual, c, 1};
    // Also sets w.k to the canvas's scale factor, so it must run before Visit, which multiplies by
    // it.
    const Frame root = RootFrame(*c, w.k);
    w.Visit(c->gameObject(), PartsOf(c->gameObject()), root, 1, true, true, false, {});
  }
}

}  // namespace tw::ui
