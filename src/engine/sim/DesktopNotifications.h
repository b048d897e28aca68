// The desktop's local-notification service. The schedule and the app-icon badge live in the
// preference database (NotificationStore), so they outlive the game:
// - at construction, every notification that fell due while the game was closed sets the
//   badge to its badge number (as the phone did when it fired), and its next firing moves
//   past now;
// - while the game runs (Poll), a due notification is shown by the presenter (the desktop's
//   notification service, or the log), with the picture named by its "image_url" user data
//   as its banner, and sets the badge.
// Times come from ServiceClock. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sim/NotificationPresenter.h"
#include "engine/sim/NotificationStore.h"
#include "platform/net.h"
#include "platform/notifications.h"

namespace tw {

class DesktopNotifications final : public NotificationsBackend {
 public:
  static constexpr long long kBannerTimeoutSeconds = 15;  // a banner slower than this is left out

  // `store` may be a MemoryNotificationStore (nothing outlives the run).
  DesktopNotifications(std::unique_ptr<NotificationStore> store, std::unique_ptr<NotificationPresenter> presenter);
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  bool Initialize(bool willHandleReceivedNotifications, int firstId, bool incrementalIds) override;
  // The profile "default" exists from the start.
  void RegisterChannel(const NotificationChannel& channel) override;
  void HideAllShown() override;
  int GetBadgeNumber() override { return state_.badge; }
  void SetBadgeNumber(int number) override;
  // Refuses (false, logged) a request outside NotificationLimits or naming an unknown
  // profile. Also false when the schedule could not be stored: it then lasts this run only.
  bool Schedule(const LocalNotificationRequest& request) override;
  void Cancel(int id) override;
  void CancelAll() override;
  bool IsScheduled(int id) override { return state_.schedule.count(id) != 0; }
  // Opening the game from a desktop notification is not reported.
  std::optional<OpenedNotification> LastOpened() override { return std::nullopt; }

  // Once a frame: shows what fell due, and hands fetched banners to the presenter.
  void Poll();

  const ScheduledNotification* Find(int id) const;
  int shownCount() const { return shown_; }
  NotificationPresenter& presenter() { return *presenter_; }
  // The presenter may connect to the desktop now (see NotificationPresenter::Begin).
  void BeginPresenting() { presenter_->Begin(); }

 private:
  struct PendingBanner {
    ShownNotification notification;
    HttpRequest request;
    long long deadline;
  };

  // Moves every firing at or before `now` on; returns the notifications that fired.
  std::vector<ScheduledNotification> TakeDue(long long now);
  void Present(const ScheduledNotification& due, long long now);

  std::unique_ptr<NotificationStore> store_;
  std::unique_ptr<NotificationPresenter> presenter_;
  NotificationState state_;
  std::map<std::string, NotificationChannel, std::less<>> channels_;
  std::vector<PendingBanner> banners_;
  int shown_ = 0;
};

}  // namespace tw
