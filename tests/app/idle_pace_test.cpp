// The window's tick rate: 60 Hz while the picture changes, 30 Hz once it has rested.
#include <gtest/gtest.h>

#include <vector>

#include "app/IdlePace.h"

namespace tw {
namespace {

TEST(IdlePace, TicksAt60HzWhileThePictureChangesOrALevelIsPlayedAnd30HzOnceItRests) {
  struct Frame {
    double atMs;
    bool presented;
    bool playing;
    double nextTickMs;  // what TickMs says right after this frame
  };
  constexpr double kActive = IdlePace::kActiveTickMs, kResting = IdlePace::kRestingTickMs;
  // A menu: its first frames, a tenth of a second with nothing new, a title that moves a
  // pixel, rest again, then a button pressed for a few frames. Then a level, looked at
  // before the first throw (nothing moves, its time runs), then paused.
  const std::vector<Frame> frames = {
      {0, true, false, kActive},        {16.7, false, false, kActive},    {83.3, false, false, kActive},
      {100, false, false, kResting},    {400, false, false, kResting},    {433, true, false, kActive},
      {450, false, false, kActive},     {540, false, false, kResting},    {1000, true, false, kActive},
      {1016.7, true, false, kActive},   {1033.3, true, false, kActive},   {1140, false, false, kResting},
      {2000, true, true, kActive},      {2200, false, true, kActive},     {2500, false, true, kActive},
      {2550, false, false, kActive},    {2650, false, false, kResting},
  };
  IdlePace pace;
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.atMs);
    pace.FrameEnded(f.presented, f.playing, f.atMs);
    EXPECT_EQ(pace.TickMs(f.atMs), f.nextTickMs);
  }
}

TEST(IdlePace, AWindowThatNeverDrewStartsAt60Hz) {
  // The clock may start anywhere: the first frame starts the rest period whatever it drew.
  IdlePace pace;
  pace.FrameEnded(false, false, 5'000'000);
  EXPECT_EQ(pace.TickMs(5'000'050), IdlePace::kActiveTickMs);
  EXPECT_EQ(pace.TickMs(5'000'100), IdlePace::kRestingTickMs);
}

}  // namespace
}  // namespace tw
