// Splits a simple (possibly concave) outline into convex parts Box2D can simulate: ear
// clipping into triangles, then neighbouring pieces merged while the union stays convex
// and has at most b2_maxPolygonVertices corners (Hertel-Mehlhorn).
#include <box2d/b2_settings.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "platform/format.h"
#include "platform/physics.h"

namespace tw::detail {

namespace {

struct P {
  double x, y;
};

double Cross(P o, P a, P b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }
double Length(P a, P b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Tolerances scale with the outline's size, so a bottle drawn in pixels and one drawn in
// metres split the same way.
struct Tolerance {
  double weld;   // corners closer than this are one corner
  double cross;  // |cross| at or below this is "in one line"
};

bool Between(double a, double b, double v, double eps) {
  return v >= std::min(a, b) - eps && v <= std::max(a, b) + eps;
}

// Whether segments ab and cd share any point (crossing, touching or overlapping).
bool SegmentsMeet(P a, P b, P c, P d, const Tolerance& t) {
  const double d1 = Cross(c, d, a), d2 = Cross(c, d, b), d3 = Cross(a, b, c), d4 = Cross(a, b, d);
  auto opposite = [&](double u, double v) { return (u > t.cross && v < -t.cross) || (u < -t.cross && v > t.cross); };
  if (opposite(d1, d2) && opposite(d3, d4)) return true;
  auto onSegment = [&](P s, P e, P q, double c) {
    return std::fabs(c) <= t.cross && Between(s.x, e.x, q.x, t.weld) && Between(s.y, e.y, q.y, t.weld);
  };
  return onSegment(c, d, a, d1) || onSegment(c, d, b, d2) || onSegment(a, b, c, d3) || onSegment(a, b, d, d4);
}

// Inclusive: a point on an edge of the (counter-clockwise) triangle counts as inside.
bool InTriangle(P p, P a, P b, P c, const Tolerance& t) {
  return Cross(a, b, p) >= -t.cross && Cross(b, c, p) >= -t.cross && Cross(c, a, p) >= -t.cross;
}

bool StrictlyConvex(const std::vector<P>& pts, const std::vector<int>& poly, const Tolerance& t) {
  const std::size_t n = poly.size();
  for (std::size_t k = 0; k < n; ++k)
    if (Cross(pts[poly[(k + n - 1) % n]], pts[poly[k]], pts[poly[(k + 1) % n]]) <= t.cross) return false;
  return true;
}

// Joins the first two pieces that share an edge and whose union is convex with at most
// b2_maxPolygonVertices corners; false when no such pair is left.
bool MergeOnce(const std::vector<P>& pts, std::vector<std::vector<int>>& polys, const Tolerance& t) {
  for (std::size_t i = 0; i < polys.size(); ++i)
    for (std::size_t j = i + 1; j < polys.size(); ++j) {
      const std::vector<int>& a = polys[i];
      const std::vector<int>& b = polys[j];
      if (a.size() + b.size() - 2 > static_cast<std::size_t>(b2_maxPolygonVertices)) continue;
      for (std::size_t ea = 0; ea < a.size(); ++ea) {
        const int u = a[ea], v = a[(ea + 1) % a.size()];
        for (std::size_t eb = 0; eb < b.size(); ++eb) {
          if (b[eb] != v || b[(eb + 1) % b.size()] != u) continue;
          // a from v round to u, then b's corners strictly between u and v.
          std::vector<int> joined;
          for (std::size_t k = 0; k < a.size(); ++k) joined.push_back(a[(ea + 1 + k) % a.size()]);
          for (std::size_t k = 0; k + 2 < b.size(); ++k) joined.push_back(b[(eb + 2 + k) % b.size()]);
          if (!StrictlyConvex(pts, joined, t)) continue;
          polys[i] = std::move(joined);
          polys.erase(polys.begin() + static_cast<long>(j));
          return true;
        }
      }
    }
  return false;
}

}  // namespace

bool SplitPolygon(const std::vector<Vec2>& outline, std::vector<std::vector<Vec2>>& parts, std::string& error) {
  parts.clear();
  if (outline.size() < 3) return error = "a polygon needs at least 3 points", false;
  for (const Vec2& v : outline)
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return error = "a point is not a finite number", false;

  double minX = outline[0].x, maxX = minX, minY = outline[0].y, maxY = minY;
  for (const Vec2& v : outline) {
    minX = std::min(minX, double(v.x)), maxX = std::max(maxX, double(v.x));
    minY = std::min(minY, double(v.y)), maxY = std::max(maxY, double(v.y));
  }
  const double extent = std::max(maxX - minX, maxY - minY);
  if (!(extent > 0)) return error = "the outline has no area: all its points are the same", false;
  const Tolerance tol{extent * 1e-6, extent * extent * 1e-10};

  // Corners: repeated points welded, points on a straight run dropped.
  std::vector<Vec2> corners;
  std::vector<P> pts;
  for (const Vec2& v : outline) {
    const P p{v.x, v.y};
    if (!pts.empty() && Length(pts.back(), p) <= tol.weld) continue;
    pts.push_back(p);
    corners.push_back(v);
  }
  while (pts.size() > 1 && Length(pts.front(), pts.back()) <= tol.weld) {
    pts.pop_back();
    corners.pop_back();
  }
  for (bool dropped = true; dropped && pts.size() >= 3;) {
    dropped = false;
    const std::size_t n = pts.size();
    for (std::size_t i = 0; i < n; ++i) {
      const P a = pts[(i + n - 1) % n], b = pts[i], c = pts[(i + 1) % n];
      if (std::fabs(Cross(a, b, c)) <= 1e-7 * Length(a, b) * Length(b, c)) {
        pts.erase(pts.begin() + static_cast<long>(i));
        corners.erase(corners.begin() + static_cast<long>(i));
        dropped = true;
        break;
      }
    }
  }
  const int n = static_cast<int>(pts.size());
  if (n < 3) return error = "the outline has no area: fewer than 3 of its corners are off one straight line", false;

  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      if (j == i + 1 || (i == 0 && j == n - 1)) continue;  // neighbours share a corner
      if (SegmentsMeet(pts[i], pts[(i + 1) % n], pts[j], pts[(j + 1) % n], tol))
        return error = Format("the outline crosses or touches itself (edge {} to {} meets edge {} to {})", i, i + 1, j,
                              (j + 1) % n),
               false;
    }

  double twiceArea = 0;
  for (int i = 0; i < n; ++i) twiceArea += Cross({0, 0}, pts[i], pts[(i + 1) % n]);
  if (std::fabs(twiceArea) <= tol.cross) return error = "the outline has no area", false;
  if (twiceArea < 0) {  // clockwise: turn it round
    std::reverse(pts.begin(), pts.end());
    std::reverse(corners.begin(), corners.end());
  }

  // Ear clipping. Only a corner that is not convex can lie inside a candidate ear.
  std::vector<std::vector<int>> polys;
  std::vector<int> ring(static_cast<std::size_t>(n));
  std::iota(ring.begin(), ring.end(), 0);
  while (ring.size() > 3) {
    const std::size_t m = ring.size();
    bool clipped = false;
    for (std::size_t k = 0; k < m && !clipped; ++k) {
      const int i0 = ring[(k + m - 1) % m], i1 = ring[k], i2 = ring[(k + 1) % m];
      if (Cross(pts[i0], pts[i1], pts[i2]) <= tol.cross) continue;
      bool blocked = false;
      for (std::size_t q = 0; q < m && !blocked; ++q) {
        const int j = ring[q];
        if (j == i0 || j == i1 || j == i2) continue;
        if (Cross(pts[ring[(q + m - 1) % m]], pts[j], pts[ring[(q + 1) % m]]) > tol.cross) continue;
        blocked = InTriangle(pts[j], pts[i0], pts[i1], pts[i2], tol);
      }
      if (blocked) continue;
      polys.push_back({i0, i1, i2});
      ring.erase(ring.begin() + static_cast<long>(k));
      clipped = true;
    }
    if (clipped) continue;
    // No ear: a corner left on a straight run by earlier clips blocks them; drop it.
    bool dropped = false;
    for (std::size_t k = 0; k < m && !dropped; ++k)
      if (std::fabs(Cross(pts[ring[(k + m - 1) % m]], pts[ring[k]], pts[ring[(k + 1) % m]])) <= tol.cross) {
        ring.erase(ring.begin() + static_cast<long>(k));
        dropped = true;
      }
    if (!dropped) return error = "the outline could not be split into convex parts", false;
  }
  if (Cross(pts[ring[0]], pts[ring[1]], pts[ring[2]]) > tol.cross) polys.push_back(ring);

  // Merge pieces across shared edges while the result stays convex and small enough.
  while (MergeOnce(pts, polys, tol)) {
  }

  for (const auto& poly : polys) {
    std::vector<Vec2> part;
    for (int idx : poly) part.push_back(corners[static_cast<std::size_t>(idx)]);
    parts.push_back(std::move(part));
  }
  if (parts.empty()) return error = "the outline has no area", false;
  return true;
}

}  // namespace tw::detail
