// The notifications module, tarnwick-notify.so: the libnotify bus, made for the engine's
// notifier thread that loads it.
#include "engine/modules/ModuleEntries.h"
#include "engine/notify/LibnotifyBus.h"

extern "C" TW_MODULE_EXPORT int tw_module_abi() { return tw::kModuleAbi; }

extern "C" TW_MODULE_EXPORT tw::NotificationBus* tw_make_notification_bus() { return tw::MakeLibnotifyBus().release(); }
