// The level screen's buttons: pause and resume, the covered and immediate departures,
// the continue offer, the sound, music, picture and colour switches, and the toast.
#include "ads/RewardedAdsScript.h"
#include "audio/BackgroundMusic.h"
#include "audio/SoundManager.h"
#include "core/CrossPromotionAds.h"
#include "core/GameNames.h"
#include "core/Shown.h"
#include "core/StoredValues.h"
#include "level/GameManager.h"
#include "platform/animation.h"
#include "platform/native.h"
#include "platform/prefs.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "promotion/StreamVideo.h"
#include "view/RandomColor.h"

namespace tw {

namespace {
// Every departure from the level raises the flag before the scene goes: the balls and bottles
// destroyed with it must not judge a level the player is leaving (the last bottle's removal
// would otherwise declare it won and unlock the next one).
void SetRestarting() {
  if (CrossPromotionAds* holder = CrossPromotionAds::instance.get()) holder->isGameRestarted = true;
}
// The pause panel's label for the chosen picture: its child 5, that one's first child, and its first child.
Text* PauseBackgroundLabel(const Ref<GameObject>& panel) {
  if (!panel) return nullptr;
  Transform* t = panel->transform().GetChild(5);
  t = t ? t->GetChild(0) : nullptr;
  t = t ? t->GetChild(0) : nullptr;
  return t ? t->gameObject().GetComponent<Text>() : nullptr;
}
}  // namespace

void GameManager::OnPause() {
  if (Text* label = PauseBackgroundLabel(PausePanel)) {
    const int picture = PlayerPrefs::GetInt(Prefs::UserSelectedBgIndex);
    label->SetText(picture != 0 ? std::to_string(picture) : std::string());
  }
  SetShown(PowerButton, false);
  SetShown(PausePanel, true);
  Time::SetTimeScale(0);  // physics, game-time timers and tweens stop
}

void GameManager::OnPlay() {
  if (PowerButton && PowerButton->activeSelf() &&
      (PlayerPrefs::GetInt(Prefs::PowerVideoClicked) == 1 || PlayerPrefs::GetInt(Prefs::PowerEnabled) == 1))
    SetShown(PowerButton, false);
  SetShown(PausePanel, false);
  Time::SetTimeScale(1);
}

void GameManager::CoverScreen() {
  SetShown(transitionPanel, true);
  if (Animator* a = anim.get()) a->SetBool("GameAnimateIn", true);
}

void GameManager::SceneTransition() {
  SetShown(PowerButton, false);
  CoverScreen();
  StartCoroutine(OnClose());
}

void GameManager::SceneTransitionReload() {
  SetShown(PowerButton, false);
  CoverScreen();
  StartCoroutine(OnReloadNew());
}

void GameManager::SceneTransitionNextLevel() {
  CoverScreen();
  StartCoroutine(OnNextNew());
}

void GameManager::HomeTransition() {
  SetShown(PowerButton, false);
  CoverScreen();
  StartCoroutine(onHomeNew());
}

// The covered departures wait in real time, so they also complete from the pause panel.
Routine GameManager::OnClose() {
  co_await WaitForSecondsRealtime(AnimInTime + 1.0f);
  SetRestarting();
  Time::SetTimeScale(1);
  SceneManager::LoadScene(Scenes::LevelSelect);
}

Routine GameManager::OnReloadNew() {
  co_await WaitForSecondsRealtime(AnimInTime + 1.0f);
  SetRestarting();
  Time::SetTimeScale(1);
  CurrentGameState = GameState::Start;
  SceneManager::LoadScene(Scenes::Level);
}

Routine GameManager::OnNextNew() {
  co_await WaitForSecondsRealtime(AnimInTime + 1.0f);
  OnNext();
}

Routine GameManager::onHomeNew() {
  co_await WaitForSecondsRealtime(AnimInTime + 1.0f);
  OnHome();  // the time scale stays as it is
}

void GameManager::OnReload() {
  SetRestarting();
  Time::SetTimeScale(1);
  CurrentGameState = GameState::Start;
  SceneManager::LoadScene(Scenes::Level);
}

void GameManager::OnNext() {
  const int n = StoredLevelNumber();
  if (n > Scenes::LevelCount - 1) return;  // level 36 is the last
  SetRestarting();
  PlayerPrefs::SetInt(Prefs::SelectedLevelNumber, n + 1);
  SceneManager::LoadScene(Scenes::Level);
}

void GameManager::OnHome() {
  SetRestarting();
  SceneManager::LoadScene(Scenes::Home);
}

void GameManager::WatchVideo() {
  CrossPromotionAds* holder = CrossPromotionAds::instance.get();
  if (!holder || holder->isPaused) return;
  RewardedAdsScript* rewarded = RewardedAdsScript::instance.get();
  if (rewarded && rewarded->rewardBasedVideo && rewarded->rewardBasedVideo->IsLoaded()) {
    StreamVideo* popup = StreamVideo::instance.get();
    if (popup && popup->isPopupShown()) popup->HideCrossPromotionVideoPopupUI(true);
    rewarded->rewardBasedVideo->Show();
    return;
  }
  if (rewarded) rewarded->RequestRewardBasedVideo();
  try {
    makeToast("Video not loaded, please try again!", 1);
  } catch (const NativeCallError&) {
    // No toast plugin on this platform: the offer simply stays open.
  }
}

void GameManager::NoThanks() {
  SetShown(WatchVideoPanel, false);
  CurrentGameState = GameState::Lost;
  PresentThroughAdvert(&GameManager::GameLost);
}

void GameManager::SoundButtonClick() {
  SetShown(Sound, false);
  SetShown(NoSound, true);
  if (SoundManager* sm = SoundManager::instance.get()) sm->SoundButtonClick("Sound");
}

void GameManager::NoSoundButtonClick() {
  SetShown(Sound, true);
  SetShown(NoSound, false);
  if (SoundManager* sm = SoundManager::instance.get()) sm->SoundButtonClick("Mute");
}

void GameManager::MusicButtonClick() {
  SetShown(Music, false);
  SetShown(NoMusic, true);
  if (BackgroundMusic* m = BackgroundMusic::instance.get()) m->ChangeMusicStatus(0);
}

void GameManager::NoMusicButtonClick() {
  SetShown(Music, true);
  SetShown(NoMusic, false);
  if (BackgroundMusic* m = BackgroundMusic::instance.get()) m->ChangeMusicStatus(1);
}

void GameManager::OnBgChange(GameObject* obj) {
  if (RandomColor* rc = RandomColor::instance.get()) rc->ChangeBackground(obj, BackgroundDark.get());
}

void GameManager::OnColorChange() {
  if (RandomColor* rc = RandomColor::instance.get()) rc->OnColorChange();
}

void GameManager::CloseRateUs() {
  if (!RatePanel || !RatePanel->activeSelf()) return;
  SetShown(RatePanel, false);
  SetShown(GameOver_ScrollView, true);
  isRateUSClicked = false;
}

void GameManager::makeToast(const std::string& toast, int length) {
  // The plugin object is released when `plugin` goes out of scope, also when the call throws;
  // the failure then reaches the caller.
  AndroidJavaObject plugin(Setting::String("native.toast_class"));
  plugin.Call("makeToast", toast, length);
}

}  // namespace tw
