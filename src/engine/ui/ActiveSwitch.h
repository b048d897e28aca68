// A button target that shows, hides or flips its own object: {"target": "@/Canvas/Settings",
// "component": "ActiveSwitch", "operation": "Show"}. For panels whose opening and closing
// needs no game logic (a settings panel, a dialog's close button).
#pragma once

#include "platform/fields.h"

namespace tw {

class ActiveSwitch : public Component {
  TW_COMPONENT(ActiveSwitch)
 public:
  // Each acts on this component's own object, at once; the object may be inactive.
  void Show();
  void Hide();
  void Toggle();

  static void DeclareFields(FieldList<ActiveSwitch>& f) {
    f.op("Show", &ActiveSwitch::Show).op("Hide", &ActiveSwitch::Hide).op("Toggle", &ActiveSwitch::Toggle);
  }
};

}  // namespace tw
