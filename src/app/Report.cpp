#include "app/Report.h"

#include <vector>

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
