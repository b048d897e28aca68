/*
 * Update divides the camera's x change since the last frame by ParallaxFactor: at 4, a camera step
 * of 2 moves the layer 0.5.
 */
#include "view/ParallaxScrolling.h"

namespace tw {

TW_REGISTER_COMPONENT(ParallaxScrolling)

void ParallaxScrolling::Start() {
  camera = Camera::main();
  if (camera) previousCameraTransform = camera->transform().position();
}

void ParallaxScrolling::Update() {
  if (!camera) return;
  const Vec3 c = camera->transform().position();
  Vec3 p = transform().position();
  p.x += (c.x - previousCameraTransform.x) / ParallaxFactor;
  transform().SetPosition(p);
  previousCameraTransform = c;
}

}  // namespace tw
