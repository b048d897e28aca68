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

// {"scene": active scene name, "frames": frames run, "prefs": {key: int}, ...contributors}.
Json BuildReport(const World& world, long framesRun);
bool WriteReport(const std::filesystem::path& path, const Json& report, std::string* error);

}  // namespace tw
