// Stored values as the game uses them: a value that no version of the game writes (a damaged
// or hand-edited store) reads as the value the game would use for a player who never set it.
#pragma once

namespace tw {

// "SelectedLevelNumber": the level being played, 1 to 36. Anything else is level 1, the one
// a new player plays: a level without balls or bottles would never end.
int StoredLevelNumber();

}  // namespace tw
