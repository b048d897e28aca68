// Gives the line renderer on its object the material of the chosen colour (0 to 3).
#pragma once

#include "platform/fields.h"
#include "platform/render.h"

namespace tw {

class MaterialController : public Component {
  TW_COMPONENT(MaterialController)
 public:
  static inline Ref<MaterialController> instance;
  std::vector<MaterialRef> materials;

  void AssignMaterial(int index);

  static void DeclareFields(FieldList<MaterialController>& f) { f.field("materials", &MaterialController::materials); }

 protected:
  void Awake() override;
};

}  // namespace tw
