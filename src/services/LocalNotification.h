// Schedules the game's one repeating local notification (id 2) once per run: a title and a
// text from the scene, a banner picture from the content server and an app-icon badge of 1.
// A run that starts with the badge at 1 (the notification fired since the last start)
// leaves the running schedule alone and only clears the badge.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/fields.h"
#include "platform/routine.h"

namespace tw {

class LocalNotification : public Component {
  TW_COMPONENT(LocalNotification)
 public:
  // Delay before the first notification: 0 thirty minutes, 1 two minutes, 2 five minutes.
  enum class State1 : std::int32_t { thirtyMinutes = 0, twoMinute = 1, fiveMinute = 2 };
  // Repeat interval: 0 one day, 1 one minute, 2 two minutes.
  enum class State2 : std::int32_t { oneDay = 0, oneMinute = 1, twoMinute = 2 };

  static inline Ref<LocalNotification> instance;
  static constexpr std::int32_t ScheduledNotificationId = 2;

  std::string notificationTitle;
  std::string notificationText;
  State1 firstTriggerInSecond = State1::thirtyMinutes;
  State2 intervalSeconds = State2::oneDay;
  std::string profileName = "default";

  // Seconds a value stands for; any other stored value stands for 0.
  static long long Seconds(State1 value);
  static long long Seconds(State2 value);
  // "image_url": the content server's base address + "/games/android/notificationbanner/" +
  // the app's package id + ".webp".
  static std::map<std::string, std::string> BannerUserData();

  // Initialises the service, reads and clears the badge, and (re)schedules unless the badge was 1.
  void Initialize();
  // Waits 0.1 s, then Initialize().
  Routine InitializeRoutine();

  static void DeclareFields(FieldList<LocalNotification>& f) {
    f.field("notificationTitle", &LocalNotification::notificationTitle)
        .field("notificationText", &LocalNotification::notificationText)
        .field("firstTriggerInSecond", &LocalNotification::firstTriggerInSecond)
        .field("intervalSeconds", &LocalNotification::intervalSeconds);
  }

 protected:
  // Created: takes the app's notifications off the screen (every copy does).
  void Awake() override;
  // First frame: a second copy removes its own object; the first stays for the run and
  // starts the initialising routine.
  void Start() override;
};

}  // namespace tw
