// A decoration that is flung away, with its break animation, at its first contact.
#pragma once

#include "platform/fields.h"

namespace tw {

class BreakableObject : public Component {
  TW_COMPONENT(BreakableObject)
 public:
  bool isbounced = false;

  // Turns it to a random whole y angle (0..359), frees its body and pushes it up and along.
  void Throw();

  static void DeclareFields(FieldList<BreakableObject>& f) { f.field("isbounced", &BreakableObject::isbounced); }

 protected:
  void OnCollisionEnter2D(const Collision2D& collision) override;
};

}  // namespace tw
