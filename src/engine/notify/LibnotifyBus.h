// The desktop's notification service through libnotify (GLib's D-Bus client), for the
// notifications module. The bus dispatches its replies to a GLib context of its own, pushed
// as the default of the thread that makes it.
#pragma once

#include <memory>

#include "engine/sim/NotificationBus.h"

namespace tw {

std::unique_ptr<NotificationBus> MakeLibnotifyBus();

}  // namespace tw
