// Names the code tests or searches for: tags, the sorting layer, scenes, and every key of
// the preference store (persistent 32-bit integers; an absent key reads 0).
#pragma once

namespace tw {

namespace Tags {
inline constexpr const char* Bird = "Bird";            // balls
inline constexpr const char* Pig = "Pig";              // bottles, the targets
inline constexpr const char* PigHit = "PigHit";        // treated like a bottle by the breaking surfaces
inline constexpr const char* Brick = "Brick";          // obstacles
inline constexpr const char* Prototype = "prototype";  // entries created in a promotion icon wall
inline constexpr const char* GameOver = "gameover";    // panels holding a promotion icon wall
inline constexpr const char* GameQuit = "gamequit";
}  // namespace Tags

// The ball's trail and the slingshot's band and aiming lines are drawn on this layer.
inline constexpr const char* kForegroundLayer = "Foreground";

namespace Scenes {
inline constexpr int Home = 0;  // named "main"
inline constexpr int LevelSelect = 1;
inline constexpr int Level = 2;  // named "game": all 36 level layouts
inline constexpr const char* HomeName = "main";
inline constexpr const char* LevelName = "game";
inline constexpr int LevelCount = 36;
}  // namespace Scenes

namespace Prefs {
inline constexpr const char* SelectedLevelNumber = "SelectedLevelNumber";  // level being played, 1..36
inline constexpr const char* UnlockedLevel = "UnlockedLevel";              // highest level completed
inline constexpr const char* GameSound = "TarnwickGameSound";              // effects: 0 on, 1 off
inline constexpr const char* BackgroundMusic = "BackgroundMusic";          // music: 0 on, 1 off
inline constexpr const char* RateUs = "TarnwickRateUs";                    // 1 once a star was tapped
inline constexpr const char* PowerEnabled = "PowerEnabled";                // 1 while the power shot is armed
inline constexpr const char* PowerVideoClicked = "PowerVideoClicked";      // 1: the next reward is the power shot
inline constexpr const char* UserSelectedBgIndex = "UserSelectedBgIndex";  // chosen picture, 0 = plain
inline constexpr const char* UserSelectedColorIndex = "UserSelectedColorIndex";
inline constexpr const char* UserColorChangeStatus = "UserColorChangeStatus";  // 1 once the colour was changed
inline constexpr const char* NextGameIndex = "NextGameIndex";                  // next promotion video to try
inline constexpr const char* Policy = "Policy";                                // 1 once the terms were accepted
inline constexpr const char* LaunchAdStatusInRemoteConfig =
    "LaunchAdStatusInRemoteConfig";  // 1 interstitial, 2 app-open
inline constexpr const char* LaunchAdTimeoutInRemoteConfig = "LaunchAdTimeoutInRemoteConfig";  // seconds, created as 15
inline constexpr const char* AppResumeAppOpenAdStatusInRemoteConfig = "AppResumeAppOpenAdStatusInRemoteConfig";
}  // namespace Prefs

}  // namespace tw
