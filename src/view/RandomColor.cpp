/*
 * Start reads the stored colour and picture choices and applies them; each change then advances an
 * index with wrap-around, shows the result and saves it. Tint recolours the backgrounds, and
 * ShowPicture sets the picture and the daylight objects. ShowPicture may also correct
 * currentBgIndex, so code that relies on a valid index has to run after it.
 */
#include "view/RandomColor.h"

#include "view/MaterialController.h"

#include <algorithm>

#include "core/GameNames.h"
#include "core/Shown.h"
#include "platform/prefs.h"
#include "platform/ui.h"

namespace tw {

TW_REGISTER_COMPONENT(RandomColor)

namespace {
// Gives null for an empty reference or when there is no first child, so callers test the result.
GameObject* FirstChild(const Ref<GameObject>& o) {
  if (!o) return nullptr;
  Transform* t = o->transform().GetChild(0);
  return t ? &t->gameObject() : nullptr;
}
void SetLabel(GameObject* o, int n) {
  if (!o) return;
  if (auto* text = o->GetComponent<Text>()) text->SetText(std::to_string(n));
}
}  // namespace

void RandomColor::ShowPicture() {
  // A stored index can outlive its picture: 7 with only five entries falls back to 0, the plain
  // background.
  if (currentBgIndex < 0 || currentBgIndex >= static_cast<int>(GameBackgrounds.size())) currentBgIndex = 0;
  const bool night = std::find(NightBackgrounds.begin(), NightBackgrounds.end(), currentBgIndex) != NightBackgrounds.end();
  // Done before the early return below, so the daylight objects follow the index even when there
  // is no picture object.
  for (const Ref<GameObject>& o : DaylightObjects) SetShown(o, !night);
  GameObject* picture = FirstChild(Background);
  if (!picture || GameBackgrounds.empty()) return;
  const SpriteRef& sprite = GameBackgrounds[static_cast<std::size_t>(currentBgIndex)];
  // Menus show the picture in a UI image; the level scene in a world sprite behind the play.
  if (auto* image = picture->GetComponent<Image>())
    image->SetSprite(sprite);
  else if (auto* world = picture->GetComponent<SpriteRenderer>(); world && sprite)
    world->SetSprite(sprite);
  // The picture shows the moment it is chosen, and "no picture" shows none.
  if (picture->activeSelf() != (currentBgIndex != 0)) picture->SetActive(currentBgIndex != 0);
}

void RandomColor::Tint(Color c) {
  if (bg) bg->SetColor(c);
  if (bgSprite) bgSprite->SetColor(c);
}

void RandomColor::Start() {
  instance = this;
  if (!PlayerPrefs::HasKey(Prefs::UserColorChangeStatus)) PlayerPrefs::SetInt(Prefs::UserColorChangeStatus, 0);
  const std::string& scene = SceneManager::GetActiveScene().name;
  if (scene == Scenes::HomeName) {
    GameObject* label = FirstChild(BGTextHolder);
    if (!PlayerPrefs::HasKey(Prefs::UserSelectedBgIndex)) {
      PlayerPrefs::SetInt(Prefs::UserSelectedBgIndex, 0);
      if (label && label->activeSelf()) label->SetActive(false);
    } else if (const int stored = PlayerPrefs::GetInt(Prefs::UserSelectedBgIndex); stored != 0) {
      SetLabel(label, stored);
      if (BGTextHolder) BGTextHolder->SetActive(true);
    } else if (label) {
      label->SetActive(false);
    }
  }
  if (!Colors2.empty()) {
    // The stored colour counts only once OnColorChange has set the status to 1; until then the
    // first colour is used.
    int index =
        PlayerPrefs::GetInt(Prefs::UserColorChangeStatus) != 0 ? PlayerPrefs::GetInt(Prefs::UserSelectedColorIndex) : 0;
    if (index < 0 || index >= static_cast<int>(Colors2.size())) index = 0;  // the list may have shrunk
    Tint(Colors2[static_cast<std::size_t>(index)]);
  }
  currentBgIndex = PlayerPrefs::GetInt(Prefs::UserSelectedBgIndex);
  ShowPicture();  // also shows the picture object for a stored picture
  // Has to follow ShowPicture, which may just have reset an out-of-range index to 0.
  if (currentBgIndex == 0 && scene == Scenes::LevelName && BGTextHolder) BGTextHolder->SetActive(false);
  PlayerPrefs::Save();
}

void RandomColor::OnColorChange() {
  PlayerPrefs::SetInt(Prefs::UserColorChangeStatus, 1);
  // Steps through the list and wraps: with four colours, 2 goes to 3 and 3 goes to 0.
  currentColorIndex = currentColorIndex + 1 == static_cast<int>(Colors2.size()) ? 0 : currentColorIndex + 1;
  PlayerPrefs::SetInt(Prefs::UserSelectedColorIndex, currentColorIndex);
  if (currentColorIndex < static_cast<int>(Colors2.size())) Tint(Colors2[static_cast<std::size_t>(currentColorIndex)]);
  // The line renderer's material follows the colour index at once in the level scene; elsewhere
  // MaterialController picks up the stored index in its Awake.
  if (SceneManager::GetActiveScene().name == Scenes::LevelName)
    if (MaterialController* m = MaterialController::instance.get()) m->AssignMaterial(currentColorIndex);
  PlayerPrefs::Save();
}

void RandomColor::ChangeBackground(GameObject* obj, GameObject* bgObj) {
  currentBgIndex = currentBgIndex + 1 == static_cast<int>(GameBackgrounds.size()) ? 0 : currentBgIndex + 1;
  // Runs before the index is tested, labelled and stored, because it may reset it: with no
  // pictures the step from 0 gives 1, and this brings it back to 0.
  ShowPicture();
  if (currentBgIndex != 0) {
    if (BGTextHolder && !BGTextHolder->activeInHierarchy()) {
      BGTextHolder->SetActive(true);
      // Start may have switched the label itself off, so activating its holder alone would not
      // show it.
      if (GameObject* label = FirstChild(BGTextHolder)) label->SetActive(true);
    }
    if (bgObj) bgObj->SetActive(true);
  } else {
    if (BGTextHolder) BGTextHolder->SetActive(false);
    if (bgObj) bgObj->SetActive(false);
  }
  SetLabel(obj, currentBgIndex);
  PlayerPrefs::SetInt(Prefs::UserSelectedBgIndex, currentBgIndex);
  PlayerPrefs::Save();
}

}  // namespace tw
