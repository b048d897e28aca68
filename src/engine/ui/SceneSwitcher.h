// A button target that loads a scene by build index: {"component": "SceneSwitcher",
// "operation": "LoadScene", "arg": 1}. For screens whose buttons need no game logic.
#pragma once

#include "platform/fields.h"

namespace tw {

class SceneSwitcher : public Component {
  TW_COMPONENT(SceneSwitcher)
 public:
  // Loads the scene with this build index at the end of the frame.
  void LoadScene(int buildIndex);

  static void DeclareFields(FieldList<SceneSwitcher>& f) { f.op("LoadScene", &SceneSwitcher::LoadScene); }
};

}  // namespace tw
