// The report's keys of the remote services: "remote" (the two switches as last read and the
// fetches started) and "notification" (the repeating notification's schedule and the badge).
#pragma once

namespace tw {

class GameSession;

// Adds both keys to every report built while `session` is open.
void AddServiceReportContributors(GameSession& session);

}  // namespace tw
