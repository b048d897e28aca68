// Canvases, the canvas scaler and anchored rectangles.
#include <algorithm>
#include <cmath>

#include "engine/ui/UiLayout.h"
#include "platform/ui.h"

namespace tw {

TW_REGISTER_COMPONENT(Canvas)
TW_REGISTER_COMPONENT(CanvasScaler)
TW_REGISTER_COMPONENT(RectTransform)

namespace {
// Handles, not pointers: a world torn down without hooks leaves dead entries behind.
std::vector<Ref<Canvas>>& RegisteredCanvases() {
  static std::vector<Ref<Canvas>> list;
  return list;
}
}  // namespace

// Erasing before appending keeps one entry per canvas, and a canvas enabled again moves to the end
// of the list.
void Canvas::OnEnable() {
  auto& list = RegisteredCanvases();
  std::erase_if(list, [this](const Ref<Canvas>& r) { return !r || r.get() == this; });
  list.push_back(this);
}

void Canvas::OnDisable() {
  std::erase_if(RegisteredCanvases(), [this](const Ref<Canvas>& r) { return !r || r.get() == this; });
}

// The result is one shared vector, refilled by each call: copy it before running code that may
// call All() again.
const std::vector<Canvas*>& Canvas::All() {
  static std::vector<Canvas*> out;
  out.clear();
  for (const Ref<Canvas>& r : RegisteredCanvases())
    if (Canvas* c = r.get()) out.push_back(c);
  return out;
}

float Canvas::scaleFactor() const {
  const CanvasScaler* scaler = GetComponent<CanvasScaler>();
  if (!scaler || !scaler->enabled()) return 1;
  const Vec2 screen = ui::ScreenSize();
  return scaler->ScaleFactorFor(screen.x, screen.y);
}

// The size in canvas units: a 1920-pixel-wide screen at scale factor 2 is 960 units wide.
Vec2 Canvas::size() const {
  const float k = scaleFactor();
  const Vec2 screen = ui::ScreenSize();
  return {screen.x / k, screen.y / k};
}

// The search starts at the parent, so the canvas's own component does not count; a disabled canvas
// above still does.
bool Canvas::isRootCanvas() const {
  for (const Transform* t = transform().parent(); t; t = t->parent())
    if (t->gameObject().GetComponent<Canvas>()) return false;
  return true;
}

// Blends the two ratios as logarithms, so doubling one side and halving the other cancel out at
// match 0.5. With ratios 2 and 1, the logs 1 and 0 blend to 0.5, giving about 1.41. Sizes of zero
// or less have no usable logarithm and yield 1.
float CanvasScaler::ScaleFactor(Vec2 ref, float match, float width, float height) {
  if (width <= 0 || height <= 0 || ref.x <= 0 || ref.y <= 0) return 1;
  const float logW = std::log2(width / ref.x);
  const float logH = std::log2(height / ref.y);
  const float m = Mathf::Clamp01(match);
  return std::exp2(logW + (logH - logW) * m);
}

// The origin is the pivot: a width of 100 with pivot 0.5 starts at x = -50.
Rect RectTransform::rect() const {
  ui::Frame f;
  float k = 1;
  if (!ui::FrameOf(gameObject(), f, k)) {
    // Not under a canvas: the anchors span nothing, so the size is sizeDelta alone.
    return {-pivot_.x * sizeDelta_.x, -pivot_.y * sizeDelta_.y, sizeDelta_.x, sizeDelta_.y};
  }
  return {-pivot_.x * f.local.width, -pivot_.y * f.local.height, f.local.width, f.local.height};
}

// Without a canvas this is an empty rectangle, where rect() still falls back to sizeDelta.
Rect RectTransform::CanvasRect() const {
  ui::Frame f;
  float k = 1;
  if (!ui::FrameOf(gameObject(), f, k)) return {};
  return f.toCanvas.Apply(f.local);
}

Rect RectTransform::ScreenRect() const {
  ui::Frame f;
  float k = 1;
  if (!ui::FrameOf(gameObject(), f, k)) return {};
  return ui::ToScreen(f.toCanvas.Apply(f.local), k);
}

}  // namespace tw
