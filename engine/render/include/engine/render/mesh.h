#pragma once
// Renderer-side geometry: 4x4 matrices, procedural meshes, bounds and view-frustum tests. No GL
// here, so scene gathering and mesh generation are testable without a window.
//
// Axes as everywhere in the engine: +x right, +y up, +z forward. Triangles wind so that
// Cross(b - a, c - a) points out of the surface.
#include <engine/anim/skeleton.h>
#include <engine/math.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace engine {

/// The unit primitives first, then the prison's props, which are built at their size (so bars
/// stay thin on a wide gate) instead of being stretched from a unit mesh.
enum class MeshKind : uint8_t {
  Box,
  Plane,
  Cylinder,
  Capsule,
  Sphere,
  CellBars,
  Bed,
  Door,
  Fence,
  SecurityCamera,
  Keypad,
  Table,
  Bench,
  Helicopter,
  Arrow,
};
inline constexpr int kMeshKindCount = static_cast<int>(MeshKind::Arrow) + 1;
/// "Box", "Plane", ...; "" for a value out of range.
const char* MeshKindName(MeshKind kind);
/// The kind a name stands for (exactly as MeshKindName gives it); nothing when unknown.
std::optional<MeshKind> MeshKindFromName(std::string_view name);
/// True for the props built at their size (MakePropMesh).
constexpr bool IsPropMesh(MeshKind kind) {
  return kind >= MeshKind::CellBars;
}

namespace render {

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
};

/// Column-major (m[column * 4 + row]), as GL takes it.
struct Mat4 {
  std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  float& at(int row, int col) { return m[col * 4 + row]; }
  float at(int row, int col) const { return m[col * 4 + row]; }
  Mat4 operator*(const Mat4& o) const;
  Vec4 operator*(const Vec4& v) const;
  Vec3 TransformPoint(const Vec3& p) const;  // with the perspective divide
  Vec3 TransformDirection(const Vec3& d) const;
  /// Inverse transpose of the upper 3x3, for normals under non-uniform scale.
  Mat4 NormalMatrix() const;

  static Mat4 Identity() { return {}; }
  static Mat4 Translation(const Vec3& t);
  static Mat4 TRS(const Vec3& t, const Quat& r, const Vec3& s);
  /// `fovyDegrees` in (0, 180), `aspect` width / height, 0 < near < far.
  static Mat4 Perspective(float fovyDegrees, float aspect, float nearPlane, float farPlane);
  static Mat4 Ortho(float left, float right, float bottom, float top, float nearPlane,
                    float farPlane);
  /// An eye at `position` looking along rotation * +z with rotation * +y up, mapped to GL's
  /// view space (looking down -z).
  static Mat4 View(const Vec3& position, const Quat& rotation);
};

struct Vertex {
  Vec3 position;
  Vec3 normal;
  float bone = 0;      // skinned meshes: the HumanBodyBones index the vertex follows
  float slot = 0;      // skinned meshes: which of the character's colours it takes (MaterialSlot)
  float u = 0, v = 0;  // texture coordinates, 0..1 across each face or part
};

struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;  // three per triangle
};

/// Colour slots of the humanoid mesh.
enum class MaterialSlot : uint8_t { Clothes, Skin, Trim };

// Unit meshes, centred on the origin.
/// Edges of 1 m.
MeshData MakeBox();
/// 1 x 1 m in the xz plane, facing +y.
MeshData MakePlane();
/// Diameter 1 m, height 1 m along y.
MeshData MakeCylinder(int segments = 24);
/// Diameter 1 m, total height `height` (caps included; below 1 it is a sphere) along y.
MeshData MakeCapsule(float height, int segments = 16, int capRings = 6);
/// Diameter 1 m.
MeshData MakeSphere(int segments = 24, int rings = 14);

/// A prop of `kind` filling the box of `size` metres centred on the origin: its bounds are
/// that box. Bars, gate and door face +z/-z (width x, height y, thickness z); the camera looks
/// along +z; the arrow points along +z. Sizes below 1 cm are taken as 1 cm; a primitive kind
/// gives its unit mesh scaled to `size`.
MeshData MakePropMesh(MeshKind kind, Vec3 size);

/// A humanoid body for `avatar`'s bind pose in the character's space: each part rigidly
/// follows one bone (vertex `bone`) and takes one MaterialSlot colour.
MeshData MakeHumanoidMesh(const Avatar& avatar);

struct Aabb {
  Vec3 min{}, max{};
  Vec3 center() const { return (min + max) * 0.5f; }
  Vec3 extents() const { return (max - min) * 0.5f; }
};
Aabb BoundsOf(const MeshData& mesh);
/// The box holding `box` after `transform` (affine).
Aabb TransformAabb(const Aabb& box, const Mat4& transform);

/// The six planes of a view-projection (inside: a·x + b·y + c·z + d >= 0).
class Frustum {
 public:
  static Frustum FromViewProjection(const Mat4& viewProjection);
  /// False only when the box lies wholly outside one plane (conservative near corners).
  bool Intersects(const Aabb& box) const;
  bool Intersects(const Vec3& center, float radius) const;

 private:
  std::array<Vec4, 6> planes_{};
};

}  // namespace render
}  // namespace engine
