// Scene wiring: keeps `shown` active exactly while any of the listed objects is
// active (the result screen's shared texts and buttons follow the won and failed panels).
#pragma once

#include <vector>

#include "platform/fields.h"

namespace tw {

class ShowWhileAnyActive : public Component {
  TW_COMPONENT(ShowWhileAnyActive)
 public:
  std::vector<Ref<GameObject>> targets;
  Ref<GameObject> shown;

  static void DeclareFields(FieldList<ShowWhileAnyActive>& f) {
    f.field("targets", &ShowWhileAnyActive::targets).field("shown", &ShowWhileAnyActive::shown);
  }

 protected:
  void Start() override { Apply(); }
  // After Update, so a panel switched on this frame shows its frame in the same picture.
  void LateUpdate() override { Apply(); }

 private:
  void Apply();
};

}  // namespace tw
