// The player's background colour and picture themes: cycled by buttons, stored, and
// restored whenever a scene that shows them starts.
#pragma once

#include <vector>

#include "platform/fields.h"
#include "platform/render.h"

namespace tw {

class Image;

class RandomColor : public Component {
  TW_COMPONENT(RandomColor)
 public:
  static inline Ref<RandomColor> instance;
  std::vector<Color> Colors2;  // the colour list
  int currentColorIndex = 0;   // starts at its scene value; not loaded from the store
  int size = 0;
  Ref<Image> bg;                           // recoloured with the chosen colour (menus)
  Ref<SpriteRenderer> bgSprite;            // the same for the level scene's world background
  std::vector<SpriteRef> GameBackgrounds;  // entry 0 stands for the plain background
  Ref<GameObject> Background;              // its first child shows the picture
  int currentBgIndex = 0;                  // loaded from the store at start
  Ref<GameObject> BGTextHolder;            // its first child shows the picture number
  // Pictures of a night sky (indexes into GameBackgrounds): while one is chosen the
  // DaylightObjects (the level's sun) are hidden, so no sun shines over the moon.
  std::vector<int> NightBackgrounds;
  std::vector<Ref<GameObject>> DaylightObjects;

  void OnColorChange();
  void ChangeBackground(GameObject* obj, GameObject* bgObj);

  static void DeclareFields(FieldList<RandomColor>& f) {
    f.field("Colors2", &RandomColor::Colors2)
        .field("currentColorIndex", &RandomColor::currentColorIndex)
        .field("size", &RandomColor::size)
        .field("bg", &RandomColor::bg)
        .field("bgSprite", &RandomColor::bgSprite)
        .field("GameBackgrounds", &RandomColor::GameBackgrounds)
        .field("Background", &RandomColor::Background)
        .field("BGTextHolder", &RandomColor::BGTextHolder)
        .field("NightBackgrounds", &RandomColor::NightBackgrounds)
        .field("DaylightObjects", &RandomColor::DaylightObjects);
    f.op("OnColorChange", &RandomColor::OnColorChange);
  }

 protected:
  // First started: restores the stored colour and picture.
  void Start() override;

 private:
  // Shows GameBackgrounds[currentBgIndex] on Background's first child, or hides that
  // child for entry 0 (no picture), and sets the daylight objects for the picture.
  void ShowPicture();
  void Tint(Color c);
};

}  // namespace tw
