/*
 * Shows desktop notifications through libnotify, with a GLib main context that belongs to the bus
 * object. The constructor makes that context the thread's default and the destructor pops it, so
 * one thread must make, use and destroy the bus. Open comes before Show, and Dispatch has to be
 * called again and again for replies to be handled. onScreen_ owns one reference to each
 * notification it holds, which HideAll uses to close them.
 */
#include "engine/notify/LibnotifyBus.h"

#include <libnotify/notify.h>

#include <vector>

namespace tw {
namespace {

constexpr std::size_t kKeptOnScreen = 16;  // older ones are let go (the daemon keeps showing them)

// The banner as the "image-data" hint: (width, height, rowstride, has alpha, bits per
// sample, channels, bytes).
GVariant* ImageData(const Picture& p) {
  const std::size_t size = p.rgba.size();
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, p.rgba.data(), size, 1);
  // Rows have no padding: a picture 64 wide has a rowstride of 256.
  return g_variant_new("(iiibii@ay)", p.width, p.height, p.width * 4, TRUE, 8, 4, bytes);
}

class Libnotify final : public NotificationBus {
 public:
  // The bus's replies and signals are dispatched to this thread's own context.
  Libnotify() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~Libnotify() override {
    for (NotifyNotification* n : onScreen_) g_object_unref(n);
    if (notify_is_initted()) notify_uninit();
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  Opened Open(const std::string& appName, std::string& server) override {
    if (!notify_init(appName.c_str())) return Opened::NotStarted;
    char *name = nullptr, *vendor = nullptr, *version = nullptr, *protocolVersion = nullptr;
    // notify_init can succeed with no notification service running; this call asks the service
    // itself.
    const bool answers = notify_get_server_info(&name, &vendor, &version, &protocolVersion);
    if (answers) server = std::string(name ? name : "?") + " " + (version ? version : "");
    g_free(name);
    g_free(vendor);
    g_free(version);
    g_free(protocolVersion);
    return answers ? Opened::Ready : Opened::NoService;
  }

  bool Show(const ShownNotification& shown, std::string& why) override {
    NotifyNotification* n = notify_notification_new(shown.title.c_str(), shown.text.c_str(), nullptr);
    const Picture& banner = shown.banner;
    // A banner whose bytes do not match its size is left out and the text still shown; 64 by 32
    // needs 8192 bytes.
    if (!banner.rgba.empty() && banner.width > 0 && banner.height > 0 && banner.width <= kMaxBannerSide &&
        banner.height <= kMaxBannerSide &&
        banner.rgba.size() == static_cast<std::size_t>(banner.width) * banner.height * 4)
      notify_notification_set_hint(n, "image-data", ImageData(banner));
    GError* error = nullptr;
    if (!notify_notification_show(n, &error)) {
      why = error ? error->message : "no reason given";
      if (error) g_error_free(error);
      g_object_unref(n);
      return false;
    }
    onScreen_.push_back(n);
    // The 17th drops the oldest, which HideAll can then no longer close.
    if (onScreen_.size() > kKeptOnScreen) {
      g_object_unref(onScreen_.front());
      onScreen_.erase(onScreen_.begin());
    }
    return true;
  }

  void HideAll() override {
    for (NotifyNotification* n : onScreen_) {
      notify_notification_close(n, nullptr);
      g_object_unref(n);
    }
    onScreen_.clear();
  }

  void Dispatch() override {
    // FALSE means do not wait: the loop ends as soon as nothing is ready.
    while (g_main_context_iteration(context_, FALSE)) {
    }
  }

 private:
  GMainContext* context_;
  std::vector<NotifyNotification*> onScreen_;
};

}  // namespace

std::unique_ptr<NotificationBus> MakeLibnotifyBus() { return std::make_unique<Libnotify>(); }

}  // namespace tw
