// Pins an object to one of nine screen anchors plus offsets when it starts, so the
// slingshot and other pieces sit right on every phone shape; a resized window places it
// again for the new shape.
#pragma once

#include "platform/fields.h"

namespace tw {

class Align : public Component {
  TW_COMPONENT(Align)
 public:
  enum class Alignment : int {
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8,
  };

  Alignment alignment = Alignment::UpperLeft;
  Vec2 offset{};        // screen pixels added to the anchor
  float xPosition = 0;  // world units; divided by 1.25 when applied
  float yPosition = 0;  // world units
  float zPosition = 0;  // world units; replaces the object's z

  // Places the object at anchor `i` (an Alignment value) shifted by `off` pixels.
  void AlignObject(int i, Vec2 off);

  // The screen point of anchor `i` (pixels, y up) for a W x H screen; an unknown anchor is
  // the lower-left corner and takes no offset.
  static Vec2 AnchorPoint(int i, Vec2 off, float width, float height);
  // World point under screen anchor `i`, at the object's depth from the main camera.
  static Vec3 AnchorToWorld(const Transform& t, int i, Vec2 off);
  // Moves `t` to `position` as a placement does: what hangs on it moves along, except bodies
  // that fly free under physics (a thrown ball stays where it is in the world).
  static void MovePlaced(Transform& t, Vec3 position);

  static void DeclareFields(FieldList<Align>& f) {
    f.field("alignment", &Align::alignment)
        .field("offset", &Align::offset)
        .field("xPosition", &Align::xPosition)
        .field("yPosition", &Align::yPosition)
        .field("zPosition", &Align::zPosition);
  }

 protected:
  // Runs once when first started: the main camera and the screen size are known.
  void Start() override { AlignObject(static_cast<int>(alignment), offset); }
  // Places the object again for the new screen shape, as seen from where the camera stood
  // at the first placement (the level's start view), however far the view is panned now.
  void OnScreenResized() override;

 private:
  Vec3 placedFrom_{};  // the main camera's position at the last placement
  bool placed_ = false;
};

}  // namespace tw
