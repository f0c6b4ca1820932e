#pragma once
// What a frame draws, gathered from the world without GL: the eye, the sun, and every live
// renderer with its world matrix, bounds and whether the camera's frustum holds it.
#include <engine/camera.h>
#include <engine/render.h>
#include <engine/render/effects.h>
#include <engine/render/mesh.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::render {

struct SceneView {
  bool hasCamera = false;
  Vec3 eye{}, forward{0, 0, 1};
  Mat4 view, projection, viewProjection;
  Vec3 background{0.1f, 0.12f, 0.15f};
  float farPlane = 1000;
};

struct SunLight {
  Vec3 direction{0, -1, 0};  // the way the light travels, unit length
  Vec3 color{1, 1, 1};
  bool shadows = true;
  Mat4 viewProjection;  // of the shadow map
};

struct PointLightItem {
  Vec3 position;
  Vec3 color;  // times intensity
  float range = 8;
};

/// A texture path's number for the frame lists (0: no texture); the same path always gets the
/// same number for the life of the process.
uint32_t TextureId(std::string_view path);
/// The path of a number TextureId gave; empty for 0 or an unknown number.
const std::string& TexturePath(uint32_t id);

struct MeshItem {
  MeshKind kind = MeshKind::Box;
  float capsuleHeight = 2;  // in diameters, capsules only
  Vec3 propSize;            // props only: the size it is built at, in whole centimetres
  uint32_t texture = 0;     // TextureId
  Vec2 textureScale{1, 1};
  Mat4 model;
  Aabb bounds;  // world
  ui::Color color;
  Vec3 emissive;
  bool castShadows = true;
  bool visible = true;  // inside the camera's frustum
};

struct HumanoidItem {
  const Avatar* avatar = nullptr;
  std::array<Mat4, kHumanBoneCount> skin{};  // bind pose (character space) to world
  Aabb bounds;
  ui::Color clothes, skinColor, trim;
  Vec3 emissive;
  bool castShadows = true;
  bool visible = true;
};

/// A line's ribbon: two vertices per point, already facing the eye.
struct LineItem {
  std::vector<Vec3> strip;
  ui::Color color;
};

struct SceneList {
  SceneView view;
  SunLight sun;
  std::vector<MeshItem> meshes;
  std::vector<HumanoidItem> humanoids;
  std::vector<LineItem> lines;
  std::vector<PointLightItem> pointLights;  // at most kPointLightsPerFrame, nearest first
  EffectList effects;                       // particles and decals
  int visible = 0, culled = 0;
  void Clear();
};

/// The camera a world is seen through: Camera::main() when it belongs to `world`, else the
/// live camera of least depth; null when there is none.
const Camera* ActiveCamera(const World& world);

/// Fills `out` (cleared first) for a screen of `aspect` (width / height).
void GatherScene(const World& world, float aspect, const RenderSettings& settings, SceneList& out);

}  // namespace engine::render
