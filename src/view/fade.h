// Fades a mesh renderer's material out: from full opacity it takes fadeSpeed seconds.
#pragma once

#include "platform/render.h"

#include "platform/fields.h"

namespace tw {

class fade : public Component {
  TW_COMPONENT(fade)
 public:
  int fadeSpeed = 3;  // seconds for a full fade; 0 counts as 1
  bool isDone = false;
  Color matCol{}, newColor{};
  float alfa = 1;
  Ref<MeshRenderer> renderer;

  static void DeclareFields(FieldList<fade>& f) { f.field("fadeSpeed", &fade::fadeSpeed); }

 protected:
  void Start() override;
  void Update() override;
};

}  // namespace tw
