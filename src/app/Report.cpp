/*
 * Gathers the run's end state into one JSON object and writes it to disk. BuildReport fills its
 * own keys first, then runs the contributors in the order they were added, so a later one can
 * overwrite an earlier key. The list is shared by the whole process and is not emptied here, so
 * whatever a callback holds by reference must still exist at each later report.
 */
#include "app/Report.h"

#include <sys/resource.h>

#include <algorithm>
#include <vector>

#include "app/FrameTimes.h"

#include "engine/Paths.h"
#include "engine/core/World.h"
#include "platform/prefs.h"
#include "platform/ui.h"

namespace tw {

namespace {
std::vector<ReportContributor>& Contributors() {
  // Built on first use, so a contributor can be added at any point of the program's start.
  static std::vector<ReportContributor> list;
  return list;
}
}  // namespace

void AddReportContributor(ReportContributor contributor) { Contributors().push_back(std::move(contributor)); }

void AddRunFigures(const FrameTimes& times, double wallSeconds) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Whole seconds and microseconds are summed apart: 1.5 s user and 0.25 s system give 1.75, which
  // over 3.5 s of wall time reports 0.5. Several busy threads can take the ratio above 1.
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  Json frameMs = Json::object();
  frameMs["median"] = times.Quantile(0.5);
  frameMs["p99"] = times.Quantile(0.99);
  frameMs["frames"] = times.kept();
  const double perWall = wallSeconds > 0 ? cpu / wallSeconds : 0.0;
  // The figures are captured by value, so they stay as they were at this call however late the
  // report is built.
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
  report["timeScale"] = world.timeScale;
  report["focus"] = world.hasFocus;
  report["panels"] = ActivePanels();
  for (const auto& c : Contributors()) c(report);
  return report;
}

namespace {

// Whether anything under `t` (itself included) is drawn: an enabled picture or text, active,
// with some opacity left after the canvas groups on the way down.
bool DrawsSomething(const Transform& t, float alpha) {
  const GameObject& g = t.gameObject();
  if (!g.activeInHierarchy()) return false;
  // Opacity multiplies on the way down: a group at 0.5 inside another at 0.5 leaves 0.25. A
  // disabled group changes nothing, and a product of 0 rules out the whole subtree.
  if (const CanvasGroup* group = g.GetComponent<CanvasGroup>(); group && group->enabled()) alpha *= group->alpha();
  if (alpha <= 0) return false;
  const Image* image = g.GetComponent<Image>();
  const RawImage* raw = g.GetComponent<RawImage>();
  const Text* text = g.GetComponent<Text>();
  if ((image && image->enabled() && image->color().a > 0) || (raw && raw->enabled() && raw->color().a > 0) ||
      (text && text->enabled() && text->color().a > 0 && !text->text().empty()))
    return true;
  for (int i = 0; i < t.childCount(); ++i)
    if (const Transform* child = t.GetChild(i); child && DrawsSomething(*child, alpha)) return true;
  return false;
}

}  // namespace

Json ActivePanels() {
  std::vector<Canvas*> roots;
  for (Canvas* c : Canvas::All())
    if (c->isRootCanvas() && c->isActiveAndEnabled()) roots.push_back(c);
  // Stable, so canvases with an equal sortingOrder keep the order Canvas::All() gave them.
  std::stable_sort(roots.begin(), roots.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortingOrder() < b->sortingOrder(); });
  Json names = Json::array();
  for (const Canvas* c : roots) {
    const Transform& t = c->gameObject().transform();
    for (int i = 0; i < t.childCount(); ++i)
      if (const Transform* child = t.GetChild(i); child && DrawsSomething(*child, 1.0f))
        names.push_back(child->gameObject().name);
  }
  return names;
}

Json& AdsReportSection(Json& report) {
  Json& ads = report["ads"];
  if (!ads.is_object()) ads = Json::object();
  return ads;
}

bool WriteReport(const std::filesystem::path& path, const Json& report, std::string* error) {
  return AtomicWriteFile(path, report.dump(2) + "\n", error);
}

}  // namespace tw
