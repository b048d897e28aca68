// Weak, generation-checked handles to scene objects and components. A handle to a destroyed
// object tests false instead of dangling, so lists may keep dead entries safely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tw {

class Object;

struct ObjectHandle {
  std::uint32_t index = 0;  // 0 is never a live slot
  std::uint32_t generation = 0;
  constexpr bool operator==(const ObjectHandle&) const = default;
};

// Slot table of every live engine object. Objects register when constructed and are
// unregistered (their slot's generation bumped) when deleted.
class ObjectRegistry {
 public:
  static ObjectHandle Register(Object* object);
  static void Unregister(ObjectHandle handle);
  static Object* Resolve(ObjectHandle handle) {
    auto& s = Slots();
    if (handle.index == 0 || handle.index >= s.size()) return nullptr;
    const Slot& slot = s[handle.index];
    return slot.generation == handle.generation ? slot.object : nullptr;
  }
  static std::size_t LiveCount();

 private:
  struct Slot {
    Object* object = nullptr;
    std::uint32_t generation = 1;
  };
  static std::vector<Slot>& Slots();
  static std::vector<std::uint32_t>& FreeList();
};

// Base of everything a Ref can point to. Copying an Object gives the copy its own handle.
class Object {
 public:
  Object() : handle_(ObjectRegistry::Register(this)) {}
  Object(const Object&) : handle_(ObjectRegistry::Register(this)) {}
  Object& operator=(const Object&) { return *this; }
  virtual ~Object() { ObjectRegistry::Unregister(handle_); }
  ObjectHandle handle() const { return handle_; }

 private:
  ObjectHandle handle_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) : handle_(object ? static_cast<const Object*>(object)->handle() : ObjectHandle{}) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(other.get()) {}

  T* get() const { return static_cast<T*>(ObjectRegistry::Resolve(handle_)); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return handle_ == o.handle_; }
  bool operator==(const T* o) const { return get() == o; }
  ObjectHandle handle() const { return handle_; }
  void Reset() { handle_ = {}; }

 private:
  ObjectHandle handle_;
};

}  // namespace tw

#include <memory>

namespace tw {

// Owns a resource like std::unique_ptr, but a copy (Instantiate) starts without one:
// for members such as an advert object or a library handle that must never be shared.
template <class T>
class PerInstance {
 public:
  PerInstance() = default;
  PerInstance(const PerInstance&) {}
  PerInstance& operator=(const PerInstance&) { return *this; }
  PerInstance(PerInstance&&) noexcept = default;
  PerInstance& operator=(PerInstance&&) noexcept = default;
  PerInstance& operator=(std::unique_ptr<T> p) {
    ptr_ = std::move(p);
    return *this;
  }
  T* get() const { return ptr_.get(); }
  T* operator->() const { return ptr_.get(); }
  explicit operator bool() const { return ptr_ != nullptr; }
  void reset() { ptr_.reset(); }
  std::unique_ptr<T> take() { return std::move(ptr_); }

 private:
  std::unique_ptr<T> ptr_;
};

}  // namespace tw
