/*
 * Registers two callbacks that read the remote switches and the notification schedule afresh for
 * each report. The first finds its tracker through a singleton that may be null; the second keeps
 * a reference to the session, which must still exist whenever a report is built.
 */
#include "app/ServiceReport.h"

#include "app/GameSession.h"
#include "app/Report.h"
#include "engine/sim/DesktopNotifications.h"
#include "services/LocalNotification.h"
#include "services/RemoteConfigTracker.h"

namespace tw {
namespace {

// {"launchad": n, "app_resume_appopenad": n, "fetches": n}; null switches without a tracker.
void ReportRemote(Json& report) {
  Json remote = Json::object();
  const RemoteConfigTracker* tracker = RemoteConfigTracker::instance.get();
  remote["launchad"] = tracker ? Json(tracker->launchAdState) : Json();
  remote["app_resume_appopenad"] = tracker ? Json(tracker->appOpenState) : Json();
  // A count of 0 alone does not tell a missing tracker from one that has fetched nothing; the null
  // switches do.
  remote["fetches"] = tracker ? tracker->fetchesStarted : 0;
  report["remote"] = remote;
}

// {"scheduled": bool, "firstTrigger": s, "interval": s, "badge": n}; seconds as scheduled.
void ReportNotification(Json& report, DesktopNotifications& service) {
  const ScheduledNotification* n = service.Find(LocalNotification::ScheduledNotificationId);
  Json notification = Json::object();
  notification["scheduled"] = n != nullptr;
  // With nothing scheduled both times are 0, so "scheduled" has to be read first.
  notification["firstTrigger"] = n ? n->request.fireInSeconds : 0;
  notification["interval"] = n ? n->request.repeatSeconds : 0;
  notification["badge"] = service.GetBadgeNumber();
  report["notification"] = notification;
}

}  // namespace

void AddServiceReportContributors(GameSession& session) {
  AddReportContributor(ReportRemote);
  AddReportContributor([&session](Json& report) { ReportNotification(report, session.notifications()); });
}

}  // namespace tw
