/*
 * Turns a text such as "-1,0.5;2,0" into planned throws and plays them as pointer input, one step
 * per Feed call. Each throw goes from waiting to dragging to releasing and back to waiting; once
 * none is left, Feed counts quiet frames, which Done reads to tell when the run may end.
 */
#include "app/ThrowsPlayer.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "bodies/SlingShot.h"
#include "engine/input/InputState.h"
#include "level/GameManager.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace tw {

namespace {
bool ParseFloat(std::string_view s, float& out) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty()) return false;
  const std::string text(s);
  char* end = nullptr;
  // strtof sets errno on a range error but does not clear it, so an old value would reject a good
  // number. The end check refuses "1x", and isfinite refuses "inf" and "nan", which strtof
  // accepts.
  errno = 0;
  out = std::strtof(text.c_str(), &end);
  return errno == 0 && end == text.c_str() + text.size() && std::isfinite(out);
}
}  // namespace

bool ParseThrows(std::string_view text, std::vector<PlannedThrow>& out, std::string& error) {
  out.clear();
  int number = 0;
  while (!text.empty()) {
    const auto semi = text.find(';');
    std::string_view item = text.substr(0, semi);
    text = semi == std::string_view::npos ? std::string_view{} : text.substr(semi + 1);
    ++number;
    // In "1,2; " the second item is blank with nothing after it, so parsing stops with one throw.
    // A blank item elsewhere, as in "1,2;;3,4" or a lone ";", is an error.
    const bool blank = item.find_first_not_of(' ') == std::string_view::npos;
    if (blank && text.empty() && number > 1) break;  // a trailing ';'
    const auto comma = item.find(',');
    PlannedThrow t;
    if (blank || comma == std::string_view::npos || !ParseFloat(item.substr(0, comma), t.dx) ||
        !ParseFloat(item.substr(comma + 1), t.dy)) {
      error = "--throws: throw " + std::to_string(number) + " is '" + std::string(item) +
              "', expected two numbers 'dx,dy' (throws are separated by ';')";
      return false;
    }
    out.push_back(t);
  }
  // Reached without a throw just for an empty text; one of spaces alone has already failed as
  // throw 1.
  if (out.empty()) {
    error = "--throws: expected at least one throw 'dx,dy'";
    return false;
  }
  return true;
}

std::string FormatThrows(const std::vector<PlannedThrow>& throws) {
  std::ostringstream s;
  // Four significant digits: 1.23456 is written as 1.235, so reading the text back can give a
  // slightly different throw.
  s.precision(4);
  for (std::size_t i = 0; i < throws.size(); ++i) s << (i ? ";" : "") << throws[i].dx << "," << throws[i].dy;
  return s.str();
}

bool ThrowsPlayer::SlingshotReady() const {
  const GameManager* gm = GameManager::instance.get();
  const SlingShot* s = SlingShot::instance.get();
  if (!gm || !s || !s->enabled() || GameManager::CurrentGameState != GameState::Playing) return false;
  if (s->slingshotState != SlingshotState::Idle || !s->BirdToThrow || !s->BirdWaitPosition) return false;
  return Vec3::Distance(s->BirdToThrow->transform().position(), s->BirdWaitPosition->position()) < 0.01f;
}

// What a player's eye checks before grabbing the ball: nothing in front of it.
bool ThrowsPlayer::PlayPossible() const {
  if (!SlingshotReady()) return false;
  if (advertShown_ && advertShown_()) return false;
  Camera* cam = Camera::main();
  if (!cam) return false;
  const Vec2 ball = cam->WorldToScreenPoint(SlingShot::instance->BirdToThrow->transform().position()).xy();
  return UiSystem::Raycast(ball) == nullptr;  // a cover, a panel or a dialog catches the press
}

void ThrowsPlayer::Feed(InputState& input) {
  Camera* cam = Camera::main();
  switch (phase_) {
    case Phase::WaitReady: {
      if (next_ >= static_cast<int>(throws_.size())) {
        phase_ = Phase::Finished;
        break;
      }
      // One frame in which play is not possible starts the count again, so the 15 frames must be
      // consecutive.
      readyFrames_ = PlayPossible() ? readyFrames_ + 1 : 0;
      ++waitedFrames_;
      // A quarter second at rest: also lets the spring-back tweens of an earlier short pull end.
      if (readyFrames_ < 15 || !cam) break;
      const SlingShot* s = SlingShot::instance.get();
      const Vec3 ball = s->BirdToThrow->transform().position();
      const PlannedThrow t = throws_[static_cast<std::size_t>(next_)];
      // The throw is an offset in world units from the slingshot's middle, not from the ball:
      // middle (-2, 1) with throw "-1,0.5" gives the target (-3, 1.5), at the ball's depth.
      const Vec3 target{s->SlingshotMiddleVector.x + t.dx, s->SlingshotMiddleVector.y + t.dy, ball.z};
      startScreen_ = cam->WorldToScreenPoint(ball).xy();
      targetScreen_ = cam->WorldToScreenPoint(target).xy();
      input.PointerDown(startScreen_.x, startScreen_.y);
      dragFrame_ = 0;
      readyFrames_ = 0;
      waitedFrames_ = 0;
      phase_ = Phase::Dragging;
      break;
    }
    case Phase::Dragging: {
      ++dragFrame_;
      // The fraction runs from 1/kDragFrames up to 1, so the last move lands exactly on the target
      // before the release, which waits for the next Feed. Both end points stay as projected at
      // the press.
      const float f = static_cast<float>(dragFrame_) / kDragFrames;
      const Vec2 p = startScreen_ + (targetScreen_ - startScreen_) * f;
      input.PointerMove(p.x, p.y);
      if (dragFrame_ >= kDragFrames) phase_ = Phase::Releasing;
      break;
    }
    case Phase::Releasing:
      input.PointerUp(targetScreen_.x, targetScreen_.y);
      ++next_;
      releasedAt_ = Time::time();
      phase_ = Phase::WaitReady;
      break;
    case Phase::Finished: {
      const GameManager* gm = GameManager::instance.get();
      quietFrames_ = SlingshotReady() && gm && !gm->KnockedBottleStillFalling() ? quietFrames_ + 1 : 0;
      break;
    }
  }
}

bool ThrowsPlayer::Done() const {
  // A decided level ends the run even with throws left to play.
  const bool decided =
      GameManager::CurrentGameState == GameState::Won || GameManager::CurrentGameState == GameState::Lost;
  if (decided && GameManager::instance) return true;
  if (phase_ != Phase::Finished || releasedAt_ < 0) return false;
  // The time limit since the last release ends the run even if the slingshot never becomes ready
  // again or a bottle keeps falling.
  return quietFrames_ >= kQuietFrames || Time::time() - releasedAt_ > kSettleSeconds;
}

}  // namespace tw
