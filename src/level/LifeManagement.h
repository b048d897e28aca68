// Sets a level up and hands out balls: places the slingshot for the chosen level, makes
// that level's number of balls the level's balls, activates its layout and counts its
// bottles (before the level controller starts), and grants an extra ball after a video.
#pragma once

#include <vector>

#include "platform/fields.h"

namespace tw {

class LifeManagement : public Component {
  TW_COMPONENT(LifeManagement)
 public:
  static inline Ref<LifeManagement> instance;
  Ref<GameObject> slingshot;              // the slingshot's root; its child 6 is the stand
  std::vector<Ref<GameObject>> redBirds;  // the balls available to a level, throwing order
  std::vector<Ref<GameObject>> Levels;    // entry N - 1 is level N
  std::vector<Vec3> SlingshotPositions;   // entry N - 1: the slingshot offset of level N
  Ref<GameObject> ExtraLife;              // copied for an extra ball (tagged "Bird")

  // One row of the level table: balls, anchor (an Align::Alignment value) and stand index.
  struct LevelSetup {
    int balls = 0;
    int anchor = 0;
    int standIndex = 0;  // 0 -> stand offset +2, 1 -> +0.5, other -> -1
  };
  // The set-up of level `n` (1..36); nothing for other numbers.
  static bool SetupFor(int n, LevelSetup& out);
  static float StandOffset(int index);

  void AddAlignmentComponent(int alignmentNumber, Vec3 pos, int index);
  void SetLifesCount(int n);
  void AddExtraLife();

  static void DeclareFields(FieldList<LifeManagement>& f) {
    f.field("slingshot", &LifeManagement::slingshot)
        .field("redBirds", &LifeManagement::redBirds)
        .field("Levels", &LifeManagement::Levels)
        .field("SlingshotPositions", &LifeManagement::SlingshotPositions)
        .field("ExtraLife", &LifeManagement::ExtraLife);
    f.op("AddExtraLife", &LifeManagement::AddExtraLife);
  }

 protected:
  void Awake() override;
  // First started, before the level controller's start (scene order -1).
  void Start() override;
};

}  // namespace tw
