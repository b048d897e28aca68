// How long the drawn frames of a run took, kept in fixed memory however long the run is:
// a histogram of 0.01 ms buckets up to 250 ms (longer frames count in the last bucket).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tw {

class FrameTimes {
 public:
  static constexpr double kBucketMs = 0.01;
  static constexpr int kBuckets = 25000;
  // The first frames (start-up, first rasterising, first scene) are not what a player
  // feels during play; they are counted but left out of the figures.
  static constexpr long kWarmUpFrames = 60;

  FrameTimes() : counts_(kBuckets, 0) {}

  void Add(double ms) {
    ++seen_;
    if (seen_ <= kWarmUpFrames || !std::isfinite(ms)) return;
    const long bucket = std::lround(std::max(ms, 0.0) / kBucketMs);
    ++counts_[static_cast<std::size_t>(std::min<long>(bucket, kBuckets - 1))];
    ++kept_;
  }
  long seen() const { return seen_; }  // every drawn frame
  long kept() const { return kept_; }  // those after the warm-up
  // The smallest time that `fraction` (0..1) of the kept frames do not exceed; 0 if none.
  double Quantile(double fraction) const {
    if (kept_ == 0) return 0;
    const auto rank = static_cast<std::uint64_t>(std::ceil(std::clamp(fraction, 0.0, 1.0) * kept_));
    std::uint64_t sum = 0;
    for (int i = 0; i < kBuckets; ++i) {
      sum += counts_[static_cast<std::size_t>(i)];
      if (sum >= std::max<std::uint64_t>(rank, 1)) return i * kBucketMs;
    }
    return (kBuckets - 1) * kBucketMs;
  }

 private:
  std::vector<std::uint32_t> counts_;
  long seen_ = 0;
  long kept_ = 0;
};

}  // namespace tw
