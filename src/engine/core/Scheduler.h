// Runs the timed routines of all components. Records live in a slot table reused across
// routines, so a steady frame allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ref.h"
#include "platform/routine.h"

namespace tw {

class Scheduler {
 public:
  Scheduler();
  ~Scheduler();
  RoutineHandle Start(Routine routine, ObjectHandle owner);
  void Stop(RoutineHandle handle);
  void StopAllOwnedBy(ObjectHandle owner);
  bool IsRunning(RoutineHandle handle) const;
  std::size_t RunningCount() const;

  // Resume points of the frame.
  void ResumeFixedStep();
  void ResumeAfterUpdate(double gameTime, double realTime, long frame);
  void ResumeEndOfFrame(long frame);
  // Frees the frames of finished, stopped and orphaned routines (never while one runs).
  void Sweep();
  void Clear();

 private:
  struct Record {
    Routine::Handle handle;
    ObjectHandle owner;
    std::uint32_t serial = 0;  // 0 = free slot
    bool stopped = false;
  };
  bool OwnerAlive(const Record& r) const;
  void Resume(Record& r);

  std::vector<Record> records_;
  std::vector<std::uint32_t> free_;
  std::uint32_t nextSerial_ = 1;
  int running_ = 0;  // nesting depth of resumes
  bool sweepDue_ = false;  // some routine finished or was stopped since the last sweep
};

}  // namespace tw
