/*
 * Sends notifications to the desktop's service from a thread of its own, or writes them to the log
 * when that is switched off or no bus is found. Show and HideAll only queue a command and wake
 * Loop, which carries commands out in order with the mutex released. The mutex guards queue_,
 * busy_, stopping_ and shown_. If Connect yields no bus, Loop still runs and logs what is queued.
 */
#include "engine/sim/FreedesktopNotifier.h"

#include "engine/modules/EngineModules.h"
#include "engine/sim/NotificationBus.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

#include "platform/format.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace tw {
namespace {

constexpr std::string_view kSubsystem = "notifications";

void LogNotification(const ShownNotification& n) {
  Log::Info(kSubsystem, Format("notification {} is due: \"{}\" - \"{}\"", n.id, n.title, n.text));
}

// A session bus the desktop's services listen on: the address in the environment, or the
// user's bus socket. Asking GLib would start a bus of its own when there is none.
bool HasSessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // A non-empty address is enough here; whether a service answers on it is found out in Connect.
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat info {};
  // With XDG_RUNTIME_DIR "/run/user/1000" this looks at "/run/user/1000/bus", which must be a
  // socket; a plain file does not count.
  return stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

void LogNotificationPresenter::Show(const ShownNotification& notification) { LogNotification(notification); }

std::unique_ptr<NotificationPresenter> MakeDesktopNotificationPresenter(const std::string& appName, bool waitForBegin) {
  if (!Setting::Bool("notifications.desktop")) {
    Log::Info(kSubsystem, "desktop notifications are switched off; due notifications are written to the log");
    return std::make_unique<LogNotificationPresenter>();
  }
  if (!HasSessionBus()) {
    Log::Info(kSubsystem, "no session bus; due notifications are written to the log");
    return std::make_unique<LogNotificationPresenter>();
  }
  return std::make_unique<FreedesktopNotifier>(appName, waitForBegin);
}

FreedesktopNotifier::FreedesktopNotifier(std::string appName, bool waitForBegin) : appName_(std::move(appName)) {
  if (!waitForBegin) Begin();
}

FreedesktopNotifier::~FreedesktopNotifier() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so that Loop cannot miss it between testing its condition and going to
    // sleep. Loop finishes the batch it is working through, but commands still queued when it next
    // sees the flag are dropped.
    stopping_ = true;
  }
  wake_.notify_all();
  // Joined with the mutex released, because Loop needs it to finish.
  if (thread_.joinable()) thread_.join();
}

void FreedesktopNotifier::Begin() {
  std::lock_guard lock(mutex_);
  // The joinable test makes a repeated Begin harmless: there is at most one thread.
  if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
}

void FreedesktopNotifier::Show(const ShownNotification& notification) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({Command::Kind::Show, notification});
  }
  wake_.notify_all();
}

void FreedesktopNotifier::HideAll() {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({Command::Kind::HideAll, {}});
  }
  wake_.notify_all();
}

void FreedesktopNotifier::WaitIdle() {
  // Without a running thread the queue would never drain and the wait below would not end.
  Begin();
  std::unique_lock lock(mutex_);
  // An empty queue is not enough: the last command may have been taken out but not yet sent, which
  // busy_ shows.
  idle_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

int FreedesktopNotifier::shownCount() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

// The notifier's thread: loads the notifications module (GLib, D-Bus and libnotify come with
// it), connects, then hands over what is asked until the notifier is destroyed.
std::unique_ptr<NotificationBus> FreedesktopNotifier::Connect() {
  Module& module = NotifyModule();
  const auto make = module.Load() ? ModuleMaker<MakeNotificationBusFn>(module, kNotifyEntry) : nullptr;
  if (!make) return nullptr;
  std::unique_ptr<NotificationBus> bus(make());
  std::string server;
  switch (bus->Open(appName_, server)) {
    case NotificationBus::Opened::Ready:
      Log::Info(kSubsystem, Format("due notifications are shown by {}", server));
      return bus;
    case NotificationBus::Opened::NoService:
      Log::Info(kSubsystem,
                "no notification service answers on the session bus; due notifications are written to the log");
      break;
    case NotificationBus::Opened::NotStarted:
      Log::Warning(kSubsystem, "libnotify did not start; due notifications are written to the log");
      break;
  }
  return nullptr;  // the connection closes here, on the thread that opened it
}

void FreedesktopNotifier::Loop() {
  // Declared before the lock, so on leaving, the mutex is released first and the bus is then
  // closed on this thread.
  std::unique_ptr<NotificationBus> bus = Connect();
  std::unique_lock lock(mutex_);
  for (;;) {
    // The one-second limit lets Dispatch below run regularly even when nothing is asked.
    wake_.wait_for(lock, std::chrono::seconds(1), [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) break;
    while (!queue_.empty()) {
      // Moved out before unlocking, since other threads may append to the queue meanwhile. busy_
      // is set under the same lock, so WaitIdle never sees an empty queue with this command
      // unaccounted for.
      Command command = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      lock.unlock();
      bool shown = false;
      if (command.kind == Command::Kind::HideAll) {
        if (bus) bus->HideAll();
      } else if (bus) {
        std::string error;
        shown = bus->Show(command.notification, error);
        if (!shown) {
          Log::Warning(kSubsystem, Format("the desktop did not show notification {}: {}", command.notification.id,
                                          error));
          LogNotification(command.notification);
        }
      } else {
        LogNotification(command.notification);
      }
      lock.lock();
      // Counts only what the bus accepted; notifications that went to the log are left out.
      if (shown) ++shown_;
      busy_ = false;
    }
    idle_.notify_all();
    lock.unlock();
    // Runs unlocked, so Show and HideAll on other threads need not wait for it.
    if (bus) bus->Dispatch();
    lock.lock();
  }
}

}  // namespace tw
