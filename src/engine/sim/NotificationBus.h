// The desktop's notification service as FreedesktopNotifier's thread talks to it. The
// notifications module (libnotify over the D-Bus session bus) makes it, so GLib and D-Bus
// are loaded by that thread when it starts, never on the way to the first frame. Every call
// comes from the one thread that made the bus.
#pragma once

#include <string>

#include "engine/sim/NotificationPresenter.h"

namespace tw {

class NotificationBus {
 public:
  enum class Opened { Ready, NoService, NotStarted };
  // Takes away nothing that is on screen (the desktop keeps showing it) and disconnects.
  virtual ~NotificationBus() = default;
  // Connects as `appName`. Ready: a notification service answers, `server` names it.
  virtual Opened Open(const std::string& appName, std::string& server) = 0;
  // Hands one notification to the service; false with `error` when it refuses.
  virtual bool Show(const ShownNotification& notification, std::string& error) = 0;
  // Closes the notifications this bus has shown.
  virtual void HideAll() = 0;
  // Runs the replies and signals that have arrived; returns at once.
  virtual void Dispatch() = 0;
};

}  // namespace tw
