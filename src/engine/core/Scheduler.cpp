#include "engine/core/Scheduler.h"

#include "platform/log.h"
#include "platform/scene.h"

namespace tw {

namespace detail {
namespace {
constexpr std::size_t kClassBytes = 64;
constexpr std::size_t kClasses = 32;  // frames up to 2 KiB are pooled
struct FreeFrame {
  FreeFrame* next;
};
FreeFrame* g_free[kClasses] = {};
std::size_t ClassOf(std::size_t bytes) { return (bytes + kClassBytes - 1) / kClassBytes; }
}  // namespace

void* AllocateRoutineFrame(std::size_t bytes) {
  const std::size_t c = ClassOf(bytes);
  if (c >= kClasses) return ::operator new(bytes);
  if (FreeFrame* f = g_free[c]) {
    g_free[c] = f->next;
    return f;
  }
  return ::operator new(c* kClassBytes);
}

// Fills the free lists of the small classes most routines use, so that even the first
// routine of a kind started in play (a ball's timer, a breaking bottle's removal) takes
// a frame from the pool instead of the heap.
void WarmRoutineFrames() {
  static bool warmed = false;
  if (warmed) return;
  warmed = true;
  constexpr std::size_t kWarmClasses = 8;  // frames up to 512 bytes
  constexpr int kPerClass = 16;
  for (std::size_t c = 1; c <= kWarmClasses; ++c)
    for (int i = 0; i < kPerClass; ++i) {
      auto* f = static_cast<FreeFrame*>(::operator new(c * kClassBytes));
      f->next = g_free[c];
      g_free[c] = f;
    }
}

void FreeRoutineFrame(void* frame, std::size_t bytes) noexcept {
  const std::size_t c = ClassOf(bytes);
  if (c >= kClasses) {
    ::operator delete(frame);
    return;
  }
  auto* f = static_cast<FreeFrame*>(frame);
  f->next = g_free[c];
  g_free[c] = f;
}
}  // namespace detail

void RoutinePromise::unhandled_exception() {
  // Game code does not throw; a routine that does is ended and reported, not propagated.
  finished = true;
  wait = WaitKind::None;
  try {
    throw;
  } catch (const std::exception& e) {
    Log::Error("routine", std::string("a routine ended by an exception: ") + e.what());
  } catch (...) {
    Log::Error("routine", "a routine ended by an unknown exception");
  }
}

Scheduler::Scheduler() {
  detail::WarmRoutineFrames();
  // Room for the routines of a busy level from the start: growing the table mid-play
  // would allocate.
  records_.reserve(256);
  free_.reserve(256);
}

Scheduler::~Scheduler() { Clear(); }

RoutineHandle Scheduler::Start(Routine routine, ObjectHandle owner) {
  Routine::Handle h = routine.Release();
  if (!h) return {};
  std::uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(records_.size());
    records_.push_back({});
  }
  Record& r = records_[slot];
  r.handle = h;
  r.owner = owner;
  r.serial = nextSerial_++;
  r.stopped = false;
  const RoutineHandle result{slot, r.serial};
  // Runs synchronously up to the first wait, as the game expects of StartCoroutine.
  Resume(records_[slot]);
  return result;
}

void Scheduler::Resume(Record& r) {
  Routine::Handle h = r.handle;
  ++running_;
  h.promise().wait = WaitKind::None;
  h.resume();
  --running_;
  if (h.promise().finished) sweepDue_ = true;
}

// A routine goes on until its object is actually removed at the end of the frame, so the
// other routines of an object destroyed this frame still run this frame.
bool Scheduler::OwnerAlive(const Record& r) const { return ObjectRegistry::Resolve(r.owner) != nullptr; }

void Scheduler::Stop(RoutineHandle handle) {
  if (handle.slot >= records_.size()) return;
  Record& r = records_[handle.slot];
  if (r.serial == handle.serial && r.serial != 0) {
    r.stopped = true;
    sweepDue_ = true;
  }
}

void Scheduler::StopAllOwnedBy(ObjectHandle owner) {
  for (Record& r : records_)
    if (r.serial != 0 && r.owner == owner) {
      r.stopped = true;
      sweepDue_ = true;
    }
}

bool Scheduler::IsRunning(RoutineHandle handle) const {
  if (handle.slot >= records_.size()) return false;
  const Record& r = records_[handle.slot];
  return r.serial == handle.serial && r.serial != 0 && !r.stopped && !r.handle.promise().finished;
}

std::size_t Scheduler::RunningCount() const {
  std::size_t n = 0;
  for (const Record& r : records_)
    if (r.serial != 0 && !r.stopped && !r.handle.promise().finished) ++n;
  return n;
}

void Scheduler::ResumeFixedStep() {
  // Index loop: a resumed routine may start new routines (records_ may grow).
  for (std::size_t i = 0; i < records_.size(); ++i) {
    Record& r = records_[i];
    if (r.serial == 0 || r.stopped || r.handle.promise().wait != WaitKind::FixedStep) continue;
    if (!OwnerAlive(r)) {
      r.stopped = true;
      sweepDue_ = true;
      continue;
    }
    Resume(records_[i]);
  }
}

void Scheduler::ResumeAfterUpdate(double gameTime, double realTime, long frame) {
  const std::size_t count = records_.size();  // routines started now wait for the next frame
  for (std::size_t i = 0; i < count; ++i) {
    Record& r = records_[i];
    if (r.serial == 0 || r.stopped) continue;
    RoutinePromise& p = r.handle.promise();
    bool due = false;
    switch (p.wait) {
      case WaitKind::NextFrame:
        due = p.frame < frame;
        break;
      case WaitKind::GameSeconds:
        due = p.frame < frame && gameTime >= p.wakeTime;
        break;
      case WaitKind::RealSeconds:
        due = p.frame < frame && realTime >= p.wakeTime;
        break;
      case WaitKind::Condition:
        due = p.frame < frame && p.condition && p.condition();
        break;
      default:
        break;
    }
    if (!due) continue;
    if (!OwnerAlive(r)) {
      r.stopped = true;
      sweepDue_ = true;
      continue;
    }
    Resume(records_[i]);
  }
}

void Scheduler::ResumeEndOfFrame(long frame) {
  const std::size_t count = records_.size();
  for (std::size_t i = 0; i < count; ++i) {
    Record& r = records_[i];
    if (r.serial == 0 || r.stopped || r.handle.promise().wait != WaitKind::EndOfFrame) continue;
    if (r.handle.promise().frame > frame) continue;
    if (!OwnerAlive(r)) {
      r.stopped = true;
      sweepDue_ = true;
      continue;
    }
    Resume(records_[i]);
  }
}

void Scheduler::Sweep() {
  if (running_ > 0 || !sweepDue_) return;
  sweepDue_ = false;
  for (std::uint32_t i = 0; i < records_.size(); ++i) {
    Record& r = records_[i];
    if (r.serial == 0) continue;
    if (!r.stopped && !r.handle.promise().finished && ObjectRegistry::Resolve(r.owner)) continue;
    r.handle.destroy();
    r = Record{};
    free_.push_back(i);
  }
}

void Scheduler::Clear() {
  for (Record& r : records_)
    if (r.serial != 0) r.handle.destroy();
  records_.clear();
  free_.clear();
}

}  // namespace tw
