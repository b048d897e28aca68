// Building blocks of the outside services: signals for their events (an advert closed, a push
// message arrived) and tasks for their asynchronous answers (a remote fetch finished).
#pragma once

#include <cassert>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tw {

// Runs `fn` on the main thread at the next drain of posted work, which the frame loop does
// once a frame before the frame's hooks. Any thread may post; work runs in posting order.
void PostToMainThread(std::function<void()> fn);

// Runs `fn` on the services' worker thread, one piece of work at a time, in posting order.
// The worker must not touch scene objects; it hands results back with PostToMainThread.
void RunOnWorkerThread(std::function<void()> fn);

// An event of an outside service with any number of handlers. Handlers are keyed by their
// subscriber, so a subscriber removes exactly what it added; a handler that captures a
// component must be removed by that component's OnDestroy at the latest. Raised on the main
// thread only. A handler removed while a raise is under way is not called by that raise; one
// added during a raise is called from the next raise on.
template <class... Args>
class Signal {
 public:
  using Handler = std::function<void(Args...)>;

  Signal() = default;
  // A copy (a copied component) starts without handlers: they belong to the original's
  // subscribers.
  Signal(const Signal&) {}
  Signal& operator=(const Signal&) { return *this; }

  void Add(const void* subscriber, Handler handler) {
    entries_.push_back(std::make_shared<Entry>(Entry{subscriber, std::move(handler), false}));
  }
  void Remove(const void* subscriber) {
    std::erase_if(entries_, [&](const std::shared_ptr<Entry>& e) {
      if (e->subscriber != subscriber) return false;
      e->removed = true;
      return true;
    });
  }
  void Clear() {
    for (auto& e : entries_) e->removed = true;
    entries_.clear();
  }
  bool HasSubscribers() const { return !entries_.empty(); }
  std::size_t Count() const { return entries_.size(); }

  void Raise(Args... args) const {
    const auto snapshot = entries_;
    for (const auto& e : snapshot)
      if (!e->removed) e->handler(args...);
  }

 private:
  struct Entry {
    const void* subscriber;
    Handler handler;
    bool removed;
  };
  std::vector<std::shared_ptr<Entry>> entries_;
};

enum class TaskStatus { Running, Completed, Faulted, Cancelled };

// The result of a task that yields nothing but its ending.
struct Done {};

template <class T>
class TaskSource;

namespace detail {
template <class T>
struct TaskState {
  std::mutex mutex;
  TaskStatus status = TaskStatus::Running;
  std::optional<T> result;
  std::string error;
  std::vector<std::function<void()>> continuations;  // run once, when the task ends
};
}  // namespace detail

// The answer of an outside service that comes later. A task ends exactly once: completed
// (with a result), faulted (with an error text) or cancelled. It may end on any thread; its
// status can be read from any thread. A default-constructed task is not started and never ends.
template <class T = Done>
class Task {
 public:
  Task() = default;

  bool valid() const { return state_ != nullptr; }
  TaskStatus status() const {
    if (!state_) return TaskStatus::Running;
    std::lock_guard lock(state_->mutex);
    return state_->status;
  }
  // True once the task has ended, whatever the outcome.
  bool IsCompleted() const { return status() != TaskStatus::Running; }
  bool IsCompletedSuccessfully() const { return status() == TaskStatus::Completed; }
  bool IsFaulted() const { return status() == TaskStatus::Faulted; }
  bool IsCanceled() const { return status() == TaskStatus::Cancelled; }

  // The result; asking before the task has completed successfully is a programmer error.
  const T& Result() const {
    assert(IsCompletedSuccessfully() && "Task::Result: check IsCompletedSuccessfully() first");
    std::lock_guard lock(state_->mutex);
    return *state_->result;
  }
  // The fault's text; empty unless the task faulted.
  std::string Error() const {
    if (!state_) return {};
    std::lock_guard lock(state_->mutex);
    return state_->error;
  }

  // Runs `fn(task)` on the worker thread once the task has ended (soon, if it already has).
  // NOT the main thread: the continuation may only set flags and start other service calls.
  void ContinueWith(std::function<void(const Task&)> fn) const {
    Task self = *this;
    Attach([self, fn = std::move(fn)] { RunOnWorkerThread([self, fn] { fn(self); }); });
  }

  // Runs `fn(task)` on the main thread, at the first drain of posted work after the task has
  // ended. The returned task completes once `fn` has returned.
  Task<Done> ContinueWithOnMainThread(std::function<void(const Task&)> fn) const;

  static Task FromResult(T value);
  static Task FromError(std::string error);

 private:
  template <class>
  friend class TaskSource;
  explicit Task(std::shared_ptr<detail::TaskState<T>> s) : state_(std::move(s)) {}

  void Attach(std::function<void()> continuation) const {
    assert(state_ && "Task: continuing a task that was never started");
    std::unique_lock lock(state_->mutex);
    if (state_->status == TaskStatus::Running) {
      state_->continuations.push_back(std::move(continuation));
      return;
    }
    lock.unlock();
    continuation();
  }

  std::shared_ptr<detail::TaskState<T>> state_;
};

// The producer's side of a task: the service keeps it and ends the task once.
template <class T = Done>
class TaskSource {
 public:
  TaskSource() : state_(std::make_shared<detail::TaskState<T>>()) {}

  Task<T> task() const { return Task<T>(state_); }

  // Each of these ends the task unless it has ended already (then it returns false and
  // changes nothing). Any thread; the continuations are scheduled from the calling thread.
  bool SetResult(T value) {
    return End(TaskStatus::Completed, [&] { state_->result.emplace(std::move(value)); });
  }
  bool SetError(std::string error) {
    return End(TaskStatus::Faulted, [&] { state_->error = std::move(error); });
  }
  bool SetCancelled() {
    return End(TaskStatus::Cancelled, [] {});
  }

 private:
  template <class F>
  bool End(TaskStatus status, F&& fill) {
    std::vector<std::function<void()>> continuations;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->status != TaskStatus::Running) return false;
      fill();
      state_->status = status;
      continuations.swap(state_->continuations);
    }
    for (auto& c : continuations) c();
    return true;
  }

  std::shared_ptr<detail::TaskState<T>> state_;
};

template <class T>
Task<Done> Task<T>::ContinueWithOnMainThread(std::function<void(const Task&)> fn) const {
  TaskSource<Done> after;
  Task self = *this;
  Attach([self, fn = std::move(fn), after]() mutable {
    PostToMainThread([self, fn = std::move(fn), after]() mutable {
      fn(self);
      after.SetResult(Done{});
    });
  });
  return after.task();
}

template <class T>
Task<T> Task<T>::FromResult(T value) {
  TaskSource<T> source;
  source.SetResult(std::move(value));
  return source.task();
}

template <class T>
Task<T> Task<T>::FromError(std::string error) {
  TaskSource<T> source;
  source.SetError(std::move(error));
  return source.task();
}

}  // namespace tw
