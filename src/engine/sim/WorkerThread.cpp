/*
 * Runs queued functions one at a time, in the order they came, on a single thread that starts with
 * the first of them. One mutex guards the queue and both flags; wake_ tells the loop of work or of
 * the end, and idle_ tells waiters that nothing is left.
 */
#include "engine/sim/WorkerThread.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/async.h"
#include "platform/log.h"

namespace tw {
namespace {

class Worker {
 public:
  ~Worker() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      queue_.clear();  // work not started by now is dropped at exit
    }
    wake_.notify_all();
    // Joined after the lock is released, since Loop needs the mutex to see stopping_. A function
    // already running is waited for.
    if (thread_.joinable()) thread_.join();
  }

  void Run(std::function<void()> fn) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      queue_.push_back(std::move(fn));
      if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    }
    wake_.notify_all();
  }

  void WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return queue_.empty() && !busy_; });
  }

 private:
  void Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      std::function<void()> fn = std::move(queue_.front());
      queue_.pop_front();
      // Set under the same lock as the pop, so WaitIdle cannot take an empty queue for idle while
      // the function still runs.
      busy_ = true;
      // Runs unlocked so that other threads, and the function itself, can queue more work
      // meanwhile.
      lock.unlock();
      // An exception leaving the thread's function would end the process, so it is logged and the
      // loop goes on.
      try {
        fn();
      } catch (const std::exception& e) {
        Log::Error("worker", std::string("background work failed: ") + e.what());
      } catch (...) {
        Log::Error("worker", "background work failed with an unknown exception");
      }
      lock.lock();
      busy_ = false;
      if (queue_.empty()) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  std::thread thread_;
  bool busy_ = false;
  bool stopping_ = false;
};

Worker& TheWorker() {
  static Worker worker;
  return worker;
}

}  // namespace

void WorkerThread::Run(std::function<void()> fn) { TheWorker().Run(std::move(fn)); }

void WorkerThread::WaitIdle() { TheWorker().WaitIdle(); }

void RunOnWorkerThread(std::function<void()> fn) { WorkerThread::Run(std::move(fn)); }

}  // namespace tw
