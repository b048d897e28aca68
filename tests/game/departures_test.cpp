// Leaving a level is never judged: every way out of a level (the pause panel's buttons,
// the result panels' buttons, the back key, retry and next) on a seven-ball and a four-ball
// level, checked on the stored progress, the analytics and the panels of the next screen.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "level/LifeManagement.h"
#include "support/GameFixture.h"
#include "support/RecordingAnalytics.h"

namespace tw::test {
namespace {

class Departures : public GameFixture {
 protected:
  // Two dozen departures: no pictures needed. The recorder is installed after the session,
  // which sets up the game's own analytics sinks when it opens.
  Departures() : GameFixture(/*render=*/false) { analytics_.emplace(); }
  int CompletedEvents() const {
    int n = 0;
    for (const auto& e : analytics_->events) n += e.event.rfind("Completed level: ", 0) == 0;
    return n;
  }
  // The start-up advert's cover may lie over the level for a moment after a return from the
  // home screen: the player taps once it is gone.
  void TapWhenUncovered(const std::string& path) {
    GameObject& control = Obj(path);
    ASSERT_TRUE(FramesUntil(
        [&] {
          Vec2 c;
          return UiSystem::ScreenCentreOf(control, c) && UiSystem::Raycast(c) == &control;
        },
        60 * 20))
        << path << " stays covered";
    Tap(path);
  }
  // Out of balls with bottles standing: the failed panel comes up.
  void LoseTheLevel() {
    gm().TotalBallCount = 0;
    gm().GameOver();
    Frames(2);
    ASSERT_TRUE(Active("Canvas/Result/GameFailedPanel"));
  }
  void WinTheLevel() {
    gm().TotalBottleCount = 0;
    gm().GameOver();
    Frames(2);
    ASSERT_TRUE(Active("Canvas/Result/GameWonPanel"));
  }
  // Runs frames until the level scene has gone and the scene `index` is up and has run a few frames.
  void ArriveAt(int index) {
    Ref<GameManager> leaving = GameManager::instance;
    ASSERT_TRUE(FramesUntil([&] { return !leaving && SceneManager::GetActiveScene().buildIndex == index; }, 240))
        << "still in " << SceneManager::GetActiveScene().name;
    Frames(3);
  }
  // The first level starts the run; later ones are loaded the way the level-select screen does.
  void Enter(int level) {
    if (!GameManager::instance) {
      StartLevel(level);
      return;
    }
    PlayerPrefs::SetInt(Prefs::SelectedLevelNumber, level);
    std::string error;
    ASSERT_TRUE(session_.world().LoadSceneNow(Scenes::LevelSelect, &error)) << error;
    Frames(1);
    ASSERT_TRUE(session_.world().LoadSceneNow(Scenes::Level, &error)) << error;
  }
  std::optional<RecordingAnalytics> analytics_;
};

struct Departure {
  const char* name;
  enum class From { Pause, Failed, Won } from;
  std::function<void()> leave;
  int arrives;  // the scene the player lands in
};

TEST_F(Departures, LeavingALevelNeverJudgesIt) {
  const Departure cases[] = {
      {"pause: home", Departure::From::Pause, [this] { Tap("Canvas/PausePanel/Buttons/Home"); }, Scenes::Home},
      {"pause: retry", Departure::From::Pause, [this] { Tap("Canvas/PausePanel/Buttons/Retry"); },
       Scenes::Level},
      {"pause: levels", Departure::From::Pause, [this] { Tap("Canvas/PausePanel/Buttons/Levels"); }, Scenes::LevelSelect},
      {"pause: back key", Departure::From::Pause, [this] { Back(); }, Scenes::LevelSelect},
      {"pause: home at once", Departure::From::Pause, [this] { gm().OnHome(); }, Scenes::Home},
      {"pause: next at once", Departure::From::Pause, [this] { gm().OnNext(); }, Scenes::Level},
      {"failed: home", Departure::From::Failed, [this] { Tap("Canvas/Result/Frame/HomeButton"); },
       Scenes::Home},
      {"failed: retry", Departure::From::Failed, [this] { Tap("Canvas/Result/Frame/RetryButton"); },
       Scenes::Level},
      {"failed: levels", Departure::From::Failed, [this] { Tap("Canvas/Result/Frame/LevelsButton"); },
       Scenes::LevelSelect},
      {"failed: back key", Departure::From::Failed, [this] { Back(); }, Scenes::Home},
      {"won: next", Departure::From::Won, [this] { Tap("Canvas/Result/Frame/NextLevelButton"); },
       Scenes::Level},
      {"won: home", Departure::From::Won, [this] { Tap("Canvas/Result/Frame/HomeButton"); }, Scenes::Home},
  };
  // A level with the most balls the scene holds, and level 1.
  int fullest = 0;
  for (int n = 1; n <= Scenes::LevelCount && !fullest; ++n) {
    LifeManagement::LevelSetup s;
    if (LifeManagement::SetupFor(n, s) && s.balls == 7) fullest = n;
  }
  ASSERT_NE(fullest, 0) << "no level hands out seven balls";
  for (const int level : {fullest, 1}) {
    LifeManagement::LevelSetup setup;
    ASSERT_TRUE(LifeManagement::SetupFor(level, setup));
    for (const Departure& d : cases) {
      SCOPED_TRACE(std::string(d.name) + " on level " + std::to_string(level));
      Enter(level);
      ASSERT_TRUE(WaitForLoadedBall());
      PlayerPrefs::SetInt(Prefs::UnlockedLevel, 0);
      analytics_->Clear();
      ASSERT_EQ(gm().Birds.size(), static_cast<std::size_t>(setup.balls));
      switch (d.from) {
        case Departure::From::Pause:
          TapWhenUncovered("Canvas/HUD/PauseButton");
          ASSERT_TRUE(Active("Canvas/PausePanel"));
          break;
        case Departure::From::Failed:
          LoseTheLevel();
          break;
        case Departure::From::Won:
          WinTheLevel();
          break;
      }
      const bool won = d.from == Departure::From::Won;
      ASSERT_EQ(CompletedEvents(), won ? 1 : 0);
      d.leave();
      ArriveAt(d.arrives);
      // Only a win records progress, and only for the level that was won.
      EXPECT_EQ(PlayerPrefs::GetInt(Prefs::UnlockedLevel), won ? level : 0);
      EXPECT_EQ(CompletedEvents(), won ? 1 : 0);
      if (d.arrives == Scenes::Level) {
        EXPECT_FALSE(Active("Canvas/Result/GameWonPanel")) << "a fresh level shows no result";
        EXPECT_FALSE(Active("Canvas/Result/GameFailedPanel"));
        EXPECT_NE(GameManager::CurrentGameState, GameState::Won);
        EXPECT_NE(GameManager::CurrentGameState, GameState::Lost);
      }
    }
  }
}

}  // namespace
}  // namespace tw::test
