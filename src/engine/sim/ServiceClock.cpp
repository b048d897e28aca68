/*
 * Reads the time from a replaceable function kept in a function-local static, which is built on
 * first use, and falls back to the system clock while that function is empty.
 */
#include "engine/sim/ServiceClock.h"

namespace tw {
namespace {
std::function<ServiceClock::TimePoint()>& Clock() {
  static std::function<ServiceClock::TimePoint()> clock;
  return clock;
}
}  // namespace

ServiceClock::TimePoint ServiceClock::Now() {
  const auto& clock = Clock();
  return clock ? clock() : std::chrono::system_clock::now();
}

void ServiceClock::Set(std::function<TimePoint()> clock) { Clock() = std::move(clock); }

}  // namespace tw
