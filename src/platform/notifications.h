// The local-notification service: notifications scheduled on the device that fire while the
// game runs or not, the app-icon badge, and the notification the player opened the app from.
// Main thread only; every call returns when done.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// A category the player can switch on or off in the system settings.
struct NotificationChannel {
  std::string id;    // "default"
  std::string name;  // shown in the system settings
  std::string description;
};

struct NotificationAction {
  std::string id;
  std::string title;
};

struct LocalNotificationRequest {
  int id = 0;  // replaces a scheduled notification with the same id
  std::string title;
  std::string text;
  long long fireInSeconds = 0;  // first firing, from now
  long long repeatSeconds = 0;  // interval between firings; 0: fires once
  // Entries handed back when the player opens the app from it. "image_url" names a banner
  // picture that the service fetches and shows.
  std::map<std::string, std::string> userData;
  std::string profile = "default";  // channel id
  int badgeNumber = 0;              // the app-icon badge is set to this when it fires
  std::string largeIcon;            // path of the large icon; empty: the app's icon
  std::vector<NotificationAction> actions;
};

// The notification the app was opened from.
struct OpenedNotification {
  int id = 0;
  std::string action;  // id of the action tapped; empty: the notification itself
  std::map<std::string, std::string> userData;
};

// The service the engine installs.
class NotificationsBackend {
 public:
  virtual ~NotificationsBackend() = default;
  virtual bool Initialize(bool willHandleReceivedNotifications, int firstId, bool incrementalIds) = 0;
  virtual void RegisterChannel(const NotificationChannel& channel) = 0;
  virtual void HideAllShown() = 0;
  virtual int GetBadgeNumber() = 0;
  virtual void SetBadgeNumber(int number) = 0;
  virtual bool Schedule(const LocalNotificationRequest& request) = 0;
  virtual void Cancel(int id) = 0;
  virtual void CancelAll() = 0;
  virtual bool IsScheduled(int id) = 0;
  virtual std::optional<OpenedNotification> LastOpened() = 0;
};

class LocalNotifications {
 public:
  // True when the service can be used; without it the other calls do nothing (and report
  // nothing scheduled, badge 0).
  static bool Initialize(bool willHandleReceivedNotifications, int firstId, bool incrementalIds) {
    return Backend().Initialize(willHandleReceivedNotifications, firstId, incrementalIds);
  }
  static void RegisterChannel(const NotificationChannel& channel) { Backend().RegisterChannel(channel); }
  // Removes the app's notifications that are on screen now (the schedule stays).
  static void HideAllShown() { Backend().HideAllShown(); }
  static int badgeNumber() { return Backend().GetBadgeNumber(); }
  static void SetBadgeNumber(int number) { Backend().SetBadgeNumber(number); }
  // Schedules (or replaces) the notification with request.id; false when the service refused.
  static bool Schedule(const LocalNotificationRequest& request) { return Backend().Schedule(request); }
  static void Cancel(int id) { Backend().Cancel(id); }
  static void CancelAll() { Backend().CancelAll(); }
  static bool IsScheduled(int id) { return Backend().IsScheduled(id); }
  // The notification the current run was opened from, if any.
  static std::optional<OpenedNotification> LastOpened() { return Backend().LastOpened(); }

  // Borrows `backend`, which must stay alive until replaced. nullptr restores the built-in
  // fallback: Initialize answers false ("local notifications are not available on this
  // build", logged once) and nothing is ever scheduled.
  static void SetBackend(NotificationsBackend* backend);
  static NotificationsBackend& Backend();
};

}  // namespace tw
