// The bridge to the Java classes of the app's Android shell, as the game uses it:
//   AndroidJavaObject toast(Setting::String("native.toast_class"));   // no-argument constructor
//   toast.Call("makeToast", text, 1);
//   AndroidJavaClass quit(Setting::String("native.quit_class"));
//   quit.CallStatic<AndroidJavaObject>("Instance").Call("AN_Exit");
// Here the classes are native handlers registered by name (Native::Register): the desktop
// registers its own toast, quit plugin and host activity, tests register doubles. Calls run
// synchronously on the calling thread, which is the main thread.
//
// Failures are exceptions of type NativeCallError: an unregistered class (at construction of
// AndroidJavaObject / AndroidJavaClass), an unknown method or field, wrong arguments, or a
// result of another type than asked. The game passes them on to its caller.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace tw {

// Setting keys naming the shell's classes and members; the game and the desktop shell read
// the same ones.
struct NativeSettingKeys {
  static constexpr const char* ToastClass = "native.toast_class";
  static constexpr const char* QuitClass = "native.quit_class";
  static constexpr const char* HostActivityClass = "native.host_activity_class";
  static constexpr const char* HostResumeMethod = "native.host_resume_method";
  static constexpr const char* PlayerClass = "native.player_class";
  static constexpr const char* PlayerActivityField = "native.player_activity_field";
};

class NativeCallError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class NativeObject;
using NativeObjectPtr = std::shared_ptr<NativeObject>;

// A value crossing the bridge. monostate is Java's void / null.
using NativeValue = std::variant<std::monostate, bool, int, long long, float, double, std::string, NativeObjectPtr>;
using NativeArgs = std::vector<NativeValue>;
using NativeMethod = std::function<NativeValue(const NativeArgs& args)>;

// "void", "bool", "int", "long", "float", "double", "string", "object": for error texts.
std::string_view NativeKindName(const NativeValue& value);

// An instance of a native class. Subclass it, or use its method table.
class NativeObject {
 public:
  explicit NativeObject(std::string className) : className_(std::move(className)) {}
  virtual ~NativeObject() = default;
  const std::string& className() const { return className_; }

  // Runs an instance method. The default looks `method` up in the table below.
  virtual NativeValue Call(std::string_view method, const NativeArgs& args);
  NativeObject& Method(std::string name, NativeMethod body);

 private:
  std::string className_;
  std::map<std::string, NativeMethod, std::less<>> methods_;
};

// The class-level handler registered under a class name. Subclass it, or use its tables.
class NativeClass {
 public:
  explicit NativeClass(std::string className) : className_(std::move(className)) {}
  virtual ~NativeClass() = default;
  const std::string& className() const { return className_; }

  // `new Class(args)`. The default uses the constructor set below; without one it fails.
  virtual NativeObjectPtr Construct(const NativeArgs& args);
  virtual NativeValue CallStatic(std::string_view method, const NativeArgs& args);
  virtual NativeValue GetStatic(std::string_view field);

  NativeClass& Constructor(std::function<NativeObjectPtr(const NativeArgs& args)> make);
  NativeClass& Static(std::string name, NativeMethod body);
  NativeClass& StaticField(std::string name, std::function<NativeValue()> read);

 private:
  std::string className_;
  std::function<NativeObjectPtr(const NativeArgs&)> constructor_;
  std::map<std::string, NativeMethod, std::less<>> statics_;
  std::map<std::string, std::function<NativeValue()>, std::less<>> fields_;
};

// The registry of classes. Main thread only.
class Native {
 public:
  // Registers (or replaces) the handler of `className`.
  static void Register(std::shared_ptr<NativeClass> handler);
  // Removes the handler only if it is still the registered one for its name.
  static void Unregister(const NativeClass& handler);
  static bool IsRegistered(std::string_view className);
  // The handler; throws NativeCallError ("no native class X on this build") when absent.
  static std::shared_ptr<NativeClass> Find(std::string_view className);
};

// Argument `index` of `args` as T, for handler code; throws NativeCallError naming `where`
// when it is missing or of another kind. T: bool, int, long long, float, double, std::string,
// NativeObjectPtr.
template <class T>
T NativeArg(const NativeArgs& args, std::size_t index, std::string_view where);
// Throws NativeCallError unless `args` has exactly `count` values.
void ExpectNativeArgCount(const NativeArgs& args, std::size_t count, std::string_view where);

class AndroidJavaObject;

namespace detail {
template <class A>
NativeValue ToNative(const A& value);
template <class R>
R FromNative(NativeValue value, std::string_view where);
std::string NativeWhere(std::string_view className, std::string_view member);
}  // namespace detail

// A handle on a native object; a default-constructed one is null. Copies share the object.
class AndroidJavaObject {
 public:
  AndroidJavaObject() = default;
  explicit AndroidJavaObject(NativeObjectPtr object) : object_(std::move(object)) {}
  // `new className(args...)`; throws NativeCallError for an unregistered class or one that
  // cannot be constructed so.
  template <class... A>
  explicit AndroidJavaObject(std::string_view className, const A&... args)
      : object_(Native::Find(className)->Construct(NativeArgs{detail::ToNative(args)...})) {
    if (!object_) throw NativeCallError(detail::NativeWhere(className, "<init>") + " made no object");
  }

  // Calls an instance method; R is the result's type (void by default).
  template <class R = void, class... A>
  R Call(std::string_view method, const A&... args) const {
    const std::string where = detail::NativeWhere(className(), method);
    if (!object_) throw NativeCallError(where + " called on a null object");
    return detail::FromNative<R>(object_->Call(method, NativeArgs{detail::ToNative(args)...}), where);
  }

  bool isNull() const { return object_ == nullptr; }
  explicit operator bool() const { return object_ != nullptr; }
  std::string className() const { return object_ ? object_->className() : std::string("null"); }
  const NativeObjectPtr& raw() const { return object_; }

 private:
  NativeObjectPtr object_;
};

// A handle on a native class, for its static methods and fields.
class AndroidJavaClass {
 public:
  // Throws NativeCallError when no class of that name is registered.
  explicit AndroidJavaClass(std::string_view className) : class_(Native::Find(className)) {}

  template <class R = void, class... A>
  R CallStatic(std::string_view method, const A&... args) const {
    const std::string where = detail::NativeWhere(class_->className(), method);
    return detail::FromNative<R>(class_->CallStatic(method, NativeArgs{detail::ToNative(args)...}), where);
  }
  template <class R>
  R GetStatic(std::string_view field) const {
    return detail::FromNative<R>(class_->GetStatic(field), detail::NativeWhere(class_->className(), field));
  }
  const std::string& className() const { return class_->className(); }

 private:
  std::shared_ptr<NativeClass> class_;
};

namespace detail {

template <class A>
NativeValue ToNative(const A& value) {
  if constexpr (std::is_same_v<A, bool>) {
    return value;
  } else if constexpr (std::is_integral_v<A>) {
    if constexpr (sizeof(A) <= sizeof(int) && !(std::is_unsigned_v<A> && sizeof(A) == sizeof(int)))
      return static_cast<int>(value);
    else
      return static_cast<long long>(value);
  } else if constexpr (std::is_same_v<A, float> || std::is_same_v<A, double>) {
    return value;
  } else if constexpr (std::is_convertible_v<const A&, std::string_view>) {
    return std::string(std::string_view(value));
  } else if constexpr (std::is_same_v<A, AndroidJavaObject>) {
    return value.raw() ? NativeValue(value.raw()) : NativeValue();
  } else if constexpr (std::is_same_v<A, NativeObjectPtr>) {
    return value ? NativeValue(value) : NativeValue();
  } else {
    static_assert(sizeof(A) == 0, "a native call takes bool, integers, float, double, text or AndroidJavaObject");
  }
}

[[noreturn]] void ThrowWrongKind(std::string_view where, const NativeValue& got, std::string_view wanted);

template <class R>
R FromNative(NativeValue value, std::string_view where) {
  if constexpr (std::is_void_v<R>) {
    (void)value;
    (void)where;
  } else if constexpr (std::is_same_v<R, AndroidJavaObject>) {
    if (std::holds_alternative<std::monostate>(value)) return AndroidJavaObject();
    if (auto* o = std::get_if<NativeObjectPtr>(&value)) return AndroidJavaObject(*o);
    ThrowWrongKind(where, value, "object");
  } else if constexpr (std::is_same_v<R, long long>) {
    if (auto* i = std::get_if<int>(&value)) return *i;
    if (auto* l = std::get_if<long long>(&value)) return *l;
    ThrowWrongKind(where, value, "long");
  } else if constexpr (std::is_same_v<R, double>) {
    if (auto* f = std::get_if<float>(&value)) return *f;
    if (auto* d = std::get_if<double>(&value)) return *d;
    ThrowWrongKind(where, value, "double");
  } else {
    static_assert(std::is_same_v<R, bool> || std::is_same_v<R, int> || std::is_same_v<R, float> ||
                      std::is_same_v<R, std::string> || std::is_same_v<R, NativeValue>,
                  "a native result is void, bool, int, long long, float, double, std::string or AndroidJavaObject");
    if constexpr (std::is_same_v<R, NativeValue>) {
      return value;
    } else {
      if (auto* v = std::get_if<R>(&value)) return std::move(*v);
      ThrowWrongKind(where, value,
                     std::is_same_v<R, bool>    ? "bool"
                     : std::is_same_v<R, int>   ? "int"
                     : std::is_same_v<R, float> ? "float"
                                                : "string");
    }
  }
}

}  // namespace detail

template <class T>
T NativeArg(const NativeArgs& args, std::size_t index, std::string_view where) {
  const std::string what = std::string(where) + " argument " + std::to_string(index + 1);
  if (index >= args.size()) throw NativeCallError(what + " is missing");
  if constexpr (std::is_same_v<T, NativeObjectPtr>) {
    if (auto* o = std::get_if<NativeObjectPtr>(&args[index])) return *o;
    detail::ThrowWrongKind(what, args[index], "object");
  } else {
    return detail::FromNative<T>(args[index], what);
  }
}

}  // namespace tw
