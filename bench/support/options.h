// What bench/run hands every benchmark program, the same way for all of them, so a new
// file under bench/ is run without bench/run knowing its name: environment variables,
// each of which a command-line flag overrides.
//
//   TW_BENCH_GAME   --game PATH   the release game binary (build-bench/tarnwick)
//   TW_BENCH_BARE   --bare PATH   a bare SDL program that opens a window and presents once
//   TW_BENCH_QUICK  --quick       fewer rounds (a look that it runs, not a figure to trust)
//   DISPLAY                       the virtual display for windowed runs (bench/run starts one)
//
// Google Benchmark's own flags are left in argv for it; TW_BENCH_MIN_TIME (seconds per case)
// becomes its --benchmark_min_time when that flag is not given.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Options {
  std::string game;  // empty when not given
  std::string bare;
  bool quick = false;
  bool display = false;  // an X display to open windows on
  // Flags this program reads itself (`--levels 1-3`): name and value, in the order given.
  std::vector<std::pair<std::string, std::string>> own;
  // Everything else, for Google Benchmark (the program's name first).
  std::vector<std::string> rest;

  // The value of an own flag, or `fallback`.
  std::string Own(const std::string& name, const std::string& fallback = "") const;
  int OwnInt(const std::string& name, int fallback) const;
  bool Has(const std::string& name) const;
};

// Reads the environment and the command line: the harness's flags, and the names in
// `ownFlags` (each followed by a value) or `ownSwitches` (alone); the rest goes to `rest`.
Options ReadOptions(int argc, char** argv, const std::vector<std::string>& ownFlags = {},
                    const std::vector<std::string>& ownSwitches = {});

// Runs the Google Benchmark cases registered in this program with the flags in `rest`.
// False when they hold flags nobody knows.
bool RunRegisteredBenchmarks(const Options& options);

// A temporary folder of its own, removed with everything in it when this goes away.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace bench
