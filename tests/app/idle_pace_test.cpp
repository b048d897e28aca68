// The window's tick rate: 60 Hz while the picture changes, 30 Hz once it has rested.
#include <gtest/gtest.h>

#include <vector>

#include "app/IdlePace.h"

namespace tw {
namespace {

TEST(IdlePace, TicksAt60HzWhileThePictureChangesAnd30HzOnceItRests) {
  struct Frame {
    double atMs;
    bool presented;
    double nextTickMs;  // what TickMs says right after this frame
  };
  // A menu: its first frames, a tenth of a second with nothing new, a title that moves a
  // pixel, rest again, then a button pressed for a few frames.
  const std::vector<Frame> frames = {
      {0, true, IdlePace::kActiveTickMs},       {16.7, false, IdlePace::kActiveTickMs},
      {83.3, false, IdlePace::kActiveTickMs},   {100, false, IdlePace::kRestingTickMs},
      {400, false, IdlePace::kRestingTickMs},   {433, true, IdlePace::kActiveTickMs},
      {450, false, IdlePace::kActiveTickMs},    {540, false, IdlePace::kRestingTickMs},
      {1000, true, IdlePace::kActiveTickMs},    {1016.7, true, IdlePace::kActiveTickMs},
      {1033.3, true, IdlePace::kActiveTickMs},  {1140, false, IdlePace::kRestingTickMs},
  };
  IdlePace pace;
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.atMs);
    pace.FrameEnded(f.presented, f.atMs);
    EXPECT_EQ(pace.TickMs(f.atMs), f.nextTickMs);
  }
}

TEST(IdlePace, AWindowThatNeverDrewStartsAt60Hz) {
  // The clock may start anywhere: the first frame starts the rest period whatever it drew.
  IdlePace pace;
  pace.FrameEnded(false, 5'000'000);
  EXPECT_EQ(pace.TickMs(5'000'050), IdlePace::kActiveTickMs);
  EXPECT_EQ(pace.TickMs(5'000'100), IdlePace::kRestingTickMs);
}

}  // namespace
}  // namespace tw
