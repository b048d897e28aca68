// The JSON report of the end state that --report writes at exit, for scripts and tests.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/json.h"

namespace tw {

class World;

// Adds keys to the report's top-level object (the game adds its level state).
using ReportContributor = std::function<void(Json& report)>;
void AddReportContributor(ReportContributor contributor);

class FrameTimes;

// Adds how fast the run drew to every later report: "frameMs": {"median", "p99", "frames"}
// over the drawn frames after the warm-up (milliseconds from the start of a frame's work to
// the return of its present), and "cpuPerWallSecond": the process's CPU seconds (user and
// system) per second of wall time since it started.
void AddRunFigures(const FrameTimes& times, double wallSeconds);

// {"scene": active scene name, "frames": frames run, "prefs": {key: int}, "timeScale": the
// world's time scale, "focus": whether the game has focus, "panels": what the player sees
// (see ActivePanels), ...contributors}.
Json BuildReport(const World& world, long framesRun);

// The names of the active children of the root UI canvases that the player can see (they,
// or something below them, draw a picture or a text with some opacity), in drawing order:
// lowest sortingOrder first, the hierarchy's order inside a canvas. ["HUD", "Result", ...].
Json ActivePanels();

// The report's "ads" object, made on first use. Every contributor that reports on adverts
// adds its members here: the ad network's "requested" and "shown" lists, the advert
// components' flags ("launchCover", "startupCover", "welcomeBack"), in any order.
Json& AdsReportSection(Json& report);
bool WriteReport(const std::filesystem::path& path, const Json& report, std::string* error);

}  // namespace tw
