// Due notifications shown by the desktop's notification service (freedesktop notifications
// over the D-Bus session bus, through libnotify). libnotify is used from one thread of its
// own, so a slow or missing notification daemon never holds up a frame. When no daemon
// answers, each notification is written to the log instead.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/sim/NotificationPresenter.h"

namespace tw {

class FreedesktopNotifier final : public NotificationPresenter {
 public:
  explicit FreedesktopNotifier(std::string appName);
  // Notifications already on screen stay there, as a phone's do when the game closes.
  ~FreedesktopNotifier() override;
  FreedesktopNotifier(const FreedesktopNotifier&) = delete;
  FreedesktopNotifier& operator=(const FreedesktopNotifier&) = delete;

  void Show(const ShownNotification& notification) override;
  void HideAll() override;

  // Blocks until everything asked so far has been sent to the daemon (tests).
  void WaitIdle();
  // How many notifications the daemon has accepted.
  int shownCount() const;

 private:
  struct Command {
    enum class Kind { Show, HideAll } kind;
    ShownNotification notification;
  };
  struct Bus;  // the libnotify side, touched only by the thread

  void Loop();

  std::string appName_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Command> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  int shown_ = 0;
  std::thread thread_;
};

}  // namespace tw
