// Every component declares its fields and its button-callable operations once, in a list
// beside the class; that list serves the scene loader, Instantiate's reference remapping
// and the buttons' click bindings.
//
//   class SlingShot : public Component {
//     TW_COMPONENT(SlingShot)
//    public:
//     float ThrowSpeed = 0;
//     Ref<Transform> BirdWaitPosition;
//     static void DeclareFields(FieldList<SlingShot>& f) {
//       f.field("ThrowSpeed", &SlingShot::ThrowSpeed)
//           .field("BirdWaitPosition", &SlingShot::BirdWaitPosition);
//     }
//   };
//   TW_REGISTER_COMPONENT(SlingShot)   // in the .cpp
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/json.h"
#include "platform/scene.h"

namespace tw {

// What the scene loader offers a field while it reads one component.
class LoadContext {
 public:
  virtual ~LoadContext() = default;
  // Queues a reference for resolution once every object of the file exists. Paths start
  // with "@/" (from the scene root) or "@." (relative to the object being loaded: "@./Child",
  // "@.." its parent). `assign` reports a target of the wrong kind through `error`.
  virtual void DeferReference(std::string path, std::function<bool(GameObject& target, std::string& error)> assign) = 0;
};

// Maps handles of an original object tree to their copies (Instantiate).
class RemapTable {
 public:
  virtual ~RemapTable() = default;
  virtual ObjectHandle Map(ObjectHandle original) const = 0;
};

template <class T, class Enable = void>
struct FieldCodec;  // specialised per field type; an unsupported type fails to compile

namespace detail {
template <class T>
constexpr bool kIsRef = false;
template <class T>
constexpr bool kIsRef<Ref<T>> = true;
template <class T>
constexpr bool kIsVector = false;
template <class T, class A>
constexpr bool kIsVector<std::vector<T, A>> = true;
}  // namespace detail

template <>
struct FieldCodec<bool> {
  static bool Read(const Json& j, bool& out, LoadContext&, std::string& err) {
    if (!j.is_boolean()) return err = "expected true or false", false;
    out = j.get<bool>();
    return true;
  }
};

namespace detail {
// A whole number of the document that fits T; false (with `err` set) for one that does not.
template <class T>
bool ReadWhole(const Json& j, T& out, std::string& err) {
  using Limits = std::numeric_limits<T>;
  if (j.is_number_unsigned()) {
    const auto v = j.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(Limits::max())) return err = "out of range (too large)", false;
    out = static_cast<T>(v);
    return true;
  }
  const auto v = j.get<std::int64_t>();
  if constexpr (std::is_unsigned_v<T>) {
    if (v < 0) return err = "out of range (must not be negative)", false;
    if (static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(Limits::max()))
      return err = "out of range (too large)", false;
  } else if (v < static_cast<std::int64_t>(Limits::min()) || v > static_cast<std::int64_t>(Limits::max())) {
    return err = "out of range (too large)", false;
  }
  out = static_cast<T>(v);
  return true;
}

// A number of the document as T: finite and within T's range, or false with `err` set.
template <class T>
bool ReadReal(const Json& j, T& out, std::string& err) {
  const double v = j.get<double>();
  if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(std::numeric_limits<T>::max()))
    return err = "out of range (not a finite number)", false;
  out = static_cast<T>(v);
  return true;
}
template <class T>
bool InRange(const T& v, double min, double max) {
  if constexpr (std::is_arithmetic_v<T>) {
    return static_cast<double>(v) >= min && static_cast<double>(v) <= max;
  } else if constexpr (requires { v.z; }) {
    return InRange(v.x, min, max) && InRange(v.y, min, max) && InRange(v.z, min, max);
  } else {
    return InRange(v.x, min, max) && InRange(v.y, min, max);
  }
}

inline std::string RangeText(double min, double max) {
  auto text = [](double d) {
    std::string t = std::to_string(d);
    t.erase(t.find_last_not_of('0') + 1);
    if (!t.empty() && t.back() == '.') t.pop_back();
    return t;
  };
  return "from " + text(min) + " to " + text(max);
}
}  // namespace detail

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static bool Read(const Json& j, T& out, LoadContext&, std::string& err) {
    if (!j.is_number_integer()) return err = "expected a whole number", false;
    return detail::ReadWhole(j, out, err);
  }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
  static bool Read(const Json& j, T& out, LoadContext&, std::string& err) {
    if (!j.is_number_integer()) return err = "expected a whole number (enumeration value)", false;
    int v = 0;
    if (!detail::ReadWhole(j, v, err)) return false;
    out = static_cast<T>(v);
    return true;
  }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static bool Read(const Json& j, T& out, LoadContext&, std::string& err) {
    if (!j.is_number()) return err = "expected a number", false;
    return detail::ReadReal(j, out, err);
  }
};

template <>
struct FieldCodec<std::string> {
  static bool Read(const Json& j, std::string& out, LoadContext&, std::string& err) {
    if (!j.is_string()) return err = "expected a text", false;
    out = j.get<std::string>();
    return true;
  }
};

namespace detail {
inline bool ReadFloats(const Json& j, float* out, std::size_t min, std::size_t max, std::string& err,
                       const char* what) {
  if (!j.is_array() || j.size() < min || j.size() > max) return err = what, false;
  for (std::size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) return err = what, false;
    if (!ReadReal(j[i], out[i], err)) return false;
  }
  return true;
}
}  // namespace detail

template <>
struct FieldCodec<Vec2> {
  static bool Read(const Json& j, Vec2& out, LoadContext&, std::string& err) {
    float v[2]{};
    if (!detail::ReadFloats(j, v, 2, 2, err, "expected [x, y]")) return false;
    out = {v[0], v[1]};
    return true;
  }
};

template <>
struct FieldCodec<Vec3> {
  static bool Read(const Json& j, Vec3& out, LoadContext&, std::string& err) {
    float v[3]{};
    if (!detail::ReadFloats(j, v, 2, 3, err, "expected [x, y] or [x, y, z]")) return false;
    out = {v[0], v[1], j.size() == 3 ? v[2] : 0.0f};
    return true;
  }
};

// Colours are [r, g, b] or [r, g, b, a] from 0 to 1, or "#rrggbb" / "#rrggbbaa".
bool ParseColor(const Json& j, Color& out, std::string& err);
template <>
struct FieldCodec<Color> {
  static bool Read(const Json& j, Color& out, LoadContext&, std::string& err) { return ParseColor(j, out, err); }
};

template <class T>
bool AssignReference(GameObject& target, Ref<T>& out, std::string& err) {
  if constexpr (std::is_same_v<T, GameObject>) {
    out = &target;
  } else if constexpr (std::is_same_v<T, Transform>) {
    out = &target.transform();
  } else {
    T* c = target.GetComponent<T>();
    if (!c) {
      if constexpr (requires { T::StaticType(); })
        err = "object \"" + target.Path() + "\" has no " + T::StaticType().name + " component";
      else
        err = "object \"" + target.Path() + "\" has no component of the referenced kind";
      return false;
    }
    out = c;
  }
  return true;
}

template <class T>
struct FieldCodec<Ref<T>> {
  static bool Read(const Json& j, Ref<T>& out, LoadContext& ctx, std::string& err) {
    if (j.is_null()) {
      out.Reset();
      return true;
    }
    if (!j.is_string() || j.get<std::string>().rfind("@", 0) != 0)
      return err = "expected a reference such as \"@/Path/To/Object\"", false;
    ctx.DeferReference(j.get<std::string>(),
                       [&out](GameObject& target, std::string& e) { return AssignReference(target, out, e); });
    return true;
  }
  static void Remap(Ref<T>& ref, const RemapTable& table) {
    const ObjectHandle mapped = table.Map(ref.handle());
    if (!(mapped == ref.handle())) ref = Ref<T>(static_cast<T*>(ObjectRegistry::Resolve(mapped)));
  }
};

template <class T, class A>
struct FieldCodec<std::vector<T, A>> {
  static bool Read(const Json& j, std::vector<T, A>& out, LoadContext& ctx, std::string& err) {
    if (!j.is_array()) return err = "expected a list", false;
    out.clear();
    out.resize(j.size());  // sized once: deferred references point into these elements
    for (std::size_t i = 0; i < j.size(); ++i) {
      if (!FieldCodec<T>::Read(j[i], out[i], ctx, err)) {
        err = "element " + std::to_string(i) + ": " + err;
        return false;
      }
    }
    return true;
  }
  static void Remap(std::vector<T, A>& v, const RemapTable& table) {
    if constexpr (requires(T & t) { FieldCodec<T>::Remap(t, table); })
      for (auto& e : v) FieldCodec<T>::Remap(e, table);
  }
};

struct FieldInfo {
  std::string name;
  std::function<bool(Component&, const Json&, LoadContext&, std::string&)> read;
  std::function<void(Component&, const RemapTable&)> remap;  // empty when the field holds no references
};

// The argument a button passes to an operation, from scene data.
struct OperationArg {
  enum class Kind { None, Int, Float, Bool, Text, Object };
  Kind kind = Kind::None;
  int intValue = 0;
  float floatValue = 0;
  bool boolValue = false;
  std::string text;
  Ref<GameObject> object;
};

struct OperationInfo {
  std::string name;
  OperationArg::Kind argKind = OperationArg::Kind::None;
  std::function<void(Component&, const OperationArg&)> invoke;
};

struct ComponentType {
  std::string name;
  // Which per-frame hooks the class overrides: the frame passes skip the others. Exact for
  // objects of the registered class itself (`cls`); a subclass that did not register its
  // own type counts as overriding all three.
  const std::type_info* cls = nullptr;
  bool fixedUpdate = true, update = true, lateUpdate = true;
  std::function<std::unique_ptr<Component>()> create;
  std::function<std::unique_ptr<Component>(const Component&)> clone;
  std::vector<FieldInfo> fields;
  std::vector<OperationInfo> operations;

  const FieldInfo* FindField(std::string_view n) const {
    for (const auto& f : fields)
      if (f.name == n) return &f;
    return nullptr;
  }
  const OperationInfo* FindOperation(std::string_view n) const {
    for (const auto& o : operations)
      if (o.name == n) return &o;
    return nullptr;
  }
};

template <class C>
class FieldList {
 public:
  explicit FieldList(ComponentType& type) : type_(type) {}

  template <class F, class B>
  requires std::is_base_of_v<B, C> FieldList& field(const char* name, F B::*member) {
    F C::*m = member;
    FieldInfo info;
    info.name = name;
    info.read = [m](Component& c, const Json& j, LoadContext& ctx, std::string& err) {
      return FieldCodec<F>::Read(j, static_cast<C&>(c).*m, ctx, err);
    };
    if constexpr (requires(F & f, const RemapTable& t) { FieldCodec<F>::Remap(f, t); })
      info.remap = [m](Component& c, const RemapTable& t) { FieldCodec<F>::Remap(static_cast<C&>(c).*m, t); };
    type_.fields.push_back(std::move(info));
    return *this;
  }

  // A number field (or each coordinate of a vector field) that must lie in [min, max]: a
  // value outside fails the load with a message naming the range.
  template <class F, class B>
  requires std::is_base_of_v<B, C> FieldList& field(const char* name, F B::*member, double min, double max) {
    field(name, member);
    auto plain = std::move(type_.fields.back().read);
    type_.fields.back().read = [plain = std::move(plain), member, min, max](Component& c, const Json& j,
                                                                            LoadContext& ctx, std::string& err) {
      if (!plain(c, j, ctx, err)) return false;
      if (detail::InRange(static_cast<C&>(c).*member, min, max)) return true;
      err = "out of range (" + detail::RangeText(min, max) + ")";
      return false;
    };
    return *this;
  }

  // A button-callable operation: void(), void(int), void(float), void(bool),
  // void(std::string), void(const std::string&) or void(GameObject*).
  template <class B>
  requires std::is_base_of_v<B, C> FieldList& op(const char* name, void (B::*method)()) {
    OperationInfo info;
    info.name = name;
    info.argKind = OperationArg::Kind::None;
    info.invoke = [method](Component& c, const OperationArg&) { (static_cast<C&>(c).*method)(); };
    type_.operations.push_back(std::move(info));
    return *this;
  }

  template <class B, class A>
  requires std::is_base_of_v<B, C> FieldList& op(const char* name, void (B::*method)(A)) {
    using Arg = std::remove_cvref_t<A>;
    OperationInfo info;
    info.name = name;
    if constexpr (std::is_same_v<Arg, int>) {
      info.argKind = OperationArg::Kind::Int;
      info.invoke = [method](Component& c, const OperationArg& a) { (static_cast<C&>(c).*method)(a.intValue); };
    } else if constexpr (std::is_same_v<Arg, float>) {
      info.argKind = OperationArg::Kind::Float;
      info.invoke = [method](Component& c, const OperationArg& a) { (static_cast<C&>(c).*method)(a.floatValue); };
    } else if constexpr (std::is_same_v<Arg, bool>) {
      info.argKind = OperationArg::Kind::Bool;
      info.invoke = [method](Component& c, const OperationArg& a) { (static_cast<C&>(c).*method)(a.boolValue); };
    } else if constexpr (std::is_same_v<Arg, std::string>) {
      info.argKind = OperationArg::Kind::Text;
      info.invoke = [method](Component& c, const OperationArg& a) { (static_cast<C&>(c).*method)(a.text); };
    } else if constexpr (std::is_same_v<Arg, GameObject*>) {
      info.argKind = OperationArg::Kind::Object;
      info.invoke = [method](Component& c, const OperationArg& a) { (static_cast<C&>(c).*method)(a.object.get()); };
    } else {
      static_assert(sizeof(Arg) == 0, "unsupported operation argument type");
    }
    type_.operations.push_back(std::move(info));
    return *this;
  }

 private:
  ComponentType& type_;
};

class ComponentRegistry {
 public:
  static void Add(const ComponentType* type);
  static const ComponentType* Find(std::string_view name);
  static std::vector<const ComponentType*> All();
};

template <class C>
ComponentType MakeComponentType(const char* name) {
  ComponentType type;
  type.name = name;
  type.create = [] { return std::unique_ptr<Component>(new C()); };
  type.clone = [](const Component& src) { return std::unique_ptr<Component>(new C(static_cast<const C&>(src))); };
  FieldList<C> list(type);
  if constexpr (requires { C::DeclareFields(list); }) C::DeclareFields(list);
  if constexpr (requires { C::OverriddenFrameHooks(); }) {
    constexpr unsigned hooks = C::OverriddenFrameHooks();
    type.cls = &typeid(C);
    type.fixedUpdate = hooks & 1u;
    type.update = hooks & 2u;
    type.lateUpdate = hooks & 4u;
  }
  return type;
}

}  // namespace tw

// Inside the class body: the component's registered type.
// OverriddenFrameHooks: bit 0 FixedUpdate, bit 1 Update, bit 2 LateUpdate, set when the
// class or a base between it and Component declares the hook (the member pointer's class
// then differs from Component).
#define TW_COMPONENT(Class)                                                  \
 public:                                                                     \
  static const ::tw::ComponentType& StaticType();                            \
  const ::tw::ComponentType& Type() const override { return StaticType(); }  \
  static constexpr unsigned OverriddenFrameHooks() {                         \
    using Hook = void (::tw::Component::*)();                                \
    return (std::is_same_v<decltype(&Class::FixedUpdate), Hook> ? 0u : 1u) | \
           (std::is_same_v<decltype(&Class::Update), Hook> ? 0u : 2u) |      \
           (std::is_same_v<decltype(&Class::LateUpdate), Hook> ? 0u : 4u);   \
  }

// In the component's .cpp, inside its namespace: registers the type under its class name.
#define TW_REGISTER_COMPONENT(Class)                                                \
  const ::tw::ComponentType& Class::StaticType() {                                  \
    static const ::tw::ComponentType type = ::tw::MakeComponentType<Class>(#Class); \
    return type;                                                                    \
  }                                                                                 \
  [[maybe_unused]] static const bool tw_registered_##Class = (::tw::ComponentRegistry::Add(&Class::StaticType()), true);
