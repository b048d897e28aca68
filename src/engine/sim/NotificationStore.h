// Where the desktop's notification service keeps its schedule and the app-icon badge
// between runs (its own tables in the preference database), and the memory stand-in used
// when that database cannot be opened.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/notifications.h"

namespace tw {

// One scheduled notification. Times are whole seconds since 1970 by the service's clock.
struct ScheduledNotification {
  LocalNotificationRequest request;
  long long scheduledAt = 0;
  long long nextFire = 0;  // the next firing; repeating ones move on by request.repeatSeconds
};

// Limits of what is scheduled or read back: false with `why` for a request outside them.
struct NotificationLimits {
  static constexpr std::size_t kMaxTitleBytes = 256;
  static constexpr std::size_t kMaxTextBytes = 4096;
  static constexpr std::size_t kMaxUserData = 32;
  static constexpr std::size_t kMaxUserDataBytes = 2048;
  static constexpr long long kMaxSeconds = 10LL * 366 * 24 * 3600;  // ten years
  static constexpr int kMaxBadge = 9999;
};
bool IsUsableRequest(const LocalNotificationRequest& request, std::string& why);

struct NotificationState {
  std::map<int, ScheduledNotification> schedule;
  int badge = 0;
};

class NotificationStore {
 public:
  virtual ~NotificationStore() = default;
  // Everything stored. Rows that are not usable are left out with a warning.
  virtual NotificationState Load() = 0;
  // Applies all of it or nothing: entries written (by id), ids removed, the badge if given.
  // A failure is logged and returns false; the service goes on with its memory copy.
  virtual bool Commit(const std::vector<ScheduledNotification>& put, const std::vector<int>& removed,
                      std::optional<int> badge) = 0;
};

class MemoryNotificationStore final : public NotificationStore {
 public:
  NotificationState Load() override { return state_; }
  bool Commit(const std::vector<ScheduledNotification>& put, const std::vector<int>& removed,
              std::optional<int> badge) override {
    for (const auto& n : put) state_.schedule[n.request.id] = n;
    for (int id : removed) state_.schedule.erase(id);
    if (badge) state_.badge = *badge;
    return true;
  }

 private:
  NotificationState state_;
};

}  // namespace tw
