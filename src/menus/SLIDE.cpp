/*
 * Runs the home and level-select scenes with one component, telling them apart by the active
 * scene's build index. Start sets the screen up: the background number on the home scene,
 * otherwise the locks first and then the opening page. From there the click handlers registered in
 * DeclareFields do the work, and Update handles the back key. No field holds the current page; the
 * paging handlers read it from which page object is showing, so exactly one page must be visible
 * at a time.
 */
#include "menus/SLIDE.h"

#include <vector>

#include "core/GameNames.h"
#include "core/Shown.h"
#include "core/StoredValues.h"
#include "platform/analytics.h"
#include "platform/animation.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/native.h"
#include "platform/prefs.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "view/RandomColor.h"

namespace tw {

TW_REGISTER_COMPONENT(SLIDE)

void SLIDE::DeclareFields(FieldList<SLIDE>& f) {
  f.field("Background", &SLIDE::Background)
      .field("bgText", &SLIDE::bgText)
      .field("Levels_Page1", &SLIDE::Levels_Page1)
      .field("Levels_Page2", &SLIDE::Levels_Page2)
      .field("Levels_Page3", &SLIDE::Levels_Page3)
      .field("prevBtn", &SLIDE::prevBtn)
      .field("nextBtn", &SLIDE::nextBtn)
      .field("Levels", &SLIDE::Levels)
      .field("Page1", &SLIDE::Page1)
      .field("Page2", &SLIDE::Page2)
      .field("Page3", &SLIDE::Page3)
      .field("animator", &SLIDE::animator)
      .field("ExitPanel", &SLIDE::ExitPanel)
      .field("settingPanel", &SLIDE::settingPanel);
  f.op("Level_Click", &SLIDE::Level_Click)
      .op("Right_Click", &SLIDE::Right_Click)
      .op("Left_Click", &SLIDE::Left_Click)
      .op("Main_Play", &SLIDE::Main_Play)
      .op("Levels_Close", &SLIDE::Levels_Close)
      .op("LoadHomeScene", &SLIDE::LoadHomeScene)
      .op("LoadLevelScene", &SLIDE::LoadLevelScene)
      .op("OnBgChange", &SLIDE::OnBgChange)
      .op("GameQuitYES", &SLIDE::GameQuitYES)
      .op("GameQuitNO", &SLIDE::GameQuitNO);
}

namespace {
// An empty reference or an object without a Button is passed over, so callers need no checks of
// their own.
void SetInteractable(const Ref<GameObject>& o, bool interactable) {
  if (!o) return;
  if (auto* b = o->GetComponent<Button>()) b->SetInteractable(interactable);
}

// Sibling indexes from the root down: the interface draws in this order, so of two objects
// the one that comes later is drawn on top.
std::vector<int> DrawOrder(const GameObject& o) {
  std::vector<int> order;
  // The walk goes from the object up to the root, so each index is put in at the front to end with
  // the root first.
  for (const Transform* t = &o.transform(); t; t = t->parent()) order.insert(order.begin(), t->GetSiblingIndex());
  return order;
}

// The panel the player sees on top of the other, of those showing; nullptr when neither is.
GameObject* TopmostShown(const Ref<GameObject>& a, const Ref<GameObject>& b) {
  GameObject* pa = IsShown(a) ? a.get() : nullptr;
  GameObject* pb = IsShown(b) ? b.get() : nullptr;
  if (!pa || !pb) return pa ? pa : pb;
  // Vectors compare element by element, so the first ancestor that differs decides: {0, 2, 1} is
  // above {0, 1, 5}. A parent is a shorter prefix of its child's order and so counts as below it.
  return DrawOrder(*pa) > DrawOrder(*pb) ? pa : pb;
}
}  // namespace

void SLIDE::Start() {
  if (SceneManager::GetActiveScene().buildIndex == Scenes::Home) {
    if (bgText) {
      const int picture = PlayerPrefs::GetInt(Prefs::UserSelectedBgIndex);
      // A stored 0 leaves the label empty instead of showing "0".
      if (auto* t = bgText->GetComponent<Text>()) t->SetText(picture != 0 ? std::to_string(picture) : std::string());
      bgText->SetActive(true);
    }
  } else {
    LockOrUnlockLevels();
    const int s = StoredLevelNumber();
    // Twelve levels to a page: 12 opens page 1, 13 opens page 2 and 25 opens page 3. Numbers
    // outside the range still give a page, the first or the last.
    ShowPage(s <= 12 ? 1 : s <= 24 ? 2 : 3);
  }
  PlayerPrefs::Save();
}

// The screen may open on any page, so the arrows are set for it here: the scene's own
// visibility fits page 1 only, and page 3 without its back arrow strands levels 1 to 24.
void SLIDE::ShowPage(int page) {
  // Everything is set from the page number alone, so the result does not depend on what was
  // visible before.
  SetShown(Levels_Page1, page == 1);
  SetShown(Levels_Page2, page == 2);
  SetShown(Levels_Page3, page == 3);
  SetShown(prevBtn, page > 1);
  SetShown(nextBtn, page < 3);
  SetInteractable(Page1, page == 1);
  SetInteractable(Page2, page == 2);
  SetInteractable(Page3, page == 3);
}

// The stored value is compared with the zero-based index, so 0 opens level 1 only and 5 opens
// levels 1 to 6. An empty entry is skipped but keeps its place in the numbering.
void SLIDE::LockOrUnlockLevels() {
  const int unlocked = PlayerPrefs::GetInt(Prefs::UnlockedLevel);
  for (std::size_t i = 0; i < Levels.size(); ++i) {
    GameObject* button = Levels[i].get();
    if (!button) continue;
    auto* b = button->GetComponent<Button>();
    // The cast keeps the comparison signed: with a stored -1 every level stays locked, whereas an
    // unsigned comparison would turn -1 into a huge number and open them all.
    if (static_cast<int>(i) > unlocked) {
      if (b) b->SetInteractable(false);  // the look stays as the scene has it, with the lock
      continue;
    }
    if (Transform* lock = button->transform().GetChild(0)) lock->gameObject().SetActive(false);
    if (Transform* open = button->transform().GetChild(1)) open->gameObject().SetActive(true);
    if (b) b->SetInteractable(true);
  }
}

// Moves one page forward; on page 3 neither branch matches and nothing changes. The second test
// must stay an else, because the first branch shows page 2 and a separate test would then go
// straight on to page 3.
void SLIDE::Right_Click() {
  if (IsShown(Levels_Page1)) {
    SetShown(Levels_Page1, false);
    SetShown(Levels_Page2, true);
    SetShown(prevBtn, true);
    SetShown(nextBtn, true);
    SetInteractable(Page1, false);
    SetInteractable(Page2, true);
  } else if (IsShown(Levels_Page2)) {
    SetShown(Levels_Page2, false);
    SetShown(Levels_Page3, true);
    SetShown(prevBtn, true);
    SetShown(nextBtn, false);
    SetInteractable(Page2, false);
    SetInteractable(Page3, true);
  }
}

// The mirror of Right_Click: page 3 goes to 2, page 2 to 1, and page 1 stays. The else again
// limits a click to one page.
void SLIDE::Left_Click() {
  if (IsShown(Levels_Page2)) {
    SetShown(Levels_Page3, false);
    SetShown(Levels_Page2, false);
    SetShown(Levels_Page1, true);
    SetShown(prevBtn, false);
    SetShown(nextBtn, true);
    SetInteractable(Page1, true);
    SetInteractable(Page2, false);
  } else if (IsShown(Levels_Page3)) {
    SetShown(Levels_Page3, false);
    SetShown(Levels_Page1, false);
    SetShown(Levels_Page2, true);
    SetShown(prevBtn, true);
    SetShown(nextBtn, true);
    SetInteractable(Page1, false);
    SetInteractable(Page3, false);
    SetInteractable(Page2, true);
  }
}

// The number is stored before the scene change starts, since StartGameScene carries no level of
// its own. The load waits kLevelStartDelay, which gives the leave animation time to play.
void SLIDE::Level_Click(int number) {
  PlayerPrefs::SetInt(Prefs::SelectedLevelNumber, number);
  UsageAnalytics::CustomEvent("LEVEL_CLICK:", {{"LEVEL_NUMBER", AnalyticsValue{number}}});
  if (Animator* a = animator.get()) a->SetBool("animateIn", true);
  StartCoroutine(StartGameScene());
}

Routine SLIDE::StartGameScene() {
  co_await WaitForSeconds(kLevelStartDelay);
  SceneManager::LoadScene(Scenes::Level);
}

// Waits for nothing before loading; the co_return is what makes it a coroutine that StartCoroutine
// can take.
Routine SLIDE::LoadSceneAFterTransition(int index) {
  SceneManager::LoadScene(index);
  co_return;
}

void SLIDE::Main_Play() { SceneManager::LoadScene(Scenes::LevelSelect); }
void SLIDE::Levels_Close() { StartCoroutine(LoadSceneAFterTransition(Scenes::Home)); }
void SLIDE::LoadHomeScene() { StartCoroutine(LoadSceneAFterTransition(Scenes::Home)); }
void SLIDE::LoadLevelScene() { StartCoroutine(LoadSceneAFterTransition(Scenes::LevelSelect)); }

// The picture stays null when Background is empty or has no first child, and ChangeBackground is
// still called with it.
void SLIDE::OnBgChange(GameObject* obj) {
  GameObject* picture = nullptr;
  if (Background)
    if (Transform* first = Background->transform().GetChild(0)) picture = &first->gameObject();
  if (RandomColor* rc = RandomColor::instance.get()) rc->ChangeBackground(obj, picture);
}

void SLIDE::GameQuitYES() { UsageAnalytics::CustomEvent("MORE_GAMES_CLICKED"); }

// Asks the native plugin to exit, through the class named in the settings. A NativeCallError is
// logged and goes no further, so without the plugin the game carries on.
void SLIDE::GameQuitNO() {
  try {
    AndroidJavaClass quit(Setting::String("native.quit_class"));
    quit.CallStatic<AndroidJavaObject>("Instance").Call("AN_Exit");
  } catch (const NativeCallError& e) {
    Log::Error("menu", std::string("the quit plugin is not available: ") + e.what());
  }
}

void SLIDE::Update() {
  // Acts on the key's release, so holding it down counts as one step back.
  if (!Input::GetKeyUp(KeyCode::Escape)) return;
  const int scene = SceneManager::GetActiveScene().buildIndex;
  if (scene == Scenes::Home) {
    // Back closes the panel on top first (the settings, or the quit dialog); with none open
    // it asks whether to quit.
    if (GameObject* top = TopmostShown(ExitPanel, settingPanel))
      top->SetActive(false);
    else
      SetShown(ExitPanel, true);
  } else if (scene == Scenes::LevelSelect) {
    StartCoroutine(LoadSceneAFterTransition(Scenes::Home));
  }
}

}  // namespace tw
