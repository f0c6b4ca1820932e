// Ray casts, sphere casts and overlap tests against the simulation as of the last step.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "physics_internal.h"

namespace engine {

using detail::ColliderOfWrapper;
using detail::FromBt;
using detail::InfoOf;
using detail::MakePose;
using detail::StateOf;
using detail::ToBt;

namespace {

struct Filter {
  uint32_t mask;
  bool triggers;

  // A first, cheap test made before the shape is looked at. An object without info is refused. A
  // compound has no single collider, so it is let through here and each child is tested by Accepts
  // when it is hit.
  bool AcceptsObject(const btCollisionObject* o) const {
    detail::ProxyInfo* info = InfoOf(o);
    if (!info) return false;
    return info->collider ? Accepts(*info->collider) : true;  // compound: per child
  }
  bool Accepts(const Collider& c) const {
    if (!triggers && c.isTrigger()) return false;
    // The layer number picks the bit: layer 3 passes when the mask contains 8. The layer must be
    // below 32 for the shift to be defined.
    return ((mask >> c.gameObject().layer()) & 1u) != 0;
  }
};

Filter MakeFilter(const PhysicsWorld& w, uint32_t mask, QueryTriggerInteraction q) {
  // Collide lets triggers in whatever the world says, UseGlobal follows the world's own switch,
  // and any other value leaves them out.
  bool triggers = q == QueryTriggerInteraction::Collide ||
                  (q == QueryTriggerInteraction::UseGlobal && w.queriesHitTriggers());
  return {mask, triggers};
}

// Bullet has one index field for two purposes. On a concave shape it is the triangle and is passed
// on; on a compound it is the child, so it selects the collider and `triangle` stays -1.
Collider* HitCollider(const btCollisionObject* o, const btCollisionWorld::LocalShapeInfo* shape,
                      int& triangle) {
  triangle = -1;
  detail::ProxyInfo* info = InfoOf(o);
  if (!info) return nullptr;
  if (info->collider) {
    if (shape && o->getCollisionShape()->isConcave()) triangle = shape->m_triangleIndex;
    return info->collider;
  }
  // Hits on a compound name the child in the triangle index.
  return shape ? detail::ColliderOfObject(o, shape->m_triangleIndex) : nullptr;
}

Vec3 WorldNormal(const btCollisionObject* o, const btVector3& n, bool inWorld) {
  // Bullet may report the normal in the object's frame, in which case only the rotation applies. A
  // normal too short to scale comes back as zero instead of being divided by almost nothing.
  btVector3 w = inWorld ? n : o->getWorldTransform().getBasis() * n;
  float len = w.length();
  return len > 1e-9f ? FromBt(w / len) : Vec3{};
}

// A ray from origin along direction; false (with a warning for bad numbers) when there is none.
bool MakeRay(const char* what, const Vec3& origin, const Vec3& direction, float maxDistance,
             btVector3& from, btVector3& to, float& length) {
  if (!origin.IsFinite() || !direction.IsFinite() || std::isnan(maxDistance)) {
    LogWarning(std::string("PhysicsWorld::") + what + ": refused a query that is not finite");
    return false;
  }
  // The direction need not be unit length, since the reach comes from maxDistance alone. A zero
  // direction or a distance of zero or less gives no ray, without a warning.
  Vec3 d = direction.Normalized();
  if (d == Vec3{} || !(maxDistance > 0)) return false;
  // An infinite distance is allowed and is cut to kFarDistance, which keeps the end point finite.
  // The shortened length is also what turns hit fractions back into distances.
  length = std::min(maxDistance, detail::kFarDistance);
  from = ToBt(origin);
  to = ToBt(origin + d * length);
  return true;
}

class ClosestRay final : public btCollisionWorld::RayResultCallback {
 public:
  ClosestRay(Filter f, const btVector3& from, const btVector3& to, float length)
      : filter_(f), from_(from), to_(to), length_(length) {}
  bool needsCollision(btBroadphaseProxy* p) const override {
    return filter_.AcceptsObject(static_cast<btCollisionObject*>(p->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    int triangle;
    Collider* c = HitCollider(r.m_collisionObject, r.m_localShapeInfo, triangle);
    // Returning the current fraction leaves the ray as long as it was, so a refused collider does
    // not hide what lies behind it. Bullet starts the fraction at 1, so a hit exactly at the end
    // does not count.
    if (!c || !filter_.Accepts(*c) || r.m_hitFraction >= m_closestHitFraction)
      return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    // hasHit() tests this pointer, and Raycast relies on it; without this line each cast would
    // report a miss.
    m_collisionObject = r.m_collisionObject;
    hit.point = FromBt(from_.lerp(to_, r.m_hitFraction));
    hit.normal = WorldNormal(r.m_collisionObject, r.m_hitNormalLocal, normalInWorld);
    // Fractions run along the whole segment, so 0.25 of a ray of length 20 is a distance of 5.
    hit.distance = r.m_hitFraction * length_;
    hit.collider = c;
    hit.triangleIndex = triangle;
    return r.m_hitFraction;
  }
  RaycastHit hit;

 private:
  Filter filter_;
  btVector3 from_, to_;
  float length_;
};

class AllRay final : public btCollisionWorld::RayResultCallback {
 public:
  AllRay(Filter f, const btVector3& from, const btVector3& to, float length,
         std::vector<RaycastHit>& out)
      : filter_(f), from_(from), to_(to), length_(length), out_(out) {}
  bool needsCollision(btBroadphaseProxy* p) const override {
    return filter_.AcceptsObject(static_cast<btCollisionObject*>(p->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    int triangle;
    Collider* c = HitCollider(r.m_collisionObject, r.m_localShapeInfo, triangle);
    // There is no comparison with an earlier hit here. The list comes out in the order of the
    // broadphase walk, possibly with several triangles of one mesh, and SortAndMerge puts it right
    // afterwards.
    if (!c || !filter_.Accepts(*c)) return m_closestHitFraction;
    m_collisionObject = r.m_collisionObject;
    RaycastHit h;
    h.point = FromBt(from_.lerp(to_, r.m_hitFraction));
    h.normal = WorldNormal(r.m_collisionObject, r.m_hitNormalLocal, normalInWorld);
    h.distance = r.m_hitFraction * length_;
    h.collider = c;
    h.triangleIndex = triangle;
    out_.push_back(h);
    return m_closestHitFraction;  // keep the whole ray
  }

 private:
  Filter filter_;
  btVector3 from_, to_;
  float length_;
  std::vector<RaycastHit>& out_;
};

class ClosestSweep final : public btCollisionWorld::ConvexResultCallback {
 public:
  ClosestSweep(Filter f, float length) : filter_(f), length_(length) {}
  bool needsCollision(btBroadphaseProxy* p) const override {
    return filter_.AcceptsObject(static_cast<btCollisionObject*>(p->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
    int triangle;
    Collider* c = HitCollider(r.m_hitCollisionObject, r.m_localShapeInfo, triangle);
    if (!c || !filter_.Accepts(*c) || r.m_hitFraction >= m_closestHitFraction)
      return m_closestHitFraction;
    // Touching at the very start means the sphere began inside: not a hit.
    if (r.m_hitFraction * length_ < 1e-5f) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    hit.point = FromBt(r.m_hitPointLocal);  // world space for sweeps
    hit.normal = WorldNormal(r.m_hitCollisionObject, r.m_hitNormalLocal, normalInWorld);
    hit.distance = r.m_hitFraction * length_;
    hit.collider = c;
    hit.triangleIndex = triangle;
    // SphereCast tests this flag instead of hasHit(), because the base callback for sweeps judges
    // by the fraction.
    found = true;
    return r.m_hitFraction;
  }
  RaycastHit hit;
  bool found = false;

 private:
  Filter filter_;
  float length_;
};

// Gathers the colliders touching a probe object. Results go to `list` when it is set and otherwise
// into `buffer`, so the caller must choose one before the test runs.
class OverlapCollector final : public btCollisionWorld::ContactResultCallback {
 public:
  OverlapCollector(Filter f, const btCollisionObject* probe, uint64_t stamp)
      : filter_(f), probe_(probe), stamp_(stamp) {}
  bool needsCollision(btBroadphaseProxy* p) const override {
    auto* o = static_cast<btCollisionObject*>(p->m_clientObject);
    return o != probe_ && filter_.AcceptsObject(o);
  }
  btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    // Bullet may hand over the pair in either order, so the probe has to be recognised to find the
    // other side.
    const btCollisionObjectWrapper* other = w0->getCollisionObject() == probe_ ? w1 : w0;
    Collider* c = ColliderOfWrapper(other);
    if (!c || !filter_.Accepts(*c)) return 0;
    auto& s = StateOf(*c);
    // A pair can report several contact points. The collider remembers the stamp of the last query
    // that counted it, so the second point is dropped without a search. This needs a fresh stamp
    // per query, which the callers get by incrementing queryStamp.
    if (s.queryStamp == stamp_) return 0;  // each collider once
    s.queryStamp = stamp_;
    if (list) {
      list->push_back(c);
    } else if (count < buffer.size()) {
      buffer[count++] = c;
    } else {
      // The buffer is full but the collider was accepted, so only the fact that something was left
      // out is kept.
      truncated = true;
    }
    return 0;
  }
  std::vector<Collider*>* list = nullptr;
  std::span<Collider*> buffer;
  size_t count = 0;
  bool truncated = false;

 private:
  Filter filter_;
  const btCollisionObject* probe_;
  uint64_t stamp_;
};

// ---------------------------------------------------------------- closed-form casts
//
// Spheres, capsules and boxes are most of what characters cast against, and a closed form is
// far cheaper than Bullet's iterative convex cast (and exact where that one reports grazing
// hits off the shape). As with Bullet, a ray starting inside a shape, or a sweep starting in
// contact, does not hit it; compounds of them are cast child by child, and spheres are swept
// against meshes triangle by triangle. Other casts (rays into meshes) go through Bullet.
// Everything below works in the shape's local frame, along the segment o + t d, t in [0, 1].

// Entry into a ball; false when missed, beyond the segment or already inside.
bool EnterBall(const btVector3& o, const btVector3& d, const btVector3& centre, float r, float& t) {
  // Solves |m + t d| = r, that is a t² + 2b t + c = 0. From x = -3 with d = 4 along x and r = 1: c
  // = 8, b = -12, a = 16, disc = 16, and t = (12 - 4) / 16 = 0.5, the point x = -1.
  const btVector3 m = o - centre;
  const float c = m.dot(m) - r * r;
  const float b = m.dot(d);
  // c <= 0 means the start is inside or on the ball, and b >= 0 means the ray is not approaching.
  // Past this test d cannot be zero, so the division by a is defined.
  if (c <= 0 || b >= 0) return false;
  const float a = d.dot(d);
  const float disc = b * b - a * c;
  if (disc < 0) return false;
  t = (-b - std::sqrt(disc)) / a;
  return t <= 1;
}

// Entry into a capsule whose segment runs along `axis` from centre - h to centre + h.
bool EnterCapsule(const btVector3& o, const btVector3& d, const btVector3& centre, int axis,
                  float h, float r, float& t, btVector3& normal) {
  const btVector3 m = o - centre;
  // `off` runs from the nearest point of the capsule's segment to the start. If it is no longer
  // than r the start is already inside, and by the rule above that is no hit.
  btVector3 off = m;
  off[axis] -= std::clamp(m[axis], -h, h);
  if (off.length2() <= r * r) return false;
  // The two axes across the capsule; for axis 1 they are 2 and 0. The side is then a circle test
  // in that plane.
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  bool found = false;
  const float a = d[i] * d[i] + d[j] * d[j];
  const float c = m[i] * m[i] + m[j] * m[j] - r * r;
  const float b = m[i] * d[i] + m[j] * d[j];
  // The side: only from outside the infinite cylinder, moving in.
  if (a > 1e-12f && c > 0 && b < 0) {
    const float disc = b * b - a * c;
    if (disc >= 0) {
      const float ts = (-b - std::sqrt(disc)) / a;
      // The infinite cylinder counts only between the ends of the segment. An entry beyond them
      // may still meet an end ball, which the loop below tries.
      if (ts <= 1 && std::fabs(m[axis] + ts * d[axis]) <= h) {
        t = ts;
        normal = m + d * ts;
        normal[axis] = 0;
        found = true;
      }
    }
  }
  for (float end : {-h, h}) {
    btVector3 cap = centre;
    cap[axis] += end;
    float tc;
    // The capsule is the union of the cylinder and two balls, so the earliest entry among them is
    // the entry into the whole.
    if (EnterBall(o, d, cap, r, tc) && (!found || tc < t)) {
      t = tc;
      normal = o + d * tc - cap;
      found = true;
    }
  }
  // At the contact the unscaled normal reaches from the core to the surface and has length r, so
  // dividing by r makes it a unit vector.
  if (found) normal /= r;
  return found;
}

// Entry into the box of half extents `half` about the origin.
bool EnterBox(const btVector3& o, const btVector3& d, const btVector3& half, float& t,
              btVector3& normal) {
  if (std::fabs(o.x()) <= half.x() && std::fabs(o.y()) <= half.y() && std::fabs(o.z()) <= half.z())
    return false;
  // The overlap of the three slabs, kept as [enter, leave] within the segment. With half = 1, a
  // start at x = -3 and d = 4 along x, the x slab gives 0.5 to 1: entry at 0.5 through the face at
  // -x.
  float enter = 0, leave = 1;
  int face = -1;
  float side = 0;
  for (int i = 0; i < 3; ++i) {
    // Parallel to this pair of faces there is no crossing to compute: the start is either between
    // them, and the axis sets no limit, or outside, and the box is missed.
    if (std::fabs(d[i]) < 1e-12f) {
      if (std::fabs(o[i]) > half[i]) return false;
      continue;
    }
    const float inv = 1 / d[i];
    float ta = (-half[i] - o[i]) * inv, tb = (half[i] - o[i]) * inv;
    float s = -1;
    // Moving in the negative direction meets the positive face first, so the two times are swapped
    // and the normal's sign turns with them.
    if (ta > tb) {
      std::swap(ta, tb);
      s = 1;
    }
    // The last slab to be entered is where the ray goes into the box, so its axis and sign give
    // the normal.
    if (ta > enter) {
      enter = ta;
      face = i;
      side = s;
    }
    leave = std::min(leave, tb);
    if (enter > leave) return false;
  }
  if (face < 0) return false;
  t = enter;
  normal.setValue(0, 0, 0);
  normal[face] = side;
  return true;
}

// A sphere of radius r swept into a box: the box grown by r is three slabs and twelve edge
// capsules, and the first entry into that union is the first contact.
bool EnterRoundedBox(const btVector3& o, const btVector3& d, const btVector3& half, float r,
                     float& t, btVector3& normal) {
  btVector3 nearest(std::clamp(o.x(), -half.x(), half.x()), std::clamp(o.y(), -half.y(), half.y()),
                    std::clamp(o.z(), -half.z(), half.z()));
  // The nearest point of the box decides this exactly, corners included. Testing against the grown
  // box would wrongly treat a start just off a corner as contact.
  if ((o - nearest).length2() <= r * r) return false;  // starts in contact
  const btVector3 grown = half + btVector3(r, r, r);
  if (std::fabs(o.x()) > grown.x() || std::fabs(o.y()) > grown.y() ||
      std::fabs(o.z()) > grown.z()) {
    // From outside the grown box: missing it misses the union; entering it through the flat
    // part of a face is the answer. Only entries near an edge need the capsules.
    if (!EnterBox(o, d, grown, t, normal)) return false;
    // Counts the axes other than the entered one on which the entry point lies past the original
    // box. For half = 1 and r = 0.5, entering at (-1.5, 0.5, 0) is on the flat part and done,
    // while (-1.5, 1.2, 0) is beside an edge and goes on to the capsules.
    const btVector3 p = o + d * t;
    int outside = 0;
    for (int i = 0; i < 3; ++i)
      outside += normal[i] == 0 && std::fabs(p[i]) > half[i];
    if (outside == 0) return true;
  }
  bool found = false;
  auto take = [&](float tc, const btVector3& n) {
    if (!found || tc < t) {
      t = tc;
      normal = n;
      found = true;
    }
  };
  float tc;
  btVector3 n;
  // Each turn tries the box grown along one axis and the four edges parallel to it. The capsules'
  // round ends cover the corners, so these need no balls of their own. `take` keeps the earliest
  // entry of them all.
  for (int axis = 0; axis < 3; ++axis) {
    btVector3 slab = half;
    slab[axis] += r;
    if (EnterBox(o, d, slab, tc, n)) take(tc, n);
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    for (float si : {-1.0f, 1.0f})
      for (float sj : {-1.0f, 1.0f}) {
        btVector3 edge(0, 0, 0);
        edge[i] = si * half[i];
        edge[j] = sj * half[j];
        if (EnterCapsule(o, d, edge, axis, half[axis], r, tc, n)) take(tc, n);
      }
  }
  return found;
}

// Entry of a sphere of radius r into the round edge of segment p..q (its ends are balls).
bool EnterEdge(const btVector3& o, const btVector3& d, const btVector3& p, const btVector3& q,
               float r, float& t, btVector3& normal) {
  const btVector3 axis = q - p;
  const float len2 = axis.length2();
  if (len2 < 1e-12f) return false;
  const btVector3 u = axis / std::sqrt(len2);
  const btVector3 m = o - p;
  // Removing the part along the edge leaves a circle test in the plane across it, for an edge in
  // any direction.
  const btVector3 mp = m - u * m.dot(u), dp = d - u * d.dot(u);
  const float a = dp.dot(dp), b = mp.dot(dp), c = mp.dot(mp) - r * r;
  // A path parallel to the edge cannot enter its side, so it is left to the end balls. So is an
  // entry past either end.
  if (a < 1e-12f || c <= 0 || b >= 0) return false;
  const float disc = b * b - a * c;
  if (disc < 0) return false;
  t = (-b - std::sqrt(disc)) / a;
  const float along = (m + d * t).dot(u);
  // Comparing squares avoids a root: on an edge of length 2, 1.5 gives 2.25 <= 4 and is kept, 2.5
  // gives 6.25 and is refused. The sign must be tested first, as squaring loses it.
  if (t > 1 || along < 0 || along * along > len2) return false;
  normal = (mp + dp * t) / r;
  return true;
}

/// The first contact of a swept sphere with a mesh's triangles (either face), in the mesh's
/// scaled local frame; triangles it starts in contact with are passed over.
class TriangleSweep final : public btTriangleCallback {
 public:
  TriangleSweep(const btVector3& o, const btVector3& d, float r) : o_(o), d_(d), r_(r) {}
  void processTriangle(btVector3* v, int part, int index) override {
    const btVector3 n = (v[1] - v[0]).cross(v[2] - v[0]);
    const float area2 = n.length2();
    // A triangle with almost no area has no usable normal, and Nearest would divide by values
    // close to zero.
    if (area2 < 1e-18f) return;
    const btVector3 unit = n / std::sqrt(area2);
    // Only this triangle is skipped when the sphere already touches it; the others can still be
    // hit.
    if (Nearest(v, o_).distance2(o_) <= r_ * r_) return;
    // This local hides the member of the same name. Candidates are written here, and Take alone
    // decides whether they replace the member.
    float t;
    btVector3 normal;
    // The face: from outside the slab of half width r about its plane, moving in.
    const float s0 = (o_ - v[0]).dot(unit), sd = d_.dot(unit);
    if (std::fabs(s0) > r_ && s0 * sd < 0) {
      // The centre stops r short of the plane on the side it came from. With s0 = 3, r = 0.5 and
      // sd = -5, t = 2.5 / 5 = 0.5. `touch` is the centre moved back onto the plane, and it must
      // lie in the triangle for the face to count.
      const float side = s0 > 0 ? 1.0f : -1.0f;
      t = (s0 - side * r_) / -sd;
      const btVector3 touch = o_ + d_ * t - unit * (side * r_);
      if (t <= 1 && Inside(v, unit, touch)) Take(t, unit * side, part, index);
    }
    // When the face is missed the rim can still be met, so the three edges and three corners are
    // tried as well. Take keeps the smallest t, which makes the order of the tests unimportant
    // except for ties.
    for (int i = 0; i < 3; ++i) {
      if (EnterEdge(o_, d_, v[i], v[(i + 1) % 3], r_, t, normal)) Take(t, normal, part, index);
      if (EnterBall(o_, d_, v[i], r_, t)) Take(t, (o_ + d_ * t - v[i]) / r_, part, index);
    }
  }
  bool found = false;
  float t = 0;
  btVector3 normal;
  int part = -1, index = -1;

 private:
  void Take(float tc, const btVector3& n, int p, int i) {
    if (found && tc >= t) return;
    found = true;
    t = tc;
    normal = n;
    part = p;
    index = i;
  }
  // The point must be on the inner side of all three edges. `n` has to come from the same winding
  // as `v`, as it does above; a point on an edge counts as inside.
  static bool Inside(const btVector3* v, const btVector3& n, const btVector3& p) {
    for (int i = 0; i < 3; ++i)
      if ((v[(i + 1) % 3] - v[i]).cross(p - v[i]).dot(n) < 0) return false;
    return true;
  }
  // The point of the triangle nearest p, by its regions.
  static btVector3 Nearest(const btVector3* v, const btVector3& p) {
    // The dot products place p in a corner region, an edge region or over the face. Corners and
    // edges are ruled out in turn, so the last lines may assume the face.
    const btVector3 ab = v[1] - v[0], ac = v[2] - v[0], ap = p - v[0];
    const float d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0) return v[0];
    const btVector3 bp = p - v[1];
    const float d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) return v[1];
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return v[0] + ab * (d1 / (d1 - d3));
    const btVector3 cp = p - v[2];
    const float d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) return v[2];
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return v[0] + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
      return v[1] + (v[2] - v[1]) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // va, vb and vc are the unscaled weights of the three corners. For corners (0,0,0), (1,0,0),
    // (0,1,0) and p = (0.25, 0.25, 1) they are 0.5, 0.25 and 0.25, which gives (0.25, 0.25, 0).
    const float denom = 1 / (va + vb + vc);
    return v[0] + ab * (vb * denom) + ac * (vc * denom);
  }

  btVector3 o_, d_;
  float r_;
};

/// The local-frame entry of a ray (radius 0) or a swept sphere into a primitive shape. False
/// with `handled` unset for shapes it does not know.
bool EnterPrimitive(const btCollisionShape* shape, const btVector3& o, const btVector3& d,
                    float radius, float& t, btVector3& normal, bool& handled) {
  // The result and `handled` answer different questions: false with `handled` set is a real miss,
  // false with it unset asks the caller to use another method.
  handled = true;
  switch (shape->getShapeType()) {
    case SPHERE_SHAPE_PROXYTYPE: {
      // Sweeping a sphere against a ball or a capsule is the same as casting a ray at one whose
      // radius is larger by the sphere's. A box grown this way gets round edges, hence its
      // separate function.
      const float r = static_cast<const btSphereShape*>(shape)->getRadius() + radius;
      if (!EnterBall(o, d, btVector3(0, 0, 0), r, t)) return false;
      normal = (o + d * t) / r;
      return true;
    }
    case CAPSULE_SHAPE_PROXYTYPE: {
      auto* c = static_cast<const btCapsuleShape*>(shape);
      return EnterCapsule(o, d, btVector3(0, 0, 0), c->getUpAxis(), c->getHalfHeight(),
                          c->getRadius() + radius, t, normal);
    }
    case BOX_SHAPE_PROXYTYPE: {
      const btVector3 half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
      return radius > 0 ? EnterRoundedBox(o, d, half, radius, t, normal)
                        : EnterBox(o, d, half, t, normal);
    }
    default:
      handled = false;
      return false;
  }
}

// What Bullet's own ray and sweep callbacks prepare for the broadphase walk.
void PrepareWalk(btBroadphaseRayCallback& cb, const btVector3& from, const btVector3& to) {
  const btVector3 along = to - from;
  const btVector3 dir = along.fuzzyZero() ? btVector3(0, 0, 0) : along.normalized();
  for (int i = 0; i < 3; ++i) {
    // The box tests of the walk multiply by this inverse, so a direction component of zero gets a
    // very large number instead of a division by zero. The signs tell them which side of a box
    // comes first.
    cb.m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
    cb.m_signs[i] = cb.m_rayDirectionInverse[i] < 0;
  }
  // The length of the segment, as `dir` is a unit vector; boxes farther along are not visited.
  cb.m_lambda_max = dir.dot(along);
}

// A compound whose children are all primitives is cast part by part in closed form too.
bool IsPrimitiveCompound(const btCollisionShape* shape) {
  if (!shape->isCompound()) return false;
  auto* compound = static_cast<const btCompoundShape*>(shape);
  for (int i = 0; i < compound->getNumChildShapes(); ++i) {
    switch (compound->getChildShape(i)->getShapeType()) {
      case SPHERE_SHAPE_PROXYTYPE:
      case CAPSULE_SHAPE_PROXYTYPE:
      case BOX_SHAPE_PROXYTYPE:
        break;
      default:
        return false;
    }
  }
  return true;
}

/// Walks the broadphase along a ray (radius 0) or a swept sphere, hitting primitives in closed
/// form and the rest through Bullet, into a closest-hit or every-hit callback.
template <class Result>
class Walk final : public btBroadphaseRayCallback {
  // Decides at compile time which kind of result is built, since rays and sweeps use different
  // Bullet structures and fallback calls.
  static constexpr bool kSweep = std::is_base_of_v<btCollisionWorld::ConvexResultCallback, Result>;

 public:
  Walk(Result& result, const btSphereShape* sphere, const btVector3& from, const btVector3& to)
      : result_(result),
        sphere_(sphere),
        from_(btQuaternion::getIdentity(), from),
        to_(btQuaternion::getIdentity(), to) {
    PrepareWalk(*this, from, to);
  }
  bool process(const btBroadphaseProxy* proxy) override {
    // Nothing can come before fraction 0, so the remaining objects need no test.
    if (result_.m_closestHitFraction == 0) return false;
    auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (!result_.needsCollision(o->getBroadphaseHandle())) return true;
    const btCollisionShape* shape = o->getCollisionShape();
    const btTransform& pose = o->getWorldTransform();
    // Each child is cast with its own world pose and its index, which HitCollider later turns back
    // into the collider. Results go through the same callback, so the nearest child wins in a
    // closest-hit query.
    if (IsPrimitiveCompound(shape)) {
      auto* compound = static_cast<const btCompoundShape*>(shape);
      for (int i = 0; i < compound->getNumChildShapes(); ++i)
        Cast(o, compound->getChildShape(i), pose * compound->getChildTransform(i), i);
    } else if (!Cast(o, shape, pose, -1)) {
      if constexpr (kSweep) {
        if (shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE)
          SweepMesh(o, static_cast<const btBvhTriangleMeshShape*>(shape), pose);
        else
          btCollisionWorld::objectQuerySingle(sphere_, from_, to_, o, shape, pose, result_, 0);
      } else {
        btCollisionWorld::rayTestSingle(from_, to_, o, shape, pose, result_);
      }
    }
    return true;
  }

 private:
  // False for a shape the closed forms do not know; `child` is the compound child or -1.
  bool Cast(const btCollisionObject* o, const btCollisionShape* shape, const btTransform& pose,
            int child) {
    // The pose only rotates and moves, so a fraction found in the local frame is also the fraction
    // along the world segment and needs no conversion.
    const btVector3 lo = pose.invXform(from_.getOrigin());
    const btVector3 ld = pose.invXform(to_.getOrigin()) - lo;
    const float radius = sphere_ ? sphere_->getRadius() : 0;
    float t;
    btVector3 n;
    bool handled;
    // Returning `handled` here makes a plain miss count as done. Returning false instead would
    // cast the same shape again through Bullet.
    if (!EnterPrimitive(shape, lo, ld, radius, t, n, handled)) return handled;
    if (t >= result_.m_closestHitFraction) return true;
    // Only compound children carry shape info. For a single shape the pointer stays null, and
    // HitCollider takes the collider from the object itself.
    btCollisionWorld::LocalShapeInfo part{-1, child};
    btCollisionWorld::LocalShapeInfo* info = child >= 0 ? &part : nullptr;
    const btVector3 normal = pose.getBasis() * n;
    if constexpr (kSweep) {
      // The sphere's centre at contact, moved back by the radius against the normal, is the
      // touching point in world space. The normal is already rotated, hence the `true` given to
      // addSingleResult.
      const btVector3 centre = from_.getOrigin().lerp(to_.getOrigin(), t);
      btCollisionWorld::LocalConvexResult r(o, info, normal, centre - normal * radius, t);
      result_.addSingleResult(r, true);
    } else {
      btCollisionWorld::LocalRayResult r(o, info, normal, t);
      result_.addSingleResult(r, true);
    }
    return true;
  }

  // Bullet's own sweep against a mesh stops a few millimetres short; its tree still picks the
  // triangles.
  void SweepMesh(const btCollisionObject* o, const btBvhTriangleMeshShape* mesh,
                 const btTransform& pose) {
    const btVector3 lo = pose.invXform(from_.getOrigin());
    const btVector3 lt = pose.invXform(to_.getOrigin());
    const float r = sphere_->getRadius();
    TriangleSweep sweep(lo, lt - lo, r);
    // The tree is given the segment and a box of half size r, so it offers triangles near the path
    // and not only those the centre crosses. The cast drops const because Bullet does not declare
    // this query const.
    const_cast<btBvhTriangleMeshShape*>(mesh)->performConvexcast(
        &sweep, lo, lt, btVector3(-r, -r, -r), btVector3(r, r, r));
    if (!sweep.found || sweep.t >= result_.m_closestHitFraction) return;
    btCollisionWorld::LocalShapeInfo info{sweep.part, sweep.index};
    const btVector3 normal = pose.getBasis() * sweep.normal;
    const btVector3 centre = from_.getOrigin().lerp(to_.getOrigin(), sweep.t);
    btCollisionWorld::LocalConvexResult hit(o, &info, normal, centre - normal * r, sweep.t);
    result_.addSingleResult(hit, true);
  }

  Result& result_;
  const btSphereShape* sphere_;  // null for a ray
  btTransform from_, to_;
};

// Sorting has to come first, because the merge keeps the first hit it meets for each collider.
// Hits A at 5, B at 3 and A at 2 become A at 2, B at 3.
void SortAndMerge(std::vector<RaycastHit>& hits) {
  std::sort(hits.begin(), hits.end(),
            [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  // One hit per collider (a mesh can report several triangles): the nearest stays.
  size_t kept = 0;
  for (size_t i = 0; i < hits.size(); ++i) {
    bool seen = false;
    // A plain search through the hits already kept. It costs hits times distinct colliders, and it
    // needs no extra memory.
    for (size_t j = 0; j < kept && !seen; ++j)
      seen = hits[j].collider == hits[i].collider;
    if (!seen) hits[kept++] = hits[i];
  }
  hits.resize(kept);
}

}  // namespace

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit,
                           float maxDistance, uint32_t layerMask, QueryTriggerInteraction q) {
  btVector3 from, to;
  float length;
  if (!MakeRay("Raycast", origin, direction, maxDistance, from, to, length)) return false;
  // Flush comes after the argument check, so a refused query does no work, and before the walk,
  // which reads the broadphase.
  impl_->Flush();
  ClosestRay cb(MakeFilter(*this, layerMask, q), from, to, length);
  Walk<btCollisionWorld::RayResultCallback> walk(cb, nullptr, from, to);
  impl_->dynamics.getBroadphase()->rayTest(from, to, walk);
  if (!cb.hasHit()) return false;
  // `hit` is written only on success; after a miss it still holds what the caller had in it.
  hit = cb.hit;
  return true;
}

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                           uint32_t layerMask, QueryTriggerInteraction q) {
  RaycastHit ignored;
  return Raycast(origin, direction, ignored, maxDistance, layerMask, q);
}

size_t PhysicsWorld::RaycastAll(const Vec3& origin, const Vec3& direction,
                                std::vector<RaycastHit>& out, float maxDistance, uint32_t layerMask,
                                QueryTriggerInteraction q) {
  // Cleared before the check, so a refused query leaves an empty list and not the results of an
  // earlier call. RaycastNonAlloc depends on this for its scratch list.
  out.clear();
  btVector3 from, to;
  float length;
  if (!MakeRay("RaycastAll", origin, direction, maxDistance, from, to, length)) return 0;
  impl_->Flush();
  AllRay cb(MakeFilter(*this, layerMask, q), from, to, length, out);
  Walk<btCollisionWorld::RayResultCallback> walk(cb, nullptr, from, to);
  impl_->dynamics.getBroadphase()->rayTest(from, to, walk);
  SortAndMerge(out);
  return out.size();
}

QueryCount PhysicsWorld::RaycastNonAlloc(const Vec3& origin, const Vec3& direction,
                                         std::span<RaycastHit> out, float maxDistance,
                                         uint32_t layerMask, QueryTriggerInteraction q) {
  // The scratch list keeps its capacity, so repeated calls do not allocate.
  std::vector<RaycastHit>& all = impl_->hitScratch;
  RaycastAll(origin, direction, all, maxDistance, layerMask, q);
  QueryCount result;
  // The list is sorted by now, so a short buffer receives the nearest hits: 5 hits into 3 slots
  // gives count 3 and truncated true.
  result.count = std::min(all.size(), out.size());
  result.truncated = all.size() > out.size();
  std::copy_n(all.begin(), result.count, out.begin());
  return result;
}

bool PhysicsWorld::SphereCast(const Vec3& origin, float radius, const Vec3& direction,
                              RaycastHit& hit, float maxDistance, uint32_t layerMask,
                              QueryTriggerInteraction q) {
  if (!std::isfinite(radius) || radius < 0) {
    LogWarning("PhysicsWorld::SphereCast: refused a radius that is negative or not finite");
    return false;
  }
  btVector3 from, to;
  float length;
  if (!MakeRay("SphereCast", origin, direction, maxDistance, from, to, length)) return false;
  impl_->Flush();
  // A radius of zero is allowed but is raised to 1e-4, because the triangle sweep divides by r.
  btSphereShape sphere(std::max(radius, 1e-4f));
  ClosestSweep cb(MakeFilter(*this, layerMask, q), length);
  Walk<btCollisionWorld::ConvexResultCallback> walk(cb, &sphere, from, to);
  // The walk follows only the sphere's centre, so the boxes are widened by the radius. Without
  // this, an object whose bounds the centre passes at 0.3 would be missed by a sphere of radius
  // 0.5.
  const btVector3 reach(sphere.getRadius(), sphere.getRadius(), sphere.getRadius());
  impl_->dynamics.getBroadphase()->rayTest(from, to, walk, -reach, reach);
  if (!cb.found) return false;
  hit = cb.hit;
  return true;
}

bool PhysicsWorld::Linecast(const Vec3& start, const Vec3& end, RaycastHit* hit, uint32_t layerMask,
                            QueryTriggerInteraction q) {
  Vec3 d = end - start;
  RaycastHit h;
  // `d` serves twice: Raycast normalises it for the direction, and its length limits the reach to
  // the end point. Equal points give no ray and so no hit.
  if (!Raycast(start, d, h, d.Length(), layerMask, q)) return false;
  if (hit) *hit = h;
  return true;
}

namespace {

// `what` is the public method's name, so the warning points at the call that was refused. A radius
// of zero is accepted here and raised by the callers.
bool ValidSphere(const char* what, const Vec3& centre, float radius) {
  if (centre.IsFinite() && std::isfinite(radius) && radius >= 0) return true;
  LogWarning(std::string("PhysicsWorld::") + what +
             ": refused a sphere that is not finite or has a negative radius");
  return false;
}

bool ValidBox(const char* what, const Vec3& centre, const Vec3& half, const Quat& q) {
  if (centre.IsFinite() && half.IsFinite() && q.IsFinite() && half.x >= 0 && half.y >= 0 &&
      half.z >= 0)
    return true;
  LogWarning(std::string("PhysicsWorld::") + what +
             ": refused a box that is not finite or has a negative size");
  return false;
}

// The probe is not added to the world; contactTest compares it directly with the objects there. It
// stores a pointer to the shape, so both must live until this returns, which the callers ensure by
// keeping them as locals.
void RunOverlap(detail::PhysicsAccess::Impl& impl, btCollisionShape& shape, const btTransform& pose,
                OverlapCollector& collector, btCollisionObject& probe) {
  probe.setCollisionShape(&shape);
  probe.setWorldTransform(pose);
  impl.dynamics.contactTest(&probe, collector);
}

}  // namespace

size_t PhysicsWorld::OverlapSphere(const Vec3& centre, float radius, std::vector<Collider*>& out,
                                   uint32_t layerMask, QueryTriggerInteraction q) {
  out.clear();
  if (!ValidSphere("OverlapSphere", centre, radius)) return 0;
  impl_->Flush();
  btSphereShape sphere(std::max(radius, 1e-4f));
  btCollisionObject probe;
  // The probe's address lets the collector skip it and tell the two sides of a contact apart.
  // Incrementing the stamp makes the marks left by earlier queries stale.
  OverlapCollector c(MakeFilter(*this, layerMask, q), &probe, ++impl_->queryStamp);
  c.list = &out;
  RunOverlap(*impl_, sphere, MakePose(centre, Quat{}), c, probe);
  return out.size();
}

QueryCount PhysicsWorld::OverlapSphereNonAlloc(const Vec3& centre, float radius,
                                               std::span<Collider*> out, uint32_t layerMask,
                                               QueryTriggerInteraction q) {
  if (!ValidSphere("OverlapSphereNonAlloc", centre, radius)) return {};
  impl_->Flush();
  btSphereShape sphere(std::max(radius, 1e-4f));
  btCollisionObject probe;
  OverlapCollector c(MakeFilter(*this, layerMask, q), &probe, ++impl_->queryStamp);
  // Colliders fill the buffer in the order they are found, not by distance. Slots past the
  // returned count are left as they were.
  c.buffer = out;
  RunOverlap(*impl_, sphere, MakePose(centre, Quat{}), c, probe);
  return {c.count, c.truncated};
}

size_t PhysicsWorld::OverlapBox(const Vec3& centre, const Vec3& halfExtents,
                                std::vector<Collider*>& out, const Quat& orientation,
                                uint32_t layerMask, QueryTriggerInteraction q) {
  out.clear();
  if (!ValidBox("OverlapBox", centre, halfExtents, orientation)) return 0;
  impl_->Flush();
  btBoxShape box(ToBt(halfExtents));
  // Bullet's box keeps its margin inside the given half extents; with a margin of zero the core
  // shape has the full size.
  box.setMargin(0);
  btCollisionObject probe;
  OverlapCollector c(MakeFilter(*this, layerMask, q), &probe, ++impl_->queryStamp);
  c.list = &out;
  // ValidBox only checks that the quaternion is finite, so its length is corrected here before it
  // becomes a rotation.
  RunOverlap(*impl_, box, MakePose(centre, orientation.Normalized()), c, probe);
  return out.size();
}

QueryCount PhysicsWorld::OverlapBoxNonAlloc(const Vec3& centre, const Vec3& halfExtents,
                                            std::span<Collider*> out, const Quat& orientation,
                                            uint32_t layerMask, QueryTriggerInteraction q) {
  if (!ValidBox("OverlapBoxNonAlloc", centre, halfExtents, orientation)) return {};
  impl_->Flush();
  btBoxShape box(ToBt(halfExtents));
  box.setMargin(0);
  btCollisionObject probe;
  OverlapCollector c(MakeFilter(*this, layerMask, q), &probe, ++impl_->queryStamp);
  c.buffer = out;
  RunOverlap(*impl_, box, MakePose(centre, orientation.Normalized()), c, probe);
  return {c.count, c.truncated};
}

bool PhysicsWorld::CheckSphere(const Vec3& centre, float radius, uint32_t layerMask,
                               QueryTriggerInteraction q) {
  // One slot is enough, since only the presence of a collider matters; further ones just set the
  // truncated flag.
  Collider* one[1];
  QueryCount n = OverlapSphereNonAlloc(centre, radius, one, layerMask, q);
  return n.count > 0;
}

Transform* RaycastHit::transform() const {
  if (!collider) return nullptr;
  // A collider may sit on a child of the body's object. The body's transform is preferred, as that
  // is the object that moves.
  if (Rigidbody* rb = collider->attachedRigidbody()) return &rb->transform();
  return &collider->transform();
}

Transform* Collision::transform() const {
  // Here too the body comes first and the object second; null is returned when neither is set.
  if (rigidbody) return &rigidbody->transform();
  return gameObject ? &gameObject->transform() : nullptr;
}

}  // namespace engine
