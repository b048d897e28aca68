/*
 * Fits the camera's orthographic size to the screen's aspect and remembers the size it set, so
 * that a resize can tell whether the size was changed since.
 */
#include "view/CameraFixRatio.h"

#include <cmath>

#include "platform/render.h"

namespace tw {

TW_REGISTER_COMPONENT(CameraFixAspectRatio)

float CameraFixAspectRatio::RoundedAspect(float aspect) { return std::nearbyint(aspect * 100.0f) / 100.0f; }

float CameraFixAspectRatio::SizeFor(float aspect, float sceneSize) {
  const float r = RoundedAspect(aspect);
  // Exact comparison works here because 60.0f / 100.0f rounds to the same float as 0.6f.
  if (r == 0.6f) return 5.0f;
  if (r == 0.56f) return 4.6f;
  return sceneSize;
}

void CameraFixAspectRatio::Start() {
  Camera* cam = GetComponent<Camera>();
  if (!cam) return;
  sceneSize_ = cam->orthographicSize;
  fitted_ = SizeFor(cam->aspect(), sceneSize_);
  cam->orthographicSize = fitted_;
}

void CameraFixAspectRatio::OnScreenResized() {
  Camera* cam = GetComponent<Camera>();
  if (!cam) return;
  // Has to be tested before fitted_ is overwritten.
  const bool zoomedByPlayer = cam->orthographicSize != fitted_;
  fitted_ = SizeFor(cam->aspect(), sceneSize_);
  if (!zoomedByPlayer) cam->orthographicSize = fitted_;
}

}  // namespace tw
