// Buttons and their click actions: read from scene data and checked against the component
// registry at load, so a wrong name fails the load instead of a click doing nothing.
#include <set>

#include "platform/log.h"
#include "platform/ui.h"

namespace tw {

TW_REGISTER_COMPONENT(Button)

namespace {

// The texts finish the sentence "Component.Operation takes ..." that ReadAction builds for
// argument errors, so a new kind needs wording that fits there.
const char* KindName(OperationArg::Kind k) {
  switch (k) {
    case OperationArg::Kind::None:
      return "no argument";
    case OperationArg::Kind::Int:
      return "a whole number";
    case OperationArg::Kind::Float:
      return "a number";
    case OperationArg::Kind::Bool:
      return "true or false";
    case OperationArg::Kind::Text:
      return "a text";
    case OperationArg::Kind::Object:
      return "an object reference \"@/Path\"";
  }
  return "?";
}

// Matches by the address of the type descriptor, so only a component whose Type() is that very
// object counts. With duplicates the first in component order wins, at load and at click alike.
Component* FindComponentOfType(const GameObject& g, const ComponentType* type) {
  for (const auto& c : g.components())
    if (&c->Type() == type) return c.get();
  return nullptr;
}

// Starts with a space because it is appended straight after the quoted operation name: operations
// Show and Hide give " (it has Show, Hide)".
std::string OperationList(const ComponentType& type) {
  if (type.operations.empty()) return " (it has no button operations)";
  std::string s = " (it has";
  for (std::size_t i = 0; i < type.operations.size(); ++i) s += (i ? ", " : " ") + type.operations[i].name;
  return s + ")";
}

// Works in two stages: names and argument are checked now, while object references are handed to
// ctx to be resolved later. Those callbacks keep a reference to `a`, so it must stay at the same
// address until they have run. The error returns use the comma operator: the message is assigned
// to err, then false is returned.
bool ReadAction(const Json& e, std::size_t index, ButtonAction& a, LoadContext& ctx, std::string& err) {
  if (!e.is_object()) return err = "expected {\"target\", \"component\", \"operation\", \"arg\"}", false;
  for (auto& [key, value] : e.items())
    if (key != "target" && key != "component" && key != "operation" && key != "arg")
      return err = "unknown key \"" + key + "\" (expected target, component, operation, arg)", false;
  // rfind with position 0 can match only at the start, so this tests for the "@" prefix; whether
  // the path leads to an object is found out when the reference is resolved.
  if (!e.contains("target") || !e["target"].is_string() || e["target"].get<std::string>().rfind("@", 0) != 0)
    return err = "target: expected a reference such as \"@/Path/To/Object\"", false;
  if (!e.contains("component") || !e["component"].is_string())
    return err = "component: expected a component type name", false;
  if (!e.contains("operation") || !e["operation"].is_string())
    return err = "operation: expected an operation name", false;

  a.component = e["component"].get<std::string>();
  a.operation = e["operation"].get<std::string>();
  const ComponentType* type = ComponentRegistry::Find(a.component);
  if (!type) return err = "component: unknown component \"" + a.component + "\"", false;
  a.type = type;
  a.info = type->FindOperation(a.operation);
  if (!a.info)
    return err = "operation: " + a.component + " has no operation \"" + a.operation + "\"" + OperationList(*type),
           false;

  // An explicit null counts as no argument: "arg": null passes for an operation that takes none
  // and fails for every other kind.
  const Json* arg = e.contains("arg") && !e["arg"].is_null() ? &e["arg"] : nullptr;
  const OperationArg::Kind kind = a.info->argKind;
  a.arg = {};
  a.arg.kind = kind;
  const std::string needs = a.component + "." + a.operation + " takes " + KindName(kind);
  switch (kind) {
    case OperationArg::Kind::None:
      if (arg) return err = "arg: " + needs, false;
      break;
    case OperationArg::Kind::Int:
      // The JSON number's type decides, not its value: 2 is accepted here and 2.0 is refused,
      // while the Float case takes both.
      if (!arg || !arg->is_number_integer()) return err = "arg: " + needs, false;
      a.arg.intValue = arg->get<int>();
      break;
    case OperationArg::Kind::Float:
      if (!arg || !arg->is_number()) return err = "arg: " + needs, false;
      a.arg.floatValue = arg->get<float>();
      break;
    case OperationArg::Kind::Bool:
      if (!arg || !arg->is_boolean()) return err = "arg: " + needs, false;
      a.arg.boolValue = arg->get<bool>();
      break;
    case OperationArg::Kind::Text:
      if (!arg || !arg->is_string()) return err = "arg: " + needs, false;
      a.arg.text = arg->get<std::string>();
      break;
    case OperationArg::Kind::Object:
      if (!arg || !arg->is_string() || arg->get<std::string>().rfind("@", 0) != 0) return err = "arg: " + needs, false;
      // Unlike the target below, the argument object needs no particular component, so this
      // callback accepts whatever object the path resolves to.
      ctx.DeferReference(arg->get<std::string>(), [&a](GameObject& target, std::string&) {
        a.arg.object = &target;
        return true;
      });
      break;
  }
  // The component check has to wait until the target object is known. The index is captured
  // because Read's "action N" prefix is added only to errors returned directly, so this later
  // message must carry its own.
  ctx.DeferReference(e["target"].get<std::string>(), [&a, type, index](GameObject& target, std::string& error) {
    if (!FindComponentOfType(target, type)) {
      error = "action " + std::to_string(index) + ": object \"" + target.Path() + "\" has no " + type->name +
              " component for operation " + a.operation;
      return false;
    }
    a.target = &target;
    return true;
  });
  return true;
}

}  // namespace

// Replaces whatever list `out` held. The first bad action stops the read and leaves the list at
// full size with the remaining elements unfilled, so the result is usable only when this returns
// true. Actions count from 0: a fault in the second one reads "action 1: arg: ...".
bool FieldCodec<ButtonClickedEvent>::Read(const Json& j, ButtonClickedEvent& out, LoadContext& ctx, std::string& err) {
  if (!j.is_array()) return err = "expected a list of {\"target\", \"component\", \"operation\", \"arg\"}", false;
  auto& actions = out.actions();
  actions.clear();
  actions.resize(j.size());  // sized once: the deferred references point into these elements
  for (std::size_t i = 0; i < j.size(); ++i)
    if (!ReadAction(j[i], i, actions[i], ctx, err)) {
      err = "action " + std::to_string(i) + ": " + err;
      return false;
    }
  return true;
}

// Only the two object handles go through the table; type and info describe a component type rather
// than an object, so they stay valid as they are.
void FieldCodec<ButtonClickedEvent>::Remap(ButtonClickedEvent& e, const RemapTable& table) {
  for (ButtonAction& a : e.actions()) {
    FieldCodec<Ref<GameObject>>::Remap(a.target, table);
    FieldCodec<Ref<GameObject>>::Remap(a.arg.object, table);
  }
}

// Runs the scene-data actions first, in list order, then the listeners added in code. An action
// whose target is gone is logged and skipped, and the rest still run.
void ButtonClickedEvent::Invoke() const {
  // A handler may load a scene or destroy this button: work from copies.
  const std::vector<ButtonAction> actions = actions_;
  const std::vector<std::function<void()>> listeners = listeners_;
  for (const ButtonAction& a : actions) {
    GameObject* target = a.target.get();
    // The component is looked up again at every click, since the target or its component may have
    // been removed after load, even by an earlier action of this same click.
    Component* c = target && a.info ? FindComponentOfType(*target, a.type) : nullptr;
    if (!c) {
      Log::Warningf("ui", "click on {}.{}: the target is gone", a.component, a.operation);
      continue;
    }
    a.info->invoke(*c, a.arg);
  }
  for (const auto& l : listeners) l();
}

// The walk starts at the button's own transform and goes up to the root. One enabled CanvasGroup
// that is not interactable blocks the button, and a group nearer to it cannot lift that; disabled
// groups are ignored.
bool Button::IsInteractable() const {
  if (!interactable_ || !enabled() || !gameObject().activeInHierarchy()) return false;
  for (const Transform* t = &transform(); t; t = t->parent())
    if (const CanvasGroup* g = t->gameObject().GetComponent<CanvasGroup>(); g && g->enabled() && !g->interactable())
      return false;
  return true;
}

}  // namespace tw
