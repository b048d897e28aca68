/*
 * Picks statistics that are themselves samples, without averaging neighbours; the sorting is done
 * on by-value copies.
 */
#include "support/stats.h"

#include <algorithm>
#include <cmath>

namespace bench {

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double rank = std::ceil(std::clamp(q, 0.0, 1.0) * static_cast<double>(v.size()));
  // Ranks start at 1: four values at q 0.5 give rank 2, index 1; q 0 is raised to rank 1.
  const auto index = static_cast<std::size_t>(std::max(1.0, rank)) - 1;
  return v[std::min(index, v.size() - 1)];
}

double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

}  // namespace bench
