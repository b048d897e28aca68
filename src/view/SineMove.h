// Moves an object to and fro along one axis on a sine of the game clock: position =
// startPos + axis * delta * sin(clock * speed). Frozen while the game is paused (time
// scale 0), and since the clock stops too it resumes on the same curve.
#pragma once

#include "platform/fields.h"

namespace tw {

class SineMove : public Component {
 public:
  float delta = 2.5f;  // world units
  float speed = 3;     // radians per second
  Vec3 startPos{};

 protected:
  enum class Axis { X, Y };
  explicit SineMove(Axis axis) : axis_(axis) {}
  void Start() override { startPos = transform().position(); }
  void Update() override;

 private:
  Axis axis_;
};

// Swings an object left and right.
class HorizontalMove final : public SineMove {
  TW_COMPONENT(HorizontalMove)
 public:
  HorizontalMove() : SineMove(Axis::X) {}
  static void DeclareFields(FieldList<HorizontalMove>& f) {
    f.field("delta", &SineMove::delta).field("speed", &SineMove::speed);
  }
};

// Bobs an object up and down.
class VericleMove final : public SineMove {
  TW_COMPONENT(VericleMove)
 public:
  VericleMove() : SineMove(Axis::Y) {}
  static void DeclareFields(FieldList<VericleMove>& f) {
    f.field("delta", &SineMove::delta).field("speed", &SineMove::speed);
  }
};

}  // namespace tw
