#pragma once
// Small maths the animator needs beyond engine/math.h.
#include <engine/math.h>

#include <algorithm>
#include <cmath>

namespace engine::animmath {

inline float Dot4(const Quat& a, const Quat& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

/// Normalized linear interpolation on the shorter arc; keys and blend inputs are close enough
/// that it matches a spherical one to well under a degree, at a fraction of the cost.
inline Quat Nlerp(const Quat& a, const Quat& b, float t) {
  float s = Dot4(a, b) < 0 ? -t : t;
  float r = 1 - t;
  return Quat{a.x * r + b.x * s, a.y * r + b.y * s, a.z * r + b.z * s, a.w * r + b.w * s}
      .Normalized();
}

inline Quat Negated(const Quat& q) {
  return {-q.x, -q.y, -q.z, -q.w};
}

/// Angle of a unit quaternion's rotation, radians in [0, pi].
inline float RotationAngle(const Quat& q) {
  return 2.0f * std::acos(std::clamp(std::fabs(q.w), 0.0f, 1.0f));
}

/// The rotation scaled toward the identity: t = 0 gives identity, 1 gives q.
inline Quat Partial(const Quat& q, float t) {
  return Quat::Slerp(Quat::Identity(), q, t);
}

/// Limits a rotation to at most `maxRadians`.
inline Quat ClampAngle(const Quat& q, float maxRadians) {
  float a = RotationAngle(q);
  if (a <= maxRadians || a < 1e-6f) return q;
  return Partial(q, maxRadians / a);
}

inline float Clamp01(float v) {
  return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

}  // namespace engine::animmath
