/*
 * Keeps a ribbon behind a moving object as a ring of timed points, where first_ is the oldest and
 * count_ the number in use. LateUpdate drops points older than the trail's time, then records the
 * object's pose while emitting. Draw walks the ring from oldest to newest and ends at the live
 * head, so the ribbon reaches the object between recorded points.
 */
#include "engine/sdl/DrawContext.h"

namespace tw {

// Copies the settings only: recorded points and the head stay behind, so a copy doesn't draw the
// source's ribbon.
TrailRenderer::TrailRenderer(const TrailRenderer& o)
    : Renderer(o),
      time(o.time),
      startWidth(o.startWidth),
      endWidth(o.endWidth),
      startColor(o.startColor),
      endColor(o.endColor),
      minVertexDistance(o.minVertexDistance),
      emitting(o.emitting) {}

void TrailRenderer::Clear() {
  first_ = 0;
  count_ = 0;
  hasHead_ = false;
}

void TrailRenderer::OnEnable() { Clear(); }

void TrailRenderer::LateUpdate() {
  const float now = Time::time();
  Expire(now);
  if (!emitting) {
    hasHead_ = false;  // the ribbon now ends at the last recorded point and fades away
    return;
  }
  Vec3 position;
  float rotation = 0;
  ResolvePoseNow(gameObject(), position, rotation);
  Record(position, now);
}

void TrailRenderer::Record(Vec3 head, float now) {
  if (ring_.empty()) ring_.resize(kMaxPoints);
  head_ = head;
  hasHead_ = true;
  if (count_ > 0) {
    const Point& newest = ring_[static_cast<std::size_t>((first_ + count_ - 1) % kMaxPoints)];
    // The head has already moved, but a point is stored only after enough travel in x and y; depth
    // is ignored.
    if ((head.xy() - newest.position.xy()).Magnitude() < minVertexDistance) return;
  }
  if (count_ == kMaxPoints) {
    first_ = (first_ + 1) % kMaxPoints;
    --count_;
  }
  ring_[static_cast<std::size_t>((first_ + count_) % kMaxPoints)] = {head, now};
  ++count_;
}

void TrailRenderer::Expire(float now) {
  // Points are stored in time order, so the first one young enough ends the search.
  while (count_ > 0 && now - ring_[static_cast<std::size_t>(first_)].time > time) {
    first_ = (first_ + 1) % kMaxPoints;
    --count_;
  }
}

void TrailRenderer::Draw(detail::DrawContext& ctx) {
  // A time of zero or less must stop here, as add divides by it.
  if (count_ == 0 || time <= 0) return;
  const float now = Time::time();
  const Color tint = MaterialColor();
  auto& strip = ctx.stripScratch();
  strip.clear();
  auto add = [&](Vec3 p, float age) {
    float px, py, ppu;
    if (!ctx.projection().ToPixels(p, px, py, ppu)) return;
    const float f = Mathf::Clamp01(age / time);
    const float width = startWidth + (endWidth - startWidth) * f;
    strip.push_back({px, py, 0.5f * width * ppu, ToSdl(Multiply(LerpColor(startColor, endColor, f), tint))});
  };
  for (int i = 0; i < count_; ++i) {
    const Point& p = ring_[static_cast<std::size_t>((first_ + i) % kMaxPoints)];
    add(p.position, now - p.time);
  }
  if (hasHead_) add(head_, 0);
  ctx.Strip(strip);
}
TW_REGISTER_COMPONENT(TrailRenderer)

}  // namespace tw
