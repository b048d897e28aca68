/*
 * Sets the owning object's active flag, with Toggle negating the value activeSelf reports at the
 * call.
 */
#include "engine/ui/ActiveSwitch.h"

namespace tw {

TW_REGISTER_COMPONENT(ActiveSwitch)

void ActiveSwitch::Show() { gameObject().SetActive(true); }
void ActiveSwitch::Hide() { gameObject().SetActive(false); }
void ActiveSwitch::Toggle() { gameObject().SetActive(!gameObject().activeSelf()); }

}  // namespace tw
