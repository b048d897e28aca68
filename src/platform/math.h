// Small value types of the game world: vectors in world units, colours with alpha, and
// the few numeric helpers the game's rules are written in.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tw {

// Plain value type: a default one is the zero vector, and operators return new values except +=
// and -=, which change the left side.
struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  Vec2& operator+=(Vec2 o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  Vec2& operator-=(Vec2 o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  // Compares components exactly, with no tolerance, so results that differ only by rounding are
  // unequal.
  constexpr bool operator==(const Vec2&) const = default;
  float Magnitude() const { return std::sqrt(x * x + y * y); }
  // Skips the square root, which is enough for comparing lengths if the limit is squared too: (3,
  // 4) gives 25, to be held against 5 * 5.
  constexpr float SqrMagnitude() const { return x * x + y * y; }
  Vec2 Normalized() const {
    const float m = Magnitude();
    // A length of 1e-5 or less yields the zero vector, which avoids dividing by zero; callers
    // can't count on a result of length 1.
    return m > 1e-5f ? Vec2{x / m, y / m} : Vec2{};
  }
  static float Distance(Vec2 a, Vec2 b) { return (a - b).Magnitude(); }
  static constexpr float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  // Explicit, so a Vec2 never turns into a Vec3 unnoticed.
  constexpr explicit Vec3(Vec2 v, float z_ = 0) : x(v.x), y(v.y), z(z_) {}
  constexpr Vec2 xy() const { return {x, y}; }
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  Vec3& operator+=(Vec3 o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  constexpr bool operator==(const Vec3&) const = default;
  float Magnitude() const { return std::sqrt(x * x + y * y + z * z); }
  constexpr float SqrMagnitude() const { return x * x + y * y + z * z; }
  Vec3 Normalized() const {
    const float m = Magnitude();
    return m > 1e-5f ? Vec3{x / m, y / m, z / m} : Vec3{};
  }
  static float Distance(Vec3 a, Vec3 b) { return (a - b).Magnitude(); }
  static constexpr float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // t is not clamped: from 0 to 10, t = 1.5 gives 15.
  static constexpr Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
};

// Colour channels from 0 to 1; a is opacity.
struct Color {
  // The default is opaque white; nothing here holds channels within 0 to 1.
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Color&) const = default;
  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
};

namespace Mathf {
// A NaN fails both comparisons and comes back unchanged.
constexpr float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
constexpr float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
// Rounds to the nearest whole number; a value exactly halfway goes to the even neighbour.
inline float Round(float v) { return std::nearbyint(v); }
// 2.5 gives 2 and 3.5 gives 4. The rounded value must fit an int, otherwise the cast is undefined.
inline int RoundToInt(float v) { return static_cast<int>(std::nearbyint(v)); }
// A triangle wave: rises from 0 to length and falls back, period 2 * length.
inline float PingPong(float t, float length) {
  const float period = length * 2.0f;
  float m = std::fmod(t, period);
  // fmod keeps the sign of t, so negative times are shifted into the period: with length 3, t = -1
  // becomes 5, and the result is 3 - |5 - 3| = 1.
  if (m < 0) m += period;
  return length - std::fabs(m - length);
}
// Eases in and out with zero slope at 0 and 1; 0.25 gives 0.15625. Input outside 0 to 1 overshoots
// (2 gives -4), so clamp it first.
inline float SmoothStep01(float t) { return t * t * (3.0f - 2.0f * t); }
constexpr float Deg2Rad = 0.017453292519943295f;
constexpr float Rad2Deg = 57.29578f;
}  // namespace Mathf

}  // namespace tw
