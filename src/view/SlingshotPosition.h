// Places the slingshot at a screen anchor plus a per-level offset when it starts, and again
// for the new shape when the window is resized.
#pragma once

#include <vector>

#include "platform/fields.h"

namespace tw {

class SlingshotPosition : public Component {
  TW_COMPONENT(SlingshotPosition)
 public:
  std::vector<Vec3> SlingshotPos;  // per row: world offset x, y and absolute z
  std::vector<int> pivot;          // per row: an Align::Alignment value
  Vec2 offset{};                   // screen pixels
  int level = 0;                   // the row used; starting always picks row 1

  void AlignObject(int i, Vec2 off);

  static void DeclareFields(FieldList<SlingshotPosition>& f) {
    f.field("SlingshotPos", &SlingshotPosition::SlingshotPos)
        .field("pivot", &SlingshotPosition::pivot)
        .field("offset", &SlingshotPosition::offset)
        .field("level", &SlingshotPosition::level);
  }

 protected:
  // Runs once when first started; both tables need at least two rows.
  void Start() override;
  // The same placement for the new shape, seen from the camera's place at the first one.
  void OnScreenResized() override;

 private:
  Vec3 placedFrom_{};  // the main camera's position at the last placement
  bool placed_ = false;
};

}  // namespace tw
