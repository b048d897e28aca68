// A running 64-bit FNV-1a hash. The renderer hashes what a frame would draw and compares it
// with the last presented frame's, to leave out frames that would show exactly the same
// picture; the picture and text disk caches name their files with it (the same value in
// every run and build, which std::hash does not promise).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tw {

class FrameHash {
 public:
  void Bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
      value_ ^= p[i];
      value_ *= 1099511628211ull;
    }
  }
  // Plain values: numbers, pointers, small structs of them without padding.
  template <class T>
  FrameHash& Add(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    Bytes(&v, sizeof v);
    return *this;
  }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 14695981039346656037ull;
};

}  // namespace tw
