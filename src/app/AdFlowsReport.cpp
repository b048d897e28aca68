/*
 * Copies the state of three covers into the report: a component without a live instance reads as
 * false, and an "ads" value that is not an object is replaced by an empty one.
 */
#include "app/AdFlowsReport.h"

#include "ads/AppOpenAds.h"
#include "ads/GameStartup.h"
#include "ads/LaunchAds.h"

namespace tw {

void ReportAdFlows(Json& report) {
  if (!report.contains("ads") || !report["ads"].is_object()) report["ads"] = Json::object();
  Json& ads = report["ads"];
  LaunchAds* launch = LaunchAds::instance.get();
  GameStartup* startup = GameStartup::instance.get();
  AppOpenAds* resume = AppOpenAds::instance.get();
  ads["launchCover"] = launch && launch->coverUp();
  ads["startupCover"] = startup && startup->coverUp();
  ads["welcomeBack"] = resume && resume->panelUp();
}

}  // namespace tw
