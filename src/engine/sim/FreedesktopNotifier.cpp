#include "engine/sim/FreedesktopNotifier.h"

#include <libnotify/notify.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "platform/format.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace tw {
namespace {

constexpr std::string_view kSubsystem = "notifications";
constexpr std::size_t kKeptOnScreen = 16;  // older ones are let go (the daemon keeps showing them)

void LogNotification(const ShownNotification& n) {
  Log::Info(kSubsystem, Format("notification {} is due: \"{}\" - \"{}\"", n.id, n.title, n.text));
}

// A session bus the desktop's services listen on: the address in the environment, or the
// user's bus socket. Asking GLib would start a bus of its own when there is none.
bool HasSessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat info {};
  return stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// The banner as the "image-data" hint: (width, height, rowstride, has alpha, bits per
// sample, channels, bytes).
GVariant* ImageData(const Picture& p) {
  const std::size_t size = p.rgba.size();
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, p.rgba.data(), size, 1);
  return g_variant_new("(iiibii@ay)", p.width, p.height, p.width * 4, TRUE, 8, 4, bytes);
}

}  // namespace

void LogNotificationPresenter::Show(const ShownNotification& notification) { LogNotification(notification); }

std::unique_ptr<NotificationPresenter> MakeDesktopNotificationPresenter(const std::string& appName) {
  if (!Setting::Bool("notifications.desktop")) {
    Log::Info(kSubsystem, "desktop notifications are switched off; due notifications are written to the log");
    return std::make_unique<LogNotificationPresenter>();
  }
  if (!HasSessionBus()) {
    Log::Info(kSubsystem, "no session bus; due notifications are written to the log");
    return std::make_unique<LogNotificationPresenter>();
  }
  return std::make_unique<FreedesktopNotifier>(appName);
}

struct FreedesktopNotifier::Bus {
  bool ready = false;
  std::vector<NotifyNotification*> onScreen;

  ~Bus() {
    for (NotifyNotification* n : onScreen) g_object_unref(n);
  }
  void Keep(NotifyNotification* n) {
    onScreen.push_back(n);
    if (onScreen.size() > kKeptOnScreen) {
      g_object_unref(onScreen.front());
      onScreen.erase(onScreen.begin());
    }
  }
  bool Show(const ShownNotification& shown) {
    NotifyNotification* n = notify_notification_new(shown.title.c_str(), shown.text.c_str(), nullptr);
    const Picture& banner = shown.banner;
    if (!banner.rgba.empty() && banner.width > 0 && banner.height > 0 && banner.width <= kMaxBannerSide &&
        banner.height <= kMaxBannerSide &&
        banner.rgba.size() == static_cast<std::size_t>(banner.width) * banner.height * 4)
      notify_notification_set_hint(n, "image-data", ImageData(banner));
    GError* error = nullptr;
    if (!notify_notification_show(n, &error)) {
      Log::Warning(kSubsystem, Format("the desktop did not show notification {}: {}", shown.id,
                                      error ? error->message : "no reason given"));
      if (error) g_error_free(error);
      g_object_unref(n);
      LogNotification(shown);
      return false;
    }
    Keep(n);
    return true;
  }
  void HideAll() {
    for (NotifyNotification* n : onScreen) {
      notify_notification_close(n, nullptr);
      g_object_unref(n);
    }
    onScreen.clear();
  }
};

FreedesktopNotifier::FreedesktopNotifier(std::string appName) : appName_(std::move(appName)) {
  thread_ = std::thread([this] { Loop(); });
}

FreedesktopNotifier::~FreedesktopNotifier() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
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
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

int FreedesktopNotifier::shownCount() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

void FreedesktopNotifier::Loop() {
  // The bus's replies and signals are dispatched to this thread's own context.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  {
    Bus bus;
    if (notify_init(appName_.c_str())) {
      char *name = nullptr, *vendor = nullptr, *version = nullptr, *protocolVersion = nullptr;
      bus.ready = notify_get_server_info(&name, &vendor, &version, &protocolVersion);
      if (bus.ready)
        Log::Info(kSubsystem,
                  Format("due notifications are shown by {} {}", name ? name : "?", version ? version : ""));
      else
        Log::Info(kSubsystem,
                  "no notification service answers on the session bus; due notifications are written to the log");
      g_free(name);
      g_free(vendor);
      g_free(version);
      g_free(protocolVersion);
    } else {
      Log::Warning(kSubsystem, "libnotify did not start; due notifications are written to the log");
    }

    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait_for(lock, std::chrono::seconds(1), [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) break;
      while (!queue_.empty()) {
        Command command = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        bool shown = false;
        if (command.kind == Command::Kind::HideAll) {
          if (bus.ready) bus.HideAll();
        } else if (bus.ready) {
          shown = bus.Show(command.notification);
        } else {
          LogNotification(command.notification);
        }
        lock.lock();
        if (shown) ++shown_;
        busy_ = false;
      }
      idle_.notify_all();
      lock.unlock();
      while (g_main_context_iteration(context, FALSE)) {
      }
      lock.lock();
    }
  }
  if (notify_is_initted()) notify_uninit();
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

}  // namespace tw
