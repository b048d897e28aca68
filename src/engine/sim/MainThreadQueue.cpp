/*
 * Collects functions posted from any thread under one mutex and runs them in batches on the main
 * thread. Drain takes the whole list in one swap and runs it with the mutex released, so work may
 * itself post, and a slow function does not block threads that are posting.
 */
#include "engine/sim/MainThreadQueue.h"

#include <cassert>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/async.h"
#include "platform/log.h"

namespace tw {
namespace {

struct Queue {
  std::mutex mutex;
  std::vector<std::function<void()>> work;
};

// Never destroyed: worker threads may still post while the program exits.
Queue& TheQueue() {
  static Queue* queue = new Queue;
  return *queue;
}

// Taken during static initialisation, so the thread that runs it counts as the main thread from
// then on.
const std::thread::id g_mainThread = std::this_thread::get_id();

}  // namespace

void MainThreadQueue::Post(std::function<void()> fn) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  q.work.push_back(std::move(fn));
}

std::size_t MainThreadQueue::Drain() {
  assert(IsMainThread() && "MainThreadQueue::Drain must be called from the main thread");
  Queue& q = TheQueue();
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(q.mutex);
    // Once swapped out, the batch is beyond the reach of Clear and is no longer counted by
    // Pending.
    batch.swap(q.work);
  }
  for (auto& fn : batch) {
    try {
      fn();
    } catch (const std::exception& e) {
      Log::Error("main-thread", std::string("posted work failed: ") + e.what());
    } catch (...) {
      Log::Error("main-thread", "posted work failed with an unknown exception");
    }
  }
  return batch.size();
}

std::size_t MainThreadQueue::Pending() {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  return q.work.size();
}

void MainThreadQueue::Clear() {
  Queue& q = TheQueue();
  // Declared outside the locked block so the functions are destroyed after the mutex is released;
  // a captured object whose destructor posts would otherwise lock it twice.
  std::vector<std::function<void()>> dropped;
  {
    std::lock_guard lock(q.mutex);
    dropped.swap(q.work);
  }
}

bool MainThreadQueue::IsMainThread() { return std::this_thread::get_id() == g_mainThread; }

void PostToMainThread(std::function<void()> fn) { MainThreadQueue::Post(std::move(fn)); }

}  // namespace tw
