// Sizes a grid layout's cells from its rectangle when it starts, so the level buttons fill
// their page on every screen shape, and again when the window is resized.
#pragma once

#include "platform/fields.h"

namespace tw {

class RectTransform;
class GridLayoutGroup;

class UIFlexibleGridController : public Component {
  TW_COMPONENT(UIFlexibleGridController)
 public:
  Ref<RectTransform> rt;
  Ref<GridLayoutGroup> glg;
  float lastWidth = 0, lastHeight = 0, cellAspectRatio = 0;
  bool scaleOnlyOnStartup = true, keepAspectRatio = false, keepSpacingZero = false;

  // The cell size and spacing for a width x height rectangle with `n` fixed columns or rows.
  // Returns false (a zero cell) when either side divides to 0.
  static bool CellSizeFor(float width, float height, int n, bool keepAspect, float aspect, Vec2& cell, Vec2& spacing,
                          float& cw, float& ch);

  static void DeclareFields(FieldList<UIFlexibleGridController>& f) {
    f.field("rt", &UIFlexibleGridController::rt)
        .field("glg", &UIFlexibleGridController::glg)
        .field("scaleOnlyOnStartup", &UIFlexibleGridController::scaleOnlyOnStartup)
        .field("keepAspectRatio", &UIFlexibleGridController::keepAspectRatio)
        .field("keepSpacingZero", &UIFlexibleGridController::keepSpacingZero);
  }

 protected:
  // First started: the rectangle's size is laid out.
  void Start() override;
  // The rectangle has a new size (its anchors follow the screen): cells for it.
  void OnScreenResized() override;

 private:
  void UpdateCellSize();
};

}  // namespace tw
