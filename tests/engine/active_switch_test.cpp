// ActiveSwitch as scene buttons use it: click actions that show, hide and flip a panel,
// the panel itself starting switched off.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/ui.h"
#include "support/EngineFixture.h"

namespace tw::test {
namespace {

// Loads a canvas whose Panel starts inactive next to three buttons, then works the panel through
// the buttons' onClick events and reads back its own active flag. The ActiveSwitch sits on the
// object it turns off, so Show and Toggle have to reach a component whose object is inactive at
// that moment.
class ActiveSwitchTest : public EngineFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(LoadScene(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Panel", "active": false, "components": [{"type": "ActiveSwitch"}],
       "children": [{"name": "Inside", "components": [{"type": "Recorder"}]}]},
      {"name": "Show", "components": [{"type": "Button", "onClick": [{"target": "@/Canvas/Panel", "component": "ActiveSwitch", "operation": "Show"}]}]},
      {"name": "Hide", "components": [{"type": "Button", "onClick": [{"target": "@/Canvas/Panel", "component": "ActiveSwitch", "operation": "Hide"}]}]},
      {"name": "Toggle", "components": [{"type": "Button", "onClick": [{"target": "@/Canvas/Panel", "component": "ActiveSwitch", "operation": "Toggle"}]}]}
    ]}]})"),
              "");
    Frames(1);
  }
  void Click(const std::string& button) { FindObject("Canvas/" + button)->GetComponent<Button>()->onClick().Invoke(); }
  bool PanelShown() { return FindObject("Canvas/Panel")->activeSelf(); }
};

TEST_F(ActiveSwitchTest, ClicksShowHideAndFlipTheirOwnObject) {
  struct Step {
    const char* button;
    bool shown;  // afterwards
  };
  // The steps build on one another. The repeated Show and Hide check that asking for the present
  // state changes nothing, and Toggle is tried from both states.
  for (const Step s : {Step{"Show", true}, Step{"Show", true}, Step{"Toggle", false}, Step{"Toggle", true},
                       Step{"Hide", false}, Step{"Hide", false}, Step{"Toggle", true}}) {
    Click(s.button);
    EXPECT_EQ(PanelShown(), s.shown) << "after " << s.button;
  }
  EXPECT_TRUE(FindObject("Canvas/Panel/Inside")->activeInHierarchy());
  // Panel goes from off to on three times: at the first Show, the second Toggle and the last
  // Toggle. The repeated Show must not add a fourth entry.
  EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "Inside.OnEnable"), 3)
      << "each showing enables the panel's contents";
}

}  // namespace
}  // namespace tw::test
