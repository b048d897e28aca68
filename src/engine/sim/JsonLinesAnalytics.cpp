// Analytics events as JSON lines in analytics.jsonl and usage_analytics.jsonl.
#include "engine/sim/JsonLinesAnalytics.h"

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace tw {
namespace {

using nlohmann::json;

// Invalid UTF-8 in a name becomes U+FFFD rather than an exception.
std::string Line(const json& object) { return object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"; }

}  // namespace

// Only the paths are set here; Append opens each file at its first event, so a run without events
// creates neither file.
JsonLinesAnalytics::JsonLinesAnalytics(const std::filesystem::path& dataDir) {
  analytics_.path = dataDir / "analytics.jsonl";
  usage_.path = dataDir / "usage_analytics.jsonl";
}

JsonLinesAnalytics::~JsonLinesAnalytics() {
  for (Sink* sink : {&analytics_, &usage_}) {
    // The handle is null if nothing was written or the open failed, and fclose must not get a null
    // pointer.
    if (sink->file) std::fclose(sink->file);
  }
}

void JsonLinesAnalytics::LogEvent(std::string_view eventName, std::string_view paramName, std::string_view value) {
  Append(analytics_, Line({{"event", eventName}, {"param", paramName}, {"value", value}}));
}

void JsonLinesAnalytics::CustomEvent(std::string_view name, const AnalyticsParams& params) {
  // An explicit object makes an event without parameters write {} instead of null.
  json values = json::object();
  for (const auto& entry : params) {
    // The generic lambda stores whichever alternative the variant holds, so numbers and booleans
    // keep their JSON type; if a name repeats, the later value wins.
    std::visit([&values, &entry](const auto& v) { values[entry.first] = v; }, entry.second);
  }
  Append(usage_, Line({{"event", name}, {"params", std::move(values)}}));
}

void JsonLinesAnalytics::Append(Sink& sink, const std::string& line) {
  if (!sink.file && !sink.failed) {
    // Mode "a" keeps the lines of earlier runs.
    sink.file = std::fopen(sink.path.c_str(), "ae");
    if (!sink.file) {
      sink.failed = true;
      Log::Warning("analytics",
                   Format("cannot open {}: {}; its events are dropped", sink.path.string(), std::strerror(errno)));
    }
  }
  if (!sink.file) return;
  std::fwrite(line.data(), 1, line.size(), sink.file);
  // Flushing per line means a later crash of the game does not lose it.
  std::fflush(sink.file);
}

}  // namespace tw
