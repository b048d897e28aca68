#include "view/LoadingCircle.h"

namespace tw {

TW_REGISTER_COMPONENT(LoadingCircle)

}  // namespace tw
