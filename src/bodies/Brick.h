// An obstacle. It has no behaviour of its own; its Health is kept for the scene data.
#pragma once

#include "platform/fields.h"

namespace tw {

class Brick : public Component {
  TW_COMPONENT(Brick)
 public:
  float Health = 70;
  static void DeclareFields(FieldList<Brick>& f) { f("Health", &Brick::Health); }
};

// The trigger area around the play field: balls and bottles that leave it are removed,
// but only once the first ball of the level has started moving to the slingshot, so that
// bodies settling into place during set-up are never removed.
class Destroyer : public Component {
  TW_COMPONENT(Destroyer)
 protected:
  void OnTriggerEnter2D(Collider2D& other) override;
};

}  // namespace tw
