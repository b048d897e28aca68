// The report's view of the start-up and resume advert flows: which covers are still up.
#pragma once

#include "platform/json.h"

namespace tw {

// Adds "launchCover", "startupCover" and "welcomeBack" (each: is that cover or panel on
// screen now) to the report's "ads" object, creating it when no one else has.
void ReportAdFlows(Json& report);

}  // namespace tw
