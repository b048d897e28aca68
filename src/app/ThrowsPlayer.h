// Plays a level from the command line as a player would: for each planned pull, wait until
// play is possible (state Playing, the ball at rest in the slingshot, no advert on screen and
// no cover or panel over the ball), press on the loaded ball, drag over a few frames to the
// rest point plus (dx, dy) world units, and release; then wait until the level is decided
// (or 20 s of game time pass).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace tw {

class InputState;

struct PlannedThrow {
  float dx = 0, dy = 0;  // pull from the rest point, world units
};

// Parses "dx,dy;dx,dy;..." (spaces allowed, a trailing ';' too). On a fault returns false
// with one line naming the throw and what was expected.
bool ParseThrows(std::string_view text, std::vector<PlannedThrow>& out, std::string& error);
std::string FormatThrows(const std::vector<PlannedThrow>& throws);

class ThrowsPlayer {
 public:
  // `advertShown` tells whether an advert covers the game (none when empty).
  explicit ThrowsPlayer(std::vector<PlannedThrow> throws, std::function<bool()> advertShown = {})
      : throws_(std::move(throws)), advertShown_(std::move(advertShown)) {}

  // Each frame, after the input state began its frame and before the world runs it.
  void Feed(InputState& input);
  // True once the level is decided, or every throw was made and nothing more can happen:
  // the next ball waits in the slingshot while nothing knocked has moved for half a second
  // (at the latest 20 s of game time after the last release).
  bool Done() const;
  // True when throws remain but play has not been possible for kGiveUpFrames frames in a row:
  // something stays over the level (the first-run consent, a panel), and waiting on is futile.
  bool Stalled() const {
    return phase_ == Phase::WaitReady && next_ < static_cast<int>(throws_.size()) && waitedFrames_ > kGiveUpFrames;
  }
  int throwsMade() const { return next_; }

  static constexpr int kDragFrames = 6;
  static constexpr float kSettleSeconds = 20.0f;
  static constexpr int kGiveUpFrames = 60 * 60;
  static constexpr int kQuietFrames = 30;

 private:
  enum class Phase { WaitReady, Dragging, Releasing, Finished };
  bool SlingshotReady() const;
  bool PlayPossible() const;

  std::vector<PlannedThrow> throws_;
  std::function<bool()> advertShown_;
  int next_ = 0;
  Phase phase_ = Phase::WaitReady;
  int dragFrame_ = 0;
  int readyFrames_ = 0;
  int waitedFrames_ = 0;  // frames in a row spent waiting for the next throw
  Vec2 startScreen_{}, targetScreen_{};
  float releasedAt_ = -1;
  int quietFrames_ = 0;  // frames in a row, after the last throw, with the next ball ready and nothing moving
};

}  // namespace tw
