/*
 * Turns a world into the flat lists a frame is drawn from, without touching the graphics API.
 * GatherScene clears the list, fills the view from the active camera, and derives from it the
 * frustum that marks meshes and humanoids as visible or culled. Lines, lights, effects and the sun
 * follow, all of which read the eye, so the view has to be complete first. With no camera the list
 * stays empty. Items whose positions are not finite are left out one by one, so a single broken
 * object does not spoil the frame. Texture paths become small numbers through a table shared by
 * the whole process.
 */
#include <engine/anim.h>
#include <engine/render/gather.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <ranges>

namespace engine::render {

void SceneList::Clear() {
  view = {};
  sun = {};
  meshes.clear();
  humanoids.clear();
  lines.clear();
  pointLights.clear();
  effects.Clear();
  visible = culled = 0;
}

namespace {
struct TextureNames {
  // Slot 0 is the empty path, so id 0 means no texture and TexturePath has an entry to fall back
  // on.
  std::vector<std::string> paths{std::string()};
  std::map<std::string, uint32_t, std::less<>> ids;
};
TextureNames& Textures() {
  static TextureNames t;
  return t;
}
}  // namespace

// An id is the path's index in the table; the first new path gets 1. Entries are never removed, so
// an id stays valid for the life of the process.
uint32_t TextureId(std::string_view path) {
  if (path.empty()) return 0;
  TextureNames& t = Textures();
  if (auto it = t.ids.find(path); it != t.ids.end()) return it->second;
  auto id = static_cast<uint32_t>(t.paths.size());
  t.paths.emplace_back(path);
  t.ids.emplace(std::string(path), id);
  return id;
}

// An id out of range gives the empty path. The reference points into a growing vector, so do not
// hold it across a call to TextureId that may add a path.
const std::string& TexturePath(uint32_t id) {
  const TextureNames& t = Textures();
  return id < t.paths.size() ? t.paths[id] : t.paths[0];
}

const Camera* ActiveCamera(const World& world) {
  // The main camera is shared by all worlds and counts only when it belongs to this one. Otherwise
  // the enabled camera with the lowest depth wins, and the first found wins a tie.
  if (const Camera* main = Camera::main(); main && &main->world() == &world) return main;
  const Camera* best = nullptr;
  for (const Camera* c : world.FindObjectsOfType<Camera>())
    if (c->isActiveAndEnabled() && (!best || c->depth < best->depth)) best = c;
  return best;
}

namespace {

Mat4 ObjectMatrix(const Transform& t) {
  return Mat4::TRS(t.position(), t.rotation(), t.lossyScale());
}

Aabb UnitBounds(MeshKind kind, float capsuleHeight) {
  switch (kind) {
    case MeshKind::Plane:
      return {{-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}};
    case MeshKind::Capsule: {
      // The capsule is one unit wide and its height is counted in diameters, so 3 gives -1.5 to
      // 1.5. It cannot be less than 1, where only the round ends remain.
      float h = std::max(capsuleHeight, 1.0f) * 0.5f;
      return {{-0.5f, -h, -0.5f}, {0.5f, h, 0.5f}};
    }
    default:
      return {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
  }
}

// The live ones of `world`; other worlds' share the list.
template <class T>
auto LiveIn(const World& world) {
  return T::Live() | std::views::transform([](auto* c) { return static_cast<const T*>(c); }) |
         std::views::filter([&world](const T* c) { return &c->world() == &world; });
}

bool Finite(const Mat4& m) {
  for (float v : m.m)
    if (!std::isfinite(v)) return false;
  return true;
}

// Rounding makes nearly equal prop sizes identical: 1.234 and 1.231 both become 1.23. The sign is
// dropped, anything under a centimetre becomes one, and a value that is not finite becomes 1 m.
float WholeCentimetres(float metres) {
  return std::isfinite(metres)
             ? std::clamp(std::round(std::fabs(metres) * 100), 1.0f, 65535.0f) / 100
             : 1.0f;
}

void GatherMeshes(const World& world, const Frustum& frustum, SceneList& out) {
  for (const MeshRenderer* r : LiveIn<MeshRenderer>(world)) {
    if (!r->isActiveAndEnabled()) continue;
    MeshItem item;
    item.kind = r->mesh;
    item.texture = r->texture.empty() ? 0 : TextureId(r->texture);
    item.textureScale = r->textureScale;
    Vec3 size = r->size;
    Vec3 scale = size;
    if (IsPropMesh(r->mesh)) {
      // Built at its size, so the matrix only places it.
      item.propSize = {WholeCentimetres(size.x), WholeCentimetres(size.y),
                       WholeCentimetres(size.z)};
      scale = Vec3::One();
    } else if (r->mesh == MeshKind::Capsule) {
      // Scaling evenly by the diameter keeps the caps round; the length goes into capsuleHeight
      // instead. A size of {0.6, 1.8, 0.6} gives scale 0.6 and height 3. The small floor avoids
      // dividing by zero.
      float diameter = std::max({size.x, size.z, 1e-4f});
      item.capsuleHeight = size.y / diameter;
      scale = Vec3::One() * diameter;
    } else if (r->mesh == MeshKind::Plane) {
      // A plane has no thickness, so its y size is ignored; a zero there would make the matrix
      // impossible to invert.
      scale.y = 1;
    }
    // Read from right to left: scale, then local rotation, then the offset to the centre, then the
    // object's own transform. The centre is therefore not turned by localRotation.
    item.model = ObjectMatrix(r->transform()) * Mat4::TRS(r->center, r->localRotation, scale);
    if (!Finite(item.model)) continue;  // a NaN pose would poison the whole batch
    item.bounds = IsPropMesh(item.kind)
                      ? TransformAabb({item.propSize * -0.5f, item.propSize * 0.5f}, item.model)
                      : TransformAabb(UnitBounds(item.kind, item.capsuleHeight), item.model);
    item.color = r->color;
    item.emissive = r->emissive;
    item.castShadows = r->castShadows;
    // Culled meshes stay in the list and only carry the flag, so whoever draws must check it.
    item.visible = frustum.Intersects(item.bounds);
    (item.visible ? out.visible : out.culled)++;
    out.meshes.push_back(item);
  }
}

void GatherHumanoids(const World& world, const Frustum& frustum, SceneList& out) {
  for (const HumanoidRenderer* r : LiveIn<HumanoidRenderer>(world)) {
    if (!r->isActiveAndEnabled()) continue;
    const GameObject& owner = r->gameObject();
    const Animator* animator = owner.GetComponent<Animator>();
    std::shared_ptr<const Avatar> avatar = animator ? animator->avatar() : nullptr;
    if (!avatar) avatar = Avatar::Humanoid();
    HumanoidItem item;
    item.avatar = avatar.get();  // avatars are cached per height and live for the process
    Mat4 root = ObjectMatrix(owner.transform());
    Vec3 lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
            std::numeric_limits<float>::max()};
    // The box starts inside out, so the first bone sets both corners.
    Vec3 hi = -lo;
    bool ok = true;
    for (int b = 0; b < kHumanBoneCount; ++b) {
      auto bone = static_cast<HumanBodyBones>(b);
      // With an animator only its own bone mapping is asked; without one, bones are looked up by
      // name below the owner.
      const Transform* t = animator ? animator->GetBoneTransform(bone) : nullptr;
      if (!t && !animator)
        if (const Transform* found = owner.transform().FindDeep(HumanBoneName(bone))) t = found;
      const BonePose& bind = avatar->bindModel(bone);
      // From the bind pose in the character's space to the bone's pose in the world.
      Mat4 unbind =
          Mat4::TRS({}, bind.rotation.Conjugate(), Vec3::One()) * Mat4::Translation(-bind.position);
      // A bone in its bind pose gives just the root's matrix, so a missing bone uses the root
      // directly and its part of the body keeps its bind shape.
      item.skin[b] = t ? ObjectMatrix(*t) * unbind : root;
      if (!Finite(item.skin[b])) ok = false;
      // The bind position carried through the skin matrix is where the joint now is in the world.
      Vec3 p = item.skin[b].TransformPoint(bind.position);
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    // One bad bone drops the whole character, since its vertices would stretch across the screen.
    if (!ok) continue;
    // Joints lie inside the body, so the box is widened by 0.3 m, scaled with the avatar, to take
    // in flesh, head and hands.
    const Vec3 pad = Vec3::One() * (0.3f * avatar->scale());
    item.bounds = {lo - pad, hi + pad};
    item.clothes = r->clothes;
    item.skinColor = r->skin;
    item.trim = r->trim;
    item.emissive = r->emissive;
    item.castShadows = r->castShadows;
    item.visible = frustum.Intersects(item.bounds);
    (item.visible ? out.visible : out.culled)++;
    out.humanoids.push_back(item);
  }
}

void GatherLines(const World& world, const Vec3& eye, SceneList& out) {
  for (const LineRenderer* r : LiveIn<LineRenderer>(world)) {
    if (!r->isActiveAndEnabled() || r->positionCount() < 2) continue;
    // A copy, because the points may be moved to world space in place.
    std::vector<Vec3> pts = r->positions();
    if (!r->useWorldSpace)
      for (Vec3& p : pts)
        p = r->transform().TransformPoint(p);
    LineItem item;
    item.color = r->color;
    float half = std::max(r->width, 0.0f) * 0.5f;
    for (size_t i = 0; i < pts.size(); ++i) {
      // An inner point takes its direction from the neighbour before to the one after, so both
      // segments share one edge at the bend. The ends have a single neighbour and use that
      // segment's direction.
      Vec3 along = pts[std::min(i + 1, pts.size() - 1)] - pts[i > 0 ? i - 1 : 0];
      Vec3 side = Cross(along, eye - pts[i]).Normalized() * half;
      item.strip.push_back(pts[i] - side);
      item.strip.push_back(pts[i] + side);
    }
    bool finite = true;
    for (const Vec3& p : item.strip)
      finite = finite && p.IsFinite();
    if (finite) out.lines.push_back(std::move(item));
  }
}

void GatherPointLights(const World& world, const Vec3& eye, SceneList& out) {
  for (const PointLight* l : LiveIn<PointLight>(world)) {
    // The negated tests turn away NaN as well as zero and negative values.
    if (!l->isActiveAndEnabled() || !(l->range > 0) || !(l->intensity > 0)) continue;
    PointLightItem item{l->transform().position(), l->color * l->intensity, l->range};
    if (!item.position.IsFinite() || !item.color.IsFinite() || !std::isfinite(item.range)) continue;
    out.pointLights.push_back(item);
  }
  // The nearest edge of each light's reach decides; ties keep the scene's order.
  std::stable_sort(out.pointLights.begin(), out.pointLights.end(),
                   [&](const PointLightItem& a, const PointLightItem& b) {
                     return Distance(a.position, eye) - a.range <
                            Distance(b.position, eye) - b.range;
                   });
  // Cut only after sorting, so the lights that matter least go. A light 12 m away with range 10
  // scores 2 and comes before one 5 m away with range 1, which scores 4.
  if (out.pointLights.size() > static_cast<size_t>(kPointLightsPerFrame))
    out.pointLights.resize(kPointLightsPerFrame);
}

void PlaceSun(const World& world, const RenderSettings& s, SceneList& out) {
  SunLight& sun = out.sun;
  sun.direction = s.sunDirection.Normalized();
  // Settings without a usable direction give a sun straight overhead.
  if (sun.direction.SqrLength() < 0.5f) sun.direction = {0, -1, 0};
  // The first enabled directional light overrides the settings, and the break ignores any further
  // ones. A light whose direction is unusable still supplies colour and shadows.
  for (const DirectionalLight* l : LiveIn<DirectionalLight>(world)) {
    if (!l->isActiveAndEnabled()) continue;
    Vec3 d = l->transform().forward().Normalized();
    if (d.SqrLength() > 0.5f) sun.direction = d;
    sun.color = l->color * std::max(l->intensity, 0.0f);
    sun.shadows = l->shadows;
    break;
  }
  // Shadows need the consent of both the light and the settings.
  sun.shadows = sun.shadows && s.shadows;
  // The shadow map covers a sphere ahead of the eye; its centre snaps to whole texels so the
  // edges of shadows do not crawl as the camera moves.
  float radius = std::clamp(s.shadowDistance, 1.0f, 500.0f) * 0.5f;
  // A shadowDistance of 60 gives a radius of 30 centred 30 m ahead, so the sphere reaches from the
  // eye to 60 m along the view.
  Vec3 center = out.view.eye + out.view.forward * radius;
  Quat rot = Quat::LookRotation(sun.direction,
                                std::fabs(sun.direction.y) > 0.99f ? Vec3::Forward() : Vec3::Up());
  // The width in metres of one shadow map texel: 60 m across 2048 texels is about 0.03 m.
  float texel = 2 * radius / static_cast<float>(std::clamp(s.shadowResolution, 256, 8192));
  // Snapping is done in the light's own axes, because the texel grid lies along its x and y. Depth
  // is left alone, as moving along the light does not shift the grid.
  Vec3 local = rot.Conjugate() * center;
  local.x = std::floor(local.x / texel) * texel;
  local.y = std::floor(local.y / texel) * texel;
  center = rot * local;
  // The light's view starts three radii back and reaches six, so the sphere fills the middle third
  // of the depth: 60 to 120 m of 180 for a radius of 30. The space in front catches casters
  // outside the sphere.
  Mat4 view = Mat4::View(center - sun.direction * (radius * 3), rot);
  sun.viewProjection = Mat4::Ortho(-radius, radius, -radius, radius, 0.1f, radius * 6) * view;
}

}  // namespace

void GatherScene(const World& world, float aspect, const RenderSettings& settings, SceneList& out) {
  out.Clear();
  const Camera* cam = ActiveCamera(world);
  SceneView& v = out.view;
  if (cam) {
    v.hasCamera = true;
    const Transform& t = cam->transform();
    v.eye = t.position();
    v.forward = t.forward();
    v.background = cam->backgroundColor;
    v.farPlane = cam->farClipPlane;
    v.view = Mat4::View(v.eye, t.rotation());
    // The field of view is converted for the aspect first, since the projection takes a vertical
    // angle.
    v.projection = Mat4::Perspective(Camera::VerticalFieldOfView(cam->fieldOfView, aspect), aspect,
                                     cam->nearClipPlane, cam->farClipPlane);
    v.viewProjection = v.projection * v.view;
  }
  if (!v.hasCamera) return;  // nothing in the world can be seen; the UI still draws
  Frustum frustum = Frustum::FromViewProjection(v.viewProjection);
  GatherMeshes(world, frustum, out);
  GatherHumanoids(world, frustum, out);
  GatherLines(world, v.eye, out);
  GatherPointLights(world, v.eye, out);
  GatherEffects(world, v, out.effects);
  // Reads the eye and forward stored in out.view to place the shadow map, so it must run after the
  // camera block.
  PlaceSun(world, settings, out);
}

}  // namespace engine::render
