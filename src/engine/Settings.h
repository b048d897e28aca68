// Settings: built-in defaults, overridden by tarnwick.toml, then by --set key=value.
#pragma once

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tw {

enum class SettingType { String, Int, Float, Bool };

// Holds the alternative that matches the setting's type.
using SettingValue = std::variant<std::string, int, float, bool>;

// One built-in setting. The default is text read with the setting's type, as --set reads it.
struct SettingDefault {
  std::string_view key;
  SettingType type;
  std::string_view defaultText;
  std::string_view meaning;  // one line
  // For string settings: what an empty value stands for, worked out when read; nullptr when
  // an empty value is meant as it is.
  std::string (*whenEmpty)() = nullptr;
};

// The table of every setting, in SettingsDefaults.cpp.
std::span<const SettingDefault> SettingDefaults();

// The allowed values of a numeric setting, both ends included. Every number setting is finite
// and every integer fits an int whether or not it has a row here.
struct SettingRange {
  std::string_view key;
  double min;
  double max;
};

// The table of ranges, in SettingRanges.cpp.
std::span<const SettingRange> SettingRanges();

// Settings files larger than this, or nested deeper, are refused before they are parsed.
inline constexpr std::size_t kMaxSettingsFileBytes = 1 << 20;
inline constexpr int kMaxSettingsNesting = 16;

struct SettingInfo {
  std::string key;
  SettingType type;
  SettingValue value;  // as the getters return it
  std::string defaultText;
  std::string meaning;
};

// "text", "an integer", "a number", "true or false".
std::string_view SettingTypeName(SettingType type);

class Settings {
 public:
  // The program's settings, holding the defaults until something overrides them.
  static Settings& Get();

  void ResetToDefaults();
  // Applies a TOML file; tables flatten with dots ([ads] fill_rate is "ads.fill_rate"). A
  // missing file is fine. On an unknown key, a wrong type or malformed TOML nothing is applied
  // and `error` gets one line per fault, each "<file>:<line>: <what>".
  bool LoadFile(const std::filesystem::path& path, std::string* error);
  // The same for the text of a file; `name` only names it in messages.
  bool LoadText(std::string_view text, const std::string& name, std::string* error);
  // Sets one value given as text, read with the key's type (integers in decimal, numbers
  // such as 0.5, true/false or 1/0). On an unknown key or unreadable value nothing changes
  // and `error` names the key and what was expected.
  bool Set(std::string_view key, std::string_view value, std::string* error);

  // Reading an unknown key, or a key with the getter of another type, is a programmer error
  // and ends the program with a message naming the fix.
  std::string String(std::string_view key) const;
  int Int(std::string_view key) const;
  float Float(std::string_view key) const;
  bool Bool(std::string_view key) const;

  // Every setting, sorted by key.
  std::vector<SettingInfo> All() const;

 private:
  Settings();

  struct Entry {
    const SettingDefault* info;
    SettingValue value;
    const SettingRange* range = nullptr;
  };
  // Empty when `value` is allowed for the entry; otherwise the reason, in words.
  static std::string RangeFault(const Entry& entry, const SettingValue& value);
  const Entry& Find(std::string_view key, SettingType type) const;

  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace tw
