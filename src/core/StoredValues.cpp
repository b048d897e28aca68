/*
 * Range-checks the level on every read; an absent key's 0 becomes 1.
 */
#include "core/StoredValues.h"

#include "core/GameNames.h"
#include "platform/prefs.h"

namespace tw {

int StoredLevelNumber() {
  const int n = PlayerPrefs::GetInt(Prefs::SelectedLevelNumber);
  return n >= 1 && n <= Scenes::LevelCount ? n : 1;
}

}  // namespace tw
