/*
 * Fit works out the sprite's unscaled world size from its pixels and passes it to FitScale with
 * the camera's view; without a renderer, sprite or main camera the scale stays as it is.
 */
#include "view/ScreenFit.h"

#include <algorithm>

namespace tw {

TW_REGISTER_COMPONENT(ScreenFit)

Vec3 ScreenFit::FitScale(Vec2 spriteWorld, float orthoSize, float screenW, float screenH) {
  const float h = 2.0f * orthoSize;
  const float w = h * screenW / screenH;
  // Size 5 on a 1000 x 2000 screen gives a 5 x 10 view; a 4 x 5 sprite needs max(1.25, 2) = 2.
  const float cover = std::max(w / spriteWorld.x, h / spriteWorld.y);
  return {cover, cover, 0.0f};
}

void ScreenFit::Fit() {
  SpriteRenderer* r = spriteRenderer.get();
  Camera* cam = Camera::main();
  if (!r || !cam || !r->sprite()) return;
  const SpriteAsset& s = *r->sprite();
  const Vec2 world{s.width / s.pixelsPerUnit, s.height / s.pixelsPerUnit};
  if (!(world.x > 0) || !(world.y > 0)) return;  // an empty picture has nothing to scale
  r->transform().SetLocalScale(FitScale(world, cam->orthographicSize, static_cast<float>(Screen::width()),
                                        static_cast<float>(Screen::height())));
}

}  // namespace tw
