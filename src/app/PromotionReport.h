// The report's keys of the cross-promotion: the icon wall on screen, the video popup, and the
// addresses opened with the system.
#pragma once

namespace tw {

class GameSession;

// "promotion": {"wall": [titles of the wall entries on screen, in order], "video": name or
// "default", "prepared": bool}; "opened": [addresses opened in this run, in order].
void AddPromotionReportContributors(GameSession& session);

}  // namespace tw
