// The program's command line: what to run (scene, level, frames) and where files go.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tw {

struct CommandLine {
  bool help = false;
  bool headless = false;                                  // no window, offscreen rendering and silent audio
  int scene = 0;                                          // build index to start in, 0..2
  std::optional<int> level;                               // level to play, 1..36
  std::optional<long> frames;                             // stop after this many frames (> 0)
  std::string dataDir;                                    // empty: the data_dir setting, then the XDG default
  std::string reportPath;                                 // JSON report of the end state
  std::string screenshotPath;                             // PNG of the last frame
  std::string inputPath;                                  // scripted input to replay
  std::string recordPath;                                 // where to record the input of this run
  std::optional<int> firstFrameFd;                        // gets one byte once the first frame is on screen
  std::optional<std::string> throws;                      // throws to play, as text
  std::vector<std::pair<std::string, std::string>> sets;  // --set key=value, in order
  std::vector<std::pair<std::string, int>> prefs;         // --pref KEY=INT, in order
};

// Parses argv[1..argc-1]. Every flag with a value takes it as the next argument or after '='
// (--scene 2, --scene=2). On a fault returns false and sets `error` to one line naming the
// flag, without a program-name prefix.
bool ParseCommandLine(int argc, char** argv, CommandLine& out, std::string& error);

// Usage line and one line per flag.
std::string HelpText();

}  // namespace tw
