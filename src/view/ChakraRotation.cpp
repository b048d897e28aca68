/*
 * Start derives evenly spaced x positions from the world x of the screen's right edge; Update then
 * sets x from the clock alone and keeps y and z.
 */
#include "view/ChakraRotation.h"
#include "platform/render.h"

namespace tw {

TW_REGISTER_COMPONENT(ChakraRotation)

void ChakraRotation::Start() {
  Camera* cam = Camera::main();
  const float a = cam ? cam->ScreenToWorldPoint(Vec3(static_cast<float>(Screen::width()), 0, 0)).x / 3.0f : 0.0f;
  // With the right edge at x = 6, a is 2, so these become 1.5, 3 and 4.5 with a gap of 1.5.
  xPosLeft = a - 0.5f;
  xPosCenter = 2 * a - 1;
  xPosRight = 3 * a - 1.5f;
  xPosGap = xPosCenter - xPosLeft;
  Vec3 p = transform().position();
  p.x += xPosCenter;
  transform().SetPosition(p);
  currentPos = p.x;
}

void ChakraRotation::Update() {
  Vec3 p = transform().position();
  p.x = Mathf::PingPong(2.0f * Time::time(), 10.0f);
  transform().SetPosition(p);
  Time::SetTimeScale(1.0f);
}

}  // namespace tw
