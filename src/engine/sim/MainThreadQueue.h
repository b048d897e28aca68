// Work handed to the main thread: outside services (ads, HTTP, remote config) post their
// answers here from any thread, and the frame loop runs them once a frame.
#pragma once

#include <cstddef>
#include <functional>

namespace tw {

class MainThreadQueue {
 public:
  // Queues `fn`; any thread. Work runs in posting order.
  static void Post(std::function<void()> fn);
  // Runs the work that was queued before this call, on the calling thread, which must be the
  // main thread (the app calls it once a frame, before World::Frame). Work posted while
  // draining waits for the next Drain, so "after one frame" really is one frame. A piece of
  // work that throws is logged and the rest still runs. Returns the number run.
  static std::size_t Drain();
  static std::size_t Pending();
  // Drops everything queued (shutdown, and tests that start from a clean queue).
  static void Clear();
  // True on the thread that started the program (the one that runs static initialisation).
  static bool IsMainThread();
};

}  // namespace tw
