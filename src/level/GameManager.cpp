// The level cycle: creation, start, the per-frame step, bringing balls to the slingshot,
// the camera return and the end decision.
#include "level/GameManager.h"

#include <cmath>

#include "bodies/SlingShot.h"
#include "core/CrossPromotionAds.h"
#include "core/GameNames.h"
#include "core/Shown.h"
#include "platform/animation.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/settings.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "view/CameraFollow.h"
#include "view/LevelIntro.h"

namespace tw {

// Runs one level as a state machine held in CurrentGameState. While the state is Start, Update
// sends the first ball to the slingshot; its arrival sets Playing and enables the slingshot, and a
// throw sets the camera following. Once the thrown ball is gone, Update moves the camera back, and
// its return either brings up the next ball or leaves the decision to GameOver. GameOver judges by
// TotalBottleCount and TotalBallCount, while the camera's return looks at the Pigs list. Tween and
// event callbacks hold a Ref to the manager, so they do nothing once it is destroyed.
TW_REGISTER_COMPONENT(GameManager)

void GameManager::DeclareFields(FieldList<GameManager>& f) {
  f.field("cameraFollow", &GameManager::cameraFollow)
      .field("slingshot", &GameManager::slingshot)
      .field("Birds", &GameManager::Birds)
      .field("Pigs", &GameManager::Pigs)
      .field("BallsCount", &GameManager::BallsCount)
      .field("xText", &GameManager::xText)
      .field("BallsBg", &GameManager::BallsBg)
      .field("transitionPanel", &GameManager::transitionPanel)
      .field("PowerButton", &GameManager::PowerButton)
      .field("WatchVideoButton", &GameManager::WatchVideoButton)
      .field("Music", &GameManager::Music)
      .field("NoMusic", &GameManager::NoMusic)
      .field("Sound", &GameManager::Sound)
      .field("NoSound", &GameManager::NoSound)
      .field("GameFailedPanel", &GameManager::GameFailedPanel)
      .field("GameWonPanel", &GameManager::GameWonPanel)
      .field("PausePanel", &GameManager::PausePanel)
      .field("RatePanel", &GameManager::RatePanel)
      .field("WatchVideoPanel", &GameManager::WatchVideoPanel)
      .field("GameOver_ScrollView", &GameManager::GameOver_ScrollView)
      .field("UICanvas", &GameManager::UICanvas)
      .field("GameLevelStatus", &GameManager::GameLevelStatus)
      .field("GameLevelStatusHeader", &GameManager::GameLevelStatusHeader)
      .field("NextLevelButton", &GameManager::NextLevelButton)
      .field("RetryButton", &GameManager::RetryButton)
      .field("LevelCompletedImage", &GameManager::LevelCompletedImage)
      .field("LevelFinishedSprites", &GameManager::LevelFinishedSprites)
      .field("BackgroundDark", &GameManager::BackgroundDark)
      .field("PackageName", &GameManager::PackageName);
  f.op("OnPause", &GameManager::OnPause)
      .op("OnPlay", &GameManager::OnPlay)
      .op("SceneTransition", &GameManager::SceneTransition)
      .op("SceneTransitionReload", &GameManager::SceneTransitionReload)
      .op("SceneTransitionNextLevel", &GameManager::SceneTransitionNextLevel)
      .op("HomeTransition", &GameManager::HomeTransition)
      .op("OnReload", &GameManager::OnReload)
      .op("OnNext", &GameManager::OnNext)
      .op("OnHome", &GameManager::OnHome)
      .op("WatchVideo", &GameManager::WatchVideo)
      .op("NoThanks", &GameManager::NoThanks)
      .op("SoundButtonClick", &GameManager::SoundButtonClick)
      .op("NoSoundButtonClick", &GameManager::NoSoundButtonClick)
      .op("MusicButtonClick", &GameManager::MusicButtonClick)
      .op("NoMusicButtonClick", &GameManager::NoMusicButtonClick)
      .op("OnBgChange", &GameManager::OnBgChange)
      .op("OnColorChange", &GameManager::OnColorChange)
      .op("CloseRateUs", &GameManager::CloseRateUs)
      .op("OnRateButtonClick", &GameManager::OnRateButtonClick)
      .op("GiveStar", &GameManager::GiveStar)
      .op("Suggestions", &GameManager::Suggestions)
      .op("SetAllBottlesBodyTypeDynamic", &GameManager::SetAllBottlesBodyTypeDynamic);
}

namespace {
// The two buttons of a switch: exactly one is shown for a stored 0 or 1; other values leave both.
void ApplySwitch(int stored, const Ref<GameObject>& on, const Ref<GameObject>& off) {
  // A stored 0 is the switched-on setting: for music, 0 shows Music and hides NoMusic, and 1 does
  // the reverse.
  if (stored == 0) {
    SetShown(on, true);
    SetShown(off, false);
  } else if (stored == 1) {
    SetShown(on, false);
    SetShown(off, true);
  }
}
}  // namespace

void GameManager::Awake() {
  Input::SetMultiTouchEnabled(false);  // only the first touch counts in a level
  if (CrossPromotionAds* holder = CrossPromotionAds::instance.get()) holder->isGameRestarted = false;
  instance = this;
  currentBirdIndex = 0;
  CurrentGameState = GameState::Start;
  email = Setting::String("feedback.email");
  ApplySwitch(PlayerPrefs::GetInt(Prefs::BackgroundMusic), Music, NoMusic);
  ApplySwitch(PlayerPrefs::GetInt(Prefs::GameSound), Sound, NoSound);
  SetShown(transitionPanel, true);
  SetShown(WatchVideoButton, true);
  SetShown(PowerButton, true);
  anim = transitionPanel ? transitionPanel->GetComponent<Animator>() : nullptr;
  // Without a transition panel or an Animator on it the length is 0, so nothing here depends on
  // the panel being set.
  AnimInTime = anim ? anim->ClipLength("GameAnimIn") : 0.0f;
  RequestInterstitial();
}

void GameManager::Start() {
  // A scale of 0 counts as paused in HandleBackKey and OnApplicationPause, so the level must begin
  // with time running.
  Time::SetTimeScale(1);
  CurrentGameState = GameState::Start;
  if (SlingShot* s = slingshot.get()) {
    // The slingshot stays off until BirdArrived has a ball in place.
    s->SetEnabled(false);
    // Removing first leaves one handler under this key even if Start runs again; a second one
    // would handle each throw twice. OnDestroy removes it by the same key.
    s->BirdThrown.Remove(this);
    s->BirdThrown.Add(this, [self = Ref<GameManager>(this)](SlingShot* sender, const EventArgs& args) {
      if (self) self->Slingshot_BirdThrown(sender, args);
    });
  }
  if (BallsCount) BallsCount->SetText(std::to_string(Birds.size()));
  // The starting count comes from the list; GameOver later reads this counter, not the size of
  // Birds, to tell whether balls are left.
  TotalBallCount = static_cast<int>(Birds.size());
}

void GameManager::OnDestroy() {
  if (SlingShot* s = slingshot.get()) s->BirdThrown.Remove(this);
  if (interstitial) interstitial->Destroy();
}

// Both branches act once per ball because they leave the state they test for. If
// AnimateBirdToSlingshot returns early, for lack of a ball or a wait position, the state stays
// Start and the next frame tries again.
void GameManager::Update() {
  SlingShot* s = slingshot.get();
  if (CurrentGameState == GameState::Playing && s && s->slingshotState == SlingshotState::BirdFlying &&
      isThrownBirdDestroyed) {
    s->SetEnabled(false);
    ReturnCamera();
    CurrentGameState = GameState::BirdMovingToSlingshot;
    // Cleared here so that the next ball's flight does not start out as already finished.
    isThrownBirdDestroyed = false;
  } else if (CurrentGameState == GameState::Start) {
    // The first ball comes once the level intro has shown the level (or was skipped).
    const LevelIntro* intro = LevelIntro::instance.get();
    if (!intro || !intro->IsPlaying()) AnimateBirdToSlingshot();
  }
  if (Input::GetKeyUp(KeyCode::Escape)) HandleBackKey();
}

void GameManager::HandleBackKey() {
  const bool panelUp = (GameFailedPanel && GameFailedPanel->activeSelf()) ||
                       (GameWonPanel && GameWonPanel->activeSelf()) || (RatePanel && RatePanel->activeSelf());
  if (!panelUp) {
    // A decided level can no longer be paused or left from here while its result panel is not up
    // yet.
    if (CurrentGameState == GameState::Won || CurrentGameState == GameState::Lost) return;
    if (Time::timeScale() == 0) SceneTransition();  // in the pause panel the back key leaves the level
    if (!isRateUSClicked) OnPause();
    return;
  }
  // The video-promotion popup, when the game has one, takes the back key as "no thanks".
  if (RatePanel && RatePanel->activeSelf()) {
    SetShown(RatePanel, false);
    SetShown(GameOver_ScrollView, true);
    // While this flag is set the back key does not pause, so closing the panel has to clear it.
    isRateUSClicked = false;
  } else if (GameOver_ScrollView && GameOver_ScrollView->activeSelf()) {
    OnHome();
  }
}

void GameManager::OnApplicationPause(bool paused) {
  // A time scale of 0 means the level is already paused, so OnPause is not run a second time.
  if (paused && CurrentGameState != GameState::Won && CurrentGameState != GameState::Lost && Time::timeScale() != 0)
    OnPause();
}

void GameManager::AnimateBirdToSlingshot() {
  if (currentBirdIndex < 0 || currentBirdIndex >= static_cast<int>(Birds.size())) return;
  GameObject* ball = Birds[static_cast<std::size_t>(currentBirdIndex)].get();
  if (!ball || !slingshot || !slingshot->BirdWaitPosition) return;
  // The collider is off for the whole move, and BirdArrived turns it on again.
  if (auto* c = ball->GetComponent<CircleCollider2D>()) c->SetEnabled(false);
  if (auto* r = ball->GetComponent<SpriteRenderer>()) r->SetColor({1, 1, 1, 1});
  // Set before the move starts; left at Start, Update would launch another move for the same ball
  // on the next frame.
  CurrentGameState = GameState::BirdMovingToSlingshot;
  // Counts the balls still waiting behind this one: with 5 balls, index 0 shows 4, and index 4
  // gives 0, which hides the label, its x and the background.
  const int remaining = static_cast<int>(Birds.size()) - currentBirdIndex - 1;
  if (remaining == 0) {
    for (GameObject* o :
         {BallsCount ? &BallsCount->gameObject() : nullptr, xText ? &xText->gameObject() : nullptr, BallsBg.get()})
      if (o) o->SetActive(false);
  } else if (BallsCount) {
    BallsCount->SetText(std::to_string(remaining));
  }
  const Vec3 wait = slingshot->BirdWaitPosition->position();
  // The ball's position is divided by 10 before the distance is taken (the move is quick).
  const float d = Vec2::Distance(ball->transform().position().xy() / 10.0f, wait.xy());
  // With the ball at (50, 0) and the wait position at (0, 0), d is 5 rather than 50, and the move
  // gets 5 / 25 = 0.2.
  Tween::Move(*ball, wait, d / 25.0f).setOnComplete([self = Ref<GameManager>(this)] {
    if (self) self->BirdArrived();
  });
  isAnimateBirdToSlingshot = true;
}

void GameManager::BirdArrived() {
  // The last bottle went while this ball was on its way: the level is won and stays won.
  if (CurrentGameState == GameState::Won || CurrentGameState == GameState::Lost) return;
  CurrentGameState = GameState::Playing;
  SlingShot* s = slingshot.get();
  if (s) s->SetEnabled(true);
  if (currentBirdIndex < 0 || currentBirdIndex >= static_cast<int>(Birds.size())) return;
  GameObject* ball = Birds[static_cast<std::size_t>(currentBirdIndex)].get();
  if (s) s->BirdToThrow = ball;
  if (!ball) return;
  if (auto* c = ball->GetComponent<CircleCollider2D>()) c->SetEnabled(true);
  const Vec3 sc = ball->transform().localScale();
  // Shrinks the ball to 78% of its present width and height, so a scale of 0.5 becomes 0.39. The
  // factor applies to the current scale, so running this twice for one ball would shrink it twice.
  ball->transform().SetLocalScale({sc.x * 0.78f, sc.y * 0.78f, sc.z});
}

void GameManager::Slingshot_BirdThrown(SlingShot*, const EventArgs&) {
  CameraFollow* follow = cameraFollow.get();
  if (!follow || currentBirdIndex >= static_cast<int>(Birds.size())) return;
  GameObject* ball = Birds[static_cast<std::size_t>(currentBirdIndex)].get();
  follow->BirdToFollow = ball ? &ball->transform() : nullptr;
  follow->IsFollowing = true;
}

// Moves the main camera back to where the follow script started. Without a camera or follow script
// there is nothing to move, so the next step runs at once and the level does not stall.
void GameManager::ReturnCamera() {
  Camera* cam = Camera::main();
  CameraFollow* follow = cameraFollow.get();
  if (!cam || !follow) {
    CameraReturned();
    return;
  }
  // A camera 30 units away gets 3 for its move; one already in place gets 0.1 instead of 0.
  float d = Vec2::Distance(cam->transform().position().xy(), follow->StartingPosition.xy()) / 10.0f;
  if (d == 0) d = 0.1f;
  Tween::Move(cam->gameObject(), follow->StartingPosition, d).setOnComplete([self = Ref<GameManager>(this)] {
    if (self) self->CameraReturned();
  });
}

void GameManager::CameraReturned() {
  // Following stops even when the level is already decided, so it comes before that check.
  if (CameraFollow* follow = cameraFollow.get()) follow->IsFollowing = false;
  if (CurrentGameState == GameState::Won || CurrentGameState == GameState::Lost) return;  // decided meanwhile
  if (AllPigsDestroyed()) {
    CurrentGameState = GameState::Won;
  } else if (static_cast<int>(Birds.size()) != currentBirdIndex + 1) {
    // Ends the BirdFlying state that Update waits on before the next ball is brought up.
    if (slingshot) slingshot->slingshotState = SlingshotState::Idle;
    ++currentBirdIndex;
    AnimateBirdToSlingshot();
  }
  // After the last ball the level is left to GameOver(), which the ball's removal has called
  // or scheduled: marking it lost here, while knocked bottles still fall, gave one level two
  // outcomes (lost now, won when the last bottle was removed a moment later).
}

// The counts are read when the delay is over, not when the routine was started, so whatever
// happened in between is taken into account.
Routine GameManager::CompleteTheGame(float seconds) {
  co_await WaitForSeconds(seconds);
  GameOver();
}

// An entry counts as destroyed when its reference is empty; an empty list therefore gives true.
bool GameManager::AllPigsDestroyed() const {
  for (const auto& pig : Pigs)
    if (pig) return false;
  return true;
}

void GameManager::GameOver() {
  // A level has one outcome: once won or lost, later calls (a bottle removed after the loss,
  // the ball's scheduled call after a win) change nothing. An extra ball reopens play.
  if (CurrentGameState == GameState::Won || CurrentGameState == GameState::Lost) return;
  if (TotalBottleCount != 0) {
    if (TotalBallCount != 0) return;  // the level goes on
    if (KnockedBottleStillFalling()) {
      // GameOver can be called again during the wait, and the flag keeps that to a single waiting
      // routine.
      if (!isWaitingForBottles) StartCoroutine(GameOverWhenBottlesSettle());
      return;
    }
    SetShown(PowerButton, false);
    if (SceneManager::GetActiveScene().name == Scenes::LevelName) GameOverWithoutContinue();
    return;
  }
  // A count of exactly 0 still wins: the last ball may have taken the last bottle.
  if (TotalBallCount < 0) return;
  // Set before the advert and the result, so a further GameOver call in the meantime stops at the
  // check above.
  CurrentGameState = GameState::Won;
  PresentThroughAdvert(&GameManager::GameWon);
}

// Tells whether a bottle may yet drop out of the count, which would turn a loss into a win. A
// bottle with its polygon collider disabled counts until it is gone, whatever its speed; otherwise
// only Dynamic bodies count, when moving or spinning faster than the rest limits.
bool GameManager::KnockedBottleStillFalling() const {
  for (const auto& bottle : Pigs) {
    if (!bottle) continue;
    if (const auto* c = bottle->GetComponent<PolygonCollider2D>(); c && !c->enabled()) return true;  // broken
    const auto* body = bottle->GetComponent<Rigidbody2D>();
    if (body && body->bodyType() == RigidbodyType2D::Dynamic &&
        (body->velocity().Magnitude() > kRestSpeed || std::fabs(body->angularVelocity()) > kRestAngularSpeed))
      return true;
  }
  return false;
}

Routine GameManager::GameOverWhenBottlesSettle() {
  isWaitingForBottles = true;
  float still = 0, waited = 0;
  while (still < kSettledSeconds && waited < kSettleLimitSeconds) {
    co_await WaitForFixedUpdate{};
    const float step = Time::fixedDeltaTime;
    waited += step;
    // The calm has to be unbroken: with steps of 0.02, ten quiet ones add up to 0.2, and one
    // moving bottle puts it back to 0.
    still = KnockedBottleStillFalling() ? 0.0f : still + step;
  }
  // Cleared before GameOver, which starts a wait only while this is false; otherwise a call that
  // finds a bottle moving would return with no wait running.
  isWaitingForBottles = false;
  GameOver();
}

// Reads the state after the frame's end, so an outcome set later in the same frame is the one
// shown. In an undecided state it does nothing.
Routine GameManager::EndGame() {
  co_await WaitForEndOfFrame{};
  if (CurrentGameState == GameState::Won)
    GameWon();
  else if (CurrentGameState == GameState::Lost)
    GameLost();
}

// Rebuilds Pigs from the tagged objects present now, dropping empty entries, so the checks over
// that list see the current bottles. Once Dynamic, a moving bottle also counts as falling in
// KnockedBottleStillFalling.
void GameManager::SetAllBottlesBodyTypeDynamic() {
  Pigs.clear();
  for (GameObject* bottle : FindGameObjectsWithTag(Tags::Pig)) {
    Pigs.push_back(bottle);
    if (auto* body = bottle->GetComponent<Rigidbody2D>()) body->SetBodyType(RigidbodyType2D::Dynamic);
  }
}

}  // namespace tw
