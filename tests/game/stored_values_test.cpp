// Stored values that no version of the game writes (a damaged or edited store) read as a new
// player's values where the game uses them, so no screen is left without a way on.
#include <gtest/gtest.h>

#include "level/LifeManagement.h"
#include "support/GameFixture.h"

namespace tw::test {
namespace {

class StoredValues : public GameFixture, public ::testing::WithParamInterface<int> {};

TEST_P(StoredValues, ALevelNumberOutOfRangePlaysLevelOne) {
  PlayerPrefs::SetInt(Prefs::SelectedLevelNumber, GetParam());
  Start(Scenes::Level);
  Frames(2);
  ASSERT_TRUE(GameManager::instance);
  EXPECT_GT(GameManager::instance->TotalBallCount, 0) << "balls to throw";
  EXPECT_GT(GameManager::instance->TotalBottleCount, 0) << "bottles to break";
  EXPECT_TRUE(FindObject("Levels/Level_01") && FindObject("Levels/Level_01")->activeSelf()) << "level 1's layout";
  int built = 0;
  for (const Ref<GameObject>& layout : LifeManagement::instance->Levels)
    built += layout && layout->transform().childCount() > 0;
  EXPECT_EQ(built, 1) << "only level 1's layout becomes objects";
}

INSTANTIATE_TEST_SUITE_P(Numbers, StoredValues, ::testing::Values(-7, 0, 37, 1215752191));

}  // namespace
}  // namespace tw::test
