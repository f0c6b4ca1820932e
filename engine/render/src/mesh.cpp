#include <engine/render/mesh.h>

#include <cmath>
#include <limits>

namespace engine {

const char* MeshKindName(MeshKind kind) {
  switch (kind) {
    case MeshKind::Box:
      return "Box";
    case MeshKind::Plane:
      return "Plane";
    case MeshKind::Cylinder:
      return "Cylinder";
    case MeshKind::Capsule:
      return "Capsule";
    case MeshKind::Sphere:
      return "Sphere";
  }
  return "";
}

namespace render {

// ---------------------------------------------------------------- matrices

Mat4 Mat4::operator*(const Mat4& o) const {
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k)
        s += at(row, k) * o.at(k, c);
      r.at(row, c) = s;
    }
  return r;
}

Vec4 Mat4::operator*(const Vec4& v) const {
  return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z + at(0, 3) * v.w,
          at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z + at(1, 3) * v.w,
          at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z + at(2, 3) * v.w,
          at(3, 0) * v.x + at(3, 1) * v.y + at(3, 2) * v.z + at(3, 3) * v.w};
}

Vec3 Mat4::TransformPoint(const Vec3& p) const {
  Vec4 r = *this * Vec4{p.x, p.y, p.z, 1};
  float w = std::fabs(r.w) > 1e-12f ? r.w : 1.0f;
  return {r.x / w, r.y / w, r.z / w};
}

Vec3 Mat4::TransformDirection(const Vec3& d) const {
  Vec4 r = *this * Vec4{d.x, d.y, d.z, 0};
  return {r.x, r.y, r.z};
}

Mat4 Mat4::NormalMatrix() const {
  // Cofactors of the 3x3 are the inverse transpose times the determinant; normals get
  // normalised in the shader, so the determinant's size does not matter, only its sign.
  auto a = [&](int r, int c) { return at(r, c); };
  Mat4 n;
  n.at(0, 0) = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
  n.at(0, 1) = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
  n.at(0, 2) = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
  n.at(1, 0) = a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2);
  n.at(1, 1) = a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0);
  n.at(1, 2) = a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1);
  n.at(2, 0) = a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1);
  n.at(2, 1) = a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2);
  n.at(2, 2) = a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0);
  float det = a(0, 0) * n.at(0, 0) + a(0, 1) * n.at(0, 1) + a(0, 2) * n.at(0, 2);
  if (det < 0)
    for (float& v : n.m)
      v = -v;
  n.at(3, 3) = 1;
  return n;
}

Mat4 Mat4::Translation(const Vec3& t) {
  Mat4 r;
  r.at(0, 3) = t.x;
  r.at(1, 3) = t.y;
  r.at(2, 3) = t.z;
  return r;
}

Mat4 Mat4::TRS(const Vec3& t, const Quat& q, const Vec3& s) {
  Vec3 x = q * Vec3{s.x, 0, 0}, y = q * Vec3{0, s.y, 0}, z = q * Vec3{0, 0, s.z};
  Mat4 r;
  r.m = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, t.x, t.y, t.z, 1};
  return r;
}

Mat4 Mat4::Perspective(float fovy, float aspect, float n, float f) {
  float t = 1.0f / std::tan(std::clamp(fovy, 1.0f, 179.0f) * kDeg2Rad * 0.5f);
  if (!(aspect > 1e-3f)) aspect = 1;
  if (!(n > 0)) n = 0.01f;
  if (!(f > n)) f = n + 1;
  Mat4 r;
  r.m = {};
  r.at(0, 0) = t / aspect;
  r.at(1, 1) = t;
  r.at(2, 2) = (f + n) / (n - f);
  r.at(2, 3) = 2 * f * n / (n - f);
  r.at(3, 2) = -1;
  return r;
}

Mat4 Mat4::Ortho(float l, float rt, float b, float t, float n, float f) {
  Mat4 r;
  r.at(0, 0) = 2 / (rt - l);
  r.at(1, 1) = 2 / (t - b);
  r.at(2, 2) = -2 / (f - n);
  r.at(0, 3) = -(rt + l) / (rt - l);
  r.at(1, 3) = -(t + b) / (t - b);
  r.at(2, 3) = -(f + n) / (f - n);
  return r;
}

Mat4 Mat4::View(const Vec3& position, const Quat& rotation) {
  // Inverse of the eye's rotation and translation, then z flipped: the engine's eye looks
  // along +z, GL's along -z.
  Quat inv = rotation.Normalized().Conjugate();
  Vec3 x = inv * Vec3::Right(), y = inv * Vec3::Up(), z = inv * Vec3::Forward();
  Vec3 t = inv * (-position);
  Mat4 r;
  r.m = {x.x, x.y, -x.z, 0, y.x, y.y, -y.z, 0, z.x, z.y, -z.z, 0, t.x, t.y, -t.z, 1};
  return r;
}

// ---------------------------------------------------------------- mesh building

namespace {

uint32_t AddVertex(MeshData& m, Vec3 p, Vec3 n) {
  m.vertices.push_back({p, n.Normalized(), 0, 0});
  return static_cast<uint32_t>(m.vertices.size() - 1);
}

// Adds a triangle wound outward (as the vertex normals say); drops degenerate ones, which
// the poles of a sphere produce.
void AddTriangle(MeshData& m, uint32_t a, uint32_t b, uint32_t c) {
  const Vertex &va = m.vertices[a], &vb = m.vertices[b], &vc = m.vertices[c];
  Vec3 cross = Cross(vb.position - va.position, vc.position - va.position);
  if (cross.SqrLength() < 1e-14f) return;
  if (Dot(cross, va.normal + vb.normal + vc.normal) < 0) std::swap(b, c);
  m.indices.insert(m.indices.end(), {a, b, c});
}

void AddQuad(MeshData& m, Vec3 center, Vec3 u, Vec3 v) {
  Vec3 n = Cross(u, v);
  uint32_t i0 = AddVertex(m, center - u * 0.5f - v * 0.5f, n);
  uint32_t i1 = AddVertex(m, center + u * 0.5f - v * 0.5f, n);
  uint32_t i2 = AddVertex(m, center + u * 0.5f + v * 0.5f, n);
  uint32_t i3 = AddVertex(m, center - u * 0.5f + v * 0.5f, n);
  AddTriangle(m, i0, i1, i2);
  AddTriangle(m, i0, i2, i3);
}

// Rings of a sphere of radius 0.5 from the top pole down; rings in the upper half are raised
// by `stretch` and those in the lower half lowered, which makes a capsule.
MeshData RingSphere(int segments, int halfRings, float stretch) {
  segments = std::max(segments, 3);
  halfRings = std::max(halfRings, 2);
  MeshData m;
  std::vector<std::vector<uint32_t>> rings;
  auto addRing = [&](float phi, float yOffset) {
    std::vector<uint32_t> ring;
    for (int j = 0; j <= segments; ++j) {
      float theta = 2 * kPi * static_cast<float>(j) / static_cast<float>(segments);
      Vec3 n{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
      ring.push_back(AddVertex(m, n * 0.5f + Vec3{0, yOffset, 0}, n));
    }
    rings.push_back(std::move(ring));
  };
  for (int k = 0; k <= halfRings; ++k)
    addRing(0.5f * kPi * static_cast<float>(k) / static_cast<float>(halfRings), stretch);
  for (int k = halfRings; k <= 2 * halfRings; ++k)
    addRing(0.5f * kPi * static_cast<float>(k) / static_cast<float>(halfRings), -stretch);
  for (size_t r = 0; r + 1 < rings.size(); ++r)
    for (int j = 0; j < segments; ++j) {
      uint32_t a = rings[r][j], b = rings[r + 1][j], c = rings[r + 1][j + 1], d = rings[r][j + 1];
      AddTriangle(m, a, b, c);
      AddTriangle(m, a, c, d);
    }
  return m;
}

void Append(MeshData& out, const MeshData& part, const Mat4& transform, HumanBodyBones bone,
            MaterialSlot slot) {
  Mat4 normals = transform.NormalMatrix();
  uint32_t base = static_cast<uint32_t>(out.vertices.size());
  for (const Vertex& v : part.vertices)
    out.vertices.push_back({transform.TransformPoint(v.position),
                            normals.TransformDirection(v.normal).Normalized(),
                            static_cast<float>(BoneIndex(bone)), static_cast<float>(slot)});
  for (uint32_t i : part.indices)
    out.indices.push_back(base + i);
}

}  // namespace

MeshData MakeBox() {
  MeshData m;
  const Vec3 X = Vec3::Right(), Y = Vec3::Up(), Z = Vec3::Forward();
  AddQuad(m, X * 0.5f, Y, Z);
  AddQuad(m, -X * 0.5f, Z, Y);
  AddQuad(m, Y * 0.5f, Z, X);
  AddQuad(m, -Y * 0.5f, X, Z);
  AddQuad(m, Z * 0.5f, X, Y);
  AddQuad(m, -Z * 0.5f, Y, X);
  return m;
}

MeshData MakePlane() {
  MeshData m;
  AddQuad(m, {}, Vec3::Forward(), Vec3::Right());
  return m;
}

MeshData MakeCylinder(int segments) {
  segments = std::max(segments, 3);
  MeshData m;
  uint32_t top = AddVertex(m, {0, 0.5f, 0}, Vec3::Up());
  uint32_t bottom = AddVertex(m, {0, -0.5f, 0}, -Vec3::Up());
  std::vector<uint32_t> sideTop, sideBottom, capTop, capBottom;
  for (int j = 0; j <= segments; ++j) {
    float theta = 2 * kPi * static_cast<float>(j) / static_cast<float>(segments);
    Vec3 radial{std::cos(theta), 0, std::sin(theta)};
    Vec3 rim = radial * 0.5f;
    sideTop.push_back(AddVertex(m, rim + Vec3{0, 0.5f, 0}, radial));
    sideBottom.push_back(AddVertex(m, rim - Vec3{0, 0.5f, 0}, radial));
    capTop.push_back(AddVertex(m, rim + Vec3{0, 0.5f, 0}, Vec3::Up()));
    capBottom.push_back(AddVertex(m, rim - Vec3{0, 0.5f, 0}, -Vec3::Up()));
  }
  for (int j = 0; j < segments; ++j) {
    AddTriangle(m, sideTop[j], sideBottom[j], sideBottom[j + 1]);
    AddTriangle(m, sideTop[j], sideBottom[j + 1], sideTop[j + 1]);
    AddTriangle(m, top, capTop[j], capTop[j + 1]);
    AddTriangle(m, bottom, capBottom[j], capBottom[j + 1]);
  }
  return m;
}

MeshData MakeCapsule(float height, int segments, int capRings) {
  if (!std::isfinite(height)) height = 1;
  return RingSphere(segments, capRings, std::max(0.0f, height * 0.5f - 0.5f));
}

MeshData MakeSphere(int segments, int rings) {
  return RingSphere(segments, std::max(rings / 2, 2), 0);
}

MeshData MakeHumanoidMesh(const Avatar& avatar) {
  using B = HumanBodyBones;
  const float s = avatar.scale();
  auto at = [&](B b) { return avatar.bindModel(b).position; };
  MeshData out;
  const MeshData box = MakeBox(), sphere = MakeSphere(16, 10);

  auto addBox = [&](B bone, MaterialSlot slot, Vec3 center, Vec3 size) {
    Append(out, box, Mat4::TRS(center, Quat::Identity(), size), bone, slot);
  };
  auto addSphere = [&](B bone, MaterialSlot slot, Vec3 center, float diameter) {
    Append(out, sphere, Mat4::TRS(center, Quat::Identity(), Vec3::One() * diameter), bone, slot);
  };
  // A limb from joint to joint, rounded past both ends by its radius.
  auto addLimb = [&](B bone, MaterialSlot slot, Vec3 from, Vec3 to, float radius) {
    Vec3 d = to - from;
    float len = d.Length();
    if (len < 1e-4f) return;
    float diameter = 2 * radius * s;
    MeshData cap = MakeCapsule(len / diameter + 1, 12, 4);
    Quat r = Quat::FromToRotation(Vec3::Up(), d / len);
    Append(out, cap, Mat4::TRS((from + to) * 0.5f, r, Vec3::One() * diameter), bone, slot);
  };

  const Vec3 up{0, 1, 0};
  addBox(B::Hips, MaterialSlot::Clothes, at(B::Hips) + up * (0.02f * s),
         Vec3{0.32f, 0.18f, 0.2f} * s);
  {
    Vec3 a = at(B::Spine), b = at(B::Chest);
    addBox(B::Spine, MaterialSlot::Clothes, (a + b) * 0.5f,
           Vec3{0.31f * s, (b - a).Length() + 0.04f * s, 0.19f * s});
  }
  {
    Vec3 a = at(B::Chest), b = at(B::Neck);
    addBox(B::Chest, MaterialSlot::Clothes, (a + b) * 0.5f,
           Vec3{0.38f * s, (b - a).Length() + 0.02f * s, 0.21f * s});
  }
  addLimb(B::Neck, MaterialSlot::Skin, at(B::Neck), at(B::Head), 0.05f);
  const Vec3 head = at(B::Head) + up * (0.1f * s);
  addSphere(B::Head, MaterialSlot::Skin, head, 0.23f * s);
  addBox(B::Head, MaterialSlot::Trim, head + Vec3{0, 0.075f, -0.015f} * s,
         Vec3{0.2f, 0.06f, 0.2f} * s);  // hair, so the head reads from behind
  addBox(B::Head, MaterialSlot::Skin, head + Vec3{0, -0.005f, 0.115f} * s,
         Vec3{0.04f, 0.05f, 0.04f} * s);  // nose, so the facing reads

  struct Arm {
    B shoulder, upper, lower, hand;
  };
  for (Arm a : {Arm{B::LeftShoulder, B::LeftUpperArm, B::LeftLowerArm, B::LeftHand},
                Arm{B::RightShoulder, B::RightUpperArm, B::RightLowerArm, B::RightHand}}) {
    addLimb(a.shoulder, MaterialSlot::Clothes, at(a.shoulder), at(a.upper), 0.06f);
    addLimb(a.upper, MaterialSlot::Clothes, at(a.upper), at(a.lower), 0.055f);
    addLimb(a.lower, MaterialSlot::Skin, at(a.lower), at(a.hand), 0.045f);
    Vec3 dir = (at(a.hand) - at(a.lower)).Normalized();
    addSphere(a.hand, MaterialSlot::Skin, at(a.hand) + dir * (0.05f * s), 0.1f * s);
  }
  struct Leg {
    B upper, lower, foot, toes;
  };
  for (Leg l : {Leg{B::LeftUpperLeg, B::LeftLowerLeg, B::LeftFoot, B::LeftToes},
                Leg{B::RightUpperLeg, B::RightLowerLeg, B::RightFoot, B::RightToes}}) {
    addLimb(l.upper, MaterialSlot::Clothes, at(l.upper), at(l.lower), 0.075f);
    addLimb(l.lower, MaterialSlot::Clothes, at(l.lower), at(l.foot), 0.06f);
    Vec3 a = at(l.foot), b = at(l.toes);
    Vec3 c = (a + b) * 0.5f;
    addBox(l.foot, MaterialSlot::Trim, Vec3{c.x, b.y + 0.035f * s, c.z + 0.02f * s},
           Vec3{0.11f, 0.08f, 0.26f} * s);
  }
  return out;
}

// ---------------------------------------------------------------- bounds and culling

Aabb BoundsOf(const MeshData& mesh) {
  if (mesh.vertices.empty()) return {};
  constexpr float inf = std::numeric_limits<float>::infinity();
  Aabb b{{inf, inf, inf}, {-inf, -inf, -inf}};
  for (const Vertex& v : mesh.vertices) {
    b.min = {std::min(b.min.x, v.position.x), std::min(b.min.y, v.position.y),
             std::min(b.min.z, v.position.z)};
    b.max = {std::max(b.max.x, v.position.x), std::max(b.max.y, v.position.y),
             std::max(b.max.z, v.position.z)};
  }
  return b;
}

Aabb TransformAabb(const Aabb& box, const Mat4& t) {
  // Arvo's method: the new extents are the absolute matrix times the old ones.
  Vec3 c = t.TransformPoint(box.center());
  Vec3 e = box.extents();
  Vec3 ne{std::fabs(t.at(0, 0)) * e.x + std::fabs(t.at(0, 1)) * e.y + std::fabs(t.at(0, 2)) * e.z,
          std::fabs(t.at(1, 0)) * e.x + std::fabs(t.at(1, 1)) * e.y + std::fabs(t.at(1, 2)) * e.z,
          std::fabs(t.at(2, 0)) * e.x + std::fabs(t.at(2, 1)) * e.y + std::fabs(t.at(2, 2)) * e.z};
  return {c - ne, c + ne};
}

Frustum Frustum::FromViewProjection(const Mat4& vp) {
  auto row = [&](int r) { return Vec4{vp.at(r, 0), vp.at(r, 1), vp.at(r, 2), vp.at(r, 3)}; };
  Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  auto add = [](Vec4 a, Vec4 b, float s) {
    return Vec4{a.x + s * b.x, a.y + s * b.y, a.z + s * b.z, a.w + s * b.w};
  };
  Frustum f;
  f.planes_ = {add(r3, r0, 1),  add(r3, r0, -1), add(r3, r1, 1),
               add(r3, r1, -1), add(r3, r2, 1),  add(r3, r2, -1)};
  for (Vec4& p : f.planes_) {
    float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    if (len > 1e-12f) p = {p.x / len, p.y / len, p.z / len, p.w / len};
  }
  return f;
}

bool Frustum::Intersects(const Aabb& b) const {
  for (const Vec4& p : planes_) {
    // The corner furthest along the plane's normal.
    Vec3 v{p.x >= 0 ? b.max.x : b.min.x, p.y >= 0 ? b.max.y : b.min.y,
           p.z >= 0 ? b.max.z : b.min.z};
    if (p.x * v.x + p.y * v.y + p.z * v.z + p.w < 0) return false;
  }
  return true;
}

bool Frustum::Intersects(const Vec3& c, float radius) const {
  for (const Vec4& p : planes_)
    if (p.x * c.x + p.y * c.y + p.z * c.z + p.w < -radius) return false;
  return true;
}

}  // namespace render
}  // namespace engine
