// Small statistics shared by the benchmarks.
#pragma once

#include <algorithm>
#include <vector>

namespace benchstats {

// The middle value (the upper one of an even count); 0 for no values.
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace benchstats
