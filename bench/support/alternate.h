// Two things measured in turn in the same run, so that a machine busy with other work slows
// both alike: the figure is the median of the per-round ratios, never a ratio of two
// separate runs.
#pragma once

#include <functional>
#include <vector>

namespace bench {

struct Alternated {
  std::vector<double> ratios;  // ours / reference, per round
  std::vector<double> ours, reference;
  double ratio() const;           // median of the per-round ratios
  double oursMedian() const;      // median of our side's measures
  double referenceMedian() const; // median of the reference's measures
  bool ok() const { return !ratios.empty(); }
};

// One side: runs its work once and returns what it cost (seconds, CPU seconds, bytes: the
// same unit on both sides), or a negative number if it could not run.
using Measure = std::function<double()>;

// One warm-up call of each side (not counted), then `rounds` rounds, each the reference and
// then ours (the order swaps every round, so neither always runs on a warmer cache). A round
// where either side failed or the reference cost nothing is left out.
Alternated Alternate(int rounds, const Measure& ours, const Measure& reference, bool warmUp = true);

}  // namespace bench
