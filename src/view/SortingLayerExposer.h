// Puts its object's renderer on a sorting layer and order chosen in the scene.
#pragma once

#include <string>

#include "platform/fields.h"

namespace tw {

class SortingLayerExposer : public Component {
  TW_COMPONENT(SortingLayerExposer)
 public:
  std::string SortingLayerName = "Default";
  int SortingOrder = 0;

  static void DeclareFields(FieldList<SortingLayerExposer>& f) {
    f.field("SortingLayerName", &SortingLayerExposer::SortingLayerName)
        .field("SortingOrder", &SortingLayerExposer::SortingOrder);
  }

 protected:
  void Awake() override;
};

}  // namespace tw
