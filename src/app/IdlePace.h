// How often the window's frame loop ticks when its frames show nothing new. While the
// picture changes (an animation, a tween, a press, play) the loop runs at the display's
// 60 Hz. Once nothing has changed for a tenth of a second (a menu left alone, a paused
// level) it ticks at 30 Hz: what the screen shows is the same, input still wakes the loop at
// once, and the first change after the rest is shown at most one 30 Hz tick late, after
// which the loop is back at 60 Hz. The idle tick is most of an idle menu's CPU (the
// layout walked and hashed, the window system's queue read, the services polled). Play keeps
// its 60 Hz even while nothing moves (the player looking at a level before a throw): a body
// that starts to slide, or a bottle that tips, shows in the next 60 Hz frame.
#pragma once

namespace tw {

class IdlePace {
 public:
  static constexpr double kActiveTickMs = 1000.0 / 60.0;
  static constexpr double kRestingTickMs = 1000.0 / 30.0;
  static constexpr double kSettleMs = 100.0;

  // After every frame: whether it presented a new picture, whether a level is being played
  // (its time running), at `nowMs` (any steady clock).
  void FrameEnded(bool presented, bool playing, double nowMs) {
    if (presented || playing || !started_) lastChangeMs_ = nowMs;
    started_ = true;
  }
  // The time from one tick's start to the next.
  double TickMs(double nowMs) const {
    return nowMs - lastChangeMs_ >= kSettleMs ? kRestingTickMs : kActiveTickMs;
  }

 private:
  bool started_ = false;
  double lastChangeMs_ = 0;
};

}  // namespace tw
