/*
 * Awake copies the rectangle's portrait values before Apply first overwrites them; each later
 * Apply chooses between that copy and the landscape fields by the current screen shape.
 */
#include "view/LandscapeLayout.h"

#include "platform/render.h"
#include "platform/ui.h"

namespace tw {

TW_REGISTER_COMPONENT(LandscapeLayout)

void LandscapeLayout::Awake() {
  if (RectTransform* rt = GetComponent<RectTransform>()) {
    portrait_ = {rt->anchorMin(), rt->anchorMax(), rt->anchoredPosition(), rt->sizeDelta()};
    // Stays false without a RectTransform, so Apply cannot write the zeroed portrait_.
    saved_ = true;
  }
  Apply();
}

void LandscapeLayout::Apply() {
  RectTransform* rt = GetComponent<RectTransform>();
  if (!rt || !saved_) return;
  const Rectangle r = IsLandscape(Screen::width(), Screen::height())
                          ? Rectangle{anchorMin, anchorMax, anchoredPosition, sizeDelta}
                          : portrait_;
  rt->SetAnchorMin(r.anchorMin);
  rt->SetAnchorMax(r.anchorMax);
  rt->SetAnchoredPosition(r.anchoredPosition);
  rt->SetSizeDelta(r.sizeDelta);
}

}  // namespace tw
