#include "view/CameraFollow.h"

namespace tw {

TW_REGISTER_COMPONENT(CameraFollow)

}  // namespace tw
