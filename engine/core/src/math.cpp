/*
 * Converts rotations to Euler angles, builds them from directions, and blends and compares them.
 * Much of the code deals with inputs where the plain formula would divide by zero or lose its
 * axis: straight up or down pitch, parallel or opposite vectors, and nearly equal rotations.
 */
#include <engine/math.h>

namespace engine {

Vec3 Quat::EulerAngles() const {
  // Inverse of Euler(): rotation = Ry * Rx * Rz.
  Quat q = Normalized();
  float sinX = 2.0f * (q.w * q.x - q.y * q.z);
  // Rounding can push the value just past 1, where asin returns NaN.
  sinX = std::clamp(sinX, -1.0f, 1.0f);
  float ex, ey, ez;
  // Near 90 degrees of pitch, yaw and roll turn about the same axis and only their combination is
  // defined. All of it goes into yaw, and roll becomes 0.
  if (std::fabs(sinX) > 0.9999f) {
    ex = std::copysign(kPi / 2, sinX);
    ey = std::atan2(-2.0f * (q.x * q.z - q.w * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
    ez = 0;
  } else {
    ex = std::asin(sinX);
    ey = std::atan2(2.0f * (q.x * q.z + q.w * q.y), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
    ez = std::atan2(2.0f * (q.x * q.y + q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z));
  }
  auto wrap = [](float rad) {
    float d = std::fmod(rad * kRad2Deg, 360.0f);
    if (d < 0) d += 360.0f;
    // A tiny negative angle such as -0.00005 wraps to about 359.99995; it is reported as 0, not as
    // almost a full turn.
    return d >= 359.9999f ? 0.0f : d;
  };
  return {wrap(ex), wrap(ey), wrap(ez)};
}

Quat Quat::LookRotation(const Vec3& forward, const Vec3& up) {
  Vec3 f = forward.Normalized();
  if (f.SqrLength() < 1e-12f) return Identity();
  Vec3 r = Cross(up, f);
  if (r.SqrLength() < 1e-12f) r = Cross(Vec3::Forward(), f);  // forward parallel to up
  // Reached when the forward direction also lies along world forward.
  if (r.SqrLength() < 1e-12f) r = Vec3::Right();
  r = r.Normalized();
  Vec3 u = Cross(f, r);
  // Rotation matrix columns r, u, f to quaternion.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quat q;
  // Each branch solves first for a component that is large enough to divide by; `s` is four times
  // that component. Identity has trace 3, so s = 4 and w = 1. A half turn has trace -1 and w = 0,
  // so it must use another branch.
  if (trace > 0) {
    float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.Normalized();
}

Quat Quat::FromToRotation(const Vec3& from, const Vec3& to) {
  Vec3 a = from.Normalized(), b = to.Normalized();
  float d = Dot(a, b);
  if (d >= 1.0f - 1e-6f) return Identity();
  // Opposite vectors have a zero cross product, so some perpendicular axis has to be picked: Right
  // first, Up when `a` lies along Right.
  if (d <= -1.0f + 1e-6f) {
    Vec3 axis = Cross(Vec3::Right(), a);
    if (axis.SqrLength() < 1e-6f) axis = Cross(Vec3::Up(), a);
    return AngleAxis(180.0f, axis);
  }
  Vec3 c = Cross(a, b);
  // Normalising halves the angle without trigonometry: for perpendicular vectors w is 1 and the
  // cross product has length 1, giving w = 0.707, the cosine of 45 degrees.
  return Quat{c.x, c.y, c.z, 1.0f + d}.Normalized();
}

Quat Quat::SlerpUnclamped(const Quat& a, const Quat& b0, float t) {
  Quat b = b0;
  float cosom = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // q and -q are the same rotation; flipping one makes the blend take the shorter arc.
  if (cosom < 0) {
    cosom = -cosom;
    b = {-b.x, -b.y, -b.z, -b.w};
  }
  float s0, s1;
  // Here sin(omega) nears zero, so linear weights replace the division and the final normalisation
  // corrects the length.
  if (cosom > 0.9995f) {
    s0 = 1 - t;
    s1 = t;
  } else {
    float omega = std::acos(std::clamp(cosom, -1.0f, 1.0f));
    float sinom = std::sin(omega);
    s0 = std::sin((1 - t) * omega) / sinom;
    s1 = std::sin(t * omega) / sinom;
  }
  return Quat{s0 * a.x + s1 * b.x, s0 * a.y + s1 * b.y, s0 * a.z + s1 * b.z, s0 * a.w + s1 * b.w}
      .Normalized();
}

Quat Quat::Slerp(const Quat& a, const Quat& b, float t) {
  return SlerpUnclamped(a, b, std::clamp(t, 0.0f, 1.0f));
}

float Quat::Angle(const Quat& a, const Quat& b) {
  // The absolute value treats q and -q as equal, keeping the result within 0..180 degrees for unit
  // quaternions.
  float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
  return 2.0f * std::acos(std::min(d, 1.0f)) * kRad2Deg;
}

}  // namespace engine
