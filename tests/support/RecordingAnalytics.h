// Test double for both analytics sinks: records every event in memory.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/analytics.h"

namespace tw {

// Installs itself as the backend of both sinks for its lifetime and restores "no backend"
// when destroyed (if still installed).
class RecordingAnalytics final : public AnalyticsBackend, public UsageAnalyticsBackend {
 public:
  struct Event {
    std::string event;
    std::string param;
    std::string value;
    bool operator==(const Event&) const = default;
  };
  struct UsageEvent {
    std::string name;
    AnalyticsParams params;
    bool operator==(const UsageEvent&) const = default;
  };

  RecordingAnalytics() {
    Analytics::SetBackend(this);
    UsageAnalytics::SetBackend(this);
  }
  ~RecordingAnalytics() override {
    if (Analytics::Backend() == this) Analytics::SetBackend(nullptr);
    if (UsageAnalytics::Backend() == this) UsageAnalytics::SetBackend(nullptr);
  }
  RecordingAnalytics(const RecordingAnalytics&) = delete;
  RecordingAnalytics& operator=(const RecordingAnalytics&) = delete;

  void LogEvent(std::string_view eventName, std::string_view paramName, std::string_view value) override {
    events.push_back({std::string(eventName), std::string(paramName), std::string(value)});
  }
  void CustomEvent(std::string_view name, const AnalyticsParams& params) override {
    usageEvents.push_back({std::string(name), params});
  }

  // Number of usage events named `name`.
  int UsageCount(std::string_view name) const {
    return static_cast<int>(
        std::count_if(usageEvents.begin(), usageEvents.end(), [&](const UsageEvent& e) { return e.name == name; }));
  }
  void Clear() {
    events.clear();
    usageEvents.clear();
  }

  std::vector<Event> events;            // Analytics::LogEvent, in order
  std::vector<UsageEvent> usageEvents;  // UsageAnalytics::CustomEvent, in order
};

}  // namespace tw
