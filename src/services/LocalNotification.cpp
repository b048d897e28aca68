/*
 * Start claims the shared instance and runs a coroutine that, after a short delay, calls
 * Initialize, which turns the scene's fields into one scheduling request. The app-icon badge is
 * the memory between runs: the request carries a badge of 1, and a later Initialize reads it to
 * decide whether to schedule again. Seconds and BannerUserData only supply values for that
 * request.
 */
#include "services/LocalNotification.h"

#include "platform/device.h"
#include "platform/format.h"
#include "platform/log.h"
#include "platform/notifications.h"
#include "platform/settings.h"

namespace tw {

TW_REGISTER_COMPONENT(LocalNotification)

namespace {
constexpr std::string_view kSubsystem = "notifications";
constexpr float kInitializeDelaySeconds = 0.1f;
}  // namespace

long long LocalNotification::Seconds(State1 value) {
  switch (value) {
    case State1::thirtyMinutes:
      return 1800;
    case State1::twoMinute:
      return 120;
    case State1::fiveMinute:
      return 300;
  }
  return 0;
}

long long LocalNotification::Seconds(State2 value) {
  switch (value) {
    case State2::oneDay:
      return 86400;
    case State2::oneMinute:
      return 60;
    case State2::twoMinute:
      return 120;
  }
  return 0;
}

std::map<std::string, std::string> LocalNotification::BannerUserData() {
  return {{"image_url", Setting::String("content.base_url") + "/games/android/notificationbanner/" +
                            Device::appIdentifier() + ".webp"}};
}

void LocalNotification::Awake() { LocalNotifications::HideAllShown(); }

void LocalNotification::Start() {
  if (instance && instance.get() != this) {
    Destroy(&gameObject());
    return;
  }
  instance = this;
  DontDestroyOnLoad(&gameObject());
  StartCoroutine(InitializeRoutine());
}

Routine LocalNotification::InitializeRoutine() {
  co_await WaitForSeconds(kInitializeDelaySeconds);
  Initialize();
}

void LocalNotification::Initialize() {
  const std::map<std::string, std::string> userData = BannerUserData();
  const bool initialized = LocalNotifications::Initialize(true, 0, false);
  // The badge must be read before the next line zeroes it, because its value decides below whether
  // to schedule. It is cleared even when initialisation failed.
  const int badge = LocalNotifications::badgeNumber();
  LocalNotifications::SetBadgeNumber(0);
  if (!initialized) return;  // the service said why
  if (badge == 1) {
    Log::Info(kSubsystem, "the notification fired since the last start: its schedule runs on");
    return;
  }
  LocalNotificationRequest request;
  request.id = ScheduledNotificationId;
  request.title = notificationTitle;
  request.text = notificationText;
  // With the default fields the first firing comes 1800 seconds from now and repeats every 86400
  // seconds.
  request.fireInSeconds = Seconds(firstTriggerInSecond);
  request.repeatSeconds = Seconds(intervalSeconds);
  request.userData = userData;
  request.profile = profileName;
  request.badgeNumber = 1;
  LocalNotifications::Schedule(request);
}

}  // namespace tw
