// The toast: one message at a time, timed in real seconds.
#include <algorithm>

#include "platform/ui.h"

namespace tw {

namespace {
struct ToastState {
  std::string text;
  double shownAt = 0;  // real seconds on the clock of the world that showed it
  float seconds = 0;
  bool showing = false;
};
ToastState& State() {
  static ToastState state;
  return state;
}
constexpr float kFadeSeconds = 0.25f;
}  // namespace

void Toast::Show(std::string_view text, float seconds) {
  ToastState& s = State();
  s.text.assign(text);
  s.shownAt = Time::unscaledTime();
  s.seconds = std::max(0.0f, seconds);
  s.showing = s.seconds > 0 && !s.text.empty();
}

void Toast::Hide() { State().showing = false; }

bool Toast::IsShowing() {
  ToastState& s = State();
  if (!s.showing) return false;
  const double elapsed = Time::unscaledTime() - s.shownAt;
  // A clock that went backwards belongs to a newer world: the message is from an old run.
  if (elapsed < 0 || elapsed >= s.seconds) s.showing = false;
  return s.showing;
}

const std::string& Toast::text() {
  static const std::string empty;
  return IsShowing() ? State().text : empty;
}

float Toast::Opacity() {
  if (!IsShowing()) return 0;
  const ToastState& s = State();
  const float elapsed = static_cast<float>(Time::unscaledTime() - s.shownAt);
  const float fade = std::min(kFadeSeconds, s.seconds * 0.5f);
  if (fade <= 0) return 1;
  return std::clamp(std::min(elapsed, s.seconds - elapsed) / fade, 0.0f, 1.0f);
}

}  // namespace tw
