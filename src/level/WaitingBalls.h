// Lines the level's waiting balls up on top of the slingshot's stone, inside the start view.
// The seats fill behind the slingshot (on the side away from the bottles) first, nearest the
// post first, then in the hollows between the balls below, and only then in front of the
// slingshot; the first ball thrown takes the last seat, so a ball leaves the pile only when
// none rests on it. The slingshot keeps to a screen edge, so the room on the stone depends
// on the anchor and the phone shape; the balls are placed again for a new shape.
#pragma once

#include <vector>

#include "platform/fields.h"

namespace tw {

class WaitingBalls : public Component {
  TW_COMPONENT(WaitingBalls)
 public:
  // Where the balls may go, world units: the flat top of the stone, the part of the start
  // view it may use, and the slingshot's post, which the balls keep clear of.
  struct Room {
    float postX = 0;
    float stoneTop = 0;
    float stoneLeft = 0, stoneRight = 0;  // the x span of the stone's flat top
    float viewLeft = 0, viewRight = 0;    // the start view's sides
    float radius = 0.23f;                 // of one ball
    int backSide = -1;                    // -1: behind is to the left of the post, +1: right
  };
  // Centres of seats 0 to `count` - 1, in the order they fill. When the stone cannot hold them
  // all in view, the rest stand on top of the last one (a designer sees it and moves the
  // slingshot, or gives the level fewer balls).
  static std::vector<Vec2> Slots(const Room& room, int count);
  // How many balls the stone holds in view for `room`.
  static int Capacity(const Room& room);

  static void DeclareFields(FieldList<WaitingBalls>&) {}

 protected:
  // First started after the slingshot and its stand were placed for the screen (the level
  // set-up adds this component after their screen placement), with the level's balls chosen.
  void Start() override;
  // The slingshot's placement moves on a resize; the balls are placed again once every
  // placement of that frame is done.
  void OnScreenResized() override { replace_ = true; }
  void LateUpdate() override;

 private:
  // The room on the stone as the scene stands now, seen from the camera's start; false when
  // the slingshot has no stand or stone, or there is no camera.
  bool MeasureRoom(Room& room) const;
  void PlaceAll(bool onlyWaiting);

  struct Seat {
    Ref<GameObject> ball;
    int slot = 0;
    int birdIndex = -1;  // its entry in the level's balls; -1 for the extra ball's template
  };
  std::vector<Seat> seats_;
  Vec3 cameraStart_{};
  bool replace_ = false;
};

}  // namespace tw
