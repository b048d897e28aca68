// The level screen's actions on the real game scene: pause, covered departures, next level,
// sound and music switches, themes, the continue offer, the rating panel and the mail link.
#include <gtest/gtest.h>

#include "ads/RewardedAdsScript.h"
#include "audio/BackgroundMusic.h"
#include "engine/audio/AudioEngine.h"
#include "support/FakeDevice.h"
#include "support/GameFixture.h"
#include "support/RecordingAnalytics.h"
#include "support/ScriptedAds.h"
#include "view/RandomColor.h"

namespace tw::test {
namespace {

// Both helpers use the result of GetComponent directly, so a path must name an object that really
// carries the Text or AudioSource; a wrong path crashes the test rather than failing an
// expectation.
class GameScreen : public GameFixture {
 protected:
  std::string LabelText(const std::string& path) { return Obj(path).GetComponent<Text>()->text(); }
  float Volume(const std::string& path) { return Obj(path).GetComponent<AudioSource>()->volume(); }
};

// The escaping works on bytes, not characters, and writes lowercase hex. An accented e is two
// bytes in UTF-8, c3 and a9, so it becomes two escapes, %c3%a9. A space becomes %20 and not a plus
// sign, which a mail program would show as a plus.
TEST(MyEscapeURL, EscapesUtf8BytesForAMailLink) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"a b", "a%20b"},
      {"1+1", "1%2b1"},
      {"FEEDBACK/SUGGESTION", "FEEDBACK%2fSUGGESTION"},
      {"line\nbreak", "line%0abreak"},
      {"keep()*-._~", "keep()*-._~"},
      {"caf\xc3\xa9", "caf%c3%a9"},
      {"100%", "100%25"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(GameManager::MyEscapeURL(c.text), c.expected) << c.text;
}

// The link is built from plain arguments, so no scene or device is needed here. The expected
// pieces are written in escaped form: %3a%20 is a colon and a space, %0a a line break.
TEST(Suggestions, MailLinkCarriesTheDeviceAndGameTexts) {
  const std::string link = GameManager::SuggestionMailLink("support@brevanto.com", "Tarnwick", "samsung SM-A515F",
                                                           "Android OS 11 / API-30 (RP1A)", "1.0.0");
  // Searching backwards from position 0 can only match at the very start, so this is a starts-with
  // check.
  EXPECT_EQ(link.rfind("mailto:support@brevanto.com?subject=FEEDBACK%2fSUGGESTION&body=", 0), 0u) << link;
  // The device text is split at its space: the first word becomes the brand, the second the model,
  // with an empty line between them.
  EXPECT_NE(link.find("Brand%3a%20samsung%0a%0aModel%3a%20SM-A515F"), std::string::npos) << link;
  // The cut falls right before the slash, so the space in front of the slash stays and shows up as
  // the %20 before the line break.
  EXPECT_NE(link.find("Android%20Version%3a%20Android%20OS%2011%20%0a"), std::string::npos)
      << "everything before the first slash";
  EXPECT_NE(link.find("Game%3a%20Tarnwick"), std::string::npos);
  EXPECT_NE(link.find("Game%20Version%3a%201.0.0"), std::string::npos);
  // A raw space or line break is not allowed in a URI, so neither may survive from the fixed texts
  // or from the arguments.
  EXPECT_EQ(link.find(' '), std::string::npos);
  EXPECT_EQ(link.find('\n'), std::string::npos);
  // A model text without a space has no model piece.
  const std::string single = GameManager::SuggestionMailLink("a@b.c", "Tarnwick", "Pixel", "Linux", "1");
  // The whole text becomes the brand, and the model label is followed by its space and the line
  // break only.
  EXPECT_NE(single.find("Brand%3a%20Pixel%0a%0aModel%3a%20%0a"), std::string::npos) << single;
}

// The fake device and the recorder are in place before the level starts and live to the end of the
// test, so they catch each URL and usage event the panel causes.
TEST_F(GameScreen, RatingPanelEventsStarAndSuggestion) {
  FakeDevice device;
  RecordingAnalytics analytics;
  StartLevel(3);
  Frames(2);
  // The rating panel and the result scroll view share the frame and swap places: opening one hides
  // the other, and CloseRateUs below must undo both and clear the flag.
  gm().OnRateButtonClick();
  EXPECT_TRUE(Obj("Canvas/Result/Frame/RatePanel").activeSelf());
  EXPECT_FALSE(Obj("Canvas/Result/Frame/GameOver_ScrollView").activeSelf());
  EXPECT_TRUE(gm().isRateUSClicked);
  gm().GiveStar();
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::RateUs), 1);
  // An assertion and not an expectation, because back() on an empty list is undefined.
  ASSERT_FALSE(device.openedUrls.empty());
  EXPECT_EQ(device.openedUrls.back(), "market://details?id=com.brevanto.tarnwick");
  gm().Suggestions();
  // The newest URL is last in the list, so back() has moved on from the store link to the mail
  // link.
  EXPECT_EQ(device.openedUrls.back().rfind("mailto:support@brevanto.com?subject=", 0), 0u);
  EXPECT_NE(device.openedUrls.back().find("Model%3a%20SM-A515F"), std::string::npos);
  EXPECT_EQ(analytics.UsageCount("RATEUS_CLICK"), 1);
  EXPECT_EQ(analytics.UsageCount("RATEUS_USER_CLICK_ON_STAR"), 1);
  EXPECT_EQ(analytics.UsageCount("RATEUS_USER_CLICK_ON_SUGGESTIONS"), 1);
  gm().CloseRateUs();
  EXPECT_FALSE(Obj("Canvas/Result/Frame/RatePanel").activeSelf());
  EXPECT_TRUE(Obj("Canvas/Result/Frame/GameOver_ScrollView").activeSelf());
  EXPECT_FALSE(gm().isRateUSClicked);
}

// Each switch is a pair of objects of which one is active. The stored values mean "off" when they
// are 1, so a first run, with nothing stored, comes up with sound and music on.
TEST_F(GameScreen, FirstRunHasSoundAndMusicOnAndAnEmptyPauseLabel) {
  StartLevel(1);
  Frames(2);
  EXPECT_TRUE(Obj("Canvas/PausePanel/Toggles/Sound").activeSelf());
  EXPECT_FALSE(Obj("Canvas/PausePanel/Toggles/NoSound").activeSelf());
  EXPECT_TRUE(Obj("Canvas/PausePanel/Toggles/Music").activeSelf());
  EXPECT_FALSE(Obj("Canvas/PausePanel/Toggles/NoMusic").activeSelf());
  EXPECT_FLOAT_EQ(Volume("Music"), 1.0f);
  EXPECT_FLOAT_EQ(Volume("Canvas/Audio/Click"), 0.8f);
  gm().OnPause();
  EXPECT_EQ(LabelText("Canvas/PausePanel/Themes/PictureButton/Label"), "");
  gm().OnPlay();
  // The label is filled in by OnPause, so the value is stored while play runs and the panel opened
  // again to show it. Nothing stored gives an empty label, not "0".
  PlayerPrefs::SetInt(Prefs::UserSelectedBgIndex, 3);
  gm().OnPause();
  EXPECT_EQ(LabelText("Canvas/PausePanel/Themes/PictureButton/Label"), "3");
}

TEST_F(GameScreen, PauseFreezesTheFlightAndRetryAndHomeWorkWhileTimeIsStopped) {
  StartLevel(1);
  ASSERT_TRUE(WaitForLoadedBall());
  GrabAndDrag({-1.5f, -1.0f});
  Release();
  // A few frames of flight first, so that the pause catches a ball that is really moving.
  Frames(5);
  GameObject* ball = sling().BirdToThrow.get();
  ASSERT_NE(ball, nullptr);
  gm().OnPause();
  const Vec3 frozen = ball->transform().position();
  Frames(30);
  EXPECT_EQ(ball->transform().position(), frozen) << "the ball stops in mid-move";
  gm().OnPlay();
  Frames(5);
  EXPECT_NE(ball->transform().position(), frozen) << "and continues";

  gm().OnPause();
  gm().SceneTransitionReload();
  EXPECT_TRUE(Active("Canvas/Transition"));
  // The cover keeps running although the time scale is 0, so it cannot depend on scaled time. The
  // two waits bracket the reload: not yet at AnimInTime + 0.9 s, done by AnimInTime + 1.2 s.
  Seconds(gm().AnimInTime + 0.9f);
  EXPECT_EQ(Time::timeScale(), 0.0f) << "still covered";
  Seconds(0.3f);
  EXPECT_EQ(SceneManager::GetActiveScene().name, "game");
  EXPECT_EQ(Time::timeScale(), 1.0f);
  Frames(1);
  EXPECT_EQ(gm().TotalBallCount, 4) << "a fresh level: balls destroyed by the reload did not judge it";
  EXPECT_NE(GameManager::CurrentGameState, GameState::Lost);

  ASSERT_TRUE(WaitForLoadedBall());
  gm().OnPause();
  gm().HomeTransition();
  ASSERT_TRUE(FramesUntil([] { return SceneManager::GetActiveScene().name == "main"; }, 120));
  // FramesUntil stops as soon as the home scene is active, so the scale is read before that scene
  // has had a further frame; the next frame is what sets it back to 1.
  EXPECT_EQ(Time::timeScale(), 0.0f) << "going home leaves the time scale as it was";
  Frames(1);
  EXPECT_EQ(Time::timeScale(), 1.0f) << "the home screen's spinning decoration restores it";
}

TEST_F(GameScreen, NextLevelRaisesTheLevelUntilThirtySix) {
  StartLevel(35);
  Frames(2);
  gm().OnNext();
  Frames(2);
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::SelectedLevelNumber), 36);
  EXPECT_EQ(SceneManager::GetActiveScene().name, "game");
  // The second press still loads the level, but the number must stay at 36 and neither reach 37
  // nor wrap to 1.
  gm().OnNext();
  Frames(2);
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::SelectedLevelNumber), 36) << "level 36 is the last";
}

TEST_F(GameScreen, SoundSwitchSilencesClicksAndThePlayFieldEffects) {
  StartLevel(1);
  ASSERT_TRUE(WaitForLoadedBall());
  // SoundButtonClick belongs to the "on" picture and switches sound off, storing 1;
  // NoSoundButtonClick below is its reverse and stores 0.
  gm().SoundButtonClick();
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::GameSound), 1);
  EXPECT_FALSE(Obj("Canvas/PausePanel/Toggles/Sound").activeSelf());
  EXPECT_TRUE(Obj("Canvas/PausePanel/Toggles/NoSound").activeSelf());
  EXPECT_FLOAT_EQ(Volume("Canvas/Audio/Click"), 0.0f);
  EXPECT_FLOAT_EQ(Volume("Canvas/Audio/Back"), 0.0f);
  // Sounds played before the switch was thrown must not count, so the log starts empty just before
  // the throw.
  session_.audio().ClearLog();
  GrabAndDrag({-1.6f, -0.9f});
  Release();
  // Long enough for the throw and the impacts that follow it, the moments when the two kinds of
  // clip would be played.
  Seconds(4);
  for (const auto& e : session_.audio().Log())
    EXPECT_TRUE(e.clip.find("throw") == std::string::npos && e.clip.find("hit") == std::string::npos)
        << e.clip << " played";
  gm().NoSoundButtonClick();
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::GameSound), 0);
  EXPECT_FLOAT_EQ(Volume("Canvas/Audio/Click"), 0.8f);
}

TEST_F(GameScreen, MusicSwitchPersistsAcrossSceneLoads) {
  StartLevel(1);
  Frames(2);
  gm().MusicButtonClick();
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::BackgroundMusic), 1);
  ASSERT_TRUE(BackgroundMusic::instance);
  // The music is silenced through its volume, and the same player object carries that silence into
  // the next scenes.
  EXPECT_FLOAT_EQ(BackgroundMusic::instance->source->volume(), 0.0f);
  std::string error;
  ASSERT_TRUE(session_.world().LoadSceneNow(Scenes::Home, &error)) << error;
  Frames(2);
  EXPECT_FLOAT_EQ(BackgroundMusic::instance->source->volume(), 0.0f) << "the music stays silent";
  ASSERT_TRUE(session_.world().LoadSceneNow(Scenes::Level, &error)) << error;
  Frames(2);
  // The level's switches are built anew with the scene, so they must take their state from the
  // stored value.
  EXPECT_FALSE(Obj("Canvas/PausePanel/Toggles/Music").activeSelf());
  EXPECT_TRUE(Obj("Canvas/PausePanel/Toggles/NoMusic").activeSelf());
  gm().NoMusicButtonClick();
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::BackgroundMusic), 0);
  EXPECT_FLOAT_EQ(BackgroundMusic::instance->source->volume(), 1.0f);
}

TEST_F(GameScreen, MusicPlaysOnceAcrossScenesAndASecondPlayerRemovesItself) {
  Start(Scenes::Home);
  Frames(2);
  Ref<BackgroundMusic> first = BackgroundMusic::instance;
  ASSERT_TRUE(first);
  std::string error;
  // Home comes round a second time at the end, so the scene the music started in is loaded again;
  // the instance must still be the first one.
  for (int scene : {Scenes::LevelSelect, Scenes::Level, Scenes::Home}) {
    ASSERT_TRUE(session_.world().LoadSceneNow(scene, &error)) << error;
    Frames(2);
    EXPECT_EQ(BackgroundMusic::instance.get(), first.get()) << "scene " << scene;
  }
  int plays = 0;
  // The comparison adds 1 for each start of the music. The log is not cleared in this test, so the
  // count covers the first start and the three loads.
  for (const auto& e : session_.audio().Log()) plays += e.clip == "sounds/music.wav";
  EXPECT_EQ(plays, 1) << "the music never restarts";
  EXPECT_TRUE(first->source->isPlaying());
  EXPECT_FLOAT_EQ(first->source->volume(), 1.0f);
}

TEST_F(GameScreen, ColourAndPictureCyclesAndWhatIsRestored) {
  StartLevel(1);
  Frames(2);
  RandomColor& rc = *RandomColor::instance;
  std::vector<int> colours;
  for (int i = 0; i < 4; ++i) {
    gm().OnColorChange();
    colours.push_back(PlayerPrefs::GetInt(Prefs::UserSelectedColorIndex));
  }
  // There are three colours, so the third press wraps to 0 and the fourth begins the next round.
  EXPECT_EQ(colours, (std::vector<int>{1, 2, 0, 1}));
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::UserColorChangeStatus), 1);
  GameObject* label = &Obj("Canvas/PausePanel/Themes/PictureButton/Label");
  std::vector<int> pictures;
  for (int i = 0; i < 4; ++i) {
    gm().OnBgChange(label);
    pictures.push_back(PlayerPrefs::GetInt(Prefs::UserSelectedBgIndex));
  }
  // Four states here, since 0 stands for no picture: three pictures, then back to none.
  EXPECT_EQ(pictures, (std::vector<int>{1, 2, 3, 0}));
  EXPECT_EQ(label->GetComponent<Text>()->text(), "0");
  EXPECT_FALSE(Obj("Main Camera/Dark").activeSelf()) << "no darkening without a picture";
  // Two presses lead from 0 over 1 to 2, the picture expected after the reload below.
  gm().OnBgChange(label);
  gm().OnBgChange(label);
  EXPECT_TRUE(Obj("Main Camera/Dark").activeSelf());
  // A new scene restores the stored picture and colour; the colour cycle restarts from the scene value.
  std::string error;
  ASSERT_TRUE(session_.world().LoadSceneNow(Scenes::Level, &error)) << error;
  Frames(2);
  EXPECT_EQ(RandomColor::instance->currentBgIndex, 2);
  EXPECT_TRUE(Obj("Main Camera/Picture/Image").activeSelf());
  // The last of the four colour presses stored index 1, so the sky must come up in that colour.
  EXPECT_EQ(RandomColor::instance->Colors2[1], Obj("Main Camera/Sky").GetComponent<SpriteRenderer>()->color());
  gm().OnColorChange();
  // Going on from the stored 1 would give 2; a result of 1 shows that the cycle started from 0
  // again.
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::UserSelectedColorIndex), 1)
      << "moves from the scene value, not the stored colour";
  (void)rc;
}

// The pause panel's picture button changes what the player sees at once: the chosen picture
// behind the play, nothing for "no picture", and no sun over the night picture's moon.
TEST_F(GameScreen, PictureButtonShowsTheChosenPictureAtOnce) {
  StartLevel(1);
  ASSERT_TRUE(WaitForLoadedBall());
  Tap("Canvas/HUD/PauseButton");
  ASSERT_TRUE(Active("Canvas/PausePanel"));
  ASSERT_FALSE(Active("Main Camera/Picture/Image")) << "the plain background has no picture";
  ASSERT_TRUE(Active("Decor/Sun"));
  // Indexed by the stored picture number. Slot 0 only keeps the numbers aligned and is not read,
  // because the sprite check is skipped for picture 0.
  const char* sprites[] = {"", "sprites/backgrounds/picture_1.svg", "sprites/backgrounds/picture_2.svg",
                           "sprites/backgrounds/picture_3.svg"};
  // This is the order the button itself steps through from a fresh run, one tap per turn, so the
  // numbers cannot be rearranged. Picture 3 after 2 also proves that the sun comes back.
  for (const int picture : {1, 2, 3, 0}) {
    SCOPED_TRACE("picture " + std::to_string(picture));
    Tap("Canvas/PausePanel/Themes/PictureButton");
    ASSERT_EQ(PlayerPrefs::GetInt(Prefs::UserSelectedBgIndex), picture);
    EXPECT_EQ(Active("Main Camera/Picture/Image"), picture != 0) << "shown at once, hidden for none";
    EXPECT_EQ(Active("Main Camera/Dark"), picture != 0);
    if (picture != 0)
      EXPECT_EQ(Obj("Main Camera/Picture/Image").GetComponent<SpriteRenderer>()->sprite()->path, sprites[picture]);
    EXPECT_EQ(Active("Decor/Sun"), picture != 2) << "the night picture has a moon and no sun";
  }
  // The night picture chosen in an earlier visit hides the sun from the start.
  Tap("Canvas/PausePanel/Themes/PictureButton");
  Tap("Canvas/PausePanel/Themes/PictureButton");
  ASSERT_EQ(PlayerPrefs::GetInt(Prefs::UserSelectedBgIndex), 2);
  std::string error;
  ASSERT_TRUE(session_.world().LoadSceneNow(Scenes::Level, &error)) << error;
  Frames(2);
  EXPECT_TRUE(Active("Main Camera/Picture/Image"));
  EXPECT_FALSE(Active("Decor/Sun"));
}

TEST_F(GameScreen, FailedPanelOffersToContinueAndNoThanksKeepsTheLoss) {
  StartLevel(1);
  ASSERT_TRUE(WaitForLoadedBall());
  // No balls left while bottles stand is what makes GameOver decide for a loss.
  gm().TotalBallCount = 0;
  gm().GameOver();
  Frames(2);
  ASSERT_TRUE(Active("Canvas/Result/GameFailedPanel"));
  ASSERT_TRUE(Active("Canvas/Result/Frame/ContinueOffer/ContinueButton")) << "offered on the failed panel only";
  Tap("Canvas/Result/Frame/ContinueOffer/ContinueButton");
  Frames(1);
  ASSERT_TRUE(Active("Canvas/WatchVideoPanel"));
  Tap("Canvas/WatchVideoPanel/Panel/WatchButton");
  EXPECT_EQ(Toast::text(), "Video not loaded, please try again!") << "no ad network here: the offer stays open";
  EXPECT_TRUE(Active("Canvas/WatchVideoPanel"));
  Tap("Canvas/WatchVideoPanel/Panel/NoThanksButton");
  EXPECT_FALSE(Active("Canvas/WatchVideoPanel"));
  EXPECT_EQ(GameManager::CurrentGameState, GameState::Lost);
  EXPECT_TRUE(Active("Canvas/Result/GameFailedPanel"));
  // A won level offers no continue (play reopened, as on a fresh run: a decided level is not judged again).
  Obj("Canvas/Result/GameFailedPanel").SetActive(false);
  // GameOver leaves a decided level alone, so without this the state would stay Lost and no won
  // panel would come up.
  GameManager::CurrentGameState = GameState::Playing;
  // The ball count was set to 0 above, so this also shows that having no bottles left wins even
  // without balls.
  gm().TotalBottleCount = 0;
  gm().GameOver();
  Frames(2);
  EXPECT_TRUE(Active("Canvas/Result/GameWonPanel"));
  EXPECT_FALSE(Active("Canvas/Result/Frame/ContinueOffer/ContinueButton"));
}

TEST_F(GameScreen, ContinueOfferWithoutVideoShowsTheToastAndWithOneGrantsABall) {
  // Created before the level starts, so that the requests for rewarded videos made from then on
  // reach the script.
  ScriptedAds ads;
  StartLevel(1);
  Frames(2);
  ASSERT_TRUE(RewardedAdsScript::instance);
  gm().TotalBallCount = 0;
  gm().WatchVideo();
  EXPECT_TRUE(Toast::IsShowing());
  EXPECT_EQ(Toast::text(), "Video not loaded, please try again!");
  // One request was made before the tap, and the failed attempt adds another.
  EXPECT_GE(ads.rewardedAds.size(), 2u) << "a new video was requested";
  // With a loaded video the reward is one more ball, loaded into the slingshot.
  ads.LastRewarded().FinishLoad();
  ads.LastRewarded().loaded = true;
  for (const auto& b : gm().Birds)
    if (b) Destroy(b.get());
  // Lets the destroyed balls go before the counts are taken. The ball count is then set again, so
  // that the 1 expected at the end can only come from the reward.
  Frames(2);
  gm().TotalBallCount = 0;  // out of balls, bottles standing
  // The list is compared with its own earlier length, because destroying the balls does not have
  // to shorten it.
  const std::size_t before = gm().Birds.size();
  gm().WatchVideo();
  EXPECT_EQ(ads.LastRewarded().showCalls, 1);
  // Showing the video grants nothing yet; the ball comes once it has been watched to the end, and
  // the frames after it let the reward take effect.
  ads.LastRewarded().WatchToEnd();
  Frames(2);
  EXPECT_EQ(gm().Birds.size(), before + 1);
  EXPECT_EQ(gm().currentBirdIndex, 0);
  EXPECT_EQ(gm().TotalBallCount, 1);
  EXPECT_TRUE(WaitForLoadedBall()) << "play resumes with the extra ball";
}

}  // namespace
}  // namespace tw::test
