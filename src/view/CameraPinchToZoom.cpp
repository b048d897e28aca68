#include "view/CameraPinchToZoom.h"

#include "platform/input.h"
#include "platform/render.h"

namespace tw {

TW_REGISTER_COMPONENT(CameraPinchToZoom)

void CameraPinchToZoom::Update() {
  // The zoom reads every finger: the level keeps multi-touch off for the pointer only.
  if (Input::gestureTouchCount() != 2) return;
  const Touch a = Input::GetGestureTouch(0);
  const Touch b = Input::GetGestureTouch(1);
  const Vec2 prevA = a.position - a.deltaPosition;
  const Vec2 prevB = b.position - b.deltaPosition;
  // Positive when the fingers close.
  const float diff = (prevA - prevB).Magnitude() - (a.position - b.position).Magnitude();
  Camera* cam = GetComponent<Camera>();
  if (!cam) return;
  if (cam->orthographic)
    cam->orthographicSize = Mathf::Clamp(cam->orthographicSize + diff * orthoZoomSpeed, 3.0f, 5.0f);
  else
    cam->fieldOfView = Mathf::Clamp(cam->fieldOfView + diff * perspectiveZoomSpeed, 0.1f, 179.9f);
}

}  // namespace tw
