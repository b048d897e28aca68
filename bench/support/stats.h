// Small statistics shared by the benchmarks.
#pragma once

#include <vector>

namespace bench {

// The middle value (the upper one of an even count); 0 for no values.
double Median(std::vector<double> v);
// The value below which `q` (0..1) of the values lie (nearest rank); 0 for no values.
double Quantile(std::vector<double> v, double q);
// The largest value; 0 for no values.
double Max(const std::vector<double>& v);

}  // namespace bench
