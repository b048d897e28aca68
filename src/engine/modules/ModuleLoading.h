// When a service's module is loaded.
#pragma once

namespace tw {

enum class ModuleLoading {
  // At the first use, on the calling thread: the same frames every run (headless runs, tests).
  OnFirstUse,
  // Not before Allow() (the first frame is on screen); then on a thread of its own at the
  // first use, while the use waits without holding up a frame (the window).
  InBackgroundAfterAllow,
};

}  // namespace tw
