// Sits on a panel that shows an icon wall (the game-over panel, the home screen's quit
// panel) and builds the wall every time the panel is switched on.
#pragma once

#include "platform/fields.h"
#include "platform/routine.h"

namespace tw {

class ShowCrossPromoGames : public Component {
  TW_COMPONENT(ShowCrossPromoGames)
 public:
  Ref<GameObject> PrototypeButton;   // the entry template: a picture child, a title child, a button
  Ref<GameObject> PrototypeContent;  // the container the entries are placed in
  Ref<GameObject> PrototypeLoading;  // shown until the first icon is placed

  // Bound to a control of the panel: the quit plugin closes the app.
  void QuitApplication();

  static void DeclareFields(FieldList<ShowCrossPromoGames>& f) {
    f.field("PrototypeButton", &ShowCrossPromoGames::PrototypeButton)
        .field("PrototypeContent", &ShowCrossPromoGames::PrototypeContent)
        .field("PrototypeLoading", &ShowCrossPromoGames::PrototypeLoading);
    f.op("QuitApplication", &ShowCrossPromoGames::QuitApplication);
  }

 protected:
  // Runs each time the panel is switched on (the first time when its scene starts with it
  // on): the wall is rebuilt once this frame has been drawn.
  void OnEnable() override;

 private:
  Routine LoadCrossPromotion();
};

}  // namespace tw
