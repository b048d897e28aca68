// Presenting a decided level: the game-over interstitial, the won and failed panels,
// progress (the highest completed level) and the win's analytics event.
#include "core/CrossPromotionAds.h"
#include "core/GameNames.h"
#include "core/Shown.h"
#include "core/StoredValues.h"
#include "level/GameManager.h"
#include "platform/device.h"
#include "platform/prefs.h"
#include "platform/settings.h"
#include "platform/ui.h"

namespace tw {

void GameManager::RequestInterstitial() {
  interstitial = Ads::CreateInterstitial(Setting::String("ads.interstitial_unit"));
  if (!interstitial) return;
  interstitial->OnAdClosed.Add(this, [self = Ref<GameManager>(this)] {
    if (self) self->HandleOnAdClosed();
  });
  interstitial->LoadAd(AdRequest::Builder().Build());
}

void GameManager::PresentThroughAdvert(void (GameManager::*result)()) {
  if (!interstitial || !interstitial->IsLoaded()) {
    (this->*result)();
    return;
  }
  CrossPromotionAds* holder = CrossPromotionAds::instance.get();
  // While the app is in the background nothing is presented; the state stays decided.
  if (holder && !holder->isPaused) interstitial->Show();
}

void GameManager::GameOverWithoutContinue() {
  CurrentGameState = GameState::Lost;
  PresentThroughAdvert(&GameManager::GameLost);
}

void GameManager::GameWon() {
  if (IsShown(GameWonPanel)) return;
  const int n = StoredLevelNumber();
  if (UICanvas)
    if (auto* scaler = UICanvas->GetComponent<CanvasScaler>()) scaler->SetMatchWidthOrHeight(0.25f);
  if (GameLevelStatus) GameLevelStatus->SetText("LEVEL " + std::to_string(n) + " COMPLETED!");
  if (GameLevelStatusHeader) GameLevelStatusHeader->SetText("COMPLETED");
  SetShown(transitionPanel, false);
  SetShown(PowerButton, false);
  if (!IsShown(RatePanel)) {
    if (LevelCompletedImage && LevelFinishedSprites.size() > 1) LevelCompletedImage->SetSprite(LevelFinishedSprites[1]);
    SetShown(GameFailedPanel, false);
    SetShown(GameWonPanel, true);
    SetShown(NextLevelButton, n != Scenes::LevelCount);
    SetShown(RetryButton, false);
  }
  if (n % 4 == 0 && PlayerPrefs::GetInt(Prefs::RateUs) == 0) {
    SetShown(GameOver_ScrollView, false);
    SetShown(RatePanel, true);
    isRateUSClicked = true;
  }
  if (PlayerPrefs::GetInt(Prefs::UnlockedLevel) < n) PlayerPrefs::SetInt(Prefs::UnlockedLevel, n);
  if (CrossPromotionAds* holder = CrossPromotionAds::instance.get())
    holder->LogCustomEvent("Completed level: " + std::to_string(n), "Levels Finished", std::to_string(n));
}

void GameManager::GameLost() {
  if (IsShown(GameFailedPanel)) return;
  const int n = StoredLevelNumber();
  if (UICanvas)
    if (auto* scaler = UICanvas->GetComponent<CanvasScaler>()) scaler->SetMatchWidthOrHeight(0.25f);
  if (GameLevelStatus) GameLevelStatus->SetText("LEVEL " + std::to_string(n) + " FAILED!");
  if (GameLevelStatusHeader) GameLevelStatusHeader->SetText("GAMEOVER");
  SetShown(transitionPanel, false);
  SetShown(PowerButton, false);
  if (!IsShown(RatePanel)) {
    SetShown(RetryButton, true);
    if (LevelCompletedImage && !LevelFinishedSprites.empty()) LevelCompletedImage->SetSprite(LevelFinishedSprites[0]);
    SetShown(GameWonPanel, false);
    SetShown(GameFailedPanel, true);
  }
  SetShown(PowerButton, false);
}

void GameManager::HandleOnAdClosed() {
  // Destroyed, not deleted: we are inside its own closed event. Once shown it reports not
  // loaded, so a second decision in this level scene is presented at once.
  if (interstitial) interstitial->Destroy();
  StartCoroutine(EndGame());
  if (CrossPromotionAds* holder = CrossPromotionAds::instance.get())
    holder->LogCustomEvent("GameOver_Interstitial_Shown", "ClosingAd", Device::model());
}

}  // namespace tw
