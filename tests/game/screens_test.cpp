// The home and level-select screens from their real scene files, driven by taps and the back
// key: clean loads, locks and the opening page, paging limits, starting a level, the quit
// dialog, the sound and music switches and the picture cycle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/BackgroundMusic.h"
#include "engine/audio/AudioEngine.h"
#include "menus/SLIDE.h"
#include "menus/SceneAnimationController.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/settings.h"
#include "support/GameFixture.h"
#include "support/RecordingAnalytics.h"

namespace tw::test {
namespace {

// Drives the home and level-select screens with taps and the back key, and compares what they show
// with what PlayerPrefs holds. Objects are reached by their path in the scene, so renaming one in
// a scene file breaks the tests that use it. A test stores its values first, starts a scene and
// lets some frames run before it looks. Tests that loop over cases end each round with Restart, so
// the next round opens its screen anew from the stored values.
constexpr const char* kSettings = "UICanvas/SettingsPanel";
constexpr const char* kExit = "UICanvas/ExitPanel";
constexpr const char* kPictureButton = "UICanvas/BottomBar/PictureButton";
constexpr const char* kBgHolder = "UICanvas/BottomBar/PictureButton/BGTextHolder";
constexpr const char* kPicture = "UICanvas/Background/Picture";

// Twelve levels to a page, with levels and pages both counted from 1. Level 12 gives 11 / 12 + 1 =
// page 1, level 13 gives 12 / 12 + 1 = page 2, and level 36 gives 35 / 12 + 1 = page 3.
std::string LevelPath(int level) {
  return "UICanvas/Screen/Levels_Page" + std::to_string((level - 1) / 12 + 1) + "/Level" + std::to_string(level);
}
std::string PagePath(int page) { return "UICanvas/Screen/Levels_Page" + std::to_string(page); }
std::string DotPath(int page) { return "UICanvas/Screen/PageDots/Page" + std::to_string(page); }

// The constructor runs once per test, before its body, so the no-ads switch is stored before the
// first scene starts. Restart inside a test does not run it again.
class ScreensTest : public GameFixture {
 protected:
  // The menus without the start-up adverts over them (the game's no-ads switch): the advert
  // flows have tests of their own.
  ScreensTest() { PlayerPrefs::SetInt(Setting::String("ads.no_ads_key"), 1); }
  // Also false when the object has no Button at all, so a wrong path to an existing object reads
  // as a locked button.
  bool Interactable(const std::string& path) {
    Button* b = Obj(path).GetComponent<Button>();
    return b && b->interactable();
  }
  std::string TextOf(const std::string& path) { return Obj(path).GetComponent<Text>()->text(); }
  float Volume(const std::string& path) { return Obj(path).GetComponent<AudioSource>()->volume(); }
  // The page shown (1..3), or 0 when not exactly one is.
  int ShownPage() {
    // 0 means none found yet, 1 to 3 the single page found, and -1 more than one. With pages 1 and
    // 2 both active it goes 1, then -1, and a further page keeps it at -1.
    int shown = 0;
    for (int p = 1; p <= 3; ++p)
      if (Obj(PagePath(p)).activeSelf()) shown = shown == 0 ? p : -1;
    return shown < 0 ? 0 : shown;
  }
  // The dot of the open page is the interactable one and the other two are not, which is how the
  // current page is marked.
  void ExpectDots(int current) {
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(Interactable(DotPath(p)), p == current) << "page dot " << p;
  }
  SLIDE& slide() { return *Obj("Managers").GetComponent<SLIDE>(); }
};

TEST_F(ScreensTest, MenuScenesLoadWithoutWarningsOrErrors) {
  for (int scene : {Scenes::Home, Scenes::LevelSelect}) {
    SCOPED_TRACE("scene " + std::to_string(scene));
    std::vector<std::string> problems;
    // Installed before Start so that messages from loading the scene are caught as well as those
    // from the 30 frames after it.
    Log::SetSink([&](LogLevel level, std::string_view sub, std::string_view text) {
      if (level != LogLevel::Info) problems.push_back(std::string(sub) + ": " + std::string(text));
    });
    Start(scene);
    Frames(30);
    // The sink writes to a vector local to this round, so it has to be removed before the round
    // ends.
    Log::SetSink(nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex, scene);
    EXPECT_EQ(problems, std::vector<std::string>{});
    ASSERT_TRUE(SceneAnimationController::instance);
    EXPECT_GT(SceneAnimationController::instance->AnimateInTime, 0.0f) << "the screen's animator has its clips";
    EXPECT_GT(SceneAnimationController::instance->AnimateOutTime, 0.0f);
    ASSERT_TRUE(BackgroundMusic::instance);
    EXPECT_TRUE(BackgroundMusic::instance->source->isPlaying()) << "music plays from the first screen";
    EXPECT_FLOAT_EQ(BackgroundMusic::instance->source->volume(), 1.0f);
    EXPECT_FLOAT_EQ(Volume("Audio/Click"), 0.8f);
    EXPECT_FLOAT_EQ(Volume("Audio/Back"), 0.8f);
    Restart();
  }
}

// The stored progress decides which levels are playable and which page opens.
TEST_F(ScreensTest, LevelSelectOpensOnThePageOfTheLastLevelWithItsLocks) {
  struct Case {
    int unlocked, selected;  // stored; -1 for a first run without the keys
    int page, playable;      // expected: page shown, levels 1..playable interactable
  };
  // The highest playable level is the stored UnlockedLevel plus one: 12 opens level 13 and 35
  // opens level 36. The page follows the selected level instead, and the pairs with 12 and 13 sit
  // on either side of the first page break.
  for (const Case c :
       {Case{-1, -1, 1, 1}, Case{12, 13, 2, 13}, Case{11, 12, 1, 12}, Case{29, 30, 3, 30}, Case{35, 36, 3, 36}}) {
    SCOPED_TRACE("UnlockedLevel " + std::to_string(c.unlocked) + ", SelectedLevelNumber " + std::to_string(c.selected));
    // A value of -1 leaves the key unwritten. That case has to come first, while no earlier round
    // has stored anything.
    if (c.unlocked >= 0) PlayerPrefs::SetInt(Prefs::UnlockedLevel, c.unlocked);
    if (c.selected >= 0) PlayerPrefs::SetInt(Prefs::SelectedLevelNumber, c.selected);
    Start(Scenes::LevelSelect);
    Frames(2);
    EXPECT_EQ(ShownPage(), c.page);
    ExpectDots(c.page);
    for (int level = 1; level <= Scenes::LevelCount; ++level) {
      const bool open = level <= c.playable;
      EXPECT_EQ(Interactable(LevelPath(level)), open) << "level " << level;
      // Checked on the object itself and not through its parents, because the levels on the two
      // hidden pages are inspected too.
      EXPECT_EQ(Obj(LevelPath(level) + "/Lock").activeSelf(), !open) << "level " << level;
      EXPECT_EQ(Obj(LevelPath(level) + "/Number").activeSelf(), open) << "level " << level;
    }
    EXPECT_EQ(TextOf(LevelPath(c.playable) + "/Number"), std::to_string(c.playable));
    Restart();
  }
}

TEST_F(ScreensTest, PagingStopsAtTheFirstAndLastPage) {
  Start(Scenes::LevelSelect);
  Frames(2);
  EXPECT_FALSE(Active("UICanvas/Screen/PrevButton")) << "no way back from page 1";
  // Called directly since the hidden arrow cannot be tapped. The limit must hold in the handler as
  // well, or the page would run below 1.
  slide().Left_Click();
  EXPECT_EQ(ShownPage(), 1);

  Tap("UICanvas/Screen/NextButton");
  EXPECT_EQ(ShownPage(), 2);
  ExpectDots(2);
  EXPECT_TRUE(Active("UICanvas/Screen/PrevButton"));
  Tap("UICanvas/Screen/NextButton");
  EXPECT_EQ(ShownPage(), 3);
  ExpectDots(3);
  EXPECT_FALSE(Active("UICanvas/Screen/NextButton")) << "no way on from page 3";
  // The same check at the upper end: the handler itself must refuse to go past page 3.
  slide().Right_Click();
  EXPECT_EQ(ShownPage(), 3);
  ExpectDots(3);

  Tap("UICanvas/Screen/PrevButton");
  EXPECT_EQ(ShownPage(), 2);
  Tap("UICanvas/Screen/PrevButton");
  EXPECT_EQ(ShownPage(), 1);
  ExpectDots(1);
  EXPECT_FALSE(Active("UICanvas/Screen/PrevButton"));
  EXPECT_TRUE(Active("UICanvas/Screen/NextButton"));
}

TEST_F(ScreensTest, TappingALevelStoresItLogsItAndStartsItOneSecondLater) {
  // With 19 stored, level 20 is the last playable one. Selecting 19 opens page 2, where level 20
  // also lies, so it can be tapped without paging.
  PlayerPrefs::SetInt(Prefs::UnlockedLevel, 19);
  PlayerPrefs::SetInt(Prefs::SelectedLevelNumber, 19);
  Start(Scenes::LevelSelect);
  Frames(2);
  ASSERT_EQ(ShownPage(), 2);
  // Created after the screen has opened, so the single event expected below can come from the tap
  // alone.
  RecordingAnalytics analytics;
  Tap(LevelPath(20));  // down and up: two frames
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::SelectedLevelNumber), 20);
  ASSERT_EQ(analytics.usageEvents.size(), 1u);
  EXPECT_EQ(analytics.usageEvents[0].name, "LEVEL_CLICK:");
  EXPECT_EQ(analytics.usageEvents[0].params, (AnalyticsParams{{"LEVEL_NUMBER", AnalyticsValue{20}}}));
  EXPECT_TRUE(Obj("UICanvas/Screen").GetComponent<Animator>()->GetBool("animateIn"))
      << "the screen plays its leave clip";

  // 0.85 s is still inside the one-second delay, and 0.85 + 0.25 = 1.10 s is past it. The fade has
  // to be finished before the scene changes, hence the alpha check here.
  Seconds(0.85f);
  EXPECT_EQ(SceneManager::GetActiveScene().buildIndex, Scenes::LevelSelect) << "still leaving";
  EXPECT_LT(Obj("UICanvas/Screen").GetComponent<CanvasGroup>()->alpha(), 0.05f)
      << "the leave clip has faded the screen";
  Seconds(0.25f);
  EXPECT_EQ(SceneManager::GetActiveScene().name, "game");
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::SelectedLevelNumber), 20);
}

TEST_F(ScreensTest, BackKeyOnTheHomeScreenClosesTheTopmostPanelFirst) {
  Start(Scenes::Home);
  UntilHomeIsFree();
  Frames(2);
  Back();
  EXPECT_TRUE(Active(kExit));
  Back();
  EXPECT_FALSE(Active(kExit));

  Tap("UICanvas/BottomBar/SettingsButton");
  ASSERT_TRUE(Active(kSettings));
  Back();
  EXPECT_FALSE(Active(kSettings)) << "the back key closes the settings panel";
  EXPECT_FALSE(Active(kExit)) << "and opens nothing else";
  Back();
  EXPECT_TRUE(Active(kExit)) << "with no panel open it asks to quit";
  Back();
  EXPECT_FALSE(Active(kExit));

  // Both open: the one drawn on top goes first.
  Tap("UICanvas/BottomBar/SettingsButton");
  // Switched on directly, because the back key would close the settings panel and not open this
  // dialog on top of it.
  Obj(kExit).SetActive(true);
  Back();
  EXPECT_FALSE(Active(kExit)) << "the quit dialog is drawn over the settings";
  EXPECT_TRUE(Active(kSettings));
  Back();
  EXPECT_FALSE(Active(kSettings));

  Tap("UICanvas/BottomBar/QuitButton");
  EXPECT_TRUE(Active(kExit));
  // The dialog's own button closes it too, so the back key is not the one way out.
  Tap(std::string(kExit) + "/Card/CloseButton");
  EXPECT_FALSE(Active(kExit));
}

// The settings panel's close button plays the back sound at the volume the sound switch has
// now, whichever way the switch stood when the screen opened.
TEST_F(ScreensTest, SettingsCloseSoundFollowsTheSoundSwitch) {
  for (const bool startMuted : {false, true}) {
    SCOPED_TRACE(startMuted ? "sound off at start" : "sound on at start");
    // The stored value is reversed from what its name suggests: 1 means muted and 0 means audible.
    PlayerPrefs::SetInt(Prefs::GameSound, startMuted ? 1 : 0);
    Start(Scenes::Home);
    Frames(2);
    Tap("UICanvas/BottomBar/SettingsButton");
    const std::string card = std::string(kSettings) + "/Card/";
    // The control on show reflects the current state. Starting muted, Mute is tapped and the sound
    // comes on at 0.8; starting audible, Sound is tapped and the volume drops to 0.
    Tap(card + (startMuted ? "Mute" : "Sound"));  // the switch flips
    // Cleared after the switch has been tapped, so the log holds just what the close button plays.
    session_.audio().ClearLog();
    Tap(card + "CloseButton");
    ASSERT_FALSE(Active(kSettings));
    int backPlays = 0;
    for (const auto& e : session_.audio().Log()) {
      if (e.clip != "sounds/back.wav") continue;
      ++backPlays;
      EXPECT_FLOAT_EQ(e.volume, startMuted ? 0.8f : 0.0f) << "heard at the switch's new setting";
    }
    // Guards the loop above, which would pass without a single matching entry. A play at volume 0
    // is logged too, so one is expected in both rounds.
    EXPECT_EQ(backPlays, 1);
    EXPECT_FLOAT_EQ(Volume("Audio/Back"), startMuted ? 0.8f : 0.0f);
    Restart();
  }
}

// Whatever page the screen opens on, its arrows lead to the pages next to it, so every
// level stays reachable.
TEST_F(ScreensTest, LevelSelectArrowsMatchTheOpeningPage) {
  // Levels 1, 13 and 30 open pages 1, 2 and 3, which covers both ends and the middle.
  for (const int selected : {1, 13, 30}) {
    SCOPED_TRACE("SelectedLevelNumber " + std::to_string(selected));
    PlayerPrefs::SetInt(Prefs::UnlockedLevel, 35);
    PlayerPrefs::SetInt(Prefs::SelectedLevelNumber, selected);
    Start(Scenes::LevelSelect);
    Frames(2);
    const int page = (selected - 1) / 12 + 1;
    ASSERT_EQ(ShownPage(), page);
    EXPECT_EQ(Active("UICanvas/Screen/PrevButton"), page > 1);
    EXPECT_EQ(Active("UICanvas/Screen/NextButton"), page < 3);
    // Taps back once for each page before the opening one: two taps from page 3, none from page 1,
    // where the arrow is hidden.
    for (int p = page; p > 1; --p) Tap("UICanvas/Screen/PrevButton");
    EXPECT_EQ(ShownPage(), 1) << "page 1 is reached by the arrows";
    EXPECT_TRUE(Interactable(LevelPath(1)));
    for (int p = 1; p < 3; ++p) Tap("UICanvas/Screen/NextButton");
    EXPECT_EQ(ShownPage(), 3) << "and so is page 3";
    Restart();
  }
}

// Each switch of the settings panel: tapping the shown control swaps it for its partner,
// silences its source and stores 1; tapping the partner undoes all three.
TEST_F(ScreensTest, SettingsSwitchesSetTheSourceVolumeAndTheStoredSwitch) {
  // The control named on is visible while its source can be heard, and off takes its place when it
  // is silent. The volume is kept per case because music returns to 1.0 but the click sound to
  // 0.8.
  struct Case {
    const char* on;
    const char* off;
    const char* key;
    const char* source;
    float onVolume;
  };
  for (const Case c : {Case{"Sound", "Mute", Prefs::GameSound, "Audio/Click", 0.8f},
                       Case{"Music", "NoMusic", Prefs::BackgroundMusic, "Music", 1.0f}}) {
    SCOPED_TRACE(c.on);
    Start(Scenes::Home);
    UntilHomeIsFree();
    Frames(2);
    Tap("UICanvas/BottomBar/SettingsButton");
    const std::string card = std::string(kSettings) + "/Card/";
    ASSERT_TRUE(Active(card + c.on));
    ASSERT_FALSE(Active(card + c.off));
    EXPECT_FLOAT_EQ(Volume(c.source), c.onVolume);

    Tap(card + c.on);
    EXPECT_FALSE(Active(card + c.on));
    EXPECT_TRUE(Active(card + c.off));
    EXPECT_FLOAT_EQ(Volume(c.source), 0.0f);
    // Storing 1 for silence means that an unset key, read as 0, leaves the sound on.
    EXPECT_EQ(PlayerPrefs::GetInt(c.key), 1);

    Tap(card + c.off);
    EXPECT_TRUE(Active(card + c.on));
    EXPECT_FALSE(Active(card + c.off));
    EXPECT_FLOAT_EQ(Volume(c.source), c.onVolume);
    EXPECT_EQ(PlayerPrefs::GetInt(c.key), 0);
    Restart();
  }
}

TEST_F(ScreensTest, PictureButtonCyclesThePicturesWithTheirNumber) {
  Start(Scenes::Home);
  UntilHomeIsFree();
  Frames(2);
  EXPECT_FALSE(Active(kBgHolder)) << "no number with the plain background";
  EXPECT_FALSE(Active(kPicture));
  // Indexed by the stored picture number. Entry 0 belongs to the plain background and is never
  // compared, as the picture object is hidden then.
  const char* pictures[] = {"", "sprites/backgrounds/picture_1.svg", "sprites/backgrounds/picture_2.svg",
                            "sprites/backgrounds/picture_3.svg"};
  // The fourth tap wraps from picture 3 to 0, so the cycle has four steps for three pictures.
  for (int expected : {1, 2, 3, 0}) {
    SCOPED_TRACE("picture " + std::to_string(expected));
    Tap(kPictureButton);
    EXPECT_EQ(PlayerPrefs::GetInt(Prefs::UserSelectedBgIndex), expected);
    // The number's text is updated for 0 as well, even though its holder is hidden at that point.
    EXPECT_EQ(TextOf(std::string(kBgHolder) + "/bgText"), std::to_string(expected));
    EXPECT_EQ(Active(kBgHolder), expected != 0);
    EXPECT_EQ(Active(kPicture), expected != 0);
    if (expected != 0) {
      EXPECT_EQ(Obj(kPicture).GetComponent<Image>()->sprite()->path, pictures[expected]);
    }
  }

  // A stored picture is on screen, with its number, when the home screen opens again.
  Tap(kPictureButton);
  // The loop ended on 0, so these two taps leave 2 stored.
  Tap(kPictureButton);
  // The stored number has to outlast the restart; the new home screen must rebuild both the
  // picture and its number from it, without another tap.
  Restart();
  Start(Scenes::Home);
  UntilHomeIsFree();
  Frames(2);
  EXPECT_TRUE(Active(kBgHolder));
  EXPECT_EQ(TextOf(std::string(kBgHolder) + "/bgText"), "2");
  EXPECT_TRUE(Active(kPicture));
  EXPECT_EQ(Obj(kPicture).GetComponent<Image>()->sprite()->path, pictures[2]);
}

}  // namespace
}  // namespace tw::test
