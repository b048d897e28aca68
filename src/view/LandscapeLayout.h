// A second place for a UI rectangle on screens wider than high. The scenes are laid out
// for a portrait phone; on a landscape window (a desktop, a tablet on its side) the pieces
// that would cover each other take the rectangle given here instead. The RectTransform's
// own values are the portrait layout and come back when the screen turns portrait again.
#pragma once

#include "platform/fields.h"

namespace tw {

class LandscapeLayout : public Component {
  TW_COMPONENT(LandscapeLayout)
 public:
  // The landscape rectangle, in the RectTransform's terms (canvas units).
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 anchoredPosition{};
  Vec2 sizeDelta{100, 100};

  // True for a screen of `width` x `height` pixels that takes the landscape rectangle.
  static bool IsLandscape(int width, int height) { return width > height; }

  static void DeclareFields(FieldList<LandscapeLayout>& f) {
    f.field("anchorMin", &LandscapeLayout::anchorMin)
        .field("anchorMax", &LandscapeLayout::anchorMax)
        .field("anchoredPosition", &LandscapeLayout::anchoredPosition)
        .field("sizeDelta", &LandscapeLayout::sizeDelta);
  }

 protected:
  // Created: the screen size is known, so the rectangle is right before anything lays out
  // or sizes itself from it (a grid's cells when it starts).
  void Awake() override;
  // The screen changed shape: the layout for the new one.
  void OnScreenResized() override { Apply(); }

 private:
  void Apply();

  struct Rectangle {
    Vec2 anchorMin, anchorMax, anchoredPosition, sizeDelta;
  };
  Rectangle portrait_{};
  bool saved_ = false;
};

}  // namespace tw
