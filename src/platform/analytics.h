// The two analytics sinks: the analytics service's log-event call and the usage-analytics
// service's custom events. With no backend set, events are dropped.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tw {

using AnalyticsValue = std::variant<int, double, std::string, bool>;
using AnalyticsParams = std::vector<std::pair<std::string, AnalyticsValue>>;

class AnalyticsBackend {
 public:
  virtual ~AnalyticsBackend() = default;
  virtual void LogEvent(std::string_view eventName, std::string_view paramName, std::string_view value) = 0;
};

class UsageAnalyticsBackend {
 public:
  virtual ~UsageAnalyticsBackend() = default;
  virtual void CustomEvent(std::string_view name, const AnalyticsParams& params) = 0;
};

// One event with one parameter whose value is text.
class Analytics {
 public:
  static void LogEvent(std::string_view eventName, std::string_view paramName, std::string_view value);
  // Borrows `backend`, which must stay alive until replaced; nullptr drops events.
  static void SetBackend(AnalyticsBackend* backend);
  static AnalyticsBackend* Backend();
};

// Named events ("RATEUS_CLICK"), optionally with typed parameters.
class UsageAnalytics {
 public:
  static void CustomEvent(std::string_view name);
  static void CustomEvent(std::string_view name, const AnalyticsParams& params);
  // Borrows `backend`, which must stay alive until replaced; nullptr drops events.
  static void SetBackend(UsageAnalyticsBackend* backend);
  static UsageAnalyticsBackend* Backend();
};

}  // namespace tw
