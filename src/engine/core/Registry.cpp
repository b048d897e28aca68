// The slot table behind Ref<T>, the component type registry and colour parsing.
#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/fields.h"

namespace tw {

std::vector<ObjectRegistry::Slot>& ObjectRegistry::Slots() {
  // The table is built on the first call, so an object registered during static initialisation
  // finds it ready.
  static std::vector<Slot> slots(1);  // slot 0 is the null handle
  return slots;
}
std::vector<std::uint32_t>& ObjectRegistry::FreeList() {
  static std::vector<std::uint32_t> list;
  return list;
}

// Takes the most recently freed slot first and keeps the generation that Unregister raised. If {5,
// 3} was released, the next object there gets {5, 4}, and the old handle no longer matches.
ObjectHandle ObjectRegistry::Register(Object* object) {
  auto& slots = Slots();
  auto& free = FreeList();
  std::uint32_t index;
  if (!free.empty()) {
    index = free.back();
    free.pop_back();
  } else {
    index = static_cast<std::uint32_t>(slots.size());
    slots.push_back({});
  }
  slots[index].object = object;
  return {index, slots[index].generation};
}

void ObjectRegistry::Unregister(ObjectHandle handle) {
  auto& slots = Slots();
  if (handle.index == 0 || handle.index >= slots.size()) return;
  Slot& s = slots[handle.index];
  // A stale or repeated call ends here. Otherwise the index could enter the free list twice and
  // two objects would share a slot.
  if (s.generation != handle.generation) return;
  s.object = nullptr;
  ++s.generation;  // every outstanding handle to the old object now tests false
  FreeList().push_back(handle.index);
}

std::size_t ObjectRegistry::LiveCount() {
  std::size_t n = 0;
  for (const Slot& s : Slots()) n += s.object != nullptr;
  return n;
}

namespace {
// The transparent std::less<> lets Find look up a string_view without building a std::string.
std::map<std::string, const ComponentType*, std::less<>>& Types() {
  static std::map<std::string, const ComponentType*, std::less<>> types;
  return types;
}
}  // namespace

// A second type of the same name replaces the first. Only the pointer is kept, so the type must
// outlive its use through the registry.
void ComponentRegistry::Add(const ComponentType* type) { Types()[type->name] = type; }

const ComponentType* ComponentRegistry::Find(std::string_view name) {
  auto& t = Types();
  auto it = t.find(name);
  return it == t.end() ? nullptr : it->second;
}

std::vector<const ComponentType*> ComponentRegistry::All() {
  std::vector<const ComponentType*> out;
  // The map is ordered, so the types come out sorted by name.
  for (auto& [name, type] : Types()) out.push_back(type);
  return out;
}

bool ParseColor(const Json& j, Color& out, std::string& err) {
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    unsigned r = 0, g = 0, b = 0, a = 255;
    // The length is checked apart from sscanf, which would accept a short last pair or trailing
    // characters. "#ff8000" gives red 1, green 128/255, blue 0 and, by default, alpha 1.
    const bool ok = (s.size() == 7 && std::sscanf(s.c_str(), "#%2x%2x%2x", &r, &g, &b) == 3) ||
                    (s.size() == 9 && std::sscanf(s.c_str(), "#%2x%2x%2x%2x", &r, &g, &b, &a) == 4);
    if (!ok) return err = "expected a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a]", false;
    out = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    return true;
  }
  if (!j.is_array() || j.size() < 3 || j.size() > 4)
    return err = "expected a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a]", false;
  // Alpha starts at 1, so an array of three channels is opaque. The result is written only after
  // every channel has passed, so a failure leaves out untouched.
  float v[4] = {1, 1, 1, 1};
  for (std::size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) return err = "expected colour channels as numbers from 0 to 1", false;
    v[i] = j[i].get<float>();
  }
  out = {v[0], v[1], v[2], v[3]};
  return true;
}

}  // namespace tw
