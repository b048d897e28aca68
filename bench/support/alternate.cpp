/*
 * Calls two measures in swapped order each round and keeps the pairs of costs from which the
 * medians are drawn.
 */
#include "support/alternate.h"

#include "support/stats.h"

namespace bench {

double Alternated::ratio() const { return Median(ratios); }
double Alternated::oursMedian() const { return Median(ours); }
double Alternated::referenceMedian() const { return Median(reference); }

Alternated Alternate(int rounds, const Measure& ours, const Measure& reference, bool warmUp) {
  Alternated out;
  if (warmUp) {
    reference();
    ours();
  }
  for (int round = 0; round < rounds; ++round) {
    double r = 0, o = 0;
    if (round % 2 == 0) {
      r = reference();
      o = ours();
    } else {
      o = ours();
      r = reference();
    }
    // A zero reference would divide by zero below; skipping before the three pushes keeps the
    // vectors the same length, index for index.
    if (r <= 0 || o < 0) continue;
    out.ours.push_back(o);
    out.reference.push_back(r);
    out.ratios.push_back(o / r);
  }
  return out;
}

}  // namespace bench
