/*
 * Apply tests each target's own active flag, skips empty references, and calls SetActive only on a
 * change.
 */
#include "view/ShowWhileAnyActive.h"

namespace tw {

TW_REGISTER_COMPONENT(ShowWhileAnyActive)

void ShowWhileAnyActive::Apply() {
  bool any = false;
  for (const auto& t : targets) any = any || (t && t->activeSelf());
  if (shown && shown->activeSelf() != any) shown->SetActive(any);
}

}  // namespace tw
