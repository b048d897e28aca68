// The level controller: runs one level of the game scene. It brings each ball from its
// waiting place into the slingshot, follows the throw, glides the camera back, brings the
// next ball, and decides the level from two counters (balls left, bottles left). It also
// presents the result, and serves the level screen's buttons and the rating panel.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/GameTypes.h"
#include "platform/ads.h"
#include "platform/fields.h"
#include "platform/render.h"

namespace tw {

class Animator;
class CameraFollow;
class Image;
class SlingShot;
class Text;

class GameManager : public Component {
  TW_COMPONENT(GameManager)
 public:
  static inline Ref<GameManager> instance;
  // The level's state; static, so it outlives a scene reload (reset when a level is created).
  static inline GameState CurrentGameState = GameState::Start;

  Ref<CameraFollow> cameraFollow;
  Ref<SlingShot> slingshot;
  std::vector<Ref<GameObject>> Birds;  // throwing order; dead entries stay
  int currentBirdIndex = 0;
  std::vector<Ref<GameObject>> Pigs;  // the level's bottles; dead entries stay
  int TotalBallCount = 0;             // balls not yet destroyed, the one in flight included
  int TotalBottleCount = 0;           // bottles not yet destroyed
  bool isThrownBirdDestroyed = false;
  bool isAnimateBirdToSlingshot = false;  // set when the first ball starts moving; never cleared

  Ref<Text> BallsCount;
  Ref<Text> xText;
  Ref<GameObject> BallsBg;
  Ref<GameObject> transitionPanel;
  Ref<Animator> anim;
  float AnimInTime = 0;  // seconds: length of the transition panel's clip "GameAnimIn"
  Ref<GameObject> PowerButton;
  Ref<GameObject> WatchVideoButton;
  Ref<GameObject> Music, NoMusic, Sound, NoSound;

  Ref<GameObject> GameFailedPanel, GameWonPanel, PausePanel, RatePanel, WatchVideoPanel, GameOver_ScrollView;
  Ref<GameObject> UICanvas;
  Ref<Text> GameLevelStatus, GameLevelStatusHeader;
  Ref<GameObject> NextLevelButton, RetryButton;
  Ref<Image> LevelCompletedImage;
  std::vector<SpriteRef> LevelFinishedSprites;  // 0: failed, 1: completed
  Ref<GameObject> BackgroundDark;
  bool isRateUSClicked = false;

  PerInstance<InterstitialAd> interstitial;           // the game-over advert of this level scene
  std::string PackageName = "com.brevanto.tarnwick";  // declared; the store link uses the app's own id
  std::string email;                                  // feedback address (setting feedback.email)

  // --- the level cycle ---
  void AnimateBirdToSlingshot();
  Routine CompleteTheGame(float seconds);
  void WaitForBottleFallDown(float seconds) { StartCoroutine(CompleteTheGame(seconds)); }
  void GameOver();
  bool AllPigsDestroyed() const;
  // True while a bottle that is still standing moves, or a broken one waits for its removal:
  // the level is not judged lost before what was knocked has come down.
  bool KnockedBottleStillFalling() const;
  Routine EndGame();
  void SetAllBottlesBodyTypeDynamic();
  void Slingshot_BirdThrown(SlingShot* sender, const EventArgs& args);

  // --- outcome ---
  void RequestInterstitial();
  void GameWon();
  void GameLost();
  void GameOverWithoutContinue();
  void HandleOnAdClosed();

  // --- game-screen actions ---
  void OnPause();
  void OnPlay();
  void SceneTransition();
  void SceneTransitionReload();
  void SceneTransitionNextLevel();
  void HomeTransition();
  Routine OnClose();
  Routine OnReloadNew();
  Routine OnNextNew();
  Routine onHomeNew();
  void OnReload();
  void OnNext();
  void OnHome();
  void WatchVideo();
  void NoThanks();
  void SoundButtonClick();
  void NoSoundButtonClick();
  void MusicButtonClick();
  void NoMusicButtonClick();
  void OnBgChange(GameObject* obj);
  void OnColorChange();
  void CloseRateUs();
  // Shows a system toast through the native toast plugin; a missing plugin is passed on.
  void makeToast(const std::string& toast, int length);

  // --- rating and feedback ---
  void OnRateButtonClick();
  void GiveStar();
  void Suggestions();
  // Percent-encodes UTF-8 bytes for a mail link: letters, digits and ( ) * - . _ ~ stay,
  // a space becomes "%20", every other byte "%xx" in lower-case hex.
  static std::string MyEscapeURL(std::string_view url);
  // The suggestion mail's link for these device and app texts.
  static std::string SuggestionMailLink(const std::string& email, const std::string& productName,
                                        const std::string& deviceModel, const std::string& osText,
                                        const std::string& version);

  static void DeclareFields(FieldList<GameManager>& f);

 protected:
  // Created with the level scene, before any start step: resets the level's state, sets
  // the switch buttons from the store, looks up the cover animation, requests the advert.
  void Awake() override;
  // First started, after the lives component has filled Birds and counted the bottles.
  void Start() override;
  // Each frame: notices the end of a shot, loads the first ball, handles the back key.
  void Update() override;
  // App sent to the background during play opens the pause panel.
  void OnApplicationPause(bool paused) override;
  void OnDestroy() override;

 private:
  void BirdArrived();
  void ReturnCamera();
  void CameraReturned();
  // Judges the level again once nothing knocked has moved for kSettledSeconds (at most
  // kSettleLimitSeconds after the call).
  Routine GameOverWhenBottlesSettle();
  bool isWaitingForBottles = false;
  static constexpr float kSettledSeconds = 0.3f;
  static constexpr float kSettleLimitSeconds = 10.0f;
  static constexpr float kRestSpeed = 0.05f;         // units per second
  static constexpr float kRestAngularSpeed = 5.0f;   // degrees per second
  // Shows the decided result, through the interstitial when one is loaded.
  void PresentThroughAdvert(void (GameManager::*result)());
  void CoverScreen();
  void HandleBackKey();
};

}  // namespace tw
