// The game's local-notification entry points, and the fallback of a build without the service.
#include "platform/notifications.h"

#include "platform/log.h"

namespace tw {
namespace {

// Refuses or ignores each request, so callers need no check for a missing service.
class UnavailableNotifications final : public NotificationsBackend {
 public:
  bool Initialize(bool, int, bool) override {
    if (!told_) Log::Warning("notifications", "local notifications are not available on this build");
    // Limits the warning to the first Initialize; later calls just return false.
    told_ = true;
    return false;
  }
  void RegisterChannel(const NotificationChannel&) override {}
  void HideAllShown() override {}
  int GetBadgeNumber() override { return 0; }
  void SetBadgeNumber(int) override {}
  bool Schedule(const LocalNotificationRequest&) override { return false; }
  void Cancel(int) override {}
  void CancelAll() override {}
  bool IsScheduled(int) override { return false; }
  std::optional<OpenedNotification> LastOpened() override { return std::nullopt; }

 private:
  bool told_ = false;
};

NotificationsBackend* g_backend = nullptr;

}  // namespace

// Keeps a bare pointer without owning it, so the backend must outlive its use here; passing null
// brings the fallback back.
void LocalNotifications::SetBackend(NotificationsBackend* backend) { g_backend = backend; }

NotificationsBackend& LocalNotifications::Backend() {
  // Built at the first call and kept for the whole run, which is what lets told_ remember the
  // warning.
  static UnavailableNotifications fallback;
  return g_backend ? *g_backend : fallback;
}

}  // namespace tw
