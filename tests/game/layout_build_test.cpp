// The level scene builds only the chosen level's layout (the other 35 stay scene data), and
// the level plays on it as it would on a scene that built all 36: the same bottles in the
// same places, whichever way the player comes into the level and however often.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/ThrowsPlayer.h"
#include "core/GameNames.h"
#include "engine/scene/SceneLoader.h"
#include "level/GameManager.h"
#include "level/LifeManagement.h"
#include "platform/json.h"
#include "support/GameFixture.h"

namespace tw::test {
namespace {

class LayoutBuild : public GameFixture {
 protected:
  LayoutBuild() : GameFixture(false) {}

  // The levels whose layouts are objects now.
  std::vector<int> BuiltLayouts() {
    std::vector<int> built;
    const LifeManagement* lives = LifeManagement::instance.get();
    if (!lives) return built;
    for (std::size_t i = 0; i < lives->Levels.size(); ++i)
      if (lives->Levels[i] && lives->Levels[i]->transform().childCount() > 0) built.push_back(static_cast<int>(i) + 1);
    return built;
  }
  // Loads the level scene and runs its first frame (with the same physics steps each time:
  // game time left over from the frame before is not carried into it).
  void LoadLevel(int level) {
    PlayerPrefs::SetInt(Prefs::SelectedLevelNumber, level);
    session_.world().fixedAccumulator = 0;
    std::string error;
    ASSERT_TRUE(session_.world().LoadSceneNow(Scenes::Level, &error)) << error;
    Frames(1);
  }
  // Every bottle the level counts: its path and where it stands.
  std::vector<std::string> Bottles() {
    std::vector<std::string> out;
    for (const Ref<GameObject>& b : gm().Pigs) {
      if (!b) continue;
      const Vec3 p = b->transform().position();
      char at[64];
      std::snprintf(at, sizeof at, " (%.4f, %.4f)", p.x, p.y);
      out.push_back(b->Path() + at);
    }
    return out;
  }
};

std::string LayoutName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "Level_%02d", n);
  return name;
}

TEST_F(LayoutBuild, OnlyTheChosenLayoutIsBuiltWithTheBottlesOfAFullBuild) {
  Start(Scenes::Home);
  for (int level : {1, 17, 36}) {
    SCOPED_TRACE("level " + std::to_string(level));
    Settings::Get().Set("level.build_all_layouts", "true", nullptr);
    LoadLevel(level);
    ASSERT_EQ(BuiltLayouts().size(), 36u) << "the reference: every layout built";
    const std::vector<std::string> full = Bottles();
    Settings::Get().Set("level.build_all_layouts", "false", nullptr);
    LoadLevel(level);
    EXPECT_EQ(BuiltLayouts(), std::vector<int>{level});
    const std::vector<std::string> chosen = Bottles();
    EXPECT_EQ(chosen, full) << "the same bottles, in the same order, in the same places";
    ASSERT_FALSE(chosen.empty());
    EXPECT_EQ(chosen.front().rfind("Levels/" + LayoutName(level) + "/", 0), 0u) << chosen.front();
    EXPECT_EQ(gm().TotalBottleCount, static_cast<int>(chosen.size()));
  }
}

TEST_F(LayoutBuild, PlayingLevelsOneAfterAnotherBuildsEachTimeOnlyTheNewOne) {
  Start(Scenes::Home);
  std::vector<std::string> firstBottles;
  std::size_t firstObjects = 0;
  for (int level : {3, 5, 3}) {
    SCOPED_TRACE("level " + std::to_string(level));
    LoadLevel(level);
    EXPECT_EQ(BuiltLayouts(), std::vector<int>{level});
    if (firstBottles.empty()) {
      firstBottles = Bottles();
      firstObjects = session_.world().Objects().size();
    } else if (level == 3) {
      EXPECT_EQ(Bottles(), firstBottles) << "level 3 again starts from its file, not from what was left";
      EXPECT_EQ(session_.world().Objects().size(), firstObjects) << "nothing of the earlier loads stays";
    }
    ASSERT_TRUE(WaitForLoadedBall());
  }
}

// An entry into a level after the first builds the level scene from what an earlier load
// worked out (its templates merged, its components looked up); the level's stored throws
// play out on it exactly as on a scene read in full: every bottle in the same place, to the last bit,
// every second, and the same outcome in the same frame.
TEST_F(LayoutBuild, ALevelEnteredAgainPlaysFrameForFrameAsOnAFullRead) {
  std::ifstream in(std::string(TW_SOURCE_ASSETS) + "/levels/solutions.json");
  const Json solutions = Json::parse(in, nullptr, false);
  ASSERT_TRUE(solutions.is_object());
  Start(Scenes::Home);
  for (int level : {1, 17, 36}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const std::string key = std::to_string(level);
    ASSERT_TRUE(solutions.contains(key) && solutions[key].is_string());
    std::vector<PlannedThrow> throws;
    std::string error;
    ASSERT_TRUE(ParseThrows(solutions[key].get<std::string>(), throws, error)) << error;
    // Entries 1 and 2 come from the same place (the level played to its end): 1 reads every
    // file in full, 2 is built from what 1 worked out. Entry 0 only brings the game there.
    std::string runs[3];
    for (int entry = 0; entry < 3; ++entry) {
      if (entry == 1) SceneLoader::ForgetEarlierLoads();
      LoadLevel(level);
      ThrowsPlayer player(throws);
      std::string& trace = runs[entry];
      int frame = 0;
      for (; frame < 60 * 40 && !player.Done(); ++frame) {
        session_.Frame(1.0 / 60.0, [&] { player.Feed(session_.input()); });
        if (frame % 60 != 0) continue;
        for (const Ref<GameObject>& b : gm().Pigs) {
          if (!b) continue;
          char at[96];
          const Vec3 p = b->transform().position();
          std::snprintf(at, sizeof at, " %s(%a, %a, %a)", b->name.c_str(), p.x, p.y, b->transform().rotationZ());
          trace += at;
        }
        trace += "\n";
      }
      trace += "decided after " + std::to_string(frame) + " frames: " +
               std::to_string(static_cast<int>(GameManager::CurrentGameState)) + ", " +
               std::to_string(gm().TotalBottleCount) + " bottle(s) left";
    }
    EXPECT_EQ(runs[2], runs[1]);
    EXPECT_NE(runs[1].find(std::to_string(static_cast<int>(GameState::Won)) + ", 0 bottle(s) left"),
              std::string::npos)
        << runs[1];
  }
}

TEST_F(LayoutBuild, ALevelChosenOnTheLevelSelectScreenBuildsThatLayout) {
  PlayerPrefs::SetInt(Prefs::UnlockedLevel, 1);
  Start(Scenes::LevelSelect);
  Frames(2);
  Tap("UICanvas/Screen/Levels_Page1/Level2");
  ASSERT_TRUE(FramesUntil([] { return SceneManager::GetActiveScene().name == "game"; }, 120));
  Frames(1);
  EXPECT_EQ(BuiltLayouts(), std::vector<int>{2});
  EXPECT_TRUE(Active("Levels/" + LayoutName(2)));
  EXPECT_TRUE(WaitForLoadedBall()) << "the first ball comes to the slingshot";
  EXPECT_GT(gm().TotalBottleCount, 0);
}

}  // namespace
}  // namespace tw::test
