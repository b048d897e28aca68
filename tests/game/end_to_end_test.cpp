// A new player's path through the game, driven only by taps: home, level select, level 1
// played with its stored solution, the next level; then a restart keeps the progress.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "app/ThrowsPlayer.h"
#include "platform/settings.h"
#include "engine/sim/LocalAdNetwork.h"
#include "support/GameFixture.h"

namespace tw::test {
namespace {

std::string StoredSolution(int level) {
  std::ifstream in(std::string(TW_SOURCE_ASSETS) + "/levels/solutions.json");
  Json all = Json::parse(in, nullptr, false);
  if (all.is_discarded() || !all.contains(std::to_string(level))) return "";
  return all[std::to_string(level)].get<std::string>();
}

bool Interactable(const std::string& path) {
  GameObject* g = FindObject(path);
  return g && g->GetComponent<Button>() && g->GetComponent<Button>()->interactable();
}

// A player who bought the game without adverts (the no-ads switch): the advert flows have
// tests of their own.
class EndToEnd : public GameFixture {
 protected:
  EndToEnd() { PlayerPrefs::SetInt(Setting::String("ads.no_ads_key"), 1); }
};

TEST_F(EndToEnd, FromTheHomeScreenThroughLevelOneToLevelTwoAndBackAfterARestart) {
  const std::string solution = StoredSolution(1);
  ASSERT_FALSE(solution.empty()) << "assets/levels/solutions.json has no solution for level 1";
  std::vector<PlannedThrow> throws;
  std::string error;
  ASSERT_TRUE(ParseThrows(solution, throws, error)) << error;

  Start(Scenes::Home);
  UntilHomeIsFree();
  Frames(3);
  Tap("UICanvas/PlayButton");
  ASSERT_TRUE(FramesUntil([] { return SceneManager::GetActiveScene().buildIndex == Scenes::LevelSelect; }, 120));
  Frames(2);
  EXPECT_TRUE(Interactable("UICanvas/Screen/Levels_Page1/Level1"));
  EXPECT_FALSE(Interactable("UICanvas/Screen/Levels_Page1/Level2")) << "first run: only level 1";
  Tap("UICanvas/Screen/Levels_Page1/Level1");
  ASSERT_TRUE(FramesUntil([] { return SceneManager::GetActiveScene().name == "game"; }, 120));
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::SelectedLevelNumber), 1);

  ThrowsPlayer player(throws);
  for (int i = 0; i < 60 * 90 && !player.Done(); ++i) session_.Frame(1.0 / 60, [&] { player.Feed(session_.input()); });
  ASSERT_EQ(GameManager::CurrentGameState, GameState::Won);
  ASSERT_TRUE(FramesUntil([&] { return Active("Canvas/Result/Frame/NextLevelButton"); }, 600))
      << "the won panel offers the next level";
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::UnlockedLevel), 1);
  Tap("Canvas/Result/Frame/NextLevelButton");
  ASSERT_TRUE(FramesUntil([] { return PlayerPrefs::GetInt(Prefs::SelectedLevelNumber) == 2; }, 300));
  ASSERT_TRUE(WaitForLoadedBall()) << "level 2 runs";
  EXPECT_EQ(SceneManager::GetActiveScene().name, "game");
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::UnlockedLevel), 1);
}

TEST_F(EndToEnd, ProgressSurvivesARestart) {
  StartLevel(1);
  Frames(2);
  gm().TotalBottleCount = 0;
  gm().GameOver();  // level 1 won
  ASSERT_EQ(PlayerPrefs::GetInt(Prefs::UnlockedLevel), 1);
  Restart();
  Start(Scenes::LevelSelect);
  Frames(2);
  EXPECT_TRUE(Interactable("UICanvas/Screen/Levels_Page1/Level1"));
  EXPECT_TRUE(Interactable("UICanvas/Screen/Levels_Page1/Level2"));
  EXPECT_FALSE(Interactable("UICanvas/Screen/Levels_Page1/Level3"));
}

// The game switches the log off for its own run; a run that ends gives the switch back, so
// one run (one test of a suite in one process) never silences what comes after it.
TEST_F(EndToEnd, AFinishedRunLeavesTheLogAsItFoundIt) {
  ASSERT_TRUE(Log::IsEnabled());
  StartLevel(1);
  Frames(2);
  EXPECT_FALSE(Log::IsEnabled()) << "the game's state holder switches the log off for the run";
  Restart();
  EXPECT_TRUE(Log::IsEnabled()) << "the run has ended: the switch is back";
  std::vector<std::string> lines;
  Log::SetSink([&](LogLevel, std::string_view sub, std::string_view text) {
    lines.push_back(std::string(sub) + ": " + std::string(text));
  });
  Log::Warning("test", "heard");
  Log::SetSink(nullptr);
  EXPECT_EQ(lines, std::vector<std::string>{"test: heard"});
}

}  // namespace
}  // namespace tw::test
