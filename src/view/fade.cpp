/*
 * Lowers the alpha of the renderer's material frame by frame until it reaches zero, then sets
 * isDone and leaves it alone.
 */
#include "view/fade.h"

namespace tw {

TW_REGISTER_COMPONENT(fade)

void fade::Start() {
  renderer = GetComponent<MeshRenderer>();
  if (renderer && renderer->material()) matCol = renderer->material()->GetColor("_Color");
}

void fade::Update() {
  if (isDone || !renderer || !renderer->material()) return;
  const float seconds = fadeSpeed == 0 ? 1.0f : static_cast<float>(fadeSpeed);
  // Alpha is read back from the material: at fadeSpeed 3, a 0.03 s frame takes off 0.01.
  const float alpha = renderer->material()->GetColor("_Color").a - Time::deltaTime() / seconds;
  alfa = alpha;
  newColor = {matCol.r, matCol.g, matCol.b, alpha};
  renderer->material()->SetColor("_Color", newColor);
  isDone = alpha <= 0;
}

}  // namespace tw
