// tw::Format field replacement and the log's switch, sink and default stderr format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Settings.h"
#include "platform/format.h"
#include "platform/log.h"

namespace tw {
namespace {

// Each row pairs a formatted result with its expected text. The later rows fix the odd cases: a
// doubled brace gives one literal brace, so "{{}} {}" with 1 becomes "{} 1"; a field with no
// argument left stays as "{}"; surplus arguments are dropped; a lone brace passes through
// unchanged.
TEST(Format, ReplacesFieldsInOrder) {
  const std::string text = "text";
  const std::pair<std::string, std::string> cases[] = {
      {Format("{} of {}", 3, "seven"), "3 of seven"},
      {Format("{}|{}|{}", -12, 0.5, 1.0f), "-12|0.5|1"},
      {Format("{} {}", 0.1f, 2.5e-7), "0.1 2.5e-07"},
      {Format("{}{}", true, 'x'), "truex"},
      {Format("[{}] [{}]", text, std::string_view("view")), "[text] [view]"},
      {Format("{}", 123456789012LL), "123456789012"},
      {Format("{{}} {}", 1), "{} 1"},
      {Format("a {} b {}", 1), "a 1 b {}"},
      {Format("no fields", 1, 2), "no fields"},
      {Format("{", 7), "{"},
      {Format("{}{}", "", ""), ""},
  };
  for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
}

// The log's switch and sink and the settings are shared by the whole process, so every test starts
// from a known state and hands it back.
class LogTest : public testing::Test {
 protected:
  struct Line {
    LogLevel level;
    std::string subsystem, text;
    bool operator==(const Line&) const = default;
  };
  void SetUp() override {
    Settings::Get().ResetToDefaults();
    Log::SetEnabled(true);
    // The sink receives views, so their text is copied into strings that can be compared after the
    // log call has returned.
    Log::SetSink([this](LogLevel level, std::string_view subsystem, std::string_view text) {
      lines_.push_back({level, std::string(subsystem), std::string(text)});
    });
  }
  void TearDown() override {
    // The installed sink captures this fixture by pointer, so it must be gone before the fixture
    // is destroyed.
    Log::SetSink(nullptr);
    Settings::Get().ResetToDefaults();
    Log::SetEnabled(true);
  }
  std::vector<Line> lines_;
};

TEST_F(LogTest, DeliversLevelSubsystemAndText) {
  Log::Info("ads", "loaded");
  Log::Warningf("prefs", "{} was damaged", "prefs.db");
  Log::Errorf("net", "status {}", 404);
  const std::vector<Line> expected = {{LogLevel::Info, "ads", "loaded"},
                                      {LogLevel::Warning, "prefs", "prefs.db was damaged"},
                                      {LogLevel::Error, "net", "status 404"}};
  EXPECT_EQ(lines_, expected);
}

TEST_F(LogTest, SwitchedOffEmitsNothingAtAnyLevel) {
  Log::SetEnabled(false);
  EXPECT_FALSE(Log::IsEnabled());
  Log::Info("a", "x");
  Log::Warning("a", "x");
  Log::Errorf("a", "{}", 1);
  EXPECT_TRUE(lines_.empty());
  Log::SetEnabled(true);
  Log::Info("a", "back");
  EXPECT_EQ(lines_.size(), 1u);
}

TEST_F(LogTest, KeepOnSettingIgnoresTheSwitchOff) {
  // The setting goes in before the switch is used, so SetEnabled(false) runs with it already on.
  ASSERT_TRUE(Settings::Get().Set("log.keep_on", "true", nullptr));
  Log::SetEnabled(false);
  EXPECT_TRUE(Log::IsEnabled());
  Log::Info("dev", "still here");
  EXPECT_EQ(lines_.size(), 1u);
}

TEST_F(LogTest, DefaultSinkWritesBracketedLinesToStderr) {
  // A null sink brings back the default output, which stderr capture can then read.
  Log::SetSink(nullptr);
  testing::internal::CaptureStderr();
  Log::Info("prefs", "opened");
  Log::Error("net", "failed: 5");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[prefs] opened\n[net] failed: 5\n");
}

}  // namespace
}  // namespace tw
