// The wall clock of the desktop's stand-in services (remote config throttling, notification
// schedules). Tests set it to step over minutes and days without waiting.
#pragma once

#include <chrono>
#include <functional>

namespace tw {

class ServiceClock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  // Now, by the clock in use (the system's wall clock unless a test set another).
  static TimePoint Now();
  // Replaces the clock for every service; an empty function restores the system clock.
  // Main thread, while no service is polling on another thread.
  static void Set(std::function<TimePoint()> clock);

  // Whole seconds since 1970 (what the services store) and back.
  static long long ToUnixSeconds(TimePoint t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  }
  static TimePoint FromUnixSeconds(long long s) { return TimePoint(std::chrono::seconds(s)); }
};

// A clock a test moves by hand; Install() makes it the services' clock until destroyed.
class ManualServiceClock {
 public:
  explicit ManualServiceClock(ServiceClock::TimePoint start) : now_(start) {}
  ~ManualServiceClock() { ServiceClock::Set({}); }
  ManualServiceClock(const ManualServiceClock&) = delete;
  ManualServiceClock& operator=(const ManualServiceClock&) = delete;

  void Install() {
    ServiceClock::Set([this] { return now_; });
  }
  void Advance(std::chrono::seconds s) { now_ += s; }
  ServiceClock::TimePoint now() const { return now_; }

 private:
  ServiceClock::TimePoint now_;
};

}  // namespace tw
