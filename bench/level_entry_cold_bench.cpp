// The first entry into a level in a fresh process, as a player's first tap on a level after
// starting the game: from the start of the level scene's load to the end of its first drawn
// frame (headless, the renderer on as in the game). Nothing of the level scene has been read
// before: its files are read and parsed, its pictures rasterised (or read from the sprite
// cache on disk, as on every start after the very first).
//
// Each measure is a child run of this program (--entry-child), one per entry, alternated
// with the same entry building every layout with the scene (the way the game loaded a level
// before it built only the chosen one). Levels 1 to 36 in turn.
//
// Figures: level_entry_cold_ms (a data folder kept from an earlier start, so the sprite
// cache is warm; wall time, as the player waits), level_entry_cold_frames (the same in
// 60 Hz frames), level_entry_cold_cpu_ms (the main thread's CPU time of it: without the
// preference store's disk syncs and the machine's other work), level_entry_cold_ratio
// (against building every layout, same runs), level_entry_cold_unread_ms (the scene files
// not read ahead while the first screens show: scene.read_ahead=false), and
// level_entry_first_run_ms (an empty data folder: the very first start).
#include <time.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/GameSession.h"
#include "core/GameNames.h"
#include "engine/Settings.h"
#include "engine/core/World.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "support/child.h"
#include "support/figures.h"
#include "support/options.h"
#include "support/stats.h"

namespace {

using namespace tw;

constexpr double kFrameMs = 1000.0 / 60.0;

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// The measured part: the level's load and its first frame (milliseconds, or -1). Kept out of
// line so that a profiler can be pointed at it (valgrind --toggle-collect='*TimedEntry*').
// `cpuMs` gets the main thread's CPU time of the same span.
[[gnu::noinline]] double TimedEntry(GameSession& session, int level, std::string& error, double& cpuMs) {
  PlayerPrefs::SetInt(Prefs::SelectedLevelNumber, level);
  const auto t = std::chrono::steady_clock::now();
  const double cpu = ThreadCpuMs();
  if (!session.world().LoadSceneNow(Scenes::Level, &error)) return -1;
  session.Frame();
  cpuMs = ThreadCpuMs() - cpu;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// The child: opens the game as a player does, a second on the home screen and a second on
// the level select screen (a chosen level loads a second after the tap), then enters `level`
// and prints the milliseconds from the load's start to the end of the first frame. With
// `unread`, the scene files are not read ahead while the screens show.
int EntryChild(int level, const std::string& dataDir, bool everyLayout, bool unread) {
  Settings::Get().ResetToDefaults();
  Log::SetEnabled(true);
  Log::SetSink([](LogLevel, std::string_view, std::string_view) {});
  Settings::Get().Set("ads.sim.fill_rate", "0", nullptr);
  Settings::Get().Set("level.build_all_layouts", everyLayout ? "true" : "false", nullptr);
  Settings::Get().Set("scene.read_ahead", unread ? "false" : "true", nullptr);
  GameSession session;
  std::string error;
  if (!session.Open(SessionOptions{true, dataDir}, error)) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
  PlayerPrefs::SetInt(Prefs::Policy, 1);
  if (!session.Start(Scenes::Home, std::nullopt, error)) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
  for (int i = 0; i < 60; ++i) session.Frame();
  if (!session.world().LoadSceneNow(Scenes::LevelSelect, &error)) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
  for (int i = 0; i < 60; ++i) session.Frame();
  double cpuMs = 0;
  const double ms = TimedEntry(session, level, error, cpuMs);
  if (ms < 0) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
  std::printf("entry_ms %.4f\nentry_cpu_ms %.4f\n", ms, cpuMs);
  Log::SetSink(nullptr);
  return 0;
}

struct Entry {
  double ms = -1, cpuMs = -1;
};

// One child run: its entry time in milliseconds (wall and CPU), -1 when it failed.
Entry RunEntry(const std::string& self, int level, const std::string& dataDir, bool everyLayout, bool unread = false) {
  bench::TempDir scratch("tw-bench-entry");
  bench::ChildOptions options;
  options.output = scratch.path() + "/out.txt";
  options.timeoutSeconds = 60;
  std::vector<std::string> argv = {self, "--entry-child", std::to_string(level), "--data", dataDir};
  if (everyLayout) argv.push_back("--every-layout");
  if (unread) argv.push_back("--unread");
  const bench::ChildRun run = bench::RunChild(argv, options);
  std::ifstream in(options.output);
  std::string word;
  Entry e;
  while (in >> word) {
    if (word == "entry_ms") in >> e.ms;
    if (word == "entry_cpu_ms") in >> e.cpuMs;
  }
  return run.exitedZero ? e : Entry{};
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options =
      bench::ReadOptions(argc, argv, {"--entry-child", "--data"}, {"--every-layout", "--unread"});
  if (options.Has("--entry-child"))
    return EntryChild(options.OwnInt("--entry-child", 1), options.Own("--data"), options.Has("--every-layout"),
                      options.Has("--unread"));

  const std::string self = "/proc/self/exe";
  const int first = 1, last = Scenes::LevelCount;
  const int step = options.quick ? 12 : 1;
  // A data folder that an earlier start filled (the sprite cache): one entry into every
  // level first, not measured.
  bench::TempDir kept("tw-bench-entry-data");
  for (int level = first; level <= last; level += step) RunEntry(self, level, kept.path(), false);
  std::vector<double> ours, reference, ratios, cpu, cpuRatios, unread, firstRun, firstRunReference;
  for (int level = first; level <= last; level += step) {
    // Alternated: the order swaps every level, so neither side always runs second.
    Entry o, r;
    if (level % 2) {
      o = RunEntry(self, level, kept.path(), false);
      r = RunEntry(self, level, kept.path(), true);
    } else {
      r = RunEntry(self, level, kept.path(), true);
      o = RunEntry(self, level, kept.path(), false);
    }
    const Entry u = RunEntry(self, level, kept.path(), false, true);
    bench::TempDir empty("tw-bench-entry-first");
    bench::TempDir emptyReference("tw-bench-entry-first");
    const Entry f = RunEntry(self, level, empty.path(), false);
    const Entry fr = RunEntry(self, level, emptyReference.path(), true);
    if (o.ms < 0 || r.ms <= 0 || r.cpuMs <= 0 || u.ms < 0 || f.ms < 0 || fr.ms <= 0) {
      bench::PrintFailure("level_entry_cold_bench", "level " + std::to_string(level) + " did not enter");
      return 1;
    }
    ours.push_back(o.ms);
    reference.push_back(r.ms);
    ratios.push_back(o.ms / r.ms);
    cpu.push_back(o.cpuMs);
    cpuRatios.push_back(o.cpuMs / r.cpuMs);
    unread.push_back(u.ms);
    firstRun.push_back(f.ms);
    firstRunReference.push_back(fr.ms);
    std::printf(
        "level %2d: cold entry %.2f ms, CPU %.2f ms (every layout built: %.2f ms, CPU %.2f ms); "
        "files not read ahead %.2f ms; first start %.2f ms (%.2f ms)\n",
        level, o.ms, o.cpuMs, r.ms, r.cpuMs, u.ms, f.ms, fr.ms);
  }
  const double cold = bench::Median(ours);
  std::printf(
      "cold entry, median over levels: %.2f ms (%.2f of a 60 Hz frame), p90 %.2f ms, worst %.2f ms, CPU %.2f ms; "
      "every layout built: %.2f ms (ratio %.3f, CPU ratio %.3f); first start (empty data folder): %.2f ms, "
      "every layout %.2f ms\n",
      cold, cold / kFrameMs, bench::Quantile(ours, 0.9), bench::Max(ours), bench::Median(cpu), bench::Median(reference),
      bench::Median(ratios), bench::Median(cpuRatios), bench::Median(firstRun), bench::Median(firstRunReference));
  bench::PrintFigure("level_entry_cold_ms", cold, 2);
  bench::PrintFigure("level_entry_cold_frames", cold / kFrameMs, 3);
  bench::PrintFigure("level_entry_cold_cpu_ms", bench::Median(cpu), 2);
  bench::PrintFigure("level_entry_cold_ratio", bench::Median(ratios), 3);
  bench::PrintFigure("level_entry_cold_unread_ms", bench::Median(unread), 2);
  bench::PrintFigure("level_entry_first_run_ms", bench::Median(firstRun), 2);
  return 0;
}
