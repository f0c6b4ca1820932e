/*
 * Supplies float vectors and quaternions as small value types whose operators return new values;
 * only the compound assignments change their operand. Quaternions are built from an axis and
 * angle, combined by multiplication and applied to a vector with the same operator. The rotation
 * formulas assume unit length, which rounding erodes over long chains of products, so Normalized
 * restores it.
 */
#pragma once
// Small vector and rotation maths for transforms. Angles are in degrees where the game speaks of
// euler angles, radians inside.
#include <algorithm>
#include <cmath>

namespace engine {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  Vec2& operator+=(Vec2 o) { return *this = *this + o; }
  constexpr bool operator==(const Vec2&) const = default;
  float Length() const { return std::sqrt(x * x + y * y); }
  // Lets the JSON visitors treat a Vec2 as an object such as {"x":1,"y":2}; the key strings are
  // part of the saved format.
  template <class V>
  void Fields(V& v) {
    v("x", x);
    v("y", y);
  }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(const Vec3& o) { return *this = *this + o; }
  Vec3& operator-=(const Vec3& o) { return *this = *this - o; }
  Vec3& operator*=(float s) { return *this = *this * s; }
  // Compares exactly, so results that differ by rounding are unequal and a NaN component never
  // matches. Compare Distance with a tolerance for computed positions.
  constexpr bool operator==(const Vec3& o) const = default;
  float Length() const { return std::sqrt(x * x + y * y + z * z); }
  // Skips the square root, so compare it with a squared radius: (3, 4, 0) gives 25 where Length
  // gives 5.
  constexpr float SqrLength() const { return x * x + y * y + z * z; }
  Vec3 Normalized() const {
    float l = Length();
    // A length of 1e-6 or less, or NaN, yields the zero vector instead of a division, so callers
    // must be ready for a result that is not unit length.
    return l > 1e-6f ? *this / l : Vec3{};
  }
  bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
  static constexpr Vec3 Zero() { return {0, 0, 0}; }
  static constexpr Vec3 One() { return {1, 1, 1}; }
  static constexpr Vec3 Up() { return {0, 1, 0}; }
  static constexpr Vec3 Forward() { return {0, 0, 1}; }
  static constexpr Vec3 Right() { return {1, 0, 0}; }
};
constexpr Vec3 operator*(float s, const Vec3& v) {
  return v * s;
}
constexpr float Dot(const Vec3& a, const Vec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Operand order sets the sign: Cross(Right, Up) is Forward, and swapping them gives its negative.
constexpr Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr Vec3 Scale(const Vec3& a, const Vec3& b) {
  return {a.x * b.x, a.y * b.y, a.z * b.z};
}
inline float Distance(const Vec3& a, const Vec3& b) {
  return (a - b).Length();
}
// `t` is not clamped: 0.5 gives the midpoint, 1.5 goes past `b`.
inline Vec3 Lerp(const Vec3& a, const Vec3& b, float t) {
  return a + (b - a) * t;
}

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quat() = default;
  constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  static constexpr Quat Identity() { return {}; }
  // The right operand acts first: for unit a and b, (a * b) * v equals a * (b * v).
  constexpr Quat operator*(const Quat& q) const {
    return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
            w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z};
  }
  // Rotates without building a matrix; needs a unit quaternion. For 90 degrees about Up, u is (0,
  // 0.707, 0) and w 0.707: Forward gives t = (1.414, 0, 0), and the sum is (1, 0, 0), Right.
  Vec3 operator*(const Vec3& v) const {
    Vec3 u{x, y, z};
    Vec3 t = Cross(u, v) * 2.0f;
    return v + t * w + Cross(u, t);
  }
  constexpr Quat Conjugate() const { return {-x, -y, -z, w}; }
  // Divides by the squared length, so it also holds for non-unit values; for unit ones Conjugate
  // gives the same result more cheaply. All zeros returns Identity.
  Quat Inverse() const {
    float n = x * x + y * y + z * z + w * w;
    return n > 0 ? Quat{-x / n, -y / n, -z / n, w / n} : Identity();
  }
  Quat Normalized() const {
    float n = std::sqrt(x * x + y * y + z * z + w * w);
    return n > 1e-9f ? Quat{x / n, y / n, z / n, w / n} : Identity();
  }
  bool IsFinite() const {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w);
  }
  static Quat AngleAxis(float degrees, const Vec3& axis) {
    Vec3 a = axis.Normalized();
    // A quaternion holds the sine and cosine of half the angle: 180 degrees about Up gives about
    // (0, 1, 0, 0).
    float h = degrees * kDeg2Rad * 0.5f, s = std::sin(h);
    return {a.x * s, a.y * s, a.z * s, std::cos(h)};
  }
  /// Rotation by z, then x, then y degrees (the order game code expects of euler angles).
  static Quat Euler(float xDeg, float yDeg, float zDeg) {
    // The rightmost factor acts first, so reordering changes the result: Euler(90, 90, 0) turns
    // Forward to down, and the y turn leaves it there; y before x would end at Right.
    return AngleAxis(yDeg, Vec3::Up()) * AngleAxis(xDeg, Vec3::Right()) *
           AngleAxis(zDeg, Vec3::Forward());
  }
  static Quat Euler(const Vec3& e) { return Euler(e.x, e.y, e.z); }
  /// Euler angles in degrees, each in [0, 360).
  Vec3 EulerAngles() const;
  static Quat LookRotation(const Vec3& forward, const Vec3& up = Vec3::Up());
  static Quat FromToRotation(const Vec3& from, const Vec3& to);
  static Quat Slerp(const Quat& a, const Quat& b, float t);
  static Quat SlerpUnclamped(const Quat& a, const Quat& b, float t);
  static float Angle(const Quat& a, const Quat& b);
};

}  // namespace engine
