// A marker without behaviour, kept for the scenes that carry it.
#pragma once

#include "platform/fields.h"

namespace tw {

class SetupRotation : public Component {
  TW_COMPONENT(SetupRotation)
};

}  // namespace tw
