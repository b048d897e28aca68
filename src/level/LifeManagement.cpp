/*
 * Prepares a level from its stored number: two tables give the ball count and the slingshot's side
 * of the screen, and the results are written into the level controller's lists. Start is the main
 * path and its order matters, since the slingshot is placed before the balls are chosen and lined
 * up, and the layout is switched on before the bottles are counted. The extra ball takes a
 * separate path later, entering the same ball list while the level is already running.
 */
#include "level/LifeManagement.h"

#include <algorithm>

#include "bodies/SlingShot.h"
#include "core/GameNames.h"
#include "core/StoredValues.h"
#include "level/GameManager.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/settings.h"
#include "level/WaitingBalls.h"
#include "view/Align.h"

namespace tw {

TW_REGISTER_COMPONENT(LifeManagement)

namespace {
constexpr int kLeft = static_cast<int>(Align::Alignment::MiddleLeft);
constexpr int kCenter = static_cast<int>(Align::Alignment::MiddleCenter);
constexpr int kRight = static_cast<int>(Align::Alignment::MiddleRight);

// Balls of levels 1 to 36, and where each level's slingshot stands.
constexpr int kBalls[Scenes::LevelCount] = {
    4, 4, 4, 4, 4, 4, 5, 4, 5, 5, 5, 4,  // 1-12
    4, 4, 3, 4, 4, 3, 4, 4, 4, 5, 6, 5,  // 13-24
    3, 5, 5, 4, 6, 4, 4, 7, 3, 7, 4, 6};  // 25-36
// Level 3 alone stands on the right; levels 25 to 36 are centred and the rest are on the left.
constexpr int kAnchor[Scenes::LevelCount] = {
    kLeft, kLeft, kRight, kLeft, kLeft, kLeft, kLeft, kLeft, kLeft, kLeft, kLeft, kLeft,  // 1-12
    kLeft, kLeft, kLeft, kLeft, kLeft, kLeft, kLeft, kLeft, kLeft, kLeft, kLeft, kLeft,  // 13-24
    kCenter, kCenter, kCenter, kCenter, kCenter, kCenter, kCenter, kCenter, kCenter, kCenter, kCenter, kCenter};  // 25-36
}  // namespace

bool LifeManagement::SetupFor(int n, LevelSetup& out) {
  // A number outside the table returns false and leaves the caller's setup untouched.
  if (n < 1 || n > Scenes::LevelCount) return false;
  out.balls = kBalls[n - 1];
  out.anchor = kAnchor[n - 1];
  // Level 3, for example, yields 4 balls, the right anchor and stand index 0, which StandOffset
  // turns into +2.
  out.standIndex = out.anchor == kRight ? 0 : out.anchor == kCenter ? 1 : 2;
  return true;
}

float LifeManagement::StandOffset(int index) { return index == 0 ? 2.0f : index == 1 ? 0.5f : -1.0f; }

void LifeManagement::Awake() {
  instance = this;
  // Written only when the key is missing, so a value stored earlier survives.
  if (!PlayerPrefs::HasKey(Prefs::PowerEnabled)) PlayerPrefs::SetInt(Prefs::PowerEnabled, 0);
}

void LifeManagement::Start() {
  const int n = StoredLevelNumber();
  GameManager* gm = GameManager::instance.get();
  if (gm) gm->Pigs.clear();
  LevelSetup setup;
  if (SetupFor(n, setup)) {
    // A positions list shorter than the level number falls back to a zero offset instead of
    // reading past its end.
    const Vec3 pos = static_cast<std::size_t>(n - 1) < SlingshotPositions.size()
                         ? SlingshotPositions[static_cast<std::size_t>(n - 1)]
                         : Vec3{};
    AddAlignmentComponent(setup.anchor, pos, setup.standIndex);
    // A level designer's override of the ball count (0: the level's own), for measuring how
    // the count changes a level's difficulty.
    const int balls = Setting::Int("level.balls");
    // The override cannot exceed the balls that exist: with 7 available, a setting of 10 gives 7.
    SetLifesCount(balls > 0 ? std::min(balls, static_cast<int>(redBirds.size())) : setup.balls);
    // Added after the screen placements of the slingshot and its stand, so it starts after
    // them and lines the balls up on the stone where it now stands.
    if (slingshot && !slingshot->GetComponent<WaitingBalls>()) slingshot->AddComponent<WaitingBalls>();
    if (static_cast<std::size_t>(n - 1) < Levels.size() && Levels[static_cast<std::size_t>(n - 1)])
      Levels[static_cast<std::size_t>(n - 1)]->SetActive(true);
  }
  if (!gm) return;
  // Bottles are gathered even when the level number has no setup, so the count matches whatever
  // the search finds.
  for (GameObject* bottle : FindGameObjectsWithTag(Tags::Pig)) gm->Pigs.push_back(bottle);
  gm->TotalBottleCount = static_cast<int>(gm->Pigs.size());
}

void LifeManagement::AddAlignmentComponent(int alignmentNumber, Vec3 pos, int index) {
  if (!slingshot) return;
  Align* a = slingshot->AddComponent<Align>();
  a->alignment = static_cast<Align::Alignment>(alignmentNumber);
  a->xPosition = pos.x;
  a->yPosition = pos.y;
  a->zPosition = pos.z;
  a->SetEnabled(true);
  // The stand gets its own placement with the same anchor, shifted sideways by its index and 2.5
  // lower. With level 3 and an offset of (1, 0), it is placed at (3, -2.5).
  if (Transform* stand = slingshot->transform().GetChild(6)) {
    Align* s = stand->gameObject().AddComponent<Align>();
    s->alignment = static_cast<Align::Alignment>(alignmentNumber);
    s->xPosition = pos.x + StandOffset(index);
    s->yPosition = pos.y - 2.5f;
    s->zPosition = pos.z;
    s->SetEnabled(true);
  }
}

void LifeManagement::SetLifesCount(int n) {
  GameManager* gm = GameManager::instance.get();
  if (!gm) return;
  gm->Birds.clear();
  for (std::size_t i = 0; i < redBirds.size(); ++i) {
    GameObject* ball = redBirds[i].get();
    if (!ball) continue;
    // The slot number decides, not the number of balls taken, so an empty slot below n still uses
    // up one of the n.
    if (static_cast<int>(i) < n) {
      ball->SetActive(true);
      // A waiting ball keeps its collider off so that it cannot collide before it is used.
      if (auto* c = ball->GetComponent<CircleCollider2D>(); c && c->enabled()) c->SetEnabled(false);
      gm->Birds.push_back(ball);
    } else {
      ball->SetActive(false);
    }
  }
}

void LifeManagement::AddExtraLife() {
  GameManager* gm = GameManager::instance.get();
  if (!ExtraLife || !gm) return;
  GameObject* copy = Instantiate(*ExtraLife, ExtraLife->transform().position(), Vec3{}, &transform());
  // Spent balls stay in the list, so the copy goes in front and index 0 selects it. Both steps
  // must precede the call that brings the current ball to the slingshot.
  gm->Birds.insert(gm->Birds.begin(), copy);
  gm->currentBirdIndex = 0;
  gm->AnimateBirdToSlingshot();
  if (SlingShot* s = SlingShot::instance.get()) s->slingshotState = SlingshotState::Idle;
  // Keeps the count of undestroyed balls in step with the list; after the last ball is gone, 0
  // becomes 1.
  gm->TotalBallCount += 1;
  copy->SetActive(true);
}

}  // namespace tw
