// The renderer base (registration, sorting layer, material), the sprite and mesh renderers.
#include "engine/sdl/DrawContext.h"
#include "engine/sdl/RendererRegistry.h"
#include "platform/log.h"

namespace tw {

namespace {
// Built at first use, so a renderer made during another file's static initialisation finds it
// ready.
std::vector<Renderer*>& Registry() {
  static std::vector<Renderer*> all;
  return all;
}
std::uint64_t g_nextSequence = 1;
}  // namespace

struct RendererRegistryAccess {
  static void Add(Renderer& r) {
    r.sequence_ = g_nextSequence++;
    r.registryIndex_ = Registry().size();
    Registry().push_back(&r);
  }
  // Fills the gap with the last entry instead of shifting the rest: taking B out of A, B, C, D
  // leaves A, D, C. The order here therefore means nothing; SdlRenderer sorts for itself, with the
  // sequence number as the last tie-break.
  static void Remove(Renderer& r) {
    auto& all = Registry();
    const std::size_t i = r.registryIndex_;
    if (i >= all.size() || all[i] != &r) return;
    all[i] = all.back();
    all[i]->registryIndex_ = i;
    all.pop_back();
  }
};

const std::vector<Renderer*>& AllRenderers() { return Registry(); }

Renderer::Renderer() { RendererRegistryAccess::Add(*this); }

// The copy gets a Material of its own, so changing one leaves the other as it was, and it
// registers under a new sequence number and index.
Renderer::Renderer(const Renderer& o)
    : Component(o),
      sortingLayer_(o.sortingLayer_),
      sortingOrder_(o.sortingOrder_),
      material_(o.material_ ? std::make_shared<Material>(*o.material_) : nullptr) {
  RendererRegistryAccess::Add(*this);
}

Renderer::~Renderer() { RendererRegistryAccess::Remove(*this); }

void Renderer::SetSortingLayer(std::string_view name) {
  if (!SortingLayer::FromName(name, sortingLayer_)) {
    Log::Warningf("render", "unknown sorting layer \"{}\" on \"{}\"; using Default", name, gameObject().Path());
    sortingLayer_.index = 1;
  }
}

namespace {
// The world size a sprite renderer shows: its size override or the sprite's own size.
Vec2 BaseSize(const SpriteAsset* sprite, Vec2 size) {
  // One non-zero side is enough for the override to replace both: {2, 0} gives a height of 0.
  if (size.x != 0 || size.y != 0) return size;
  return sprite ? sprite->worldSize() : Vec2{};
}

// SdlRenderer can come through here twice for one frame, first to hash and then to draw, so
// nothing on the object may change on the way.
void DrawOnObject(detail::DrawContext& ctx, const GameObject& object, const SpriteAsset* sprite, Vec2 size, bool flipX,
                  Color tint) {
  Vec3 position;
  float rotation = 0;
  ctx.Pose(object, position, rotation);
  const Vec3 scale = object.transform().lossyScale();
  const Vec2 base = BaseSize(sprite, size);
  ctx.Quad(sprite, position, rotation, {base.x * scale.x, base.y * scale.y}, flipX, false, tint);
}
}  // namespace

void SpriteRenderer::Draw(detail::DrawContext& ctx) {
  if (!sprite_) return;
  DrawOnObject(ctx, gameObject(), sprite_.get(), size, flipX, Multiply(color_, MaterialColor()));
}
TW_REGISTER_COMPONENT(SpriteRenderer)

void MeshRenderer::Draw(detail::DrawContext& ctx) {
  // Unlike a SpriteRenderer, this one still draws without a sprite when a size is set.
  if (!sprite_ && size.x == 0 && size.y == 0) return;
  DrawOnObject(ctx, gameObject(), sprite_.get(), size, false, MaterialColor());
}
TW_REGISTER_COMPONENT(MeshRenderer)

}  // namespace tw
