// Data and config folder resolution, and atomic file replacement.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "engine/Paths.h"
#include "support/TempDir.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Sets or clears environment variables for one test and restores them afterwards.
class ScopedEnv {
 public:
  void Set(const char* name, const char* value) {
    // Only the value from before the first change is saved. A test may set the same variable many
    // times, as the loop over XDG_DATA_HOME does, and the destructor still restores the original.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      // An empty optional marks a variable that was not set, which differs from one set to an
      // empty string and is undone with unsetenv.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(Paths, DataDirComesFromFlagThenSettingThenXdgThenHome) {
  struct Case {
    const char* flag;
    const char* setting;
    const char* xdg;  // nullptr: unset
    const char* expected;
  };
  // Going down the rows, the strongest remaining source is taken away each time. An empty,
  // relative or unset XDG folder is passed over in favour of the one under HOME.
  const Case cases[] = {
      {"/flag", "/setting", "/xdg", "/flag"},
      {"", "/setting", "/xdg", "/setting"},
      {"", "", "/xdg", "/xdg/tarnwick"},
      {"", "", "", "/home/player/.local/share/tarnwick"},
      {"", "", "relative/xdg", "/home/player/.local/share/tarnwick"},
      {"", "", nullptr, "/home/player/.local/share/tarnwick"},
  };
  ScopedEnv env;
  env.Set("HOME", "/home/player");
  for (const Case& c : cases) {
    env.Set("XDG_DATA_HOME", c.xdg);
    EXPECT_EQ(ResolveDataDir(c.flag, c.setting), fs::path(c.expected))
        << c.flag << "|" << c.setting << "|" << (c.xdg ? c.xdg : "(unset)");
  }
}

TEST(Paths, ConfigFileFollowsXdgConfigHome) {
  ScopedEnv env;
  env.Set("HOME", "/home/player");
  env.Set("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(ConfigFilePath(), fs::path("/cfg/tarnwick/tarnwick.toml"));
  env.Set("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(ConfigFilePath(), fs::path("/home/player/.config/tarnwick/tarnwick.toml"));
}

TEST(Paths, PrepareDataDirCreatesTheFolderOrSaysWhyNot) {
  TempDir dir;
  fs::path made;
  std::string error;
  // Neither "a" nor "a/b" exists yet, so the parent folders must be created as well.
  ASSERT_TRUE(PrepareDataDir((dir / "a/b").string(), "", made, &error)) << error;
  EXPECT_EQ(made, dir / "a/b");
  EXPECT_TRUE(fs::is_directory(made));

  // A plain file where the folder should be cannot be turned into one, and the error has to name
  // that path.
  WriteFileBytes(dir / "plain", "x");
  EXPECT_FALSE(PrepareDataDir((dir / "plain").string(), "", made, &error));
  EXPECT_NE(error.find((dir / "plain").string()), std::string::npos) << error;
}

TEST(Paths, AtomicWriteReplacesTheWholeFileAndLeavesNoTemporary) {
  TempDir dir;
  const fs::path file = dir / "gamespromotion.json";
  // The length is given because the text contains a zero byte, at which a plain literal would end:
  // 4 bytes, the zero, then 2 more make 7.
  const std::string binary("\x89PNG\0\r\n", 7);
  std::string error;
  ASSERT_TRUE(AtomicWriteFile(file, "first version, longer than the second", &error)) << error;
  // Shorter than the first version, so any bytes left over from it would show.
  ASSERT_TRUE(AtomicWriteFile(file, binary, &error)) << error;
  EXPECT_EQ(ReadFileBytes(file), binary);
  // One entry in the folder means that the temporary file is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  // The missing parent folder is not created; the write fails and names it.
  EXPECT_FALSE(AtomicWriteFile(dir / "missing" / "x.json", "data", &error));
  EXPECT_NE(error.find((dir / "missing").string()), std::string::npos) << error;
  EXPECT_EQ(ReadFileBytes(file), binary);
}

}  // namespace
}  // namespace tw
