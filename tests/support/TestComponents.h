// Small components for engine tests: they record their hooks into a shared journal.
#pragma once

#include <string>
#include <vector>

#include "platform/fields.h"

namespace tw::test {

// Every hook appends "<object>.<hook>" here; tests clear it in their fixture.
std::vector<std::string>& Journal();

// Order between several recorders can be checked because they all append to the same journal, in
// the order their hooks run.
class Recorder : public Component {
  TW_COMPONENT(Recorder)
 public:
  std::string label;
  // Counts Update calls; it is not among the declared fields, unlike label or speed.
  int updates = 0;
  Ref<GameObject> buddy;
  std::vector<Ref<GameObject>> friends;
  float speed = 0;
  static void DeclareFields(FieldList<Recorder>& f) {
    f.field("label", &Recorder::label)
        .field("buddy", &Recorder::buddy)
        .field("friends", &Recorder::friends)
        .field("speed", &Recorder::speed);
    f.op("Poke", &Recorder::Poke).op("PokeWith", &Recorder::PokeWith);
  }
  void Poke() { Journal().push_back(Name() + ".Poke"); }
  // The number follows without a separator: PokeWith(3) on a recorder labelled "a" appends
  // "a.Poke3".
  void PokeWith(int n) { Journal().push_back(Name() + ".Poke" + std::to_string(n)); }
  // A label replaces the object's name, so two recorders on one object can still be told apart in
  // the journal.
  std::string Name() const { return label.empty() ? gameObject().name : label; }

 protected:
  void Awake() override { Journal().push_back(Name() + ".Awake"); }
  void OnEnable() override { Journal().push_back(Name() + ".OnEnable"); }
  void Start() override { Journal().push_back(Name() + ".Start"); }
  void Update() override {
    // Only the first update is logged, so the journal does not grow with the number of frames;
    // after three updates it holds one entry and updates is 3.
    if (updates++ == 0) Journal().push_back(Name() + ".FirstUpdate");
  }
  void OnDisable() override { Journal().push_back(Name() + ".OnDisable"); }
  void OnDestroy() override { Journal().push_back(Name() + ".OnDestroy"); }
};

}  // namespace tw::test
