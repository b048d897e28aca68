// An obstacle. It has no behaviour of its own; its Health is kept for the scene data.
#pragma once

#include "platform/fields.h"

namespace tw {

class Brick : public Component {
  TW_COMPONENT(Brick)
 public:
  float Health = 70;
  static void DeclareFields(FieldList<Brick>& f) { f.field("Health", &Brick::Health); }
};

}  // namespace tw
