// Command-line parsing: accepted argument lists, and one clear error for each bad one.
#include <gtest/gtest.h>

#include <sstream>
#include <tuple>

#include "app/CommandLine.h"

namespace tw {
namespace {

// Parses `args` as if they followed the program name.
bool Parse(std::vector<std::string> args, CommandLine& out, std::string& error) {
  // The list is a by-value copy, so the caller's case stays as written, and its strings live until
  // the parser returns.
  args.insert(args.begin(), "tarnwick");
  std::vector<char*> argv;
  // The pointers are taken only after the insert above, which moves the strings and would leave
  // earlier pointers stale.
  for (std::string& arg : args) argv.push_back(arg.data());
  // A null pointer ends argv, as it does for main. argc is taken from args, so the null is not
  // counted.
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(args.size()), argv.data(), out, error);
}

// Ties the fields into a tuple of references, so that two command lines compare field by field and
// print on a mismatch. Both objects must outlive the comparison. A new option's field has to be
// added here, or the accepting test cannot notice a wrong value in it.
auto Fields(const CommandLine& c) {
  return std::tie(c.help, c.headless, c.scene, c.level, c.frames, c.dataDir, c.reportPath, c.screenshotPath,
                  c.inputPath, c.recordPath, c.firstFrameFd, c.throws, c.sets, c.prefs);
}

// Each case states the whole result: a field it does not name must come out at its default, so a
// flag that also changes something else fails here.
TEST(CommandLine, AcceptsEveryFlagInBothForms) {
  struct Case {
    std::vector<std::string> args;
    CommandLine expected;
  };
  // Some rows pin rules that are easy to break. 9000000000 frames do not fit in 32 bits. Only the
  // first '=' after a key splits it from its value, so "ads.sim.failure=a=b" gives the value
  // "a=b", and a value for --set may be empty. A repeated --scene keeps the last one, while
  // repeated --pref entries all stay, in order.
  const Case cases[] = {
      {{}, {}},
      {{"--help"}, {.help = true}},
      {{"-h"}, {.help = true}},
      {{"--headless", "--scene", "2", "--level=36"}, {.headless = true, .scene = 2, .level = 36}},
      {{"--scene=0", "--level", "1", "--frames", "600"}, {.level = 1, .frames = 600}},
      {{"--frames=9000000000"}, {.frames = 9000000000L}},
      {{"--data-dir", "/tmp/d", "--report=r.json", "--screenshot", "shot.PNG"},
       {.dataDir = "/tmp/d", .reportPath = "r.json", .screenshotPath = "shot.PNG"}},
      {{"--input", "in.txt", "--record=out.txt", "--throws", "1.5,-2;0.3,4"},
       {.inputPath = "in.txt", .recordPath = "out.txt", .throws = "1.5,-2;0.3,4"}},
      {{"--throws=-1,2"}, {.throws = "-1,2"}},
      {{"--first-frame-fd", "3"}, {.firstFrameFd = 3}},
      {{"--first-frame-fd=250"}, {.firstFrameFd = 250}},
      {{"--set", "window.width=720", "--set=ads.sim.failure=a=b", "--set", "data_dir="},
       {.sets = {{"window.width", "720"}, {"ads.sim.failure", "a=b"}, {"data_dir", ""}}}},
      {{"--scene", "1", "--scene", "2"}, {.scene = 2}},
      {{"--pref", "Policy=1", "--pref=LaunchAdStatusInRemoteConfig=-2", "--pref", "Policy=0"},
       {.prefs = {{"Policy", 1}, {"LaunchAdStatusInRemoteConfig", -2}, {"Policy", 0}}}},
      {{"--pref", "a.b_9=2147483647"}, {.prefs = {{"a.b_9", 2147483647}}}},
  };
  for (const Case& c : cases) {
    CommandLine parsed;
    parsed.scene = 99;  // the parser must start from the defaults
    std::string error;
    // A failed expectation does not end the loop, so one run reports every bad row.
    EXPECT_TRUE(Parse(c.args, parsed, error)) << error;
    EXPECT_EQ(Fields(parsed), Fields(c.expected)) << testing::PrintToString(c.args);
  }
}

// The messages are compared as whole strings, so rewording one in the parser means changing its
// rows here.
TEST(CommandLine, RejectsBadArgumentsNamingTheFlag) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Ranges are tried just outside their ends: levels 0 and 37 around 1 to 36, a key of 65 letters
  // against a limit of 64, and 2147483648, one past the largest 32-bit int. "--level --headless"
  // must report a missing value and not take the next flag as the number.
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--bogus=3"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"level"}, "unexpected argument 'level'"},
      {{"--scene"}, "--scene: missing value N"},
      {{"--scene", "3"}, "--scene: expected a scene index from 0 to 2, got '3'"},
      {{"--scene=one"}, "--scene: expected a scene index from 0 to 2, got 'one'"},
      {{"--level", "0"}, "--level: expected a level number from 1 to 36, got '0'"},
      {{"--level", "37"}, "--level: expected a level number from 1 to 36, got '37'"},
      {{"--level", "5x"}, "--level: expected a level number from 1 to 36, got '5x'"},
      {{"--level", "--headless"}, "--level: missing value N"},
      {{"--frames", "0"}, "--frames: expected a frame count above 0, got '0'"},
      {{"--frames=-5"}, "--frames: expected a frame count above 0, got '-5'"},
      {{"--data-dir="}, "--data-dir: missing value DIR"},
      {{"--first-frame-fd", "2"}, "--first-frame-fd: expected an open file descriptor number from 3 up, got '2'"},
      {{"--first-frame-fd=x"}, "--first-frame-fd: expected an open file descriptor number from 3 up, got 'x'"},
      {{"--screenshot", "shot.jpg"}, "--screenshot: expected a file name ending in .png, got 'shot.jpg'"},
      {{"--screenshot=.png"}, "--screenshot: expected a file name ending in .png, got '.png'"},
      {{"--set", "window.width"}, "--set: expected key=value, got 'window.width'"},
      {{"--set==5"}, "--set: expected key=value, got '=5'"},
      {{"--set"}, "--set: missing value KEY=VALUE"},
      {{"--headless=yes"}, "--headless: takes no value"},
      {{"--headless", "--report"}, "--report: missing value FILE"},
      {{"--pref"}, "--pref: missing value KEY=INT"},
      {{"--pref", "Policy"},
       "--pref: expected KEY=INT with a key of 1 to 64 letters, digits, '_' or '.', got 'Policy'"},
      {{"--pref", "=1"}, "--pref: expected KEY=INT with a key of 1 to 64 letters, digits, '_' or '.', got '=1'"},
      {{"--pref", "Pol icy=1"},
       "--pref: expected KEY=INT with a key of 1 to 64 letters, digits, '_' or '.', got 'Pol icy=1'"},
      {{"--pref", std::string(65, 'K') + "=1"},
       "--pref: expected KEY=INT with a key of 1 to 64 letters, digits, '_' or '.', got '" + std::string(65, 'K') +
           "=1'"},
      {{"--pref", "Policy=yes"},
       "--pref: the value of Policy must be a whole number from -2147483648 to 2147483647, got 'yes'"},
      {{"--pref", "Policy=1.5"},
       "--pref: the value of Policy must be a whole number from -2147483648 to 2147483647, got '1.5'"},
      {{"--pref", "Policy=2147483648"},
       "--pref: the value of Policy must be a whole number from -2147483648 to 2147483647, got '2147483648'"},
      {{"--pref", "Policy="},
       "--pref: the value of Policy must be a whole number from -2147483648 to 2147483647, got ''"},
  };
  for (const Case& c : cases) {
    CommandLine parsed;
    std::string error;
    EXPECT_FALSE(Parse(c.args, parsed, error)) << testing::PrintToString(c.args);
    EXPECT_EQ(error, c.error) << testing::PrintToString(c.args);
  }
}

// Runs the flags found in the help text through the parser, so an option that is described but not
// parsed fails here.
TEST(CommandLine, HelpListsEachFlagOnceAndTheParserKnowsIt) {
  std::istringstream help(HelpText());
  int flags = 0;
  for (std::string line; std::getline(help, line);) {
    const auto start = line.find("--");
    // rfind from position 0 can match only at the start, so it asks whether the line begins with
    // two spaces. Lines without that indent or without "--" are not option lines.
    if (line.rfind("  ", 0) != 0 || start == std::string::npos) continue;
    // The flag ends at the next space: in "  -h, --help  text" it starts at 6, the space is at 12,
    // and the 6 characters are "--help". With no space after it, the huge npos length takes the
    // rest of the line.
    const std::string flag = line.substr(start, line.find(' ', start) - start);
    CommandLine parsed;
    std::string error;
    // The result is ignored, since a flag that needs a value rightly fails when given alone. Only
    // an "unknown option" error counts against it.
    Parse({flag}, parsed, error);
    EXPECT_EQ(error.find("unknown option"), std::string::npos) << flag;
    ++flags;
  }
  // Catches an option line that was dropped or listed twice; adding an option means raising this
  // number.
  EXPECT_EQ(flags, 14);
}

}  // namespace
}  // namespace tw
