#include "view/CameraFixRatio.h"

#include <cmath>

#include "platform/render.h"

namespace tw {

TW_REGISTER_COMPONENT(CameraFixAspectRatio)

float CameraFixAspectRatio::RoundedAspect(float aspect) { return std::nearbyint(aspect * 100.0f) / 100.0f; }

float CameraFixAspectRatio::SizeFor(float aspect, float sceneSize) {
  const float r = RoundedAspect(aspect);
  if (r == 0.6f) return 5.0f;
  if (r == 0.56f) return 4.6f;
  return sceneSize;
}

void CameraFixAspectRatio::Start() {
  if (Camera* cam = GetComponent<Camera>()) cam->orthographicSize = SizeFor(cam->aspect(), cam->orthographicSize);
}

}  // namespace tw
