#include "view/rotateAround.h"

namespace tw {

TW_REGISTER_COMPONENT(rotateAround)

}  // namespace tw
