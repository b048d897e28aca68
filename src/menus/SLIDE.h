// The home and level-select screens. On the home screen: the background number label and
// the quit dialog. On the level-select screen: 36 level buttons on three pages of twelve,
// locks for the levels not yet reached, paging, and starting the chosen level.
#pragma once

#include <vector>

#include "platform/fields.h"

namespace tw {

class Animator;

class SLIDE : public Component {
  TW_COMPONENT(SLIDE)
 public:
  Ref<GameObject> Background;  // its first child is the background picture object
  Ref<GameObject> bgText;      // home screen: the chosen background's number
  Ref<GameObject> Levels_Page1, Levels_Page2, Levels_Page3;
  Ref<GameObject> prevBtn, nextBtn;
  std::vector<Ref<GameObject>> Levels;  // entry i is level i + 1; child 0 the lock, child 1 the open look
  Ref<GameObject> Page1, Page2, Page3;  // page indicators; only the current one is interactable
  Ref<Animator> animator;               // the screen's leave animation ("animateIn")
  Ref<GameObject> ExitPanel;            // home screen: the quit dialog
  Ref<GameObject> settingPanel;         // home screen: the settings panel

  static constexpr float kLevelStartDelay = 1.0f;  // seconds of game time from the tap to the level

  void Level_Click(int number);
  void Right_Click();
  void Left_Click();
  void Main_Play();
  void Levels_Close();
  void LoadHomeScene();
  void LoadLevelScene();
  void OnBgChange(GameObject* obj);
  void GameQuitYES();
  void GameQuitNO();
  void LockOrUnlockLevels();
  Routine LoadSceneAFterTransition(int index);
  Routine StartGameScene();

  static void DeclareFields(FieldList<SLIDE>& f);

 protected:
  // First started: the labels, locks and the page of the last played level.
  void Start() override;
  // Each frame: the back key.
  void Update() override;

 private:
  void ShowPage(int page);
};

}  // namespace tw
