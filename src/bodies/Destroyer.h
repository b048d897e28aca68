// The trigger area around the play field: balls and bottles that leave it are removed,
// but only once the first ball of the level has started moving to the slingshot, so that
// bodies settling into place during set-up are never removed.
#pragma once

#include "platform/fields.h"

namespace tw {

class Destroyer : public Component {
  TW_COMPONENT(Destroyer)
 protected:
  void OnTriggerEnter2D(Collider2D& other) override;
};

}  // namespace tw
