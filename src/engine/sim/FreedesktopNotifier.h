// Due notifications shown by the desktop's notification service (freedesktop notifications
// over the D-Bus session bus, through libnotify in the notifications module). The module is
// loaded and used from one thread of its own, so neither loading it nor a slow or missing
// notification daemon ever holds up a frame. When the module is missing or no daemon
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

class NotificationBus;

class FreedesktopNotifier final : public NotificationPresenter {
 public:
  // With `waitForBegin` nothing is loaded or sent until Begin(); what is asked before waits.
  explicit FreedesktopNotifier(std::string appName, bool waitForBegin = false);
  // Notifications already on screen stay there, as a phone's do when the game closes.
  ~FreedesktopNotifier() override;
  FreedesktopNotifier(const FreedesktopNotifier&) = delete;
  FreedesktopNotifier& operator=(const FreedesktopNotifier&) = delete;

  void Show(const ShownNotification& notification) override;
  void HideAll() override;
  void Begin() override;

  // Blocks until everything asked so far has been sent to the daemon (tests).
  void WaitIdle();
  // How many notifications the daemon has accepted.
  int shownCount() const;

 private:
  struct Command {
    enum class Kind { Show, HideAll } kind;
    ShownNotification notification;
  };
  std::unique_ptr<NotificationBus> Connect();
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
