#include "app/Report.h"

#include <sys/resource.h>

#include <vector>

#include "app/FrameTimes.h"

#include "engine/Paths.h"
#include "engine/core/World.h"
#include "platform/prefs.h"

namespace tw {

namespace {
std::vector<ReportContributor>& Contributors() {
  static std::vector<ReportContributor> list;
  return list;
}
}  // namespace

void AddReportContributor(ReportContributor contributor) { Contributors().push_back(std::move(contributor)); }

void AddRunFigures(const FrameTimes& times, double wallSeconds) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  Json frameMs = Json::object();
  frameMs["median"] = times.Quantile(0.5);
  frameMs["p99"] = times.Quantile(0.99);
  frameMs["frames"] = times.kept();
  const double perWall = wallSeconds > 0 ? cpu / wallSeconds : 0.0;
  AddReportContributor([frameMs, perWall](Json& report) {
    report["frameMs"] = frameMs;
    report["cpuPerWallSecond"] = perWall;
  });
}

Json BuildReport(const World& world, long framesRun) {
  Json report = Json::object();
  report["scene"] = world.activeScene().name;
  report["frames"] = framesRun;
  Json prefs = Json::object();
  for (const auto& [key, value] : PlayerPrefs::All()) prefs[key] = value;
  report["prefs"] = prefs;
  for (const auto& c : Contributors()) c(report);
  return report;
}

bool WriteReport(const std::filesystem::path& path, const Json& report, std::string* error) {
  return AtomicWriteFile(path, report.dump(2) + "\n", error);
}

}  // namespace tw
