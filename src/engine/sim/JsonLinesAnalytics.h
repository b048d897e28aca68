// Desktop analytics: both sinks append one JSON object per line to files in the data folder.
#pragma once

#include <cstdio>
#include <filesystem>

#include "platform/analytics.h"

namespace tw {

// analytics.jsonl gets {"event":..,"param":..,"value":..} (value as text);
// usage_analytics.jsonl gets {"event":..,"params":{..}} with numbers and booleans kept as
// JSON numbers and booleans. Each line is flushed to the file as it is written. A file that
// cannot be opened is reported once in the log and its events are dropped.
class JsonLinesAnalytics final : public AnalyticsBackend, public UsageAnalyticsBackend {
 public:
  explicit JsonLinesAnalytics(const std::filesystem::path& dataDir);
  ~JsonLinesAnalytics() override;
  JsonLinesAnalytics(const JsonLinesAnalytics&) = delete;
  JsonLinesAnalytics& operator=(const JsonLinesAnalytics&) = delete;

  void LogEvent(std::string_view eventName, std::string_view paramName, std::string_view value) override;
  void CustomEvent(std::string_view name, const AnalyticsParams& params) override;

 private:
  struct Sink {
    std::filesystem::path path;
    std::FILE* file = nullptr;
    bool failed = false;  // opening failed once; stop trying and logging
  };
  static void Append(Sink& sink, const std::string& line);

  Sink analytics_;
  Sink usage_;
};

}  // namespace tw
