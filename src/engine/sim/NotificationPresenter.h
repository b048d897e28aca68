// How a due notification reaches the player on the desktop: the desktop's notification
// service (FreedesktopNotifier), or the log when the machine has none.
#pragma once

#include <memory>
#include <string>

#include "platform/files.h"

namespace tw {

// Pixels a side of the largest banner that is shown; a larger picture is left out.
inline constexpr int kMaxBannerSide = 2048;

struct ShownNotification {
  int id = 0;
  std::string title;
  std::string text;
  Picture banner;  // empty when there is none or it could not be fetched
};

class NotificationPresenter {
 public:
  virtual ~NotificationPresenter() = default;
  // Shows it now; returns at once (a slow desktop service never holds up a frame).
  virtual void Show(const ShownNotification& notification) = 0;
  // Takes away what this presenter has on screen.
  virtual void HideAll() = 0;
  // From now on it may load and connect what it needs (the game's first frame is up); what
  // was asked before waits until then.
  virtual void Begin() {}
};

// Writes each due notification to the log: the machine has no notification service.
class LogNotificationPresenter final : public NotificationPresenter {
 public:
  void Show(const ShownNotification& notification) override;
  void HideAll() override {}
};

// The desktop's notification service when a session bus is there (and the setting
// "notifications.desktop" is on); the log otherwise. Says which in the log. With
// `waitForBegin` the desktop's service is not touched before Begin().
std::unique_ptr<NotificationPresenter> MakeDesktopNotificationPresenter(const std::string& appName,
                                                                        bool waitForBegin = false);

}  // namespace tw
