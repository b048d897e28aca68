/*
 * Turns a list of points into a ribbon whose width and colour run from start to end by distance
 * along the line. Draw measures the whole length in a first pass, then projects the points in a
 * second and hands them to the context's Strip.
 */
#include <cmath>

#include "engine/sdl/DrawContext.h"
#include "platform/log.h"

namespace tw {

// A negative count empties the line. SetPosition does not grow it, so the count must be set first.
void LineRenderer::SetPositionCount(int n) { positions_.resize(n > 0 ? static_cast<std::size_t>(n) : 0); }

void LineRenderer::SetPosition(int index, Vec3 p) {
  if (index < 0 || index >= positionCount()) {
    Log::Warningf("render", "line \"{}\": point {} set, but it has {} points", gameObject().Path(), index,
                  positionCount());
    return;
  }
  positions_[static_cast<std::size_t>(index)] = p;
}

Vec3 LineRenderer::GetPosition(int index) const {
  if (index < 0 || index >= positionCount()) {
    Log::Warningf("render", "line \"{}\": point {} read, but it has {} points", gameObject().Path(), index,
                  positionCount());
    return {};
  }
  return positions_[static_cast<std::size_t>(index)];
}

void LineRenderer::SetPositions(std::span<const Vec3> points) { positions_.assign(points.begin(), points.end()); }

void LineRenderer::Draw(detail::DrawContext& ctx) {
  const std::size_t n = positions_.size();
  if (n < 2) return;
  const Transform& t = transform();
  auto worldPoint = [&](std::size_t i) { return useWorldSpace ? positions_[i] : t.TransformPoint(positions_[i]); };

  float total = 0;
  for (std::size_t i = 1; i < n; ++i) total += (worldPoint(i).xy() - worldPoint(i - 1).xy()).Magnitude();

  const Color tint = MaterialColor();
  auto& strip = ctx.stripScratch();
  strip.clear();
  float along = 0;
  Vec3 previous = worldPoint(0);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3 p = worldPoint(i);
    // Advanced before the visibility test, so a skipped point still counts towards the length and
    // the later ones keep their width and colour.
    along += (p.xy() - previous.xy()).Magnitude();
    previous = p;
    float px, py, ppu;
    if (!ctx.projection().ToPixels(p, px, py, ppu)) continue;
    // With points at x = 0, 3 and 4 the middle one gets f = 0.75; for widths 1 to 0 at 96 pixels
    // per unit its half width is 12 pixels.
    const float f = total > 0 ? along / total : 0;
    const float width = startWidth + (endWidth - startWidth) * f;
    strip.push_back({px, py, 0.5f * width * ppu, ToSdl(Multiply(LerpColor(startColor, endColor, f), tint))});
  }
  ctx.Strip(strip);
}
TW_REGISTER_COMPONENT(LineRenderer)

}  // namespace tw
