// The UI's side of the frame's input: the primary pointer as Input reports it.
#include "platform/input.h"
#include "platform/ui.h"

namespace tw {

void UiSystem::ProcessPointer() {
  PointerSample s;
  s.down = Input::GetMouseButtonDown(0);
  s.held = Input::GetMouseButton(0);
  s.up = Input::GetMouseButtonUp(0);
  const Vec3 m = Input::mousePosition();
  s.position = {m.x, m.y};
  ProcessPointer(s);
}

}  // namespace tw
