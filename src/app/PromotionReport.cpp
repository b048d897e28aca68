/*
 * Registers two callbacks that read the promotion's state each time a report is built, not when
 * they are added. The second holds the session by reference, so the session must outlive the last
 * report built.
 */
#include "app/PromotionReport.h"

#include "app/GameSession.h"
#include "app/Report.h"
#include "core/GameNames.h"
#include "engine/sim/DesktopDevice.h"
#include "platform/ui.h"
#include "promotion/StreamVideo.h"

namespace tw {
namespace {

void ReportPromotion(Json& report) {
  Json wall = Json::array();
  for (GameObject* entry : FindGameObjectsWithTag(Tags::Prototype)) {
    // The title is read from the entry's second child; an entry lacking it, or its Text, adds an
    // empty string, keeping one item per entry.
    Transform* titleChild = entry->transform().GetChild(1);
    const Text* title = titleChild ? titleChild->gameObject().GetComponent<Text>() : nullptr;
    wall.push_back(title ? title->text() : std::string());
  }
  const StreamVideo* popup = StreamVideo::instance.get();
  Json promotion = Json::object();
  promotion["wall"] = wall;
  promotion["video"] = popup ? popup->shownVideo() : std::string("default");
  promotion["prepared"] = popup && popup->videoPlayer && popup->videoPlayer->isPrepared();
  report["promotion"] = promotion;
}

}  // namespace

void AddPromotionReportContributors(GameSession& session) {
  AddReportContributor(ReportPromotion);
  AddReportContributor([&session](Json& report) { report["opened"] = session.device().opened(); });
}

}  // namespace tw
