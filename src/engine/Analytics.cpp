// The analytics entry points: forward to the backend that is set, or drop the event.
#include "platform/analytics.h"

namespace tw {
namespace {

AnalyticsBackend* g_analytics = nullptr;
UsageAnalyticsBackend* g_usage = nullptr;

}  // namespace

void Analytics::LogEvent(std::string_view eventName, std::string_view paramName, std::string_view value) {
  if (g_analytics) g_analytics->LogEvent(eventName, paramName, value);
}

void Analytics::SetBackend(AnalyticsBackend* backend) { g_analytics = backend; }

AnalyticsBackend* Analytics::Backend() { return g_analytics; }

void UsageAnalytics::CustomEvent(std::string_view name) { CustomEvent(name, {}); }

void UsageAnalytics::CustomEvent(std::string_view name, const AnalyticsParams& params) {
  if (g_usage) g_usage->CustomEvent(name, params);
}

void UsageAnalytics::SetBackend(UsageAnalyticsBackend* backend) { g_usage = backend; }

UsageAnalyticsBackend* UsageAnalytics::Backend() { return g_usage; }

}  // namespace tw
