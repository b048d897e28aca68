// Geometry of the UI tree: where every rectangle of a canvas lies, with the scales, canvas
// groups and scroll clips of its ancestors. Pointer routing and drawing walk the same list,
// so what is drawn on top is what catches the pointer.
#pragma once

#include <vector>

#include "platform/ui.h"

namespace tw::ui {

// Per-axis scale and offset: canvas = scale * local + offset.
struct Affine {
  Vec2 scale{1, 1};
  Vec2 offset{};
  Vec2 Apply(Vec2 p) const { return {scale.x * p.x + offset.x, scale.y * p.y + offset.y}; }
  Rect Apply(const Rect& r) const {
    const Vec2 a = Apply(Vec2{r.x, r.y});
    return {a.x, a.y, r.width * scale.x, r.height * scale.y};
  }
  // This mapping after scaling by `s` about `pivot` (both in local space).
  Affine ScaledAbout(Vec2 pivot, Vec2 s) const {
    Affine out;
    out.scale = {scale.x * s.x, scale.y * s.y};
    out.offset = {scale.x * pivot.x * (1 - s.x) + offset.x, scale.y * pivot.y * (1 - s.y) + offset.y};
    return out;
  }
};

// An element's rectangle in its own space and the mapping from that space to canvas units.
struct Frame {
  Rect local;
  Vec2 pivot;  // pivot point in local space
  Affine toCanvas;
};

// The full-screen frame of a root canvas; `pixelsPerUnit` is its scale factor.
Frame RootFrame(const Canvas& canvas, float& pixelsPerUnit);
// The frame of `child` inside its parent's frame (the parent's rectangle when it has no
// RectTransform). Applies the child's localPosition offset and localScale.
Frame ChildFrame(const Frame& parent, const GameObject& child);
// The same with the child's RectTransform already found (nullptr: none).
Frame ChildFrame(const Frame& parent, const GameObject& child, const RectTransform* rect);
// Walks up to the root canvas. False when the object is not under a canvas.
bool FrameOf(const GameObject& object, Frame& out, float& pixelsPerUnit, const Canvas** root = nullptr);
// The nearest ancestor-or-self canvas that has no canvas above it.
const Canvas* RootCanvasOf(const GameObject& object);

Rect ToScreen(const Rect& canvasRect, float pixelsPerUnit);
Rect Intersect(const Rect& a, const Rect& b);

// The interface components of one object that the walk, the drawing and the pointer look
// at, found in one pass over its components.
struct Parts {
  const CanvasGroup* group = nullptr;
  Button* button = nullptr;
  const Canvas* canvas = nullptr;
  const ScrollRect* scroll = nullptr;
  const RectTransform* rect = nullptr;
  const Image* image = nullptr;
  const RawImage* rawImage = nullptr;
  const Text* text = nullptr;
};
// The first of each kind on `object`, as GetComponent would find it.
Parts PartsOf(const GameObject& object);

// One active UI object in drawing order.
struct Node {
  GameObject* object = nullptr;
  Parts parts;
  const Canvas* canvas = nullptr;
  Rect screen;           // pixels, origin bottom-left, y up
  Vec2 pivotScreen;      // pivot in pixels (rotation centre)
  float rotation = 0;    // own z rotation, degrees counter-clockwise
  float pixelScale = 1;  // screen pixels per local unit, vertically (font sizes)
  float alpha = 1;       // product of the canvas groups above and on the object
  bool interactable = true;
  bool blocksRaycasts = true;
  bool clipped = false;  // inside a scroll view: only `clip` is visible and clickable
  Rect clip;
};

// Fills `out` with every active object of every enabled root canvas, bottom first. With
// `visual`, held buttons are shrunk by their pressed scale (drawing only; routing ignores it).
void Collect(std::vector<Node>& out, bool visual);

// Whether an object catches the pointer by itself: an enabled Image, RawImage or Text with
// raycastTarget, or an enabled Button or ScrollRect whose object has none of the three.
bool IsRaycastTarget(const GameObject& object);

// Screen size in pixels.
Vec2 ScreenSize();

}  // namespace tw::ui
