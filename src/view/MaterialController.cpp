/*
 * Awake claims the shared instance if it is free, then applies the stored colour index to the line
 * renderer.
 */
#include "view/MaterialController.h"

#include "core/GameNames.h"
#include "platform/prefs.h"

namespace tw {

TW_REGISTER_COMPONENT(MaterialController)

void MaterialController::Awake() {
  if (!instance)
    instance = this;
  else if (instance.get() != this)
    Destroy(this);
  AssignMaterial(PlayerPrefs::GetInt(Prefs::UserSelectedColorIndex));
}

void MaterialController::AssignMaterial(int index) {
  // Both upper limits count: with two materials, index 2 is ignored and the line keeps its
  // material.
  if (index < 0 || index > 3 || index >= static_cast<int>(materials.size())) return;
  if (auto* line = GetComponent<LineRenderer>()) line->SetMaterial(materials[static_cast<std::size_t>(index)]);
}

}  // namespace tw
