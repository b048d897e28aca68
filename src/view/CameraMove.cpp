#include "view/CameraMove.h"

#include "bodies/SlingShot.h"
#include "level/GameManager.h"
#include "platform/input.h"

namespace tw {

TW_REGISTER_COMPONENT(CameraMove)

void CameraMove::Update() {
  const auto* sling = SlingShot.get();
  if (!sling || sling->slingshotState != SlingshotState::Idle || GameManager::CurrentGameState != GameState::Playing)
    return;
  if (Input::GetMouseButtonDown(0)) {
    timeDragStarted = Time::time();
    dragSpeed = 0;
    previousPosition = Input::mousePosition();
  } else if (Input::GetMouseButton(0) && Time::time() - timeDragStarted > 0.05f) {
    const Vec3 m = Input::mousePosition();
    const Vec3 c = transform().position();
    const float x = Mathf::Clamp((previousPosition.x - m.x) * dragSpeed + c.x, 0.0f, kMaxX);
    const float y = Mathf::Clamp((previousPosition.y - m.y) * dragSpeed + c.y, 0.0f, kMaxY);
    transform().SetPosition({x, y, c.z});
    previousPosition = m;
    if (dragSpeed < 0.1f) dragSpeed += 0.002f;
  }
}

}  // namespace tw
