#include "view/LoadingRotate.h"

namespace tw {

TW_REGISTER_COMPONENT(LoadingRotate)

}  // namespace tw
