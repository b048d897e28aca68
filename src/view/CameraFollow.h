// Remembers where the level camera starts, the position the level controller glides it
// back to after each shot, and holds the follow target and flag set at each throw.
#pragma once

#include "platform/fields.h"

namespace tw {

class CameraFollow : public Component {
  TW_COMPONENT(CameraFollow)
 public:
  Vec3 StartingPosition{};
  static constexpr float minCameraX = 0;  // declared bounds; the pan uses its own clamps
  static constexpr float maxCameraX = 13;
  bool IsFollowing = false;
  Ref<Transform> BirdToFollow;

  static void DeclareFields(FieldList<CameraFollow>& f) { f.field("IsFollowing", &CameraFollow::IsFollowing); }

 protected:
  // Runs once when first started: the camera is at its scene position.
  void Start() override { StartingPosition = transform().position(); }
};

}  // namespace tw
