// The game in this process, headless, as the level benchmarks drive it: a GameSession in a
// fresh data folder, a player who has accepted the terms, no advert filled, the log kept
// off the terminal; and the stored throws that win each level.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/GameSession.h"
#include "app/ThrowsPlayer.h"
#include "support/options.h"

namespace bench {

class HeadlessGame {
 public:
  // Opens the session and starts it in the level scene at level 1; exits the program with
  // a message when the game cannot start (a benchmark has nothing to measure then).
  HeadlessGame();
  ~HeadlessGame();
  HeadlessGame(const HeadlessGame&) = delete;
  HeadlessGame& operator=(const HeadlessGame&) = delete;

  tw::GameSession& session() { return session_; }
  tw::World& world() { return session_.world(); }
  long logLines() const { return logLines_; }
  const std::string& dataDir() const { return data_.path(); }

  // Loads level `n` now (the level scene, as choosing it on the map does). False with
  // `error` set when the scene does not load.
  bool LoadLevel(int n, std::string* error = nullptr);
  // Runs frames of 1/60 s until the player has made `throws` throws (fed by `player`), or
  // `maxFrames` ran. True when they were made.
  bool PlayUntilThrown(tw::ThrowsPlayer& player, int throws, int maxFrames = 60 * 20);

 private:
  TempDir data_{"tw-bench-data"};
  tw::GameSession session_;
  long logLines_ = 0;
};

// The throws stored for level `n` (what the level replay tests win it with), or nothing.
std::optional<std::vector<tw::PlannedThrow>> StoredThrows(int level);

// "A-B" or "N" as a range of level numbers within 1..36; the whole range when empty or bad.
std::pair<int, int> LevelRange(const std::string& text);

}  // namespace bench
