// Ray and sphere casts on random scenes against an independent reference: each shape's exact
// distance function in double precision, searched along the cast. The reference knows nothing of
// Bullet or of how the queries walk the scene; it reads the components and transforms only.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/physics/physics_fixture.h"

namespace physicstest {
namespace {

using engine::BoxCollider;
using engine::CapsuleCollider;
using engine::Collider;
using engine::GameObject;
using engine::MeshCollider;
using engine::Quat;
using engine::QueryTriggerInteraction;
using engine::RaycastHit;
using engine::SphereCollider;

// ---------------------------------------------------------------- doubles

struct D3 {
  double x = 0, y = 0, z = 0;
  double& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
  double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
  D3 operator+(const D3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  D3 operator-(const D3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  D3 operator*(double k) const { return {x * k, y * k, z * k}; }
};
double Dot(const D3& a, const D3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
D3 Cross(const D3& a, const D3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(const D3& a) {
  return std::sqrt(Dot(a, a));
}
// A zero vector comes back as zero rather than as NaN, so a degenerate triangle gives a zero
// normal instead of poisoning later comparisons.
D3 Unit(const D3& a) {
  double l = Length(a);
  return l > 0 ? a * (1 / l) : D3{};
}
D3 ToD(const Vec3& v) {
  return {v.x, v.y, v.z};
}
Vec3 ToF(const D3& v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

// Rotation from a unit quaternion, in doubles.
struct Frame {
  // The axes are orthonormal, so the inverse rotation is the transpose and ToLocal needs three dot
  // products, no matrix inverse. Scale is not held here: sizes in RefShape are already scaled.
  D3 origin;
  D3 axes[3];  // local axes in world space
  D3 ToLocal(const D3& p) const {
    D3 r = p - origin;
    return {Dot(r, axes[0]), Dot(r, axes[1]), Dot(r, axes[2])};
  }
  D3 ToWorldDir(const D3& v) const { return axes[0] * v.x + axes[1] * v.y + axes[2] * v.z; }
};
// Normalising in doubles first keeps the float rounding of q out of the axes; q must not be zero.
// A quarter turn about y, with y = w = 0.7071, gives axes[0] = (0, 0, -1) and axes[2] = (1, 0, 0).
Frame MakeFrame(const Vec3& at, const Quat& q) {
  const double x = q.x, y = q.y, z = q.z, w = q.w;
  const double n = std::sqrt(x * x + y * y + z * z + w * w);
  const double a = x / n, b = y / n, c = z / n, d = w / n;
  Frame f;
  f.origin = ToD(at);
  f.axes[0] = {1 - 2 * (b * b + c * c), 2 * (a * b + c * d), 2 * (a * c - b * d)};
  f.axes[1] = {2 * (a * b - c * d), 1 - 2 * (a * a + c * c), 2 * (b * c + a * d)};
  f.axes[2] = {2 * (a * c + b * d), 2 * (b * c - a * d), 1 - 2 * (a * a + b * b)};
  return f;
}

// ---------------------------------------------------------------- reference shapes

struct RefShape {
  // The kind decides which fields count: Ball reads radius, Capsule reads radius, halfHeight and
  // axis, Box reads half, and Triangle reads only a, b and c, leaving the frame unused.
  enum Kind { Ball, Capsule, Box, Triangle } kind;
  Collider* collider;
  Frame frame;
  // For a capsule halfHeight is half the core segment between the cap centres, without the caps.
  // It must not be negative, since it forms the bounds of a clamp.
  double radius = 0, halfHeight = 0;
  int axis = 1;
  D3 half;
  D3 a, b, c;  // triangle corners, world space

  // Signed distance for solids, distance for a triangle.
  double Distance(const D3& p) const {
    if (kind == Triangle) return Length(p - ClosestOnTriangle(p));
    const D3 l = frame.ToLocal(p);
    if (kind == Ball) return Length(l) - radius;
    if (kind == Capsule) {
      // Subtracting the clamped axis coordinate leaves the offset from the nearest point of the
      // core segment, so a capsule is a ball swept along that segment. With halfHeight 0 it is a
      // plain ball.
      D3 q = l;
      q[axis] -= std::clamp(l[axis], -halfHeight, halfHeight);
      return Length(q) - radius;
    }
    // q is how far the point lies beyond each pair of faces. Outside, the positive parts form the
    // distance; inside, the largest negative part is the depth. For half (1, 1, 1), the point (4,
    // 5, 0) gives q = (3, 4, -1) and distance 5, while (0.5, 0, 0) gives -0.5.
    D3 q{std::fabs(l.x) - half.x, std::fabs(l.y) - half.y, std::fabs(l.z) - half.z};
    D3 out{std::max(q.x, 0.0), std::max(q.y, 0.0), std::max(q.z, 0.0)};
    return Length(out) + std::min(std::max({q.x, q.y, q.z}), 0.0);
  }

  // The point of the triangle nearest p (by its Voronoi regions).
  D3 ClosestOnTriangle(const D3& p) const {
    const D3 ab = b - a, ac = c - a, ap = p - a;
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const D3 bp = p - b;
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    // vc, vb and va are the unscaled barycentric weights of c, b and a. One that is not positive
    // puts p on the outer side of the opposite edge, and the dot product tests beside it keep the
    // foot point between that edge's corners.
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const D3 cp = p - c;
    const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
      return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const double denom = 1 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
  }

  // The outward normals at a surface point (several where faces of a box meet).
  std::vector<D3> Normals(const D3& p) const {
    if (kind == Triangle) {
      const D3 q = ClosestOnTriangle(p);
      // In a sphere cast p is the sphere's centre, a radius away from the surface, so the normal
      // is the direction from the nearest point. A ray's entry lies on the triangle itself, where
      // that direction is meaningless; both face normals are returned and Reference drops the one
      // facing away.
      if (Length(p - q) > 1e-6) return {Unit(p - q)};
      const D3 n = Unit(Cross(b - a, c - a));
      return {n, n * -1};
    }
    const D3 l = frame.ToLocal(p);
    if (kind == Ball) return {frame.ToWorldDir(Unit(l))};
    if (kind == Capsule) {
      D3 q = l;
      q[axis] -= std::clamp(l[axis], -halfHeight, halfHeight);
      return {frame.ToWorldDir(Unit(q))};
    }
    const D3 clamped{std::clamp(l.x, -half.x, half.x), std::clamp(l.y, -half.y, half.y),
                     std::clamp(l.z, -half.z, half.z)};
    // This branch serves sphere casts, whose centre stops outside the box: the normal turns
    // smoothly around edges and corners. A ray's entry is within rounding of the surface and goes
    // on to the face test below.
    if (Length(l - clamped) > 1e-6) return {frame.ToWorldDir(Unit(l - clamped))};
    std::vector<D3> faces;
    // Faces within 1e-4 of the outermost one all count, because float rounding may pick either at
    // an edge. For half (1, 1, 1), the point (1, 0.99995, 0) has overshoots 0, -0.00005 and -1, so
    // the x and y faces are both returned.
    const double most =
        std::max({std::fabs(l.x) - half.x, std::fabs(l.y) - half.y, std::fabs(l.z) - half.z});
    for (int i = 0; i < 3; ++i)
      if (std::fabs(l[i]) - half[i] > most - 1e-4) {
        D3 n;
        n[i] = l[i] < 0 ? -1 : 1;
        faces.push_back(frame.ToWorldDir(n));
      }
    return faces;
  }

  // A point of the shape furthest along u, and how far that is.
  double Support(const D3& u) const {
    const D3 l{Dot(u, frame.axes[0]), Dot(u, frame.axes[1]), Dot(u, frame.axes[2])};
    const double base = Dot(frame.origin, u);
    if (kind == Ball) return base + radius;
    if (kind == Capsule) return base + std::fabs(l[axis]) * halfHeight + radius;
    return base + std::fabs(l.x) * half.x + std::fabs(l.y) * half.y + std::fabs(l.z) * half.z;
  }
};

/// What the reference says about one part and one cast.
struct Verdict {
  // Inside means the cast starts within the shape, which the comparison expects the queries to
  // skip. Unsure means the answer hangs on less than the float precision expected of them.
  enum Kind { Miss, Hit, Inside, Unsure } kind = Miss;
  double t = 0;  // entry distance for Hit; where it may be for Unsure
};

constexpr double kMargin = 1e-4;  // closer calls than this are left undecided

// First time the part's distance along o + d t (d unit) drops to `radius`: the distance is
// convex along a line, so a golden-section search finds its low point and a bisection the
// entry before it.
Verdict Enter(const RefShape& p, const D3& o, const D3& d, double length, double radius) {
  if (p.kind == RefShape::Triangle) {  // far from the segment: no need to search
    // A sphere around the centroid that reaches the furthest corner encloses the triangle. If the
    // segment's closest approach stays outside it by more than the radius, with 1e-2 to spare, no
    // entry is possible.
    const D3 mid = (p.a + p.b + p.c) * (1.0 / 3);
    const double reach = std::max({Length(p.a - mid), Length(p.b - mid), Length(p.c - mid)});
    const double along = std::clamp(Dot(mid - o, d), 0.0, length);
    if (Length(o + d * along - mid) > reach + radius + 1e-2) return {};
  }
  auto f = [&](double t) { return p.Distance(o + d * t) - radius; };
  const double f0 = f(0);
  if (std::fabs(f0) < kMargin) return {Verdict::Unsure, 0};
  // A triangle has no inside, so a sphere that already overlaps it at the start is left undecided.
  if (f0 < 0) return {p.kind == RefShape::Triangle ? Verdict::Unsure : Verdict::Inside, 0};
  double lo = 0, hi = length;
  // With this ratio one of the two probes can be reused after each cut, so a round costs one
  // evaluation. On a range of 10 the probes start at 3.82 and 6.18; dropping the right end leaves
  // 3.82 as the new m2. The width falls below 1e-9 after about 48 rounds, well before the limit of
  // 80.
  const double g = (std::sqrt(5.0) - 1) / 2;
  double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
  double f1 = f(m1), f2 = f(m2);
  for (int i = 0; i < 80 && hi - lo > 1e-9; ++i) {
    if (f1 < f2) {
      hi = m2;
      m2 = m1;
      f2 = f1;
      m1 = hi - g * (hi - lo);
      f1 = f(m1);
    } else {
      lo = m1;
      m1 = m2;
      f1 = f2;
      m2 = lo + g * (hi - lo);
      f2 = f(m2);
    }
  }
  double tMin = (lo + hi) / 2, fMin = f(tMin);
  // The search only closes in on the end of the cast without evaluating it. When the distance is
  // still falling there, the end itself is the low point.
  if (f(length) < fMin) {
    tMin = length;
    fMin = f(length);
  }
  if (fMin > kMargin) return {};
  // The path touches or barely clears the shape, within the margin on either side of zero.
  if (fMin > -kMargin) return {Verdict::Unsure, tMin};
  // The distance is positive at a and negative at b, and convexity allows just one crossing
  // between them. Each step keeps those signs, so the range closes on the entry and not on the
  // exit.
  double a = 0, b = tMin;
  for (int i = 0; i < 80; ++i) {
    const double m = (a + b) / 2;
    (f(m) > 0 ? a : b) = m;
  }
  const double t = (a + b) / 2;
  // Entries right at the end, or so shallow that float rounding moves them, are left open.
  const double slope = (f(t) - f(std::max(t - 1e-4, 0.0))) / 1e-4;
  if (length - t < kMargin || slope > -0.02) return {Verdict::Unsure, t};
  return {Verdict::Hit, t};
}

// A ray against a triangle from either side.
Verdict EnterTriangle(const RefShape& p, const D3& o, const D3& d, double length) {
  const D3 e1 = p.b - p.a, e2 = p.c - p.a;
  const D3 q = Cross(d, e2);
  const double det = Dot(e1, q);
  // A ray parallel to the plane, or a triangle without area, has no single crossing and counts as
  // a miss.
  if (std::fabs(det) < 1e-9) return {};
  const D3 s = o - p.a;
  const double u = Dot(s, q) / det;
  const D3 r = Cross(s, e1);
  const double v = Dot(d, r) / det;
  const double t = Dot(e2, r) / det;
  // The smallest barycentric coordinate is a fraction, negative outside the triangle. Scaling it
  // by the shorter side turns it into a rough distance to the border that can be held against
  // kMargin.
  const double edge = std::min({u, v, 1 - u - v}) * std::min(Length(e1), Length(e2));
  if (edge < -kMargin || t < -kMargin || t > length + kMargin) return {};
  if (edge < kMargin || t < kMargin || t > length - kMargin) return {Verdict::Unsure, t};
  return {Verdict::Hit, t};
}

// ---------------------------------------------------------------- scenes

struct Filter {
  uint32_t mask;
  bool triggers;
  // The layer is a bit position: mask 0x300 accepts layers 8 and 9. A trigger must pass both the
  // layer test and the trigger switch.
  bool Accepts(const Collider& c) const {
    return ((mask >> c.gameObject().layer()) & 1u) && (triggers || !c.isTrigger());
  }
};

// Spheres, capsules along each axis, turned and stretched boxes, kinematic bodies, a compound
// of three parts on two layers, triggers and a bumpy static mesh below, all placed at random.
class RandomScene : public Scene {
 public:
  // The generator that builds the scene also draws the queries later, so one more or one fewer
  // draw here changes all that follow for that seed.
  explicit RandomScene(uint32_t seed) : rng(seed) {
    for (int k = 0; k < 14; ++k) {
      GameObject* o = world.CreateObject("Shape" + std::to_string(k));
      o->transform().SetPositionAndRotation(RandomPoint(4), RandomTurn());
      o->SetLayer(RandomLayer());
      const int kind = k % 4;
      Collider* c = nullptr;
      if (kind == 0) {
        // Boxes alone get a different scale per axis. Spheres are scaled evenly and the capsules
        // not at all, because the reference describes them by a single radius.
        o->transform().SetLocalScale({Size(0.5f, 1.5f), Size(0.5f, 1.5f), Size(0.5f, 1.5f)});
        auto* box = o->AddComponent<BoxCollider>();
        box->SetSize({Size(0.2f, 2), Size(0.2f, 2), Size(0.2f, 2)});
        c = box;
      } else if (kind == 1) {
        const float s = Size(0.7f, 1.4f);
        o->transform().SetLocalScale({s, s, s});
        auto* sphere = o->AddComponent<SphereCollider>();
        sphere->SetRadius(Size(0.2f, 1.2f));
        c = sphere;
      } else {
        auto* capsule = o->AddComponent<CapsuleCollider>();
        capsule->SetRadius(Size(0.1f, 0.6f));
        capsule->SetHeight(Size(0.1f, 2.5f));  // some shorter than their width: balls
        // The capsules are k = 2, 3, 6, 7, 10 and 11, so each of the three axes comes up twice.
        capsule->SetDirection(k % 3);
        capsule->SetCenter({0, Size(-1, 1), 0});
        c = capsule;
        if (kind == 3) o->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
      }
      // This picks k = 4 and k = 9, a box and a sphere.
      if (k % 5 == 4) c->SetIsTrigger(true);
    }
    BuildCompound();
    BuildMesh();
    physics().SetQueriesHitTriggers(rng() % 2 == 0);
    // Nothing steps this scene, so the placements made above are synced explicitly before the
    // first query. The reference parts are read from the transforms afterwards, once all objects
    // are in place.
    physics().SyncTransforms();
    for (Collider* c : world.FindObjectsOfType<Collider>())
      AddParts(*c);
  }

  float U(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
  float Size(float lo, float hi) { return U(lo, hi); }
  Vec3 RandomPoint(float extent) {
    return {U(-extent, extent), U(-extent, extent), U(-extent, extent)};
  }
  // Points outside the unit ball are redrawn, since the corners of the cube would otherwise be
  // favoured. Very short ones are redrawn because normalising them magnifies rounding.
  Vec3 RandomDirection() {
    Vec3 d;
    do {
      d = RandomPoint(1);
    } while (d.Length() < 0.1f || d.Length() > 1);
    return d.Normalized();
  }
  Quat RandomTurn() { return Quat::Euler(U(-180, 180), U(-180, 180), U(-180, 180)); }
  // These are the layers that the masks in DrawFilter tell apart; a new layer here needs a mask
  // there to matter.
  int RandomLayer() {
    static constexpr int kLayers[] = {0, 8, 9};
    return kLayers[rng() % 3];
  }

  std::vector<RefShape> parts;
  std::mt19937 rng;

 private:
  void BuildCompound() {
    GameObject* body = world.CreateObject("Compound");
    body->transform().SetPositionAndRotation(RandomPoint(3), RandomTurn());
    body->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
    auto* box = body->AddComponent<BoxCollider>();
    box->SetSize({1.2f, 0.4f, 0.8f});
    box->SetCenter({0.3f, 0, 0});
    GameObject* arm = world.CreateObject("Arm", body);
    // Arm and head sit on different layers, so one mask can accept part of the body and refuse the
    // rest: all but layer 9 keeps the arm and drops the head.
    arm->SetLayer(8);
    arm->transform().SetLocalPosition({-0.8f, 0.5f, 0});
    arm->transform().SetLocalRotation(Quat::Euler(0, 0, 40));
    auto* capsule = arm->AddComponent<CapsuleCollider>();
    capsule->SetRadius(0.25f);
    capsule->SetHeight(1.5f);
    GameObject* head = world.CreateObject("Head", body);
    head->SetLayer(9);
    head->transform().SetLocalPosition({0.4f, 0.7f, 0.2f});
    head->AddComponent<SphereCollider>()->SetRadius(0.35f);
  }

  void BuildMesh() {
    GameObject* floor = world.CreateObject("Terrain");
    floor->transform().SetPositionAndRotation({0, -5, 0}, Quat::Euler(0, U(-180, 180), 0));
    constexpr int kSide = 5;
    std::vector<Vec3> vertices;
    // A grid of 5 by 5 vertices, 3 apart, spans -6 to 6 on x and z, with heights varying by up to
    // 1 around the floor's origin.
    for (int i = 0; i < kSide; ++i)
      for (int j = 0; j < kSide; ++j)
        vertices.push_back({-6 + 3.0f * i, U(-1, 1), -6 + 3.0f * j});
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i + 1 < kSide; ++i)
      for (uint32_t j = 0; j + 1 < kSide; ++j) {
        // Each cell becomes two triangles, 32 in total. The first cell has v = 0 and gives 0, 1, 5
        // and 1, 6, 5, both wound so that the cross product of their edges points up.
        const uint32_t v = i * kSide + j;
        indices.insert(indices.end(), {v, v + 1, v + kSide, v + 1, v + kSide + 1, v + kSide});
      }
    // A fatal assertion needs a function returning void and cannot stand in a constructor. On
    // failure it leaves BuildMesh only, and the constructor carries on.
    ASSERT_TRUE(floor->AddComponent<MeshCollider>()->SetMesh(vertices, indices));
  }

  void AddParts(Collider& c) {
    const engine::Transform& t = c.transform();
    const Vec3 scale = t.lossyScale();
    // The values are positional and must follow the field order of RefShape. The centre goes
    // through the full transform, so parent, scale and rotation all move it.
    RefShape p{RefShape::Box,
               &c,
               MakeFrame(t.TransformPoint(c.center()), t.rotation()),
               0,
               0,
               1,
               {},
               {},
               {},
               {}};
    if (auto* box = dynamic_cast<BoxCollider*>(&c)) {
      p.half = ToD(engine::Scale(box->size(), scale)) * 0.5;
    } else if (auto* sphere = dynamic_cast<SphereCollider*>(&c)) {
      p.kind = RefShape::Ball;
      p.radius = sphere->radius() * std::max({scale.x, scale.y, scale.z});
    } else if (auto* capsule = dynamic_cast<CapsuleCollider*>(&c)) {
      p.kind = RefShape::Capsule;
      p.axis = capsule->direction();
      p.radius = capsule->radius() * scale.x;  // uniform scales only
      // The height counts the caps, so both radii come off before halving: height 2.5 with radius
      // 0.5 leaves 0.75. A height of 0.1 with radius 0.6 would be negative and becomes 0, a ball.
      p.halfHeight = std::max(0.0, capsule->height() * scale.x - 2 * p.radius) / 2;
    } else if (auto* mesh = dynamic_cast<MeshCollider*>(&c)) {
      p.kind = RefShape::Triangle;
      const auto& v = mesh->vertices();
      const auto& i = mesh->indices();
      // Each triangle is its own part in world space, all sharing one collider pointer, by which
      // Reference merges them again.
      for (size_t k = 0; k + 2 < i.size(); k += 3) {
        p.a = ToD(t.TransformPoint(v[i[k]]));
        p.b = ToD(t.TransformPoint(v[i[k + 1]]));
        p.c = ToD(t.TransformPoint(v[i[k + 2]]));
        parts.push_back(p);
      }
      return;
    }
    parts.push_back(p);
  }
};

// ---------------------------------------------------------------- queries and the comparison

struct Query {
  Vec3 origin;
  Vec3 direction;  // any length but zero
  float length;
  float radius;  // 0 for a ray
  // The outcome that the reference applies. It must agree with the mask and `triggers` handed to
  // the engine, so DrawFilter sets them together.
  Filter filter;
  QueryTriggerInteraction triggers;
};

/// The reference answer per collider: its nearest entry, or why it has none.
struct Expected {
  Collider* collider;
  Verdict verdict;
  std::vector<D3> normals;  // at the entry
};

// Folds the verdicts of all accepted parts into one per collider; colliders that are missed get no
// entry. The direction is normalised, so distances are in world units whatever its length.
std::vector<Expected> Reference(const RandomScene& s, const Query& q) {
  const D3 o = ToD(q.origin), d = Unit(ToD(q.direction));
  std::vector<Expected> out;
  for (const RefShape& p : s.parts) {
    if (!q.filter.Accepts(*p.collider)) continue;
    // A distance to a triangle never drops below zero, so with radius 0 Enter could only answer
    // Unsure; rays therefore use the exact crossing.
    Verdict v = p.kind == RefShape::Triangle && q.radius == 0 ? EnterTriangle(p, o, d, q.length)
                                                              : Enter(p, o, d, q.length, q.radius);
    if (v.kind == Verdict::Miss) continue;
    auto it = std::find_if(out.begin(), out.end(),
                           [&](const Expected& e) { return e.collider == p.collider; });
    if (it == out.end()) {
      // The Miss is a placeholder that the merge below always replaces, so it never reaches the
      // caller.
      out.push_back({p.collider, {Verdict::Miss, 0}, {}});
      it = out.end() - 1;
    }
    std::vector<D3> normals = v.kind == Verdict::Hit ? p.Normals(o + d * v.t) : std::vector<D3>{};
    // A mesh is hit on either face, with the normal of the face the query meets.
    std::erase_if(normals, [&](const D3& n) { return Dot(n, d) > 0; });
    // With a Hit at 4.0 on record, a Hit at 3.99 replaces it, one at 4.0004 only adds its normals,
    // and an Unsure at 4.0004 makes the entry Unsure. Anything more than 1e-3 further is ignored.
    Verdict& have = it->verdict;
    // Of a mesh's triangles the nearest entry counts; an undecided one nearer leaves it open.
    if (have.kind == Verdict::Miss || v.kind == Verdict::Inside ||
        (have.kind != Verdict::Inside && v.t < have.t - 1e-3)) {
      // Inside is final: no later part may overwrite it.
      if (have.kind != Verdict::Inside) {
        have = v;
        it->normals = normals;
      }
    } else if (v.kind == Verdict::Hit && have.kind == Verdict::Hit && v.t < have.t + 1e-3) {
      it->normals.insert(it->normals.end(), normals.begin(), normals.end());
    } else if (v.kind == Verdict::Unsure && have.kind == Verdict::Hit && v.t < have.t + 1e-3) {
      have.kind = Verdict::Unsure;
    }
  }
  return out;
}

constexpr float kDistanceTolerance = 1e-3f;
constexpr float kNormalTolerance = 1e-3f;  // 1 - cosine

std::string Describe(const Query& q) {
  std::ostringstream s;
  s << "from (" << q.origin.x << ", " << q.origin.y << ", " << q.origin.z << ") along ("
    << q.direction.x << ", " << q.direction.y << ", " << q.direction.z << ") for " << q.length
    << ", radius " << q.radius;
  return s.str();
}

// Hits, misses and open count queries, at most one of them per query. Insides counts colliders, so
// one query can add several, even when it is open.
struct Tally {
  int hits = 0, misses = 0, insides = 0, open = 0;
};

// One match is enough, as an edge or a seam has several right answers. The tolerance allows about
// 2.6 degrees; an empty list matches nothing.
bool NormalMatches(const Vec3& n, const std::vector<D3>& expected) {
  for (const D3& e : expected)
    if (Dot(ToD(n), e) > 1 - kNormalTolerance) return true;
  return false;
}

// The nearest hit (Raycast or SphereCast) and, for rays, every hit (RaycastAll).
void Compare(RandomScene& s, const Query& q, Tally& tally) {
  const std::vector<Expected> expected = Reference(s, q);
  const Expected* best = nullptr;
  double open = 1e30;
  for (const Expected& e : expected) {
    if (e.verdict.kind == Verdict::Inside) ++tally.insides;
    // Only Hit can become the best candidate; shapes the cast starts inside are counted and then
    // passed over.
    if (e.verdict.kind == Verdict::Unsure) open = std::min(open, e.verdict.t);
    if (e.verdict.kind == Verdict::Hit && (!best || e.verdict.t < best->verdict.t)) best = &e;
  }
  engine::PhysicsWorld& physics = s.physics();
  RaycastHit hit;
  const bool found = q.radius == 0 ? physics.Raycast(q.origin, q.direction, hit, q.length,
                                                     q.filter.mask, q.triggers)
                                   : physics.SphereCast(q.origin, q.radius, q.direction, hit,
                                                        q.length, q.filter.mask, q.triggers);
  SCOPED_TRACE(Describe(q));
  // With the best at 5.0, an undecided shape at 5.0005 leaves the nearest hit open, while one at
  // 5.1 cannot matter. Without a best, any undecided shape within the length leaves it open. The
  // RaycastAll checks further down still run, as they judge each collider by itself.
  if (open < (best ? best->verdict.t : q.length) + kDistanceTolerance) {
    ++tally.open;  // an undecided shape could be first
  } else if (!best) {
    ++tally.misses;
    EXPECT_FALSE(found) << "hit '" << hit.gameObject()->name() << "' at " << hit.distance;
  } else {
    ++tally.hits;
    EXPECT_TRUE(found) << "missed '" << best->collider->gameObject().name() << "' at "
                       << best->verdict.t;
    if (found) {
      // If the engine chose another collider of nearly the same distance, its own verdict is used,
      // so distance and normal are held against the right shape.
      const Expected* mine = best;
      for (const Expected& e : expected)  // a tie may go either way
        if (e.collider == hit.collider && e.verdict.kind == Verdict::Hit &&
            e.verdict.t < best->verdict.t + 2 * kDistanceTolerance)
          mine = &e;
      EXPECT_EQ(hit.collider, mine->collider)
          << "hit '" << hit.gameObject()->name() << "' at " << hit.distance << ", not '"
          << mine->collider->gameObject().name() << "' at " << mine->verdict.t;
      EXPECT_NEAR(hit.distance, mine->verdict.t, kDistanceTolerance) << hit.gameObject()->name();
      EXPECT_TRUE(NormalMatches(hit.normal, mine->normals))
          << "normal (" << hit.normal.x << ", " << hit.normal.y << ", " << hit.normal.z << ") on '"
          << hit.gameObject()->name() << "'";
      // The reported distance is how far the sphere's centre travels, so the contact lies one
      // radius back along the normal. For a ray the two points coincide.
      const D3 centre = ToD(q.origin) + Unit(ToD(q.direction)) * hit.distance;
      const D3 touch = centre - ToD(hit.normal) * q.radius;
      EXPECT_LT(Length(ToD(hit.point) - touch), kDistanceTolerance);
      EXPECT_EQ(hit.triangleIndex >= 0, dynamic_cast<MeshCollider*>(hit.collider) != nullptr);
    }
  }
  if (q.radius > 0) return;
  std::vector<RaycastHit> all;
  physics.RaycastAll(q.origin, q.direction, all, q.length, q.filter.mask, q.triggers);
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const RaycastHit& a, const RaycastHit& b) {
    return a.distance < b.distance;
  }));
  for (const Expected& e : expected) {
    if (e.verdict.kind == Verdict::Unsure) continue;
    auto it = std::find_if(all.begin(), all.end(),
                           [&](const RaycastHit& h) { return h.collider == e.collider; });
    const std::string name = e.collider->gameObject().name();
    // With Unsure skipped and Miss never stored, what remains here besides Hit is Inside.
    if (e.verdict.kind != Verdict::Hit) {
      EXPECT_EQ(it, all.end()) << "listed '" << name << "', which it starts inside";
    } else if (it == all.end()) {
      ADD_FAILURE() << "did not list '" << name << "' at " << e.verdict.t;
    } else {
      EXPECT_NEAR(it->distance, e.verdict.t, kDistanceTolerance) << name;
      EXPECT_TRUE(NormalMatches(it->normal, e.normals)) << name;
    }
  }
  // The reverse direction: a listed collider must pass the filter and have some verdict. One that
  // the reference calls a miss is absent from `expected` and fails.
  for (const RaycastHit& h : all) {
    EXPECT_TRUE(q.filter.Accepts(*h.collider)) << "listed '" << h.gameObject()->name() << "'";
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                            [&](const Expected& e) { return e.collider == h.collider; }))
        << "listed '" << h.gameObject()->name() << "', which the ray misses";
  }
}

// Masks and trigger switches drawn for each query: every layer, one, two, all but one.
void DrawFilter(RandomScene& s, Query& q) {
  static constexpr uint32_t kMasks[] = {engine::kAllLayers, 1u << 0, (1u << 8) | (1u << 9),
                                        ~(1u << 9)};
  q.filter.mask = kMasks[s.rng() % 4];
  static constexpr QueryTriggerInteraction kModes[] = {QueryTriggerInteraction::Collide,
                                                       QueryTriggerInteraction::Ignore,
                                                       QueryTriggerInteraction::UseGlobal};
  q.triggers = kModes[s.rng() % 3];
  q.filter.triggers =
      q.triggers == QueryTriggerInteraction::Collide ||
      (q.triggers == QueryTriggerInteraction::UseGlobal && s.physics().queriesHitTriggers());
}

// Redraws until a solid comes up; 17 of the 49 parts are solids. The reference points into the
// scene's parts, which stay unchanged after construction.
const RefShape& SolidShape(RandomScene& s) {
  for (;;) {
    const RefShape& p = s.parts[s.rng() % s.parts.size()];
    if (p.kind != RefShape::Triangle) return p;
  }
}

// Any unit vector at right angles to d.
D3 Across(RandomScene& s, const D3& d) {
  for (;;) {
    const D3 r = ToD(s.RandomDirection());
    // Removing the share along d needs d to be a unit vector. Nearly parallel draws leave too
    // short a remainder for an accurate direction and are redrawn.
    const D3 u = r - d * Dot(r, d);
    if (Length(u) > 0.1) return Unit(u);
  }
}

// Lines that run just inside or just outside a shape's supporting plane.
float Offset(RandomScene& s) {
  // All are at least ten times kMargin, so the reference can still decide. On a ball of radius 1,
  // passing 1e-3 below the tangent gives an entry slope of about -0.045, steeper than the -0.02
  // that Enter requires.
  static constexpr float kOffsets[] = {-1e-2f, -1e-3f, 1e-3f, 1e-2f};
  return kOffsets[s.rng() % 4];
}

TEST(QueryReferenceTest, CastsMatchTheExactShapes) {
  struct Case {
    const char* name;
    std::function<void(RandomScene&, Query&)> make;
  };
  const Case cases[] = {
      {"anywhere",
       [](RandomScene& s, Query& q) {
         q.origin = s.RandomPoint(6);
         // The direction is deliberately not a unit vector, so a query that measured in multiples
         // of it would report wrong distances.
         q.direction = s.RandomDirection() * s.U(0.5f, 3);
       }},
      {"from inside a shape",
       [](RandomScene& s, Query& q) {
         const RefShape& p = SolidShape(s);
         // The factor 0.95 keeps the start clear of the surface. The thinnest box has a half
         // extent of 0.2 * 0.5 / 2 = 0.05, which leaves 0.0025, well above kMargin.
         D3 local = ToD(s.RandomPoint(1)) * 0.95;
         if (p.kind == RefShape::Box)
           local = {local.x * p.half.x, local.y * p.half.y, local.z * p.half.z};
         else
           local = Unit(local) * (p.radius * s.U(0, 0.95f));
         if (p.kind == RefShape::Capsule) local[p.axis] += p.halfHeight * s.U(-1, 1);
         q.origin = ToF(p.frame.origin + p.frame.ToWorldDir(local));
         q.direction = s.RandomDirection();
       }},
      {"grazing a shape",
       [](RandomScene& s, Query& q) {
         const RefShape& p = SolidShape(s);
         const D3 d = ToD(s.RandomDirection());
         const D3 u = Across(s, d);
         // The supporting plane across u, moved out by the cast's radius and then by the small
         // offset. As d is at right angles to u, the whole path stays in that plane.
         const double level = p.Support(u) + q.radius + Offset(s);
         const D3 onPlane = p.frame.origin + u * (level - Dot(p.frame.origin, u));
         q.origin = ToF(onPlane - d * s.U(3, 5));
         q.direction = ToF(d);
       }},
      {"along a face of a box",
       [](RandomScene& s, Query& q) {
         // A pointer, because a reference could not be pointed at another part in the loop below.
         const RefShape* p = &SolidShape(s);
         while (p->kind != RefShape::Box)
           p = &SolidShape(s);
         const int axis = static_cast<int>(s.rng() % 3);
         const D3 u = p->frame.axes[axis] * (s.rng() % 2 ? 1.0 : -1.0);
         const D3 d = Across(s, u);
         const double level = p->Support(u) + q.radius + Offset(s);
         // The sideways shift stays within the plane and varies which part of the face the path
         // runs along, including past its rim.
         const D3 onPlane = p->frame.origin + u * (level - Dot(p->frame.origin, u)) +
                            Across(s, u) * s.U(-0.5f, 0.5f);
         q.origin = ToF(onPlane - d * s.U(2, 4));
         q.direction = ToF(d);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tally tally;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      RandomScene scene(seed);
      for (int i = 0; i < 150; ++i) {
        Query q;
        // Rays and spheres alternate. The radius has to be set before `make`, which reads it to
        // place the grazing paths.
        q.radius = i % 2 ? scene.U(0.05f, 0.6f) : 0;
        q.length = scene.U(1, 10);
        c.make(scene, q);
        DrawFilter(scene, q);
        Compare(scene, q, tally);
      }
    }
    // The draw has to reach the cases it is here for.
    EXPECT_GT(tally.hits, tally.open);
    EXPECT_GT(tally.misses + tally.insides, 0);
  }
}

}  // namespace
}  // namespace physicstest
