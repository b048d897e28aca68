// The app-wide state holder: created before any level runs and kept across every scene
// load. It owns the two shared flags and the event-logging call every subsystem uses.
#pragma once

#include <string_view>

#include "platform/fields.h"

namespace tw {

class CrossPromotionAds : public Component {
  TW_COMPONENT(CrossPromotionAds)
 public:
  // The one living holder; level code relies on it existing whenever a level runs.
  static inline Ref<CrossPromotionAds> instance;

  // True while the app is paused or has lost focus (checked before full-screen adverts).
  bool isPaused = false;
  // True while a level is being torn down (reloaded, or left for any screen or the next
  // level), so dying balls and bottles do not judge it. Cleared by the level controller
  // when a level scene is created.
  bool isGameRestarted = false;

  // Passes the three texts unchanged to the analytics service (one event, one parameter).
  void LogCustomEvent(std::string_view eventName, std::string_view paramName, std::string_view parmValue);

  static void DeclareFields(FieldList<CrossPromotionAds>& f) {
    f.field("isPaused", &CrossPromotionAds::isPaused).field("isGameRestarted", &CrossPromotionAds::isGameRestarted);
  }

 protected:
  // Created at app start: a second holder removes its own object; the first registers,
  // survives scene loads and switches the engine's log output off for the whole run.
  void Awake() override;
  void OnApplicationFocus(bool hasFocus) override { isPaused = !hasFocus; }
  void OnApplicationPause(bool paused) override { isPaused = paused; }
};

}  // namespace tw
