// The registry of native classes and the default method tables of native handlers.
#include "platform/native.h"

#include <cassert>

#include "engine/sim/MainThreadQueue.h"

namespace tw {
namespace {

// Built on first use, so registration does not depend on the order of static initialisation.
// std::less<> lets a string_view be looked up without making a string.
std::map<std::string, std::shared_ptr<NativeClass>, std::less<>>& Registry() {
  static std::map<std::string, std::shared_ptr<NativeClass>, std::less<>> classes;
  return classes;
}

}  // namespace

std::string_view NativeKindName(const NativeValue& value) {
  // Indexed by the variant's index, so the names must stay in the order of NativeValue's
  // alternatives. A null object pointer is told apart first, since its index alone would give
  // "object".
  static constexpr std::string_view kNames[] = {"void", "bool", "int", "long", "float", "double", "string", "object"};
  if (const auto* o = std::get_if<NativeObjectPtr>(&value); o && !*o) return "null";
  return kNames[value.index()];
}

namespace detail {

std::string NativeWhere(std::string_view className, std::string_view member) {
  return std::string(className) + "." + std::string(member);
}

void ThrowWrongKind(std::string_view where, const NativeValue& got, std::string_view wanted) {
  throw NativeCallError(std::string(where) + " gave " + std::string(NativeKindName(got)) + " where " +
                        std::string(wanted) + " was expected");
}

}  // namespace detail

// The count must match exactly; one argument for a method of two gives "<where> takes 2
// argument(s), not 1".
void ExpectNativeArgCount(const NativeArgs& args, std::size_t count, std::string_view where) {
  if (args.size() != count)
    throw NativeCallError(std::string(where) + " takes " + std::to_string(count) + " argument(s), not " +
                          std::to_string(args.size()));
}

NativeValue NativeObject::Call(std::string_view method, const NativeArgs& args) {
  const auto it = methods_.find(method);
  if (it == methods_.end()) throw NativeCallError(detail::NativeWhere(className_, method) + ": no such method");
  return it->second(args);
}

// Setting a name again replaces the earlier body. Returning the object lets calls be chained.
NativeObject& NativeObject::Method(std::string name, NativeMethod body) {
  methods_[std::move(name)] = std::move(body);
  return *this;
}

NativeObjectPtr NativeClass::Construct(const NativeArgs& args) {
  // A class given no Constructor offers only its static members to the game.
  if (!constructor_) throw NativeCallError(className_ + " cannot be constructed from the game");
  return constructor_(args);
}

NativeValue NativeClass::CallStatic(std::string_view method, const NativeArgs& args) {
  const auto it = statics_.find(method);
  if (it == statics_.end()) throw NativeCallError(detail::NativeWhere(className_, method) + ": no such static method");
  return it->second(args);
}

NativeValue NativeClass::GetStatic(std::string_view field) {
  const auto it = fields_.find(field);
  if (it == fields_.end()) throw NativeCallError(detail::NativeWhere(className_, field) + ": no such static field");
  // The reader runs at every access, so a field can give a different value each time.
  return it->second();
}

NativeClass& NativeClass::Constructor(std::function<NativeObjectPtr(const NativeArgs&)> make) {
  constructor_ = std::move(make);
  return *this;
}

NativeClass& NativeClass::Static(std::string name, NativeMethod body) {
  statics_[std::move(name)] = std::move(body);
  return *this;
}

NativeClass& NativeClass::StaticField(std::string name, std::function<NativeValue()> read) {
  fields_[std::move(name)] = std::move(read);
  return *this;
}

void Native::Register(std::shared_ptr<NativeClass> handler) {
  assert(handler && "Native::Register: pass a handler");
  assert(MainThreadQueue::IsMainThread() && "Native classes are registered on the main thread");
  // A second handler of the same name takes the place of the first. std::move is only a cast here:
  // the name is read from the handler before the assignment empties it.
  Registry()[handler->className()] = std::move(handler);
}

// Compares the object as well as the name: if handler B has replaced A under one name,
// unregistering A leaves B in place. An unknown name is ignored.
void Native::Unregister(const NativeClass& handler) {
  auto& classes = Registry();
  const auto it = classes.find(handler.className());
  if (it != classes.end() && it->second.get() == &handler) classes.erase(it);
}

bool Native::IsRegistered(std::string_view className) { return Registry().contains(className); }

// Never returns null: an unknown name throws, so callers that want to ask first use IsRegistered.
// The returned shared pointer keeps the handler alive even if it is unregistered meanwhile.
std::shared_ptr<NativeClass> Native::Find(std::string_view className) {
  auto& classes = Registry();
  const auto it = classes.find(className);
  if (it == classes.end()) throw NativeCallError("no native class " + std::string(className) + " on this build");
  return it->second;
}

}  // namespace tw
