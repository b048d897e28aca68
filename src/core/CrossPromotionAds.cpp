#include "core/CrossPromotionAds.h"

#include "platform/analytics.h"
#include "platform/log.h"

namespace tw {

TW_REGISTER_COMPONENT(CrossPromotionAds)

void CrossPromotionAds::Awake() {
  if (instance) {
    Destroy(&gameObject());
    return;
  }
  instance = this;
  DontDestroyOnLoad(&gameObject());
  InitPaths();
  // From here on no diagnostic line of the game is emitted (the setting log.keep_on keeps
  // the log for development).
  Log::SetEnabled(false);
}

void CrossPromotionAds::LogCustomEvent(std::string_view eventName, std::string_view paramName,
                                       std::string_view parmValue) {
  Analytics::LogEvent(eventName, paramName, parmValue);
}

}  // namespace tw
