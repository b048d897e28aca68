// Settings: built-in defaults, tarnwick.toml overrides, --set overrides and their errors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "engine/Settings.h"
#include "platform/settings.h"
#include "support/TempDir.h"

namespace tw {
namespace {

// Checks the settings layers from the outside: text is loaded as a file, single values are set on
// top, and the static Setting readers show what is in effect. The fixture works on the one
// process-wide object that those readers also use, so it resets that object before and after each
// of its tests to keep values from leaking. File tests go through LoadToml, which writes into the
// fixture's temporary folder and hands back the error text for comparison. The death test at the
// end only reads and does without the fixture.
class SettingsTest : public testing::Test {
 protected:
  void SetUp() override { settings_.ResetToDefaults(); }
  void TearDown() override { settings_.ResetToDefaults(); }

  // Loads `text` as tarnwick.toml; returns the error text ("" when it loaded).
  std::string LoadToml(const std::string& text) {
    WriteFileBytes(file_, text);
    std::string error;
    const bool ok = settings_.LoadFile(file_, &error);
    // The result and the error text must agree, so a failure without a message, or a success with
    // one, is caught here. That lets callers compare the returned string alone.
    EXPECT_EQ(ok, error.empty()) << error;
    return error;
  }

  Settings& settings_ = Settings::Get();
  TempDir dir_;
  // Members are initialised in declaration order, so dir_ has to stay above this line, which
  // builds its path from it.
  std::filesystem::path file_ = dir_ / "tarnwick.toml";
};

TEST_F(SettingsTest, DefaultsAreTheBuiltInTable) {
  EXPECT_EQ(Setting::Int("window.width"), 540);
  EXPECT_EQ(Setting::Int("window.height"), 960);
  EXPECT_TRUE(Setting::Bool("window.vsync"));
  EXPECT_FALSE(Setting::Bool("log.keep_on"));
  EXPECT_EQ(Setting::Float("ads.sim.latency"), 1.0f);
  EXPECT_EQ(Setting::Int("ads.sim.seed"), 1);
  EXPECT_EQ(Setting::String("ads.no_ads_key"), "TarnwickNoAds");
  EXPECT_EQ(Setting::String("app.version"), TW_VERSION);
  // An empty value is handed out as it is for this key, whereas assets_dir and content.base_url,
  // equally untouched, read back as real locations in the next test.
  EXPECT_EQ(Setting::String("data_dir"), "");

  // Every entry is listed once, sorted, with its meaning.
  const std::vector<SettingInfo> all = settings_.All();
  EXPECT_EQ(all.size(), SettingDefaults().size());
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.key < b.key; }));
  for (const SettingInfo& info : all) EXPECT_FALSE(info.meaning.empty()) << info.key;
}

TEST_F(SettingsTest, EmptyValuesStandForTheBuiltInLocationsAndMachine) {
  EXPECT_EQ(Setting::String("assets_dir"), TW_SOURCE_ASSETS);
  EXPECT_EQ(Setting::String("content.base_url"), std::string("file://") + TW_SOURCE_CONTENT);
  // The text depends on the machine running the test, so only its shape is checked: two parts
  // joined by " / ".
  EXPECT_NE(Setting::String("device.os").find(" / "), std::string::npos);
  EXPECT_FALSE(Setting::String("device.model").empty());

  // An explicit value takes the place of the built-in location. Passing nullptr is allowed when
  // the caller doesn't want the error text.
  ASSERT_TRUE(settings_.Set("content.base_url", "http://127.0.0.1:8000", nullptr));
  EXPECT_EQ(Setting::String("content.base_url"), "http://127.0.0.1:8000");
}

TEST_F(SettingsTest, FileOverridesDefaultsAndSetOverridesTheFile) {
  // Table headers and keys join into dotted names, so width under [window] sets window.width. The
  // app.product_name line must come before the first header, or it would belong to that table.
  // latency = 2 is written as an integer on purpose: a number setting accepts it and reads back
  // 2.0.
  EXPECT_EQ(LoadToml(R"(app.product_name = "Tarnwick Dev"
[window]
width = 720
vsync = false
[ads]
show_type = 1
[ads.sim]
fill_rate = 0.25
latency = 2
failure = "no_fill"
)"),
            "");
  EXPECT_EQ(Setting::String("app.product_name"), "Tarnwick Dev");
  EXPECT_EQ(Setting::Int("window.width"), 720);
  // The file sets only the width, so its neighbour in the same table keeps the default.
  EXPECT_EQ(Setting::Int("window.height"), 960);
  EXPECT_FALSE(Setting::Bool("window.vsync"));
  EXPECT_EQ(Setting::Int("ads.show_type"), 1);
  EXPECT_EQ(Setting::Float("ads.sim.fill_rate"), 0.25f);
  EXPECT_EQ(Setting::Float("ads.sim.latency"), 2.0f);
  EXPECT_EQ(Setting::String("ads.sim.failure"), "no_fill");

  std::string error;
  ASSERT_TRUE(settings_.Set("window.width", "800", &error)) << error;
  ASSERT_TRUE(settings_.Set("ads.sim.fill_rate", "0.5", &error)) << error;
  ASSERT_TRUE(settings_.Set("window.vsync", "true", &error)) << error;
  // The key and value arrive separately, so an equals sign or a space inside the value is kept as
  // text.
  ASSERT_TRUE(settings_.Set("ads.sim.failure", "a=b c", &error)) << error;
  EXPECT_EQ(Setting::Int("window.width"), 800);
  EXPECT_EQ(Setting::Float("ads.sim.fill_rate"), 0.5f);
  EXPECT_TRUE(Setting::Bool("window.vsync"));
  EXPECT_EQ(Setting::String("ads.sim.failure"), "a=b c");
}

TEST_F(SettingsTest, MissingFileIsFine) {
  std::string error;
  // An absent file counts as a successful load that changes nothing, unlike a file that exists but
  // can't be read, which fails in a later test.
  EXPECT_TRUE(settings_.LoadFile(dir_ / "absent.toml", &error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(Setting::Int("window.width"), 540);
}

TEST_F(SettingsTest, FileErrorsNameTheLineAndApplyNothing) {
  struct Case {
    std::string toml;
    int line;
    std::string message;
  };
  // Lines count from 1 within each snippet. A value too big for its type is reported as out of
  // range before the setting's own limits matter: 99999999999 doesn't fit a 32-bit integer and
  // 1e39 exceeds the largest float, while 70.0 fits and gets the "must be from 0 to 60" message.
  // The name window alone is only a table prefix, so it is unknown as a setting.
  const Case cases[] = {
      {"[ads]\nfill_rat = 0.5\n", 2, "unknown setting 'ads.fill_rat'"},
      {"window.width = \"wide\"\n", 1, "setting 'window.width' expects an integer, found text"},
      {"\nwindow.width = 99999999999\n", 2, "setting 'window.width' expects an integer, found a value out of range"},
      {"window.vsync = 1\n", 1, "setting 'window.vsync' expects true or false, found an integer"},
      {"ads.sim.latency = \"slow\"\n", 1, "setting 'ads.sim.latency' expects a number, found text"},
      {"ads.show_type = [1]\n", 1, "setting 'ads.show_type' expects an integer, found an array"},
      {"app.version = 2\n", 1, "setting 'app.version' expects text, found an integer"},
      {"window = 3\n", 1, "unknown setting 'window'"},
      {"ads.sim.latency = 1e39\n", 1, "setting 'ads.sim.latency' expects a number, found a value out of range"},
      {"ads.sim.latency = 70.0\n", 1, "setting 'ads.sim.latency' must be from 0 to 60"},
      {"[window]\nheight = 10\n", 2, "setting 'window.height' must be from 64 to 16384"},
  };
  for (const Case& c : cases) {
    // A good first line shows that nothing is applied when a later line is wrong.
    const std::string error = LoadToml("log.keep_on = true\n" + c.toml);
    EXPECT_EQ(error, file_.string() + ":" + std::to_string(c.line + 1) + ": " + c.message) << c.toml;
    EXPECT_FALSE(Setting::Bool("log.keep_on")) << c.toml;
  }
}

TEST_F(SettingsTest, ReportsEveryFaultOfAFileInLineOrder) {
  EXPECT_EQ(LoadToml("zeta = 1\n[window]\nwidth = true\n"),
            file_.string() + ":1: unknown setting 'zeta'\n" + file_.string() +
                ":3: setting 'window.width' expects an integer, found true or false");
}

TEST_F(SettingsTest, MalformedTomlNamesTheLine) {
  const std::string error = LoadToml("window.width = 600\n[ads\nshow_type = 1\n");
  // Only the path and line are compared, because the rest is the parser's wording. Searching
  // backwards from position 0 makes this a starts-with test.
  EXPECT_EQ(error.rfind(file_.string() + ":2: ", 0), 0u) << error;
  EXPECT_EQ(Setting::Int("window.width"), 540);
}

// Files that would take toml++ down, or that cannot be read at all, are refused with one line
// before anything is parsed, and nothing of them is applied.
TEST_F(SettingsTest, HostileOrUnreadableFilesAreRefusedWithOneLine) {
  std::string deepHeader = "[a";
  for (int i = 0; i < 100000; ++i) deepHeader += ".a";
  deepHeader += "]\n";
  std::string deepArray = "x = " + std::string(5000, '[') + std::string(5000, ']') + "\n";
  struct Case {
    const char* name;
    std::string toml;
    std::string message;
  };
  // The oversized text is one long comment of 2 MiB, which is valid TOML, so only the 1024 KiB
  // limit can refuse it.
  const Case cases[] = {
      {"dotted header", deepHeader, "nests keys or tables more than 16 levels deep; it was not read"},
      {"nested arrays", deepArray, "nests keys or tables more than 16 levels deep; it was not read"},
      {"oversized", "# " + std::string(2 << 20, 'x') + "\n", "is larger than 1024 KiB; it was not read"},
  };
  for (const Case& c : cases) {
    const std::string error = LoadToml("log.keep_on = true\n" + c.toml);
    // The message has no line number, since the refusal comes before parsing.
    EXPECT_EQ(error, file_.string() + ": the settings file " + c.message) << c.name;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 0) << c.name;
    EXPECT_FALSE(Setting::Bool("log.keep_on")) << c.name;
  }

  // A folder where the file should be, and a file behind a folder that cannot be entered.
  std::filesystem::remove(file_);
  // The regular file had to be removed first, as a folder can't be created where a file exists.
  std::filesystem::create_directories(file_);
  std::string error;
  EXPECT_FALSE(settings_.LoadFile(file_, &error));
  EXPECT_EQ(error, file_.string() + ": cannot read the settings file: it is not a file");
  std::filesystem::remove(file_);
  if (geteuid() != 0) {  // root reads through any permission
    const auto locked = dir_ / "locked";
    std::filesystem::create_directories(locked);
    WriteFileBytes(locked / "tarnwick.toml", "log.keep_on = true\n");
    // Without search permission on the folder, the file inside can't be reached even by its owner.
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    EXPECT_FALSE(settings_.LoadFile(locked / "tarnwick.toml", &error));
    EXPECT_EQ(error, (locked / "tarnwick.toml").string() + ": cannot read the settings file: Permission denied");
    // Access is given back so that the folder's contents can be deleted again.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  }
  const auto loop = dir_ / "loop.toml";
  // A link to itself never resolves. It must be reported as an error and not pass for an absent
  // file, which would load without complaint.
  std::filesystem::create_symlink(loop, loop);
  EXPECT_FALSE(settings_.LoadFile(loop, &error));
  EXPECT_EQ(error, loop.string() + ": cannot read the settings file: Too many levels of symbolic links");
}

TEST_F(SettingsTest, SetReadsTheValueByTheKeysType) {
  struct Case {
    const char* key;
    const char* value;
    const char* error;  // nullptr: accepted
  };
  // Text that doesn't parse gets "expects", while a parsed value outside the limits gets "must be
  // from": wide against -1 for the width. 3000000000 is above 2147483647, so it counts as not an
  // integer. An empty value suits a text setting but not an integer one.
  const Case cases[] = {
      {"window.width", "+720", nullptr},
      {"ads.sim.seed", "-1", nullptr},
      {"window.width", "-1", "setting 'window.width' must be from 64 to 16384, got '-1'"},
      {"ads.sim.fill_rate", "1.5", "setting 'ads.sim.fill_rate' must be from 0 to 1, got '1.5'"},
      {"ads.sim.latency", "0.125", nullptr},
      {"ads.sim.latency", "3", nullptr},
      {"audio.enabled", "0", nullptr},
      {"audio.enabled", "false", nullptr},
      {"data_dir", "", nullptr},
      {"window.width", "wide", "setting 'window.width' expects an integer, got 'wide'"},
      {"window.width", "5.5", "setting 'window.width' expects an integer, got '5.5'"},
      {"window.width", "", "setting 'window.width' expects an integer, got ''"},
      {"window.width", "3000000000", "setting 'window.width' expects an integer, got '3000000000'"},
      {"ads.sim.latency", "fast", "setting 'ads.sim.latency' expects a number, got 'fast'"},
      {"ads.sim.latency", "inf", "setting 'ads.sim.latency' expects a number, got 'inf'"},
      {"audio.enabled", "yes", "setting 'audio.enabled' expects true or false, got 'yes'"},
      {"audio.enable", "true", "unknown setting 'audio.enable'"},
  };
  for (const Case& c : cases) {
    settings_.ResetToDefaults();
    std::string error;
    EXPECT_EQ(settings_.Set(c.key, c.value, &error), c.error == nullptr) << c.key << "=" << c.value;
    EXPECT_EQ(error, c.error ? c.error : "") << c.key << "=" << c.value;
  }
  ASSERT_TRUE(settings_.Set("window.width", "+720", nullptr));
  EXPECT_EQ(Setting::Int("window.width"), 720);
  // A refused value leaves the earlier one in place, so the width stays 720 and doesn't fall back
  // to 540.
  ASSERT_FALSE(settings_.Set("window.width", "wide", nullptr));
  EXPECT_EQ(Setting::Int("window.width"), 720);
}

TEST(SettingsDeathTest, ReadingAnUnknownKeyOrWithTheWrongTypeIsAProgrammerError) {
  // The statement runs in a child process that must die with this text on its error output, so the
  // test process itself survives. The misspelt key is deliberate.
  EXPECT_DEATH(Setting::Int("window.widht"), "no setting 'window.widht'");
  EXPECT_DEATH(Setting::Int("app.identifier"), "setting 'app.identifier' holds text, not an integer");
}

}  // namespace
}  // namespace tw
