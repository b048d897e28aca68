// The services' one background thread: file reads of the built-in HTTP fallback and the
// continuations of service tasks run here, never on the main thread.
#pragma once

#include <functional>

namespace tw {

class WorkerThread {
 public:
  // Queues `fn`; any thread. The thread starts with the first piece of work.
  static void Run(std::function<void()> fn);
  // Blocks until everything queued so far has run (tests, orderly shutdown). Not from the
  // worker itself.
  static void WaitIdle();
};

}  // namespace tw
