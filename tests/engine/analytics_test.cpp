// Analytics sinks: JSON-lines files on the desktop, the recording double, dropped without a backend.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/sim/JsonLinesAnalytics.h"
#include "platform/log.h"
#include "support/RecordingAnalytics.h"
#include "support/TempDir.h"

namespace tw {
namespace {

using nlohmann::json;

// Checks the analytics front ends against two backends: a sink that appends JSON lines to files,
// read back here line by line, and a recorder that keeps events in memory. Analytics and
// UsageAnalytics hold their backends as global pointers without owning them, so a test has to
// detach a sink before it goes out of scope. A line that is not valid JSON makes the parse throw,
// which fails the test.
std::vector<json> ReadJsonLines(const std::filesystem::path& path) {
  std::vector<json> lines;
  std::istringstream in(ReadFileBytes(path));
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  return lines;
}

class JsonLinesAnalyticsTest : public testing::Test {
 protected:
  // Clears the global pointers even when a test leaves early, so that later tests start without a
  // backend.
  void TearDown() override {
    Analytics::SetBackend(nullptr);
    UsageAnalytics::SetBackend(nullptr);
  }
  TempDir dir_;
};

TEST_F(JsonLinesAnalyticsTest, AppendsOneLinePerEventToEachFile) {
  {
    JsonLinesAnalytics sink(dir_.path());
    Analytics::SetBackend(&sink);
    UsageAnalytics::SetBackend(&sink);
    Analytics::LogEvent("level_complete", "level", "7");
    UsageAnalytics::CustomEvent("RATEUS_CLICK");
    UsageAnalytics::CustomEvent("LEVEL_WON", {{"level", 7}, {"time", 12.5}, {"theme", "dark"}, {"first", true}});
    Analytics::LogEvent("odd\xff", "p", "v");  // invalid UTF-8 must not stop the sink
    // Both pointers refer to the local sink, so they are cleared before the block destroys it.
    Analytics::SetBackend(nullptr);
    UsageAnalytics::SetBackend(nullptr);
  }
  // A second sink on the same folder appends rather than truncates.
  JsonLinesAnalytics again(dir_.path());
  again.LogEvent("level_fail", "level", "8");

  const std::vector<json> events = ReadJsonLines(dir_ / "analytics.jsonl");
  // Two events come from the first sink, level_complete and the one with the invalid byte, and one
  // from the second sink.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], json({{"event", "level_complete"}, {"param", "level"}, {"value", "7"}}));
  EXPECT_EQ(events[1]["param"], "p");
  EXPECT_EQ(events[2]["event"], "level_fail");

  const std::vector<json> usage = ReadJsonLines(dir_ / "usage_analytics.jsonl");
  ASSERT_EQ(usage.size(), 2u);
  EXPECT_EQ(usage[0], json({{"event", "RATEUS_CLICK"}, {"params", json::object()}}));
  EXPECT_EQ(usage[1]["event"], "LEVEL_WON");
  const json& params = usage[1]["params"];
  // The JSON library compares numbers by value, so 7.0 would also equal 7. The type check is what
  // shows that an integer stays an integer.
  EXPECT_TRUE(params["level"].is_number_integer());
  EXPECT_EQ(params["level"], 7);
  EXPECT_EQ(params["time"], 12.5);
  EXPECT_EQ(params["theme"], "dark");
  EXPECT_EQ(params["first"], true);
}

TEST_F(JsonLinesAnalyticsTest, AnUnwritableFolderIsReportedOnceAndEventsAreDropped) {
  int warnings = 0;
  Log::SetEnabled(true);
  Log::SetSink([&](LogLevel level, std::string_view subsystem, std::string_view) {
    // The comparison yields 0 or 1, so other levels and subsystems add nothing to the count.
    warnings += level == LogLevel::Warning && subsystem == "analytics";
  });
  JsonLinesAnalytics sink(dir_ / "missing");
  sink.LogEvent("a", "b", "c");
  sink.LogEvent("a", "b", "c");
  // The log sink captures the local counter by reference and must be removed before the test
  // returns.
  Log::SetSink(nullptr);
  EXPECT_EQ(warnings, 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

TEST(RecordingAnalytics, RecordsWhileAliveThenEventsAreDropped) {
  {
    RecordingAnalytics recorder;
    Analytics::LogEvent("e", "p", "v");
    UsageAnalytics::CustomEvent("RATEUS_CLICK");
    UsageAnalytics::CustomEvent("RATEUS_CLICK", {{"stars", 4}});
    ASSERT_EQ(recorder.events.size(), 1u);
    // The recorder receives events without a SetBackend call here, and once its block ends both
    // backends are null again.
    EXPECT_EQ(recorder.events[0], (RecordingAnalytics::Event{"e", "p", "v"}));
    EXPECT_EQ(recorder.UsageCount("RATEUS_CLICK"), 2);
    EXPECT_EQ(recorder.usageEvents[1].params, (AnalyticsParams{{"stars", 4}}));
  }
  EXPECT_EQ(Analytics::Backend(), nullptr);
  EXPECT_EQ(UsageAnalytics::Backend(), nullptr);
  Analytics::LogEvent("dropped", "p", "v");  // no backend: must simply do nothing
}

}  // namespace
}  // namespace tw
