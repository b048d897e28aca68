/*
 * Awake hands the sorting layer and order fields to the object's renderer; without a renderer it
 * does nothing.
 */
#include "view/SortingLayerExposer.h"
#include "platform/render.h"

namespace tw {

TW_REGISTER_COMPONENT(SortingLayerExposer)

void SortingLayerExposer::Awake() {
  if (Renderer* r = GetComponent<Renderer>()) {
    r->SetSortingLayer(SortingLayerName);
    r->SetSortingOrder(SortingOrder);
  }
}

}  // namespace tw
