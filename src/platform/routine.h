// Timed routines: C++20 coroutines started on a component, resumed by the frame loop.
//   Routine CompleteTheGame(float seconds) { co_await WaitForSeconds(seconds); GameOver(); }
//   StartCoroutine(CompleteTheGame(3.0f));
// A routine runs at once up to its first wait, dies with its component's object, and can be
// stopped by its handle. Waits in game time stand still while the time scale is 0.
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace tw {

enum class WaitKind : std::uint8_t {
  None,         // running or finished
  NextFrame,    // resumes after Update of the next frame
  GameSeconds,  // resumes after Update once game time reaches wakeTime
  RealSeconds,  // resumes after Update once real time reaches wakeTime
  EndOfFrame,   // resumes after the frame has been rendered
  FixedStep,    // resumes after the next physics step
  Condition,    // resumes after Update of the first frame in which the condition holds
};

struct RoutinePromise;

// The return type of every routine function. Move-only; hand it to StartCoroutine.
class Routine {
 public:
  using promise_type = RoutinePromise;
  using Handle = std::coroutine_handle<RoutinePromise>;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }
  // Hands the coroutine over to the scheduler.
  Handle Release() { return std::exchange(handle_, {}); }

 private:
  Handle handle_;
};

namespace detail {
// Coroutine frames come from free lists kept per size class, so a routine started every
// frame (the slingshot's band routine, a repeating call) does not touch the heap once warm.
void* AllocateRoutineFrame(std::size_t bytes);
void FreeRoutineFrame(void* frame, std::size_t bytes) noexcept;
}  // namespace detail

struct RoutinePromise {
  static void* operator new(std::size_t bytes) { return detail::AllocateRoutineFrame(bytes); }
  static void operator delete(void* frame, std::size_t bytes) noexcept { detail::FreeRoutineFrame(frame, bytes); }

  WaitKind wait = WaitKind::None;
  double wakeTime = 0;  // seconds on the clock that `wait` names
  long frame = 0;       // frame in which the wait began
  std::function<bool()> condition;
  bool finished = false;

  Routine get_return_object() { return Routine(Routine::Handle::from_promise(*this)); }
  std::suspend_always initial_suspend() noexcept { return {}; }
  std::suspend_always final_suspend() noexcept {
    finished = true;
    wait = WaitKind::None;
    return {};
  }
  void return_void() {}
  void unhandled_exception();
};

namespace detail {
// Clock values the awaiters read when they suspend (owned by the engine's frame loop).
double GameClock();
double RealClock();
long FrameNumber();
}  // namespace detail

// Waits `seconds` of game time (stops while the time scale is 0).
struct WaitForSeconds {
  float seconds;
  explicit WaitForSeconds(float s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wait = WaitKind::GameSeconds;
    p.wakeTime = detail::GameClock() + seconds;
    p.frame = detail::FrameNumber();
  }
  void await_resume() const noexcept {}
};

// Waits `seconds` of real time (keeps running while the game is paused).
struct WaitForSecondsRealtime {
  float seconds;
  explicit WaitForSecondsRealtime(float s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wait = WaitKind::RealSeconds;
    p.wakeTime = detail::RealClock() + seconds;
    p.frame = detail::FrameNumber();
  }
  void await_resume() const noexcept {}
};

// Waits until after Update of the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = WaitKind::NextFrame;
    h.promise().frame = detail::FrameNumber();
  }
  void await_resume() const noexcept {}
};

// Waits until the current frame has been rendered.
struct WaitForEndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = WaitKind::EndOfFrame;
    h.promise().frame = detail::FrameNumber();
  }
  void await_resume() const noexcept {}
};

// Waits until after the next physics step (which does not come while the time scale is 0).
struct WaitForFixedUpdate {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = WaitKind::FixedStep;
    h.promise().frame = detail::FrameNumber();
  }
  void await_resume() const noexcept {}
};

// Waits until `condition` returns true; it is tested once a frame, after Update.
struct WaitUntil {
  std::function<bool()> condition;
  explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
  bool await_ready() const { return condition(); }
  void await_suspend(Routine::Handle h) noexcept {
    h.promise().wait = WaitKind::Condition;
    h.promise().condition = std::move(condition);
    h.promise().frame = detail::FrameNumber();
  }
  void await_resume() const noexcept {}
};

// Identifies a started routine; stopping a finished or unknown routine does nothing.
struct RoutineHandle {
  std::uint32_t slot = 0;
  std::uint32_t serial = 0;
  explicit operator bool() const { return serial != 0; }
  bool operator==(const RoutineHandle&) const = default;
};

}  // namespace tw
