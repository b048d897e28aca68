// The vocabulary every part of the game shares: the three state enumerations and the
// ball's tuning constants.
#pragma once

namespace tw {

// The running level's state (GameManager::CurrentGameState).
enum class GameState : int { Start = 0, BirdMovingToSlingshot = 1, Playing = 2, Won = 3, Lost = 4 };
// The state of the current shot (SlingShot::slingshotState).
enum class SlingshotState : int { Idle = 0, UserPulling = 1, BirdFlying = 2 };
// A ball's own state (Bird::State): written only by the ball.
enum class BirdState : int { BeforeThrown = 0, Thrown = 1 };

const char* ToString(GameState state);

// Tuning values of the ball.
struct Constants {
  // Squared speed (units^2/s^2) at or below which a thrown ball starts to fade out.
  static constexpr float MinBallFadeVelocity = 20.0f;
  // Radius (local units) of a ball's circle collider in flight and while dragged.
  static constexpr float BirdColliderRadiusNormal = 0.8133335f;
  // Radius given to the loaded ball's collider for the test whether a press hit it.
  static constexpr float BirdColliderRadiusBig = 6.0f;
};

}  // namespace tw
