// A preference store that stops taking writes while the game runs: the player is told once,
// play goes on, and nothing is lost once the store takes writes again.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "support/GameFixture.h"

namespace tw::test {
namespace {

class StoreFailure : public GameFixture {};

TEST_F(StoreFailure, ALockedStoreIsToldOnceAndLosesNothing) {
  Start(Scenes::Home);
  Frames(2);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((session_.dataDir() / "prefs.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  PlayerPrefs::SetInt(Prefs::UnlockedLevel, 4);  // as winning level 4 would
  Frames(1);
  EXPECT_EQ(Toast::text(), "Your progress cannot be saved right now");
  Toast::Hide();
  PlayerPrefs::SetInt(Prefs::UnlockedLevel, 5);
  Frames(1);
  EXPECT_EQ(Toast::text(), "") << "told once a run";
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::UnlockedLevel), 5);

  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  PlayerPrefs::Save();
  sqlite3_stmt* read = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT value FROM prefs WHERE key = 'UnlockedLevel'", -1, &read, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(read, 0), 5) << "the kept value reached the file";
  sqlite3_finalize(read);
  sqlite3_close(other);
}

}  // namespace
}  // namespace tw::test
