/*
 * Splits a rectangle's width and height by the grid's fixed column or row count and derives a cell
 * size and spacing from the shares. Start and OnScreenResized store the rectangle's size and ratio
 * in fields, which UpdateCellSize then reads, so they must be set before it runs. A grid without a
 * fixed count keeps its own cell size.
 */
#include "view/UIFlexibleGridController.h"

#include <cmath>

#include "platform/format.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace tw {

TW_REGISTER_COMPONENT(UIFlexibleGridController)

bool UIFlexibleGridController::CellSizeFor(float width, float height, int n, bool keepAspect, float aspect, Vec2& cell,
                                           Vec2& spacing, float& cw, float& ch) {
  cw = width / static_cast<float>(n);
  ch = height / static_cast<float>(n);
  // Tested before truncation. cw and ch are already set, so the caller can log which side was
  // zero.
  if (cw == 0 || ch == 0) return false;
  cw = std::trunc(cw);
  ch = std::trunc(ch);
  if (keepAspect) ch = cw * aspect;
  // Both sides come from ch: 500 x 600 with n = 5 and keepAspect off gives ch = 120 and a 96 x 107
  // cell.
  cell = {ch / 1.25f, ch - 13.0f};
  spacing = {10, 10};
  return true;
}

void UIFlexibleGridController::Start() {
  if (!rt || !glg) {
    Log::Error("ui", std::string("UIFlexibleGridController on \"") + gameObject().Path() + "\" is missing its " +
                         (!rt ? "UI rectangle (rt)" : "grid layout (glg)"));
    return;
  }
  const Rect r = rt->rect();
  lastWidth = r.width;
  lastHeight = r.height;
  cellAspectRatio = r.height != 0 ? r.width / r.height : 0;
  if (glg->constraint() == GridConstraint::FixedColumnCount || glg->constraint() == GridConstraint::FixedRowCount) {
    UpdateCellSize();
  } else {
    Log::Warning("ui", "UIFlexibleGridController on \"" + gameObject().Path() +
                           "\": the grid's constraints make this component unnecessary; it may be removed");
  }
}

void UIFlexibleGridController::OnScreenResized() {
  // Start has already logged a missing reference, so a resize returns quietly.
  if (!rt || !glg) return;
  const Rect r = rt->rect();
  lastWidth = r.width;
  lastHeight = r.height;
  cellAspectRatio = r.height != 0 ? r.width / r.height : 0;
  if (glg->constraint() == GridConstraint::FixedColumnCount || glg->constraint() == GridConstraint::FixedRowCount)
    UpdateCellSize();
}

void UIFlexibleGridController::UpdateCellSize() {
  Vec2 cell, spacing;
  float cw = 0, ch = 0;
  if (!CellSizeFor(lastWidth, lastHeight, glg->constraintCount(), keepAspectRatio, cellAspectRatio, cell, spacing, cw,
                   ch)) {
    Log::Error("ui", Format("Invalid width ({}) or height ({}) at {}", cw, ch, gameObject().Path()));
    return;
  }
  glg->SetCellSize(cell);
  glg->SetSpacing(spacing);
}

}  // namespace tw
