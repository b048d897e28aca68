// Where the parts of a shown advert sit on a screen of a given size: shared by the overlay
// that draws them and by the input step that hit-tests the close control, so the two never
// disagree. Pixels with the origin at the top-left corner, y down.
#pragma once

#include <algorithm>

namespace tw {

struct AdOverlayLayout {
  struct Box {
    float x = 0, y = 0, w = 0, h = 0;
    bool Contains(float px, float py) const { return px >= x && px <= x + w && py >= y && py <= y + h; }
  };
  Box bar;               // the strip across the top: "Ad" badge, countdown, close control
  Box closeButton;       // the drawn close control (a circle in this square)
  Box closeHit;          // where a press counts as pressing it: larger than the drawn control
  Box creative;          // the area the advert's picture is fitted into
  Box progress;          // rewarded: the bar along the bottom that fills as the video plays
  float textPixels = 0;  // height of the texts in the top strip

  static AdOverlayLayout For(int width, int height) {
    const float w = static_cast<float>(std::max(width, 1)), h = static_cast<float>(std::max(height, 1));
    const float s = std::min(w, h);
    const float margin = std::max(6.0f, s * 0.025f);
    const float button = std::max(40.0f, s * 0.085f);
    AdOverlayLayout l;
    l.bar = {0, 0, w, button + 2 * margin};
    l.closeButton = {w - margin - button, margin, button, button};
    const float grow = button * 0.35f;
    l.closeHit = {l.closeButton.x - grow, 0, l.closeButton.w + grow + margin, l.bar.h + grow};
    const float progressHeight = std::max(6.0f, s * 0.018f);
    l.progress = {0, h - progressHeight, w, progressHeight};
    l.creative = {0, l.bar.h, w, std::max(1.0f, h - l.bar.h - progressHeight)};
    l.textPixels = std::max(14.0f, button * 0.5f);
    return l;
  }
};

}  // namespace tw
