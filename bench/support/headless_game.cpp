#include "support/headless_game.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/GameNames.h"
#include "engine/Settings.h"
#include "engine/core/World.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace bench {

using namespace tw;

HeadlessGame::HeadlessGame() {
  Settings::Get().ResetToDefaults();
  // The game logs as it always does; the lines are counted instead of printed.
  Log::SetEnabled(true);
  Log::SetSink([this](LogLevel, std::string_view, std::string_view) { ++logLines_; });
  Settings::Get().Set("ads.sim.fill_rate", "0", nullptr);
  std::string error;
  const bool opened = session_.Open(SessionOptions{true, data_.path()}, error);
  if (opened) PlayerPrefs::SetInt(Prefs::Policy, 1);
  // A player's push inbox was made at an earlier start, not a second ago: a folder changed
  // that recently is read at every scan (a message may have come within the same tick of
  // its clock), which a session of a few seconds would count in every frame it measures.
  std::error_code ec;
  std::filesystem::last_write_time(std::filesystem::path(data_.path()) / "push" / "inbox",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(1), ec);
  if (!opened || !session_.Start(Scenes::Level, 1, error)) {
    std::fprintf(stderr, "bench: cannot start the game: %s\n", error.c_str());
    std::exit(1);
  }
}

HeadlessGame::~HeadlessGame() { Log::SetSink(nullptr); }

bool HeadlessGame::LoadLevel(int n, std::string* error) {
  PlayerPrefs::SetInt(Prefs::SelectedLevelNumber, n);
  return session_.world().LoadSceneNow(Scenes::Level, error);
}

bool HeadlessGame::PlayUntilThrown(ThrowsPlayer& player, int throws, int maxFrames) {
  for (int i = 0; i < maxFrames && player.throwsMade() < throws; ++i)
    session_.Frame(1.0 / 60.0, [&] { player.Feed(session_.input()); });
  return player.throwsMade() >= throws;
}

std::optional<std::vector<PlannedThrow>> StoredThrows(int level) {
  static const Json solutions = [] {
    std::ifstream in(std::string(TW_SOURCE_ASSETS) + "/levels/solutions.json");
    return Json::parse(in, nullptr, false);
  }();
  const std::string key = std::to_string(level);
  if (!solutions.is_object() || !solutions.contains(key) || !solutions[key].is_string()) return std::nullopt;
  std::vector<PlannedThrow> throws;
  std::string error;
  if (!ParseThrows(solutions[key].get<std::string>(), throws, error) || throws.empty()) return std::nullopt;
  return throws;
}

std::pair<int, int> LevelRange(const std::string& text) {
  const std::pair<int, int> all{1, Scenes::LevelCount};
  if (text.empty()) return all;
  const auto dash = text.find('-');
  const int a = std::atoi(text.substr(0, dash).c_str());
  const int b = dash == std::string::npos ? a : std::atoi(text.substr(dash + 1).c_str());
  if (a < 1 || b < a || b > Scenes::LevelCount) return all;
  return {a, b};
}

}  // namespace bench
