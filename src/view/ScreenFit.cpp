#include "view/ScreenFit.h"

namespace tw {

TW_REGISTER_COMPONENT(ScreenFit)

Vec3 ScreenFit::FitScale(Vec2 spriteWorld, float orthoSize, float screenW, float screenH) {
  const float h = 2.0f * orthoSize;
  const float w = h * screenW / screenH;
  return {w / spriteWorld.x, h / spriteWorld.y, 0.0f};
}

void ScreenFit::Start() {
  SpriteRenderer* r = spriteRenderer.get();
  Camera* cam = Camera::main();
  if (!r || !cam || !r->sprite()) return;
  const SpriteAsset& s = *r->sprite();
  const Vec2 world{s.width / s.pixelsPerUnit, s.height / s.pixelsPerUnit};
  r->transform().SetLocalScale(FitScale(world, cam->orthographicSize, static_cast<float>(Screen::width()),
                                        static_cast<float>(Screen::height())));
}

}  // namespace tw
