// Small pieces the start-up and resume advert controllers share: the no-ads switch, the
// unit ids by show type, the delayed global audio pause and the host activity's calls.
#pragma once

#include <string>
#include <string_view>

#include "platform/routine.h"

namespace tw {

class AppOpenAd;

// True when the preference named `noAdsKey` holds 1 (the player bought "no ads").
bool NoAdsSwitchOn(std::string_view noAdsKey);

// `releaseUnit` for show type 0, the test unit named by the setting `testUnitSetting` for 1,
// and `otherwise` for any other value.
std::string AdUnitFor(int showType, const std::string& releaseUnit, std::string_view testUnitSetting,
                      std::string_view otherwise);

// Waits for the end of the current frame, then sets the global audio pause.
Routine ToggleAudioAtEndOfFrame(bool paused);

// Calls a static operation of the host activity (class and resume method named by the
// settings). A host that is missing or refuses is logged, never passed on: an advert event
// must not take the frame loop down with it. Returns false when the call failed.
bool CallHostActivity(std::string_view method);
// The same for the bool-returning flag query; false when the call failed.
bool QueryHostActivityFlag(std::string_view method);

// Logs the impression and paid events of a shown app-open advert, as both the launch and the
// resume advert do; `owner` is the subscriber that the ad's events are kept under.
void LogAppOpenImpressionAndPaid(AppOpenAd& ad, const void* owner);

}  // namespace tw
