/*
 * Gives a level state's name as constant text that callers must not free; a value outside the
 * enumeration yields "Unknown".
 */
#include "core/GameTypes.h"

namespace tw {

const char* ToString(GameState state) {
  switch (state) {
    case GameState::Start:
      return "Start";
    case GameState::BirdMovingToSlingshot:
      return "BirdMovingToSlingshot";
    case GameState::Playing:
      return "Playing";
    case GameState::Won:
      return "Won";
    case GameState::Lost:
      return "Lost";
  }
  return "Unknown";
}

}  // namespace tw
