// Resident memory over a long session of play: the home screen, the level select, then 200
// level loads in one process (levels 1 to 36 in turn, as Next and Retry load them, headless
// with the renderer on), each played with its first stored throw and a second of the flight;
// read after load 20 and after load 200; memory that grows with the loads is a leak. The
// program is linked as the game is (no adapter linked in: the modules are loaded when the
// game uses them), so what is resident is what a player's process holds.
//
// Each side is a child run of this program (--loads-child), a fresh process, alternated with
// the same session building every layout with the scene (the way the game loaded a level
// before it built only the chosen one).
//
// Figures: level_rss_after_200_loads_mib (goal: at most 32), level_rss_growth_20_to_200_mib
// (goal: flat), level_rss_ratio (against building every layout, same runs), and the floor:
// level_rss_bare_sdl_mib, a bare SDL program drawing headless frames of the same size, and
// level_rss_to_bare_sdl_ratio.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/GameNames.h"
#include "engine/Settings.h"
#include "engine/core/World.h"
#include "support/child.h"
#include "support/figures.h"
#include "support/headless_game.h"
#include "support/options.h"
#include "support/stats.h"

namespace {

using namespace tw;

constexpr int kLoads = 200;
constexpr int kEarlyLoad = 20;
// After two rounds of all 36 levels every picture has been drawn at its size once: growth
// from here on is not caches filling.
constexpr int kSeenAllLoad = 72;
constexpr int kFlightFrames = 60;

double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// What is resident at the end, by mapping (/proc/self/smaps): kB of Rss, Pss, private and
// shared pages, summed per mapped file (a library's text, data and relro together) and per
// kind of anonymous memory.
struct Mapped {
  long rss = 0, pss = 0, privateKb = 0, sharedKb = 0;
};

std::map<std::string, Mapped> MappedByName() {
  std::map<std::string, Mapped> by;
  std::ifstream smaps("/proc/self/smaps");
  std::string line, name;
  while (std::getline(smaps, line)) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (first.empty()) continue;
    if (first.back() != ':' || first.find('-') != std::string::npos) {
      // A mapping's header: "start-end perms offset dev inode [path]".
      std::string perms, offset, dev, inode, path;
      fields >> perms >> offset >> dev >> inode;
      std::getline(fields >> std::ws, path);
      name = path.empty() ? "[anonymous]" : path;
      continue;
    }
    long kb = 0;
    fields >> kb;
    Mapped& m = by[name];
    if (first == "Rss:") m.rss += kb;
    if (first == "Pss:") m.pss += kb;
    if (first == "Private_Clean:" || first == "Private_Dirty:") m.privateKb += kb;
    if (first == "Shared_Clean:" || first == "Shared_Dirty:") m.sharedKb += kb;
  }
  return by;
}

void PrintMappings(std::FILE* out) {
  const auto by = MappedByName();
  Mapped files, anonymous;
  for (const auto& [name, m] : by) {
    Mapped& sum = name.front() == '/' ? files : anonymous;
    sum.rss += m.rss, sum.pss += m.pss, sum.privateKb += m.privateKb, sum.sharedKb += m.sharedKb;
  }
  auto row = [&](const std::string& name, const Mapped& m) {
    std::fprintf(out, "map %8.2f %8.2f %8.2f %8.2f  %s\n", m.rss / 1024.0, m.pss / 1024.0, m.privateKb / 1024.0,
                 m.sharedKb / 1024.0, name.c_str());
  };
  std::fprintf(out, "map %8s %8s %8s %8s  (MiB)\n", "Rss", "Pss", "Private", "Shared");
  row("files mapped (libraries, fonts, ...)", files);
  row("anonymous (heap, stacks, ...)", anonymous);
  std::vector<std::pair<std::string, Mapped>> largest(by.begin(), by.end());
  std::sort(largest.begin(), largest.end(), [](const auto& a, const auto& b) { return a.second.rss > b.second.rss; });
  largest.resize(std::min<std::size_t>(largest.size(), 24));
  for (const auto& [name, m] : largest) row(name, m);
}

int LoadsChild(bool everyLayout) {
  bench::HeadlessGame game;
  Settings::Get().Set("level.build_all_layouts", everyLayout ? "true" : "false", nullptr);
  // A player comes through the home screen and the level select, which leave their
  // pictures, texts and sounds behind.
  for (int scene : {Scenes::Home, Scenes::LevelSelect}) {
    if (!game.world().LoadSceneNow(scene)) return std::fprintf(stderr, "scene %d does not load\n", scene), 1;
    for (int f = 0; f < 60; ++f) game.session().Frame();
  }
  double early = 0, seenAll = 0;
  for (int i = 1; i <= kLoads; ++i) {
    const int level = (i - 1) % Scenes::LevelCount + 1;
    if (!game.LoadLevel(level)) return std::fprintf(stderr, "level %d does not load\n", level), 1;
    // The level's first stored throw and a second of its flight: the ball, the trail, the
    // bottles knocked and broken, their sounds.
    const auto stored = bench::StoredThrows(level);
    if (!stored) return std::fprintf(stderr, "level %d has no stored throws\n", level), 1;
    ThrowsPlayer player({stored->front()});
    if (!game.PlayUntilThrown(player, 1)) return std::fprintf(stderr, "level %d: the throw was not made\n", level), 1;
    for (int f = 0; f < kFlightFrames; ++f) game.session().Frame();
    if (i == kEarlyLoad) early = ResidentMiB();
    if (i == kSeenAllLoad) seenAll = ResidentMiB();
  }
  std::printf("rss_early %.3f\nrss_seen_all %.3f\nrss_late %.3f\n", early, seenAll, ResidentMiB());
  PrintMappings(stdout);
  return 0;
}

struct Side {
  double early = -1, seenAll = -1, late = -1, peak = -1;
  std::string mappings;  // resident memory by mapping at the end
  bool ok() const { return early > 0 && late > 0; }
};

// The bare SDL program beside this one (bench/reference/bare_frames.cpp): its resident MiB,
// or -1.
double BareFramesMiB() {
  bench::TempDir scratch("tw-bench-memory");
  bench::ChildOptions options;
  options.output = scratch.path() + "/out.txt";
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const bench::ChildRun run = bench::RunChild({(self.parent_path() / "bare_frames").string()}, options);
  if (!run.exitedZero) return -1;
  std::ifstream in(options.output);
  std::string word;
  double mib = -1;
  while (in >> word)
    if (word == "rss_late") in >> mib;
  return mib;
}

Side RunLoads(bool everyLayout) {
  bench::TempDir scratch("tw-bench-memory");
  bench::ChildOptions options;
  options.output = scratch.path() + "/out.txt";
  options.timeoutSeconds = 300;
  std::vector<std::string> argv = {"/proc/self/exe", "--loads-child"};
  if (everyLayout) argv.push_back("--every-layout");
  const bench::ChildRun run = bench::RunChild(argv, options);
  Side side;
  if (!run.exitedZero) return side;
  std::ifstream in(options.output);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string word;
    fields >> word;
    if (word == "rss_early") fields >> side.early;
    if (word == "rss_seen_all") fields >> side.seenAll;
    if (word == "rss_late") fields >> side.late;
    if (word == "map") side.mappings += "  " + line.substr(4) + "\n";
  }
  side.peak = run.peakRssMiB;
  return side;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ReadOptions(argc, argv, {}, {"--loads-child", "--every-layout"});
  if (options.Has("--loads-child")) return LoadsChild(options.Has("--every-layout"));

  const int rounds = options.quick ? 1 : 2;
  std::vector<double> late, growth, steadyGrowth, peak, refLate, refGrowth, ratios, bare, bareRatios;
  for (int round = 0; round < rounds; ++round) {
    // The order swaps every round.
    Side ours, reference;
    if (round % 2 == 0) {
      ours = RunLoads(false);
      reference = RunLoads(true);
    } else {
      reference = RunLoads(true);
      ours = RunLoads(false);
    }
    if (!ours.ok() || !reference.ok()) {
      bench::PrintFailure("level_memory_bench", "a session of level loads did not finish");
      return 1;
    }
    const double floor = BareFramesMiB();
    if (floor > 0) bare.push_back(floor), bareRatios.push_back(ours.late / floor);
    late.push_back(ours.late);
    growth.push_back(ours.late - ours.early);
    steadyGrowth.push_back(ours.late - ours.seenAll);
    peak.push_back(ours.peak);
    refLate.push_back(reference.late);
    refGrowth.push_back(reference.late - reference.early);
    ratios.push_back(ours.late / reference.late);
    std::printf(
        "round %d: resident after load %d %.2f MiB, after load %d %.2f MiB, peak %.2f MiB; every layout built: "
        "%.2f, %.2f, peak %.2f MiB\n",
        round + 1, kEarlyLoad, ours.early, kLoads, ours.late, ours.peak, reference.early, reference.late,
        reference.peak);
    if (round == 0) std::printf("resident after load %d, by mapping:\n%s", kLoads, ours.mappings.c_str());
  }
  std::printf(
      "after %d loads: %.2f MiB resident (growth from load %d: %+.2f MiB, peak %.2f MiB); every layout "
      "built: %.2f MiB (growth %+.2f MiB)\n",
      kLoads, bench::Median(late), kEarlyLoad, bench::Median(growth), bench::Median(peak), bench::Median(refLate),
      bench::Median(refGrowth));
  bench::PrintFigure("level_rss_after_200_loads_mib", bench::Median(late), 2);
  std::printf("growth from load %d (every level seen twice) to load %d: %+.2f MiB\n", kSeenAllLoad, kLoads,
              bench::Median(steadyGrowth));
  bench::PrintFigure("level_rss_growth_20_to_200_mib", bench::Median(growth), 2);
  bench::PrintFigure("level_rss_growth_72_to_200_mib", bench::Median(steadyGrowth), 2);
  bench::PrintFigure("level_rss_ratio", bench::Median(ratios), 3);
  if (!bare.empty()) {
    std::printf("bare SDL program drawing 540 x 960 frames headless: %.2f MiB resident\n", bench::Median(bare));
    bench::PrintFigure("level_rss_bare_sdl_mib", bench::Median(bare), 2);
    bench::PrintFigure("level_rss_to_bare_sdl_ratio", bench::Median(bareRatios), 2);
  }
  return 0;
}
