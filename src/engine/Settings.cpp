// Settings store, the TOML reader for tarnwick.toml, and the read-only tw::Setting facade.
#include "engine/Settings.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <system_error>
#include <utility>

#include "platform/format.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Being noreturn, it lets callers such as Find use an iterator right after the check without
// another exit path. The flush comes first because abort does not promise to write out buffered
// text.
[[noreturn]] void ProgrammerError(const std::string& text) {
  std::fprintf(stderr, "tarnwick: programmer error: %s\n", text.c_str());
  std::fflush(stderr);
  std::abort();
}

// Succeeds only if the whole text is one number: "12" passes, while "12px" stops at 'p' and fails,
// and so do an empty text and a value too large for T.
template <typename T>
bool ParseNumber(std::string_view text, T& out) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars takes a leading minus but not a plus, so the plus is stepped over here and "+5"
  // reads as 5.
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && end == last && first != last;
}

// Used for both built-in defaults and Set, so the two accept the same spellings. `out` is assigned
// only on success, and always with the variant alternative that belongs to `type`; the getters
// rely on that match.
bool ParseValue(SettingType type, std::string_view text, SettingValue& out) {
  switch (type) {
    case SettingType::String:
      out = std::string(text);
      return true;
    case SettingType::Int: {
      int value = 0;
      if (!ParseNumber(text, value)) return false;
      out = value;
      return true;
    }
    case SettingType::Float: {
      float value = 0;
      // from_chars also accepts "inf" and "nan", which are refused here so that every stored
      // number is finite.
      if (!ParseNumber(text, value) || !std::isfinite(value)) return false;
      out = value;
      return true;
    }
    case SettingType::Bool:
      if (text == "true" || text == "1") {
        out = true;
      } else if (text == "false" || text == "0") {
        out = false;
      } else {
        return false;
      }
      return true;
  }
  return false;
}

// Names what was found in the file, in the same words SettingTypeName uses for what was expected,
// so both fit into one message.
std::string_view NodeTypeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      return "text";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a number";
    case toml::node_type::boolean:
      return "true or false";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::table:
      return "a table";
    default:
      return "a date or time";
  }
}

// Reads a TOML value as the setting's type. Integers are accepted where a number is expected.
bool ConvertNode(SettingType type, const toml::node& node, SettingValue& out) {
  switch (type) {
    case SettingType::String:
      if (const auto* text = node.as_string()) {
        out = text->get();
        return true;
      }
      return false;
    case SettingType::Int:
      if (const auto* integer = node.as_integer()) {
        // TOML integers have 64 bits. The range is checked before the cast, so 3000000000 is
        // refused rather than turned into some other int.
        const int64_t value = integer->get();
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
          return false;
        }
        out = static_cast<int>(value);
        return true;
      }
      return false;
    case SettingType::Float:
      if (const auto* number = node.as_floating_point()) {
        // A finite double can still be beyond a float (1e39 would become infinity).
        if (!std::isfinite(number->get()) || std::fabs(number->get()) > std::numeric_limits<float>::max()) return false;
        out = static_cast<float>(number->get());
        return true;
      }
      if (const auto* integer = node.as_integer()) {
        // No range check is needed: the largest 64-bit integer, about 9.2e18, is far below the
        // float limit of about 3.4e38. Large values are rounded to the nearest float.
        out = static_cast<float>(integer->get());
        return true;
      }
      return false;
    case SettingType::Bool:
      if (const auto* flag = node.as_boolean()) {
        out = flag->get();
        return true;
      }
      return false;
  }
  return false;
}

// The deepest nesting of a TOML text: dotted parts of a key or table header on one line plus
// the open brackets and braces, counted outside strings and comments. toml++ recurses on
// each, so a hostile file could exhaust the stack.
int TomlNesting(std::string_view text) {
  // `open` carries on across lines because arrays may span them, while `dots` starts again on each
  // line. For the header [a.b.c] the bracket gives 1 and the two dots raise the sum to 3, which
  // becomes `deepest`; the closing bracket lowers only `open`.
  int deepest = 0, open = 0, dots = 0;
  char quote = 0;
  bool comment = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      comment = false;
      dots = 0;
      if (quote && i + 1 < text.size()) continue;  // a multi-line string goes on
      continue;
    }
    if (comment) continue;
    if (quote) {
      // A backslash escapes the next character only in double-quoted strings, so \" does not end
      // one. In single-quoted TOML strings a backslash is plain text.
      if (c == '\\' && quote == '"')
        ++i;
      else if (c == quote)
        quote = 0;
      continue;
    }
    if (c == '"' || c == '\'')
      quote = c;
    else if (c == '#')
      comment = true;
    else if (c == '.')
      ++dots;
    else if (c == '[' || c == '{')
      ++open;
    else if ((c == ']' || c == '}') && open > 0)
      --open;
    deepest = std::max(deepest, open + dots);
  }
  return deepest;
}

// The line is kept as a number beside the text because faults are found in key order and sorted by
// line before they are reported.
struct FileFault {
  uint32_t line;
  std::string text;
};

// A converted and range-checked value, held back until the whole file has passed.
struct FileValue {
  std::string key;
  SettingValue value;
};

}  // namespace

std::string_view SettingTypeName(SettingType type) {
  switch (type) {
    case SettingType::String:
      return "text";
    case SettingType::Int:
      return "an integer";
    case SettingType::Float:
      return "a number";
    case SettingType::Bool:
      return "true or false";
  }
  return "?";
}

// The first call constructs the object and so runs the checks of both tables. No lock guards the
// entries, so changing settings while another thread reads them needs ordering by the caller.
Settings& Settings::Get() {
  static Settings settings;
  return settings;
}

Settings::Settings() { ResetToDefaults(); }

// Rebuilds every entry from the default table and then attaches the ranges, which need the entries
// to exist. Values from a file or from Set are lost. A mistake in either table ends the program
// here, at the first use of the settings, rather than when the faulty key is read.
void Settings::ResetToDefaults() {
  entries_.clear();
  for (const SettingDefault& info : SettingDefaults()) {
    SettingValue value;
    if (!ParseValue(info.type, info.defaultText, value)) {
      ProgrammerError(Format("the default \"{}\" of setting '{}' is not {}; fix SettingsDefaults.cpp", info.defaultText,
                             info.key, SettingTypeName(info.type)));
    }
    // emplace leaves an existing key alone and reports false, which is how a duplicate row is
    // noticed. The entry keeps a pointer to its table row, so the table has to outlive the
    // settings.
    if (!entries_.emplace(std::string(info.key), Entry{&info, std::move(value)}).second) {
      ProgrammerError(Format("setting '{}' is listed twice in SettingsDefaults.cpp", info.key));
    }
  }
  for (const SettingRange& range : SettingRanges()) {
    const auto it = entries_.find(range.key);
    if (it == entries_.end() || it->second.info->type == SettingType::String ||
        it->second.info->type == SettingType::Bool)
      ProgrammerError(Format("the range of '{}' in SettingRanges.cpp names no number setting", range.key));
    // The range has to be attached before the check below, since RangeFault accepts any value for
    // an entry without one.
    it->second.range = &range;
    if (!RangeFault(it->second, it->second.value).empty())
      ProgrammerError(Format("the default of setting '{}' is outside its range; fix SettingRanges.cpp", range.key));
  }
}

// Reads the file and leaves limits, parsing and applying to LoadText. A missing file counts as
// success and leaves the current values as they are.
bool Settings::LoadFile(const fs::path& path, std::string* error) {
  const std::string name = path.string();
  auto refuse = [&](const std::string& text) {
    if (error) *error = Format("{}: {}", name, text);
    return false;
  };
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // Tested before `ec`, because status can set an error code for a missing file as well.
  if (status.type() == fs::file_type::not_found) return true;
  if (ec) return refuse(Format("cannot read the settings file: {}", ec.message()));
  // Keeps folders, pipes and devices away from the read below, which could otherwise fail oddly or
  // wait without end.
  if (status.type() != fs::file_type::regular) return refuse("cannot read the settings file: it is not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) return refuse(Format("cannot read the settings file: {}", std::strerror(errno)));
  // One byte more than the limit is requested, so that LoadText can tell a file of exactly 1048576
  // bytes, which is accepted, from a longer one, without reading all of the latter.
  std::string text(kMaxSettingsFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer sets the stream's eof and fail flags in the normal course of
  // things, so only the bad flag means a read error. gcount then gives the true length.
  if (in.bad()) return refuse(Format("cannot read the settings file: {}", std::strerror(errno)));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return LoadText(text, name, error);
}

// Works in two passes: the first converts and checks every value and collects all faults, the
// second stores the values only if there were none. Keys the text does not mention keep their
// current value, so defaults or earlier loads show through.
bool Settings::LoadText(std::string_view text, const std::string& name, std::string* error) {
  auto refuse = [&](const std::string& problem) {
    if (error) *error = Format("{}: {}", name, problem);
    return false;
  };
  if (text.size() > kMaxSettingsFileBytes)
    return refuse(Format("the settings file is larger than {} KiB; it was not read", kMaxSettingsFileBytes / 1024));
  if (TomlNesting(text) > kMaxSettingsNesting)
    return refuse(Format("the settings file nests keys or tables more than {} levels deep; it was not read",
                         kMaxSettingsNesting));

  toml::table root;
  try {
    root = toml::parse(text, name);
  } catch (const toml::parse_error& e) {
    if (error) {
      *error = Format("{}:{}: {}", name, e.source().begin.line, e.description());
    }
    return false;
  }

  std::vector<FileFault> faults;
  std::vector<FileValue> values;
  // The lambda receives itself as `self` because it cannot name itself in order to recurse. With
  // latency = 2 under [ads.sim], the prefix grows from "" to "ads" to "ads.sim", and the key
  // looked up is "ads.sim.latency".
  auto visit = [&](auto& self, const toml::table& table, const std::string& prefix) -> void {
    for (const auto& [part, node] : table) {
      const std::string key = prefix.empty() ? std::string(part.str()) : prefix + "." + std::string(part.str());
      const uint32_t line = node.source().begin.line;
      if (const auto* inner = node.as_table()) {
        self(self, *inner, key);
        continue;
      }
      const auto it = entries_.find(key);
      if (it == entries_.end()) {
        faults.push_back({line, Format("unknown setting '{}'", key)});
        continue;
      }
      SettingValue value;
      const SettingType type = it->second.info->type;
      if (!ConvertNode(type, node, value)) {
        // Only a value of the right kind that does not fit can fail with a matching kind.
        const bool sameKind =
            (type == SettingType::Int && node.is_integer()) || (type == SettingType::Float && node.is_floating_point());
        faults.push_back({line, Format("setting '{}' expects {}, found {}", key, SettingTypeName(type),
                                       sameKind ? "a value out of range" : NodeTypeName(node))});
        continue;
      }
      // Runs after conversion because the range applies to the typed value. An ads.sim.latency of
      // 61 converts well but is turned down here, its upper end being 60.
      if (std::string fault = RangeFault(it->second, value); !fault.empty()) {
        faults.push_back({line, Format("setting '{}' {}", key, fault)});
        continue;
      }
      values.push_back({key, std::move(value)});
    }
  };
  visit(visit, root, "");

  if (!faults.empty()) {
    // Tables are walked in key order, not file order, so the faults are put in line order for the
    // reader. The stable sort keeps faults on the same line in the order they were found.
    std::stable_sort(faults.begin(), faults.end(),
                     [](const FileFault& a, const FileFault& b) { return a.line < b.line; });
    if (error) {
      error->clear();
      for (const FileFault& fault : faults) {
        if (!error->empty()) *error += '\n';
        *error += Format("{}:{}: {}", name, fault.line, fault.text);
      }
    }
    return false;
  }
  // The lookup cannot miss: each key was found in entries_ during the visit and nothing has been
  // removed since.
  for (FileValue& v : values) entries_.find(v.key)->second.value = std::move(v.value);
  return true;
}

bool Settings::Set(std::string_view key, std::string_view value, std::string* error) {
  const auto it = entries_.find(key);
  if (it == entries_.end()) {
    if (error) *error = Format("unknown setting '{}'", EchoText(key));
    return false;
  }
  // Parsed into a local first, so the stored value stays as it was if the type or the range check
  // fails.
  SettingValue parsed;
  const SettingType type = it->second.info->type;
  if (!ParseValue(type, value, parsed)) {
    if (error) {
      *error = Format("setting '{}' expects {}, got '{}'", key, SettingTypeName(type), EchoText(value));
    }
    return false;
  }
  if (std::string fault = RangeFault(it->second, parsed); !fault.empty()) {
    if (error) *error = Format("setting '{}' {}, got '{}'", key, fault, EchoText(value));
    return false;
  }
  it->second.value = std::move(parsed);
  return true;
}

// Ints and floats are both compared as double, which holds either exactly. Entries without a
// range, and values that are not numbers, have no fault.
std::string Settings::RangeFault(const Entry& entry, const SettingValue& value) {
  if (!entry.range) return {};
  double number = 0;
  if (const int* i = std::get_if<int>(&value))
    number = *i;
  else if (const float* f = std::get_if<float>(&value))
    number = *f;
  else
    return {};
  // Written as a test for being inside, so a NaN, for which both comparisons are false, would
  // count as a fault.
  if (number >= entry.range->min && number <= entry.range->max) return {};
  auto text = [](double d) {
    std::string t = Format("{}", d);
    return t;
  };
  return Format("must be from {} to {}", text(entry.range->min), text(entry.range->max));
}

// The type has to match exactly; even reading an Int setting with Float ends the program. After
// this check the std::get in the getters cannot throw, as an entry always holds the alternative of
// its type.
const Settings::Entry& Settings::Find(std::string_view key, SettingType type) const {
  const auto it = entries_.find(key);
  if (it == entries_.end()) {
    ProgrammerError(Format("no setting '{}'; add it to the table in SettingsDefaults.cpp", key));
  }
  if (it->second.info->type != type) {
    ProgrammerError(Format("setting '{}' holds {}, not {}; use the getter of its type", key,
                           SettingTypeName(it->second.info->type), SettingTypeName(type)));
  }
  return it->second;
}

std::string Settings::String(std::string_view key) const {
  const Entry& entry = Find(key, SettingType::String);
  const std::string& value = std::get<std::string>(entry.value);
  if (value.empty() && entry.info->whenEmpty) return entry.info->whenEmpty();
  return value;
}

int Settings::Int(std::string_view key) const { return std::get<int>(Find(key, SettingType::Int).value); }

float Settings::Float(std::string_view key) const { return std::get<float>(Find(key, SettingType::Float).value); }

bool Settings::Bool(std::string_view key) const { return std::get<bool>(Find(key, SettingType::Bool).value); }

std::vector<SettingInfo> Settings::All() const {
  std::vector<SettingInfo> all;
  all.reserve(entries_.size());
  for (const auto& [key, entry] : entries_) {
    SettingValue value = entry.info->type == SettingType::String ? SettingValue(String(key)) : entry.value;
    all.push_back({key, entry.info->type, std::move(value), std::string(entry.info->defaultText),
                   std::string(entry.info->meaning)});
  }
  return all;
}

std::string Setting::String(std::string_view key) { return Settings::Get().String(key); }
int Setting::Int(std::string_view key) { return Settings::Get().Int(key); }
float Setting::Float(std::string_view key) { return Settings::Get().Float(key); }
bool Setting::Bool(std::string_view key) { return Settings::Get().Bool(key); }

}  // namespace tw
