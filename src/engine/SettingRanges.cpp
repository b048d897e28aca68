// The allowed range of every numeric setting, checked whatever the value came from: the
// built-in default, tarnwick.toml or --set.
#include "engine/Settings.h"

namespace tw {
namespace {

constexpr SettingRange kRanges[] = {
    // clang-format off
    {"window.width", 64, 16384},
    {"window.height", 64, 16384},
    {"ads.show_type", 0, 1},
    {"ads.sim.latency", 0, 60},
    {"ads.sim.fill_rate", 0, 1},
    {"ads.sim.rewarded_seconds", 1, 120},
    {"ads.sim.watch_seconds", 0, 600},
    {"remote.request_timeout", 1, 120},  // seconds
    {"render.picture_cache_mib", 0, 65536},
    // clang-format on
};

}  // namespace

std::span<const SettingRange> SettingRanges() { return kRanges; }

}  // namespace tw
