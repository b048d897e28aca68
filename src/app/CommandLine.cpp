// Command-line flags: one table drives both the parser and the help text.
#include "app/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

#include "platform/format.h"

namespace tw {
namespace {

// Accepts text only if all of it is one number within the inclusive bounds. from_chars skips no
// blanks and takes no plus sign, and it stops at the first character that does not fit, so the
// check on `end` refuses "12x". With bounds 1 and 36, "36" passes while "37", "+3" and "" fail. On
// failure `out` keeps its old value.
template <typename T>
bool ParseInRange(std::string_view text, T low, T high, T& out) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return false;
  }
  out = value;
  return true;
}

bool EndsWithPng(std::string_view name) {
  // At least one character must precede the ending: ".png" alone is refused, "a.png" passes.
  if (name.size() <= 4) return false;
  std::string ending(name.substr(name.size() - 4));
  // Setting bit 0x20 turns an ASCII capital into its small letter ('P' 0x50 becomes 'p' 0x70) and
  // leaves '.' (0x2E) as it is, so ".PNG" passes too.
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](unsigned char c) { return static_cast<char>(c | 0x20); });
  return ending == ".png";
}

// Preference keys as the game writes them ("LaunchAdStatusInRemoteConfig", "TarnwickNoAds").
constexpr std::size_t kMaxPrefKey = 64;
bool ValidPrefKey(std::string_view key) {
  if (key.empty() || key.size() > kMaxPrefKey) return false;
  return std::all_of(key.begin(), key.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
  });
}

// Applies a flag's value; returns false with `problem` saying what was expected.
using Apply = bool (*)(CommandLine& out, std::string_view value, std::string& problem);

// One row of the table. ParseCommandLine calls apply only after its own check for a missing value,
// so a flag with a valueName gets non-empty text and a switch gets an empty one.
struct Flag {
  std::string_view name;
  std::string_view shortName;
  std::string_view valueName;  // empty for a switch
  std::string_view help;
  Apply apply;
};

// The help text lists the flags in this order. In a switch, `return out.help = true` both stores
// the value and reports success; in the other rows `x = v, true` stores first and then yields
// true.
const Flag kFlags[] = {
    {"--help", "-h", "", "show this help and exit",
     [](CommandLine& out, std::string_view, std::string&) { return out.help = true; }},
    {"--headless", "", "", "run without a window: offscreen rendering, silent audio",
     [](CommandLine& out, std::string_view, std::string&) { return out.headless = true; }},
    {"--scene", "", "N", "start in scene N: 0 home, 1 level select, 2 level (default 0)",
     [](CommandLine& out, std::string_view v, std::string& problem) {
       // Parses straight into the result, which is sound because ParseInRange writes only on
       // success.
       if (ParseInRange(v, 0, 2, out.scene)) return true;
       problem = Format("expected a scene index from 0 to 2, got '{}'", v);
       return false;
     }},
    {"--level", "", "N", "play level N, 1 to 36",
     [](CommandLine& out, std::string_view v, std::string& problem) {
       int level = 0;
       if (ParseInRange(v, 1, 36, level)) return out.level = level, true;
       problem = Format("expected a level number from 1 to 36, got '{}'", v);
       return false;
     }},
    {"--frames", "", "N", "stop after N frames",
     [](CommandLine& out, std::string_view v, std::string& problem) {
       long frames = 0;
       // The upper bound is the type's own maximum, so what gets refused is zero, negative
       // numbers, text that is no number and values too large for a long.
       if (ParseInRange(v, 1L, std::numeric_limits<long>::max(), frames)) {
         return out.frames = frames, true;
       }
       problem = Format("expected a frame count above 0, got '{}'", v);
       return false;
     }},
    {"--data-dir", "", "DIR", "keep preferences and caches in DIR",
     [](CommandLine& out, std::string_view v, std::string&) { return out.dataDir = v, true; }},
    {"--report", "", "FILE", "write a JSON report of the end state to FILE",
     [](CommandLine& out, std::string_view v, std::string&) { return out.reportPath = v, true; }},
    {"--screenshot", "", "FILE", "save the last frame as a PNG image (FILE ends in .png)",
     [](CommandLine& out, std::string_view v, std::string& problem) {
       if (EndsWithPng(v)) return out.screenshotPath = v, true;
       problem = Format("expected a file name ending in .png, got '{}'", v);
       return false;
     }},
    {"--input", "", "FILE", "replay the scripted input in FILE",
     [](CommandLine& out, std::string_view v, std::string&) { return out.inputPath = v, true; }},
    {"--record", "", "FILE", "record this run's input to FILE",
     [](CommandLine& out, std::string_view v, std::string&) { return out.recordPath = v, true; }},
    {"--first-frame-fd", "", "FD",
     "write one byte to the open descriptor FD once the first frame is presented, then close it",
     [](CommandLine& out, std::string_view v, std::string& problem) {
       int fd = 0;
       // 0 to 2 are the terminal's; a caller hands a pipe on a descriptor of its own.
       if (ParseInRange(v, 3, std::numeric_limits<int>::max(), fd)) return out.firstFrameFd = fd, true;
       problem = Format("expected an open file descriptor number from 3 up, got '{}'", v);
       return false;
     }},
    {"--throws", "", "TEXT", "play the throws described by TEXT",
     [](CommandLine& out, std::string_view v, std::string&) { return out.throws = std::string(v), true; }},
    {"--set", "", "KEY=VALUE", "override a setting (repeatable)",
     [](CommandLine& out, std::string_view v, std::string& problem) {
       const auto equals = v.find('=');
       // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c". An empty key is
       // refused, while "a=" is accepted with an empty value.
       if (equals == std::string_view::npos || equals == 0) {
         problem = Format("expected key=value, got '{}'", v);
         return false;
       }
       // Repeated flags are appended in the order given, even for the same key.
       out.sets.emplace_back(std::string(v.substr(0, equals)), std::string(v.substr(equals + 1)));
       return true;
     }},
    {"--pref", "", "KEY=INT", "store INT under the preference KEY before the first scene (repeatable)",
     [](CommandLine& out, std::string_view v, std::string& problem) {
       const auto equals = v.find('=');
       // Without an '=' the position is npos and the key is the whole text; the test below refuses
       // that case before the key is used.
       const std::string_view key = v.substr(0, equals);
       int value = 0;
       if (equals == std::string_view::npos || !ValidPrefKey(key)) {
         problem =
             Format("expected KEY=INT with a key of 1 to {} letters, digits, '_' or '.', got '{}'", kMaxPrefKey, v);
         return false;
       }
       // Negative values are allowed, so "k=-5" stores -5; "k=" fails because there are no digits
       // to read.
       if (!ParseInRange(v.substr(equals + 1), std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                         value)) {
         problem = Format("the value of {} must be a whole number from {} to {}, got '{}'", key,
                          std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v.substr(equals + 1));
         return false;
       }
       out.prefs.emplace_back(std::string(key), value);
       return true;
     }},
};

const Flag* FindFlag(std::string_view name) {
  for (const Flag& flag : kFlags) {
    // The emptiness test keeps flags without a short form from matching an empty name.
    if (flag.name == name || (!flag.shortName.empty() && flag.shortName == name)) return &flag;
  }
  return nullptr;
}

}  // namespace

// Starts from default values and stops at the first problem, returning false with `error` set. By
// then `out` already holds the flags that came before, so use it only when the result is true.
// When a flag with a single value is repeated, the last one wins.
bool ParseCommandLine(int argc, char** argv, CommandLine& out, std::string& error) {
  out = CommandLine{};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Refuses an empty argument and a lone "-" as well as plain words; there are no positional
    // arguments.
    if (arg.size() < 2 || arg[0] != '-') {
      error = Format("unexpected argument '{}'", arg);
      return false;
    }
    // Only long options can carry a value after '='. "-h=x" is looked up as a whole and reported
    // as unknown. Cutting at the first '=' leaves "--set=a=b" with the value "a=b".
    const auto equals = arg.starts_with("--") ? arg.find('=') : std::string_view::npos;
    const std::string_view name = arg.substr(0, equals);
    const Flag* flag = FindFlag(name);
    if (!flag) {
      error = Format("unknown option '{}'", name);
      return false;
    }

    std::string_view value;
    if (flag->valueName.empty()) {
      if (equals != std::string_view::npos) {
        error = Format("{}: takes no value", flag->name);
        return false;
      }
    } else if (equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < argc && !std::string_view(argv[i + 1]).starts_with("--")) {
      // The next argument is taken as the value unless it starts with "--", and the extra step
      // keeps the loop from reading it again. So "--level --headless" is a missing value, while
      // one starting with a single dash, such as "-3", goes to the flag's own check.
      value = argv[++i];
    }
    // Catches "--level=" as well as a flag left without a following value.
    if (!flag->valueName.empty() && value.empty()) {
      error = Format("{}: missing value {}", flag->name, flag->valueName);
      return false;
    }

    std::string problem;
    if (!flag->apply(out, value, problem)) {
      error = Format("{}: {}", flag->name, problem);
      return false;
    }
  }
  return true;
}

std::string HelpText() {
  std::string text =
      "Usage: tarnwick [options]\n"
      "Tarnwick: sling the ball, knock the bottles off their stands.\n\n"
      "Options:\n";
  size_t width = 0;
  auto label = [](const Flag& flag) {
    // The four blanks are as wide as "-h, ", so the long names line up.
    std::string s = flag.shortName.empty() ? "    " : std::string(flag.shortName) + ", ";
    s += flag.name;
    if (!flag.valueName.empty()) s += " " + std::string(flag.valueName);
    return s;
  };
  // A first pass finds the widest label, since padding needs it before any line is written.
  for (const Flag& flag : kFlags) width = std::max(width, label(flag).size());
  for (const Flag& flag : kFlags) {
    std::string line = "  " + label(flag);
    // The line already has two leading blanks, so width + 4 leaves two blanks between the widest
    // label and its help text, and more after shorter ones.
    line.resize(width + 4, ' ');
    text += line + std::string(flag.help) + "\n";
  }
  text +=
      "\nEvery option with a value also takes it as --option=value.\n"
      "Settings come from their built-in defaults, then tarnwick.toml in $XDG_CONFIG_HOME/tarnwick\n"
      "(default ~/.config/tarnwick), then --set.\n";
  return text;
}

}  // namespace tw
