// Canvas groups and their fade, grid layouts and scroll views.
#include <algorithm>
#include <cmath>

#include "engine/ui/NamedValues.h"
#include "engine/ui/UiLayout.h"
#include "platform/ui.h"

namespace tw {

TW_REGISTER_COMPONENT(CanvasGroup)
TW_REGISTER_COMPONENT(GridLayoutGroup)
TW_REGISTER_COMPONENT(ScrollRect)

using ui::ReadNamed;

// The fade starts from the alpha at the time of this call. The callback holds a Ref and tests it
// at each step, because the group may be destroyed while the tween is still running.
TweenBuilder FadeCanvasGroup(CanvasGroup& group, float to, float seconds) {
  Ref<CanvasGroup> ref(&group);
  return Tween::Value(group, group.alpha(), to, seconds, [ref](float a) {
    if (CanvasGroup* g = ref.get()) g->SetAlpha(a);
  });
}

// The order is left, right, top, bottom, which differs from a slice border's, and negative values
// are accepted.
bool FieldCodec<RectOffset>::Read(const Json& j, RectOffset& out, LoadContext&, std::string& err) {
  if (j.is_number()) {
    const float v = j.get<float>();
    out = {v, v, v, v};
    return true;
  }
  float v[4]{};
  if (!detail::ReadFloats(j, v, 4, 4, err, "expected [left, right, top, bottom] in canvas units or one number"))
    return false;
  out = {v[0], v[1], v[2], v[3]};
  return true;
}

bool FieldCodec<GridConstraint>::Read(const Json& j, GridConstraint& out, LoadContext&, std::string& err) {
  static constexpr std::array<std::pair<std::string_view, GridConstraint>, 3> kNames{
      {{"Flexible", GridConstraint::Flexible},
       {"FixedColumnCount", GridConstraint::FixedColumnCount},
       {"FixedRowCount", GridConstraint::FixedRowCount}}};
  return ReadNamed(j, out, kNames, err);
}

bool FieldCodec<GridCorner>::Read(const Json& j, GridCorner& out, LoadContext&, std::string& err) {
  static constexpr std::array<std::pair<std::string_view, GridCorner>, 4> kNames{
      {{"UpperLeft", GridCorner::UpperLeft},
       {"UpperRight", GridCorner::UpperRight},
       {"LowerLeft", GridCorner::LowerLeft},
       {"LowerRight", GridCorner::LowerRight}}};
  return ReadNamed(j, out, kNames, err);
}

bool FieldCodec<GridAxis>::Read(const Json& j, GridAxis& out, LoadContext&, std::string& err) {
  static constexpr std::array<std::pair<std::string_view, GridAxis>, 2> kNames{
      {{"Horizontal", GridAxis::Horizontal}, {"Vertical", GridAxis::Vertical}}};
  return ReadNamed(j, out, kNames, err);
}

// --- grid ---

namespace {
// Holds Refs rather than pointers, so an entry whose grid is gone reads as null and can be swept
// out.
std::vector<Ref<GridLayoutGroup>>& RegisteredGrids() {
  static std::vector<Ref<GridLayoutGroup>> list;
  return list;
}

// Rounds up: 7 cells in 3 columns need (7 + 2) / 3 = 3 rows. A divisor of zero or less gives 0
// instead of dividing.
int CeilDiv(int a, int b) { return b <= 0 ? 0 : (a + b - 1) / b; }
}  // namespace

void GridLayoutGroup::OnEnable() {
  auto& list = RegisteredGrids();
  // Drops an earlier entry for this grid along with dead ones, so a grid is listed once however
  // often it is enabled.
  std::erase_if(list, [this](const Ref<GridLayoutGroup>& r) { return !r || r.get() == this; });
  list.push_back(this);
}

void GridLayoutGroup::OnDisable() {
  std::erase_if(RegisteredGrids(), [this](const Ref<GridLayoutGroup>& r) { return !r || r.get() == this; });
}

// The result is one static vector refilled by each call. Calling this again inside a loop over the
// result would invalidate that loop.
const std::vector<GridLayoutGroup*>& GridLayoutGroup::All() {
  static std::vector<GridLayoutGroup*> out;
  out.clear();
  for (const Ref<GridLayoutGroup>& r : RegisteredGrids())
    if (GridLayoutGroup* g = r.get()) out.push_back(g);
  return out;
}

// Gives at least 1 for both counts in each case, which SetLayout relies on when it divides by
// them.
void GridLayoutGroup::CellCounts(int n, int& columns, int& rows) const {
  const RectTransform* rt = GetComponent<RectTransform>();
  const Rect r = rt ? rt->rect() : Rect{};
  const int count = std::max(1, constraintCount_);
  switch (constraint_) {
    case GridConstraint::FixedColumnCount:
      columns = count;
      rows = std::max(1, CeilDiv(n, columns));
      return;
    case GridConstraint::FixedRowCount:
      rows = count;
      columns = std::max(1, CeilDiv(n, rows));
      return;
    case GridConstraint::Flexible: {
      const float stepX = cellSize_.x + spacing_.x, stepY = cellSize_.y + spacing_.y;
      const float w = r.width - padding_.left - padding_.right, h = r.height - padding_.top - padding_.bottom;
      // n cells take n sizes but only n - 1 spacings, so one spacing is added before dividing:
      // width 320, cells of 100 and spacing 10 give 330 / 110 = 3 columns. The 0.001 keeps
      // rounding from losing a column that fits exactly. A step of zero or less cannot be divided
      // by, so the count becomes n.
      columns =
          stepX > 0 ? std::max(1, static_cast<int>(std::floor((w + spacing_.x + 0.001f) / stepX))) : std::max(1, n);
      rows = stepY > 0 ? std::max(1, static_cast<int>(std::floor((h + spacing_.y + 0.001f) / stepY))) : std::max(1, n);
      return;
    }
  }
}

// Places the active children in child order and overwrites their anchors, size and position.
// Inactive children take no cell, so the ones after them move up.
void GridLayoutGroup::SetLayout() {
  const RectTransform* self = GetComponent<RectTransform>();
  if (!self) return;
  static std::vector<RectTransform*> cells;
  cells.clear();
  for (Transform* t : transform().children())
    if (t->gameObject().activeSelf())
      if (RectTransform* c = t->gameObject().GetComponent<RectTransform>()) cells.push_back(c);
  const int n = static_cast<int>(cells.size());
  if (n == 0) return;

  int columns = 1, rows = 1;
  CellCounts(n, columns, rows);
  const bool horizontal = startAxis_ == GridAxis::Horizontal;
  const int perMainAxis = horizontal ? columns : rows;
  // Only cells in use count towards the aligned block: 2 cells in a horizontal grid of 4 columns
  // give a block 2 wide and 1 high, so the pair is aligned and not four slots.
  const int usedX = horizontal ? std::clamp(columns, 1, n) : std::clamp(columns, 1, CeilDiv(n, perMainAxis));
  const int usedY = horizontal ? std::clamp(rows, 1, CeilDiv(n, perMainAxis)) : std::clamp(rows, 1, n);

  // The block of used cells, placed in the padded rectangle by childAlignment.
  const Rect r = self->rect();
  const float blockW = usedX * cellSize_.x + (usedX - 1) * spacing_.x;
  const float blockH = usedY * cellSize_.y + (usedY - 1) * spacing_.y;
  // Relies on the alignments being numbered row by row from the upper left. The remainder by 3 is
  // the column and the quotient the row, each giving 0, half or all of the free space: 7 gives
  // half of the width and all of the height.
  const int align = static_cast<int>(childAlignment_);
  const float fromLeft = padding_.left + (r.width - padding_.left - padding_.right - blockW) * (align % 3) * 0.5f;
  const float fromTop = padding_.top + (r.height - padding_.top - padding_.bottom - blockH) * (align / 3) * 0.5f;
  const bool mirrorX = startCorner_ == GridCorner::UpperRight || startCorner_ == GridCorner::LowerRight;
  const bool mirrorY = startCorner_ == GridCorner::LowerLeft || startCorner_ == GridCorner::LowerRight;

  for (int i = 0; i < n; ++i) {
    // With 3 cells per row, index 5 lands at x 2, y 1; the vertical axis swaps the roles.
    // Mirroring then counts from the far side of the used block, so x 0 of 3 becomes 2.
    int x = horizontal ? i % perMainAxis : i / perMainAxis;
    int y = horizontal ? i / perMainAxis : i % perMainAxis;
    if (mirrorX) x = usedX - 1 - x;
    if (mirrorY) y = usedY - 1 - y;
    const float left = fromLeft + (cellSize_.x + spacing_.x) * x;
    const float top = fromTop + (cellSize_.y + spacing_.y) * y;
    RectTransform* c = cells[static_cast<std::size_t>(i)];
    const Vec2 pv = c->pivot();
    // With both anchors on the parent's top-left corner, the size delta is the cell size itself
    // and the position is the pivot's offset from that corner. Heights grow upwards, hence the
    // minus signs: for top 0, height 100 and pivot y 0.25 the pivot lies at -75.
    c->SetAnchorMin({0, 1});
    c->SetAnchorMax({0, 1});
    c->SetSizeDelta(cellSize_);
    c->SetAnchoredPosition({left + cellSize_.x * pv.x, -top - cellSize_.y * (1 - pv.y)});
  }
}

// --- scroll view ---

void ScrollRect::ScrollBy(Vec2 delta) {
  RectTransform* c = content_.get();
  if (!c) return;
  Vec2 p = c->anchoredPosition();
  if (horizontal_) p.x += delta.x;
  if (vertical_) p.y += delta.y;
  c->SetAnchoredPosition(p);
  // The move is made in full and then corrected, so a delta that overshoots ends at the edge
  // instead of being dropped.
  Clamp();
}

void ScrollRect::Clamp() {
  RectTransform* c = content_.get();
  if (!c || !c->transform().parent()) return;
  ui::Frame vf, cf, pf;
  float k = 1;
  // All three frames must lead to a root canvas; otherwise there is no common space to compare in,
  // and the content stays where it is.
  if (!ui::FrameOf(gameObject(), vf, k) || !ui::FrameOf(c->gameObject(), cf, k) ||
      !ui::FrameOf(c->transform().parent()->gameObject(), pf, k))
    return;
  const Rect vp = vf.toCanvas.Apply(vf.local);
  const Rect cr = cf.toCanvas.Apply(cf.local);
  Vec2 shift{};
  if (horizontal_) {
    // Content that is too narrow, or pulled away from the left edge, is aligned left; otherwise a
    // gap on the right is closed. For a viewport from 0 to 100 and content from -250 to 50, the
    // shift is 50. Vertically the top edge takes the place of the left.
    if (cr.width <= vp.width || cr.xMin() > vp.xMin())
      shift.x = vp.xMin() - cr.xMin();
    else if (cr.xMax() < vp.xMax())
      shift.x = vp.xMax() - cr.xMax();
  }
  if (vertical_) {
    if (cr.height <= vp.height || cr.yMax() < vp.yMax())
      shift.y = vp.yMax() - cr.yMax();
    else if (cr.yMin() > vp.yMin())
      shift.y = vp.yMin() - cr.yMin();
  }
  if (shift.x == 0 && shift.y == 0) return;
  // The shift is in canvas units but the position is in the parent's, so 50 under a parent scale
  // of 2 moves the content by 25. A scale of zero gives no move on that axis.
  const Vec2 s = pf.toCanvas.scale;
  const Vec2 p = c->anchoredPosition();
  c->SetAnchoredPosition({p.x + (s.x != 0 ? shift.x / s.x : 0), p.y + (s.y != 0 ? shift.y / s.y : 0)});
}

}  // namespace tw
