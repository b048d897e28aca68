#include "view/CameraMove.h"

#include "bodies/SlingShot.h"
#include "level/GameManager.h"
#include "platform/input.h"
#include "platform/render.h"

namespace tw {

TW_REGISTER_COMPONENT(CameraMove)

float CameraMove::ReferencePixelsPerPixel() {
  // The camera shows the same world height at every window size, so the height sets the scale.
  const int h = Screen::height();
  return h > 0 ? kReferenceHeight / static_cast<float>(h) : 1.0f;
}

void CameraMove::Update() {
  const auto* sling = SlingShot.get();
  if (!sling || sling->slingshotState != SlingshotState::Idle || GameManager::CurrentGameState != GameState::Playing)
    return;
  // Two fingers are the pinch zoom's; a pan after it starts afresh from where the finger is.
  if (Input::GetMouseButtonDown(0) || Input::gestureTouchCount() >= 2) {
    timeDragStarted = Time::time();
    dragSpeed = 0;
    previousPosition = Input::mousePosition();
  } else if (Input::GetMouseButton(0) && Time::time() - timeDragStarted > 0.05f) {
    const Vec3 m = Input::mousePosition();
    const Vec3 c = transform().position();
    // dragSpeed is per pixel of the reference phone screen: the window's pixels are turned
    // into reference pixels first, so the view follows the finger alike at every size.
    const float perPixel = dragSpeed * ReferencePixelsPerPixel();
    const float x = Mathf::Clamp((previousPosition.x - m.x) * perPixel + c.x, 0.0f, kMaxX);
    const float y = Mathf::Clamp((previousPosition.y - m.y) * perPixel + c.y, 0.0f, kMaxY);
    transform().SetPosition({x, y, c.z});
    previousPosition = m;
    if (dragSpeed < 0.1f) dragSpeed += 0.002f;
  }
}

}  // namespace tw
