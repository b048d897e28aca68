#include "view/SetupRotation.h"

namespace tw {

TW_REGISTER_COMPONENT(SetupRotation)

}  // namespace tw
