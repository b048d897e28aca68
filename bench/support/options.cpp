/*
 * Gathers a benchmark program's settings and manages its temporary folders. ReadOptions takes the
 * environment first and then walks the command line, so a flag overrides its variable; what it
 * does not recognise is kept in `rest`, which RunRegisteredBenchmarks later hands to Google
 * Benchmark. Own, OwnInt and Has look up the program's own flags in the pairs ReadOptions stored.
 */
#include "support/options.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace bench {

namespace {
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
bool Listed(const std::vector<std::string>& names, const std::string& a) {
  return std::find(names.begin(), names.end(), a) != names.end();
}
}  // namespace

std::string Options::Own(const std::string& name, const std::string& fallback) const {
  // Searched from the back, so the last of a repeated flag wins: `--levels 1 --levels 2` gives 2.
  for (auto it = own.rbegin(); it != own.rend(); ++it)
    if (it->first == name) return it->second;
  return fallback;
}

int Options::OwnInt(const std::string& name, int fallback) const {
  const std::string v = Own(name);
  if (v.empty()) return fallback;
  char* end = nullptr;
  const long n = std::strtol(v.c_str(), &end, 10);
  // The whole text must be a number from 1 to 999999; "12x", "0" and "-3" all give the fallback.
  return end && *end == '\0' && n > 0 && n < 1000000 ? static_cast<int>(n) : fallback;
}

bool Options::Has(const std::string& name) const {
  return std::any_of(own.begin(), own.end(), [&](const auto& p) { return p.first == name; });
}

Options ReadOptions(int argc, char** argv, const std::vector<std::string>& ownFlags,
                    const std::vector<std::string>& ownSwitches) {
  Options o;
  o.game = Env("TW_BENCH_GAME");
  o.bare = Env("TW_BENCH_BARE");
  o.quick = !Env("TW_BENCH_QUICK").empty() && Env("TW_BENCH_QUICK") != "0";
  o.display = !Env("DISPLAY").empty();
  o.rest.push_back(argc > 0 ? argv[0] : "bench");
  bool minTimeGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A flag that takes a value falls through to `rest` when it is the last argument.
    if (a == "--game" && i + 1 < argc) {
      o.game = argv[++i];
    } else if (a == "--bare" && i + 1 < argc) {
      o.bare = argv[++i];
    } else if (a == "--quick") {
      o.quick = true;
    } else if (Listed(ownSwitches, a)) {
      o.own.emplace_back(a, "1");
    } else if (Listed(ownFlags, a) && i + 1 < argc) {
      o.own.emplace_back(a, argv[++i]);
    } else {
      minTimeGiven = minTimeGiven || a.rfind("--benchmark_min_time", 0) == 0;
      o.rest.push_back(a);
    }
  }
  const std::string envMin = Env("TW_BENCH_MIN_TIME");
  if (!minTimeGiven && !envMin.empty()) o.rest.push_back("--benchmark_min_time=" + envMin);
  return o;
}

bool RunRegisteredBenchmarks(const Options& options) {
  std::vector<std::string> args = options.rest;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(args.size());
  // Initialize removes the flags it knows and lowers argc, so what remains is unrecognised.
  benchmark::Initialize(&argc, argv.data());
  if (benchmark::ReportUnrecognizedArguments(argc, argv.data())) return false;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return true;
}

TempDir::TempDir(const std::string& prefix) {
  std::random_device rd;
  const auto dir = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  path_ = dir.string();
}

TempDir::~TempDir() {
  // With an error_code, a file system error is not thrown out of the destructor; the folder may
  // then stay behind.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace bench
