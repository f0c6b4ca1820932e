/*
 * Builds triangle meshes for the renderer and supplies the matrix and culling maths that go with
 * them. Round and box shapes start as unit solids centred on the origin, which Append and
 * PropBuilder::Part scale, turn and move into place, so a humanoid or a prop is a set of separate
 * parts and not one skin. Winding is settled in AddTriangle from the vertex normals, which must
 * therefore point outward before a triangle is added. Matrices are stored by columns and act on
 * column vectors, with clip depth from -1 to 1 as in OpenGL. No state is kept between calls.
 */
#include <engine/render/mesh.h>

#include <algorithm>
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
    case MeshKind::CellBars:
      return "CellBars";
    case MeshKind::Bed:
      return "Bed";
    case MeshKind::Door:
      return "Door";
    case MeshKind::Fence:
      return "Fence";
    case MeshKind::SecurityCamera:
      return "SecurityCamera";
    case MeshKind::Keypad:
      return "Keypad";
    case MeshKind::Table:
      return "Table";
    case MeshKind::Bench:
      return "Bench";
    case MeshKind::Helicopter:
      return "Helicopter";
    case MeshKind::Arrow:
      return "Arrow";
  }
  return "";
}

// Tries the kinds in turn, so the enum values must run from 0 to kMeshKindCount - 1 without gaps.
// Matching is exact, capitals included. A kind left out of MeshKindName's switch would have the
// empty name and be found by an empty string.
std::optional<MeshKind> MeshKindFromName(std::string_view name) {
  for (int k = 0; k < kMeshKindCount; ++k)
    if (name == MeshKindName(static_cast<MeshKind>(k))) return static_cast<MeshKind>(k);
  return std::nullopt;
}

namespace render {

// ---------------------------------------------------------------- matrices

Mat4 Mat4::operator*(const Mat4& o) const {
  // Cell (row, c) is a row of this matrix times a column of o, so in A * B a point goes through B
  // first.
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
  // Dividing by w makes projective matrices work as well. Where w is almost 0 the result would
  // blow up, so the point is left undivided.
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
  // For scale (2, 1, 1) the cofactors are (1, 2, 2) on the diagonal, so the normal (1, 1, 0) turns
  // to (1, 2, 0) and stays square to the stretched surface. Nothing is divided, so a scale of 0
  // brings no infinities.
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
  // Mirroring makes the determinant negative, and the cofactors then point the wrong way. For
  // scale (-1, 1, 1) they are (1, -1, -1), and the flip gives (-1, 1, 1).
  if (det < 0)
    for (float& v : n.m)
      v = -v;
  // Set last, because the loop above negates this cell too.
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

// The first three columns are the rotated axes times their scale, so a point is scaled, then
// turned, then moved.
Mat4 Mat4::TRS(const Vec3& t, const Quat& q, const Vec3& s) {
  Vec3 x = q * Vec3{s.x, 0, 0}, y = q * Vec3{0, s.y, 0}, z = q * Vec3{0, 0, s.z};
  Mat4 r;
  r.m = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, t.x, t.y, t.z, 1};
  return r;
}

// Takes the full vertical angle in degrees and two positive distances. Unusable distances and
// aspects are replaced without a report, and the tests are written as !(x > limit) so that NaN
// fails them too. The eye looks along -z: a point at z = -n lands on depth -1 and one at z = -f on
// 1.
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

// Keeps w at 1, so nothing shrinks with distance. The bounds of each pair must differ, since their
// difference is a divisor. Cells not written here rely on a new Mat4 being the identity.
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

// Bone and material slot start at 0; Append writes the real ones when a part joins a humanoid.
uint32_t AddVertex(MeshData& m, Vec3 p, Vec3 n, float u = 0, float v = 0) {
  m.vertices.push_back({p, n.Normalized(), 0, 0, u, v});
  return static_cast<uint32_t>(m.vertices.size() - 1);
}

// Adds a triangle wound outward (as the vertex normals say); drops degenerate ones, which
// the poles of a sphere produce.
void AddTriangle(MeshData& m, uint32_t a, uint32_t b, uint32_t c) {
  const Vertex &va = m.vertices[a], &vb = m.vertices[b], &vc = m.vertices[c];
  Vec3 cross = Cross(vb.position - va.position, vc.position - va.position);
  // The cross product is twice the area long, so this drops triangles with an area below about
  // 5e-8.
  if (cross.SqrLength() < 1e-14f) return;
  // Corners may come in either order: if the face looks against the sum of its vertex normals, two
  // of them are swapped.
  if (Dot(cross, va.normal + vb.normal + vc.normal) < 0) std::swap(b, c);
  m.indices.insert(m.indices.end(), {a, b, c});
}

// u and v are whole edges and the face looks along u x v, so exchanging them turns the quad over.
// MakeBox uses this for its opposite sides.
void AddQuad(MeshData& m, Vec3 center, Vec3 u, Vec3 v) {
  Vec3 n = Cross(u, v);
  uint32_t i0 = AddVertex(m, center - u * 0.5f - v * 0.5f, n, 0, 0);
  uint32_t i1 = AddVertex(m, center + u * 0.5f - v * 0.5f, n, 1, 0);
  uint32_t i2 = AddVertex(m, center + u * 0.5f + v * 0.5f, n, 1, 1);
  uint32_t i3 = AddVertex(m, center - u * 0.5f + v * 0.5f, n, 0, 1);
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
    // One vertex more than there are segments: the first and last share a place but carry u = 0
    // and u = 1. With a shared vertex the texture would run backwards across the last strip.
    for (int j = 0; j <= segments; ++j) {
      float theta = 2 * kPi * static_cast<float>(j) / static_cast<float>(segments);
      Vec3 n{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
      ring.push_back(AddVertex(m, n * 0.5f + Vec3{0, yOffset, 0}, n,
                               static_cast<float>(j) / static_cast<float>(segments),
                               std::clamp(1 - phi / kPi, 0.0f, 1.0f)));
    }
    rings.push_back(std::move(ring));
  };
  for (int k = 0; k <= halfRings; ++k)
    addRing(0.5f * kPi * static_cast<float>(k) / static_cast<float>(halfRings), stretch);
  // The equator is added a second time, lowered instead of raised, and the band between the two
  // copies is the capsule's straight wall. With stretch 0 that band has no area and AddTriangle
  // drops it, so MakeSphere(16, 10) ends up with 10 bands and 288 triangles.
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

// Ties the whole part to one bone, so it moves rigidly. The base index has to be read before the
// new vertices go in, or the part's triangles would point past their own vertices.
void Append(MeshData& out, const MeshData& part, const Mat4& transform, HumanBodyBones bone,
            MaterialSlot slot) {
  Mat4 normals = transform.NormalMatrix();
  uint32_t base = static_cast<uint32_t>(out.vertices.size());
  for (const Vertex& v : part.vertices)
    out.vertices.push_back(
        {transform.TransformPoint(v.position), normals.TransformDirection(v.normal).Normalized(),
         static_cast<float>(BoneIndex(bone)), static_cast<float>(slot), v.u, v.v});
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

// A single square in the xz plane. Forward x Right is Up, so it faces upwards and has no
// underside.
MeshData MakePlane() {
  MeshData m;
  AddQuad(m, {}, Vec3::Forward(), Vec3::Right());
  return m;
}

MeshData MakeCylinder(int segments) {
  segments = std::max(segments, 3);
  MeshData m;
  uint32_t top = AddVertex(m, {0, 0.5f, 0}, Vec3::Up(), 0.5f, 0.5f);
  uint32_t bottom = AddVertex(m, {0, -0.5f, 0}, -Vec3::Up(), 0.5f, 0.5f);
  std::vector<uint32_t> sideTop, sideBottom, capTop, capBottom;
  // Rim points are stored separately for wall and cap, because a vertex holds one normal and a
  // shared one would shade the sharp edge as if it were round.
  for (int j = 0; j <= segments; ++j) {
    float theta = 2 * kPi * static_cast<float>(j) / static_cast<float>(segments);
    Vec3 radial{std::cos(theta), 0, std::sin(theta)};
    Vec3 rim = radial * 0.5f;
    float u = static_cast<float>(j) / static_cast<float>(segments);
    float cu = 0.5f + rim.x, cv = 0.5f + rim.z;  // caps map straight down onto the square
    sideTop.push_back(AddVertex(m, rim + Vec3{0, 0.5f, 0}, radial, u, 1));
    sideBottom.push_back(AddVertex(m, rim - Vec3{0, 0.5f, 0}, radial, u, 0));
    capTop.push_back(AddVertex(m, rim + Vec3{0, 0.5f, 0}, Vec3::Up(), cu, cv));
    capBottom.push_back(AddVertex(m, rim - Vec3{0, 0.5f, 0}, -Vec3::Up(), cu, cv));
  }
  for (int j = 0; j < segments; ++j) {
    AddTriangle(m, sideTop[j], sideBottom[j], sideBottom[j + 1]);
    AddTriangle(m, sideTop[j], sideBottom[j + 1], sideTop[j + 1]);
    AddTriangle(m, top, capTop[j], capTop[j + 1]);
    AddTriangle(m, bottom, capBottom[j], capBottom[j + 1]);
  }
  return m;
}

// The height is the total length counted in diameters, for a radius of 0.5. Height 3 gives a
// stretch of 1 and so 2 * (1 + 0.5) = 3 from end to end; a height of 1 or less gives a plain
// sphere.
MeshData MakeCapsule(float height, int segments, int capRings) {
  if (!std::isfinite(height)) height = 1;
  return RingSphere(segments, capRings, std::max(0.0f, height * 0.5f - 0.5f));
}

// Rings are counted from pole to pole and halved for RingSphere, so an odd number is rounded down
// and anything below 4 acts as 4.
MeshData MakeSphere(int segments, int rings) {
  return RingSphere(segments, std::max(rings / 2, 2), 0);
}

// Assembles a figure in the avatar's bind pose, each part fixed to one bone. Joint positions come
// from the avatar, while thicknesses are numbers for scale 1. addBox and addSphere expect sizes
// already multiplied by s, but addLimb multiplies its radius itself.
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
    // Joints in the same place give no direction for the capsule, so the limb is left out.
    if (len < 1e-4f) return;
    float diameter = 2 * radius * s;
    // Length in diameters, plus one for the two rounded ends. At s = 1, radius 0.05 and length 0.2
    // give 0.2 / 0.1 + 1 = 3; scaled by 0.1 that is 0.3, the limb plus 0.05 past each joint. The
    // scale must be uniform to keep the ends round.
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
  // The offset of 0.115 equals the head's radius, so half of this box stands out from the sphere.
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
    // The centre lies 0.05 beyond the wrist and the radius is 0.05 too, so the hand begins at the
    // joint.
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
    // The height follows the toe joint and not the ankle: at scale 1 the box runs from 0.005 below
    // it to 0.075 above, and stays level however the foot slopes.
    addBox(l.foot, MaterialSlot::Trim, Vec3{c.x, b.y + 0.035f * s, c.z + 0.02f * s},
           Vec3{0.11f, 0.08f, 0.26f} * s);
  }
  return out;
}

// ---------------------------------------------------------------- props

namespace {

// Parts are closed unit meshes placed by a transform, so a prop is a union of closed solids.
class PropBuilder {
 public:
  // Works like Append with bone and slot 0. The transform must not mirror: the normals would still
  // come out right, but the index order is copied as it is, so the triangles would face inward.
  void Part(const MeshData& unit, const Mat4& transform) {
    Mat4 normals = transform.NormalMatrix();
    uint32_t base = static_cast<uint32_t>(out.vertices.size());
    for (const Vertex& v : unit.vertices)
      out.vertices.push_back({transform.TransformPoint(v.position),
                              normals.TransformDirection(v.normal).Normalized(), 0, 0, v.u, v.v});
    for (uint32_t i : unit.indices)
      out.indices.push_back(base + i);
  }
  /// An axis-aligned box between two corners.
  void Box(Vec3 lo, Vec3 hi) { Part(box_, Mat4::TRS((lo + hi) * 0.5f, Quat::Identity(), hi - lo)); }
  /// A round bar of `diameter` from `a` to `b`.
  void Bar(Vec3 a, Vec3 b, float diameter) {
    Vec3 d = b - a;
    float len = d.Length();
    if (len < 1e-5f) return;
    Quat r = Quat::FromToRotation(Vec3::Up(), d / len);
    Part(cylinder_, Mat4::TRS((a + b) * 0.5f, r, {diameter, len, diameter}));
  }
  /// An ellipsoid filling the box between two corners.
  void Blob(Vec3 lo, Vec3 hi) {
    Part(sphere_, Mat4::TRS((lo + hi) * 0.5f, Quat::Identity(), hi - lo));
  }
  MeshData out;

 private:
  MeshData box_ = MakeBox(), cylinder_ = MakeCylinder(12), sphere_ = MakeSphere(16, 10);
};

// Evenly spaced positions from `from` to `to` about `spacing` apart, both ends included.
std::vector<float> Spaced(float from, float to, float spacing, int minCount) {
  // The count is rounded and the gap then adjusted to fit: -4.94 to 4.94 at 2.5 gives round(3.95)
  // + 1 = 5 positions, 2.47 apart. minCount has to be at least 2, or n - 1 could be 0 below.
  int n = std::max(minCount, static_cast<int>(std::lround((to - from) / spacing)) + 1);
  std::vector<float> at;
  for (int i = 0; i < n; ++i)
    at.push_back(from + (to - from) * static_cast<float>(i) / static_cast<float>(n - 1));
  return at;
}

// h is half the size on each axis, here and in the builders that follow. Thicknesses are fixed
// amounts capped by a share of h, so on a small gate the rails and posts shrink instead of
// meeting.
void CellBars(PropBuilder& b, Vec3 h) {
  // Flat frame rails top and bottom, a post each side, round bars between them.
  const float rail = std::min(0.08f, h.y * 0.1f), post = std::min(0.08f, h.x * 0.1f);
  const float bar = std::min({0.035f, h.z * 2, h.x * 0.05f});
  b.Box({-h.x, -h.y, -h.z}, {h.x, -h.y + rail, h.z});
  b.Box({-h.x, h.y - rail, -h.z}, {h.x, h.y, h.z});
  b.Box({-h.x, -h.y + rail, -h.z}, {-h.x + post, h.y - rail, h.z});
  b.Box({h.x - post, -h.y + rail, -h.z}, {h.x, h.y - rail, h.z});
  const float inner = h.x - post - bar;
  if (inner <= 0) return;
  // With h = (1, 1, 0.05), inner is 0.885 and 1.77 / 0.12 rounds to 15 gaps, so 16 bars stand
  // 0.118 apart.
  for (float x : Spaced(-inner, inner, 0.12f, 2))
    b.Bar({x, -h.y + rail, 0}, {x, h.y - rail, 0}, bar);
  // A cross bar at lock height stiffens the gate and reads as one.
  b.Box({-h.x + post, -0.1f * h.y - rail * 0.3f, -h.z * 0.6f},
        {h.x - post, -0.1f * h.y + rail * 0.3f, h.z * 0.6f});
}

void Bed(PropBuilder& b, Vec3 h) {
  // Head board at -z, four legs, a frame, the mattress and a pillow at the head end.
  const float leg = std::min({0.06f, h.x * 0.2f, h.z * 0.2f});
  // Measured from the floor, the frame spans 33% to 45% of the height, the mattress reaches 70%
  // and the pillow 80%, which leaves the head board the highest part.
  const float frameTop = -h.y + 2 * h.y * 0.45f, frameBottom = frameTop - 2 * h.y * 0.12f;
  const float board = std::min(0.05f, h.z * 0.1f);
  for (float x : {-h.x, h.x - leg})
    for (float z : {-h.z + board, h.z - leg})
      b.Box({x, -h.y, z}, {x + leg, frameBottom, z + leg});
  b.Box({-h.x, frameBottom, -h.z + board}, {h.x, frameTop, h.z});
  b.Box({-h.x, -h.y, -h.z}, {h.x, h.y, -h.z + board});
  const float mattressTop = frameTop + 2 * h.y * 0.25f;
  b.Box({-h.x * 0.96f, frameTop, -h.z + board}, {h.x * 0.96f, mattressTop, h.z * 0.98f});
  const float pillowDepth = std::min(0.35f, h.z * 0.3f);
  b.Box({-h.x * 0.6f, mattressTop, -h.z + board + 0.05f * h.z},
        {h.x * 0.6f, std::min(h.y, mattressTop + 2 * h.y * 0.1f),
         -h.z + board + 0.05f * h.z + pillowDepth});
}

void Door(PropBuilder& b, Vec3 h) {
  // The slab takes half the thickness; a handle each side reaches the full thickness.
  b.Box({-h.x, -h.y, -h.z * 0.5f}, {h.x, h.y, h.z * 0.5f});
  // The handle reaches back from 0.7 h.x by at most a quarter of h.x, so it starts no nearer than
  // 0.45 h.x, where the panels below end. Widening either one makes them overlap.
  const float hx = h.x * 0.7f, hy = -h.y * 0.05f;
  const float hw = std::min(0.14f, h.x * 0.25f), hh = std::min(0.03f, h.y * 0.05f);
  for (float side : {-1.0f, 1.0f}) {
    // On the back face z1 is less than z0. Box needs the lower corner first, since a swapped axis
    // would mirror the part, hence the min and max.
    float z0 = side * h.z * 0.5f, z1 = side * h.z;
    b.Box({hx - hw, hy - hh, std::min(z0, z1)}, {hx, hy + hh, std::max(z0, z1)});
  }
  // Panels framed in relief on both faces.
  for (float side : {-1.0f, 1.0f})
    for (float y : {-h.y * 0.45f, h.y * 0.15f}) {
      float z0 = side * h.z * 0.5f, z1 = side * h.z * 0.6f;
      b.Box({-h.x * 0.75f, y, std::min(z0, z1)}, {h.x * 0.45f, y + h.y * 0.5f, std::max(z0, z1)});
    }
}

void Fence(PropBuilder& b, Vec3 h) {
  // Posts every 2.5 m, top and bottom rails, and a grid of thin wires for the mesh panels.
  // Posts as thick as a thin collider; a thick one gets a kerb instead (below).
  const float post = 2 * h.z <= 0.3f ? 2 * h.z : 0.12f;
  float wireDepth = std::min(0.01f, h.z);
  float railTop = h.y;
  if (2 * h.z > 0.3f) {
    // A thick collider gets a concrete kerb along its footprint.
    b.Box({-h.x, -h.y, -h.z}, {h.x, -h.y + std::min(0.15f, h.y * 0.2f), h.z});
  }
  // Pulled in by half a post, so that the outermost posts end flush with the width.
  const float xs = h.x - post * 0.5f;
  for (float x : Spaced(-xs, xs, 2.5f, 2))
    b.Bar({x, -h.y, 0}, {x, railTop, 0}, post);
  const float rail = std::min(0.05f, h.y * 0.05f);
  b.Box({-h.x, railTop - rail, -post * 0.3f}, {h.x, railTop - rail * 0.2f, post * 0.3f});
  b.Box({-h.x, -h.y + 0.05f * h.y, -post * 0.3f}, {h.x, -h.y + 0.05f * h.y + rail, post * 0.3f});
  const float wire = std::min(0.012f, h.y * 0.01f);
  for (float y : Spaced(-h.y * 0.9f, h.y * 0.9f, 0.2f, 3))
    b.Box({-xs, y - wire, -wireDepth}, {xs, y + wire, wireDepth});
  // A wire is a box of 24 vertices, so the cost grows with the length: a fence 100 units long gets
  // about 500 upright wires, or 12,000 vertices.
  for (float x : Spaced(-xs, xs, 0.2f, 3))
    b.Box({x - wire, -h.y * 0.9f, -wireDepth}, {x + wire, h.y * 0.9f, wireDepth});
}

void SecurityCamera(PropBuilder& b, Vec3 h) {
  // Wall plate at -z, an arm up to the body, the body along +z and the lens at its front.
  const float plateDepth = 2 * h.z * 0.08f;
  b.Box({-h.x * 0.35f, -h.y, -h.z}, {h.x * 0.35f, h.y * 0.2f, -h.z + plateDepth});
  b.Bar({0, -h.y * 0.45f, -h.z + plateDepth}, {0, -h.y * 0.45f, -h.z * 0.35f},
        std::min(h.x, h.y) * 0.35f);
  b.Bar({0, -h.y * 0.45f, -h.z * 0.35f}, {0, h.y * 0.1f, -h.z * 0.35f}, std::min(h.x, h.y) * 0.35f);
  b.Box({-h.x, h.y * 0.1f, -h.z * 0.5f}, {h.x, h.y, h.z * 0.7f});
  b.Bar({0, h.y * 0.55f, h.z * 0.7f}, {0, h.y * 0.55f, h.z}, std::min(h.x, h.y) * 0.8f);
  // A sun hood over the front.
  b.Box({-h.x, h.y * 0.95f, h.z * 0.7f}, {h.x, h.y, h.z * 0.9f});
}

void Keypad(PropBuilder& b, Vec3 h) {
  // A box on the wall (-z) with a 3 x 4 grid of keys and a display standing out towards +z.
  const float face = h.z * 0.4f;
  b.Box({-h.x, -h.y, -h.z}, {h.x, h.y, face});
  // The cells span 80% of the width and run from -0.9 h.y to 0.3 h.y, which stops them short of
  // the display at 0.45 h.y. A key fills the middle 76% of its cell, leaving 12% free on each
  // side.
  const float cw = 2 * h.x * 0.8f / 3, ch = 2 * h.y * 0.6f / 4;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 3; ++col) {
      float x0 = -h.x * 0.8f + cw * static_cast<float>(col) + cw * 0.12f;
      float y0 = -h.y * 0.9f + ch * static_cast<float>(row) + ch * 0.12f;
      b.Box({x0, y0, face}, {x0 + cw * 0.76f, y0 + ch * 0.76f, h.z});
    }
  b.Box({-h.x * 0.8f, h.y * 0.45f, face}, {h.x * 0.8f, h.y * 0.85f, h.z * 0.7f});
}

void Table(PropBuilder& b, Vec3 h) {
  const float top = std::min(0.05f, h.y * 0.15f);
  const float leg = std::min({0.06f, h.x * 0.2f, h.z * 0.2f});
  b.Box({-h.x, h.y - top, -h.z}, {h.x, h.y, h.z});
  const float inset = std::min(0.05f, h.x * 0.1f);
  // x and z are the leg's lower corner, so the far pair subtracts the leg's thickness as well as
  // the inset.
  for (float x : {-h.x + inset, h.x - inset - leg})
    for (float z : {-h.z + inset, h.z - inset - leg})
      b.Box({x, -h.y, z}, {x + leg, h.y - top, z + leg});
}

void Bench(PropBuilder& b, Vec3 h) {
  // A seat on two slab legs with a stretcher between them.
  const float seat = std::min(0.05f, h.y * 0.2f);
  const float leg = std::min(0.05f, h.x * 0.1f);
  b.Box({-h.x, h.y - seat, -h.z}, {h.x, h.y, h.z});
  const float inset = std::min(0.15f, h.x * 0.15f);
  for (float x : {-h.x + inset, h.x - inset - leg})
    b.Box({x, -h.y, -h.z * 0.85f}, {x + leg, h.y - seat, h.z * 0.85f});
  b.Box({-h.x + inset + leg, -h.y * 0.3f, -0.02f}, {h.x - inset - leg, -h.y * 0.2f, 0.02f});
}

void Helicopter(PropBuilder& b, Vec3 h) {
  // Cabin forward (+z), tail boom back, skids below, a mast and two crossed rotor blades on top.
  const float skidTop = -h.y + 2 * h.y * 0.12f;
  const float rotor = h.y - 2 * h.y * 0.03f;
  const float cabinTop = rotor - 2 * h.y * 0.12f;
  b.Blob({-h.x * 0.3f, skidTop, -h.z * 0.1f}, {h.x * 0.3f, cabinTop, h.z * 0.75f});
  b.Box({-h.x * 0.05f, (skidTop + cabinTop) * 0.5f, -h.z}, {h.x * 0.05f, cabinTop * 0.8f, 0});
  b.Box({-h.x * 0.02f, cabinTop * 0.8f, -h.z}, {h.x * 0.02f, cabinTop, -h.z * 0.85f});
  for (float x : {-h.x * 0.25f, h.x * 0.25f}) {
    b.Box({x - h.x * 0.02f, -h.y, -h.z * 0.05f},
          {x + h.x * 0.02f, -h.y + 2 * h.y * 0.03f, h.z * 0.6f});
    for (float z : {h.z * 0.05f, h.z * 0.45f})
      b.Bar({x, -h.y + 2 * h.y * 0.03f, z}, {x * 0.8f, skidTop + 2 * h.y * 0.05f, z},
            std::min(0.04f, h.x * 0.02f));
  }
  b.Bar({0, cabinTop - 2 * h.y * 0.05f, h.z * 0.3f}, {0, rotor, h.z * 0.3f},
        std::min(0.12f, h.x * 0.05f));
  const float zc = h.z * 0.3f, blade = std::min(0.15f, h.x * 0.06f);
  // Blades span the whole width across and reach the front; the tail rotor closes the back.
  b.Box({-h.x, rotor, zc - blade}, {h.x, h.y, zc + blade});
  // The front reach is mirrored about the mast, so the blade is centred on it: with zc = 0.3 h.z
  // it runs from -0.4 h.z to h.z.
  b.Box({-blade, rotor, zc - (h.z - zc)}, {blade, h.y, h.z});
  b.Box({h.x * 0.02f, cabinTop * 0.7f, -h.z}, {h.x * 0.04f, cabinTop, -h.z * 0.8f});
}

void Arrow(PropBuilder& b, Vec3 h) {
  // A flat arrow pointing +z: a shaft at the back, a head of the full width at the front,
  // extruded across y. The outline is split into triangles that share whole edges.
  const float shaft = h.x * 0.45f, headBase = h.z * 2 * 0.45f - h.z;
  const Vec2 tip{0, h.z}, headRight{h.x, headBase}, shaftFrontRight{shaft, headBase},
      shaftBackRight{shaft, -h.z}, shaftBackLeft{-shaft, -h.z}, shaftFrontLeft{-shaft, headBase},
      headLeft{-h.x, headBase};
  const std::vector<Vec2> outline = {
      tip, headLeft, shaftFrontLeft, shaftBackLeft, shaftBackRight, shaftFrontRight, headRight};
  // Indices refer to the outline above, so the two must change together. Triangle 0, 2, 5 ends
  // exactly on the shaft's front edge, which 2, 4, 5 shares; an edge meeting another halfway could
  // show hairline cracks.
  const int tris[][3] = {{0, 1, 2}, {0, 2, 5}, {0, 5, 6}, {2, 3, 4}, {2, 4, 5}};
  MeshData& m = b.out;
  auto uv = [&](Vec2 p) { return Vec2{0.5f + p.x / (2 * h.x), 0.5f + p.y / (2 * h.z)}; };
  for (float y : {-h.y, h.y}) {
    Vec3 n = y > 0 ? Vec3::Up() : -Vec3::Up();
    uint32_t base = static_cast<uint32_t>(m.vertices.size());
    for (Vec2 p : outline) {
      Vec2 t = uv(p);
      AddVertex(m, {p.x, y, p.y}, n, t.x, t.y);
    }
    for (const auto& t : tris)
      AddTriangle(m, base + t[0], base + t[1], base + t[2]);
  }
  // Outward side normals follow from the outline's turning sense (its signed area).
  float area = 0;
  for (size_t i = 0; i < outline.size(); ++i) {
    Vec2 a = outline[i], c = outline[(i + 1) % outline.size()];
    area += a.x * c.y - c.x * a.y;
  }
  // The sum is twice the area, but only its sign counts. For h.x = h.z = 1 it is 3.82, so turn is
  // 1 and the back edge gets the normal -z. Listing the outline the other way round would still
  // give outward normals.
  const float turn = area > 0 ? 1.0f : -1.0f;
  for (size_t i = 0; i < outline.size(); ++i) {
    Vec2 a = outline[i], c = outline[(i + 1) % outline.size()];
    Vec3 n = Vec3{c.y - a.y, 0, -(c.x - a.x)}.Normalized() * turn;
    uint32_t i0 = AddVertex(m, {a.x, -h.y, a.y}, n, 0, 0);
    uint32_t i1 = AddVertex(m, {c.x, -h.y, c.y}, n, 1, 0);
    uint32_t i2 = AddVertex(m, {c.x, h.y, c.y}, n, 1, 1);
    uint32_t i3 = AddVertex(m, {a.x, h.y, a.y}, n, 0, 1);
    AddTriangle(m, i0, i1, i2);
    AddTriangle(m, i0, i2, i3);
  }
}

}  // namespace

// Builds a prop around the origin from its full size. Negative extents lose their sign, tiny ones
// are raised to 0.01, and NaN or infinity becomes 1, so the builders can divide by h and take
// shares of it.
MeshData MakePropMesh(MeshKind kind, Vec3 size) {
  auto fix = [](float v) { return std::isfinite(v) ? std::max(std::fabs(v), 0.01f) : 1.0f; };
  size = {fix(size.x), fix(size.y), fix(size.z)};
  const Vec3 h = size * 0.5f;
  PropBuilder b;
  switch (kind) {
    case MeshKind::Box:
      b.Part(MakeBox(), Mat4::TRS({}, Quat::Identity(), size));
      break;
    case MeshKind::Plane:
      // The plane has no thickness, so size.y is ignored.
      b.Part(MakePlane(), Mat4::TRS({}, Quat::Identity(), {size.x, 1, size.z}));
      break;
    case MeshKind::Cylinder:
      b.Part(MakeCylinder(), Mat4::TRS({}, Quat::Identity(), size));
      break;
    case MeshKind::Capsule: {
      // A uniform scale keeps the ends round, so the wider of x and z sets the diameter for both.
      // Size (1, 4, 1) gives a capsule 4 high; a height below the diameter gives a sphere of that
      // diameter.
      float d = std::max(size.x, size.z);
      b.Part(MakeCapsule(size.y / d), Mat4::TRS({}, Quat::Identity(), Vec3::One() * d));
      break;
    }
    case MeshKind::Sphere:
      b.Part(MakeSphere(), Mat4::TRS({}, Quat::Identity(), size));
      break;
    case MeshKind::CellBars:
      CellBars(b, h);
      break;
    case MeshKind::Bed:
      Bed(b, h);
      break;
    case MeshKind::Door:
      Door(b, h);
      break;
    case MeshKind::Fence:
      Fence(b, h);
      break;
    case MeshKind::SecurityCamera:
      SecurityCamera(b, h);
      break;
    case MeshKind::Keypad:
      Keypad(b, h);
      break;
    case MeshKind::Table:
      Table(b, h);
      break;
    case MeshKind::Bench:
      Bench(b, h);
      break;
    case MeshKind::Helicopter:
      Helicopter(b, h);
      break;
    case MeshKind::Arrow:
      Arrow(b, h);
      break;
  }
  // b.out is a member and not a local variable, so without the move the mesh would be copied.
  return std::move(b.out);
}

// ---------------------------------------------------------------- bounds and culling

Aabb BoundsOf(const MeshData& mesh) {
  // Without this check an empty mesh would return the infinite start values as an inside-out box.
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

// The result encloses the turned box, so it can be larger: a cube with half extents of 0.5 turned
// 45 degrees about y gets 0.707 in x and z. Meant for affine matrices, as the extents ignore the
// bottom row.
Aabb TransformAabb(const Aabb& box, const Mat4& t) {
  // Arvo's method: the new extents are the absolute matrix times the old ones.
  Vec3 c = t.TransformPoint(box.center());
  Vec3 e = box.extents();
  Vec3 ne{std::fabs(t.at(0, 0)) * e.x + std::fabs(t.at(0, 1)) * e.y + std::fabs(t.at(0, 2)) * e.z,
          std::fabs(t.at(1, 0)) * e.x + std::fabs(t.at(1, 1)) * e.y + std::fabs(t.at(1, 2)) * e.z,
          std::fabs(t.at(2, 0)) * e.x + std::fabs(t.at(2, 1)) * e.y + std::fabs(t.at(2, 2)) * e.z};
  return {c - ne, c + ne};
}

// A point is in view when x, y and z each lie between -w and w in clip space. Each of those six
// limits is a sum or difference of the last row and another: x >= -w becomes (r3 + r0) * p >= 0.
// The normals therefore point inward.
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
    // Unit normals turn the plane value into a true distance, which the sphere test compares with
    // a radius.
    if (len > 1e-12f) p = {p.x / len, p.y / len, p.z / len, p.w / len};
  }
  return f;
}

// If the corner lying furthest inward is behind a plane, the whole box is. The reverse does not
// hold: a box near an edge of the view can be outside without being behind any single plane, and
// it is then kept.
bool Frustum::Intersects(const Aabb& b) const {
  for (const Vec4& p : planes_) {
    // The corner furthest along the plane's normal.
    Vec3 v{p.x >= 0 ? b.max.x : b.min.x, p.y >= 0 ? b.max.y : b.min.y,
           p.z >= 0 ? b.max.z : b.min.z};
    if (p.x * v.x + p.y * v.y + p.z * v.z + p.w < 0) return false;
  }
  return true;
}

// A sphere that touches or crosses a plane is kept: with radius 3, a centre 2 behind the plane
// passes and one 4 behind does not.
bool Frustum::Intersects(const Vec3& c, float radius) const {
  for (const Vec4& p : planes_)
    if (p.x * c.x + p.y * c.y + p.z * c.z + p.w < -radius) return false;
  return true;
}

}  // namespace render
}  // namespace engine
