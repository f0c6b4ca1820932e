/*
 * Converts between viewport coordinates and world space, finds the main camera, and registers the
 * factory that builds cameras from JSON. Rays and projections take their vertical angle from the
 * same function and scale the horizontal by aspect, so each undoes the other. The factory repairs
 * unusable values after parsing.
 */
#include <engine/camera.h>
#include <engine/log.h>
#include <engine/prefab.h>
#include <engine/world.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace engine {

Camera* Camera::main() {
  World* w = World::Current();
  if (!w) return nullptr;
  for (GameObject* o : w->FindGameObjectsWithTag("MainCamera"))
    if (auto* c = o->GetComponent<Camera>(); c && c->isActiveAndEnabled()) return c;
  return nullptr;
}

// From aspect 1 up the field is the vertical angle; below 1 it is the horizontal one and the
// vertical is derived. With 60 degrees and aspect 0.5, tan(30) / 0.5 is 1.155, whose arctangent is
// 49.1, giving 98.2 degrees.
float Camera::VerticalFieldOfView(float fieldOfView, float aspect) {
  const float fov = std::clamp(fieldOfView, 1.0f, 179.0f);
  // The negated comparison also catches a NaN aspect.
  if (!(aspect > 1e-3f) || aspect >= 1) return fov;
  const float vertical = 2 * std::atan(std::tan(fov * 0.5f * kDeg2Rad) / aspect) * kRad2Deg;
  return std::min(vertical, 179.0f);
}

Ray Camera::ViewportPointToRay(const Vec3& vp) const {
  float fov = VerticalFieldOfView(fieldOfView, aspect) * kDeg2Rad;
  float h = std::tan(fov * 0.5f);
  float a = aspect > 1e-3f ? aspect : 1.0f;
  Vec3 local{(vp.x * 2 - 1) * h * a, (vp.y * 2 - 1) * h, 1};
  const Transform& t = transform();
  Vec3 dir = (t.rotation() * local).Normalized();
  // The near distance is measured along the ray, not along the camera's forward axis.
  return {t.position() + dir * nearClipPlane, dir};
}

Ray Camera::ScreenPointToRay(float x, float y, float w, float h) const {
  if (w <= 0 || h <= 0) return ViewportPointToRay({0.5f, 0.5f, 0});
  return ViewportPointToRay({x / w, y / h, 0});
}

Vec3 Camera::WorldToViewportPoint(const Vec3& world) const {
  const Transform& t = transform();
  Vec3 local = t.rotation().Inverse() * (world - t.position());
  float fov = VerticalFieldOfView(fieldOfView, aspect) * kDeg2Rad;
  float h = std::tan(fov * 0.5f);
  float a = aspect > 1e-3f ? aspect : 1.0f;
  // A point in the camera's own plane has no projection, so the centre stands in for a division by
  // zero. Points behind keep a negative z; callers must check it, as their x and y come out
  // mirrored.
  if (std::fabs(local.z) < 1e-6f) return {0.5f, 0.5f, local.z};
  return {local.x / (local.z * h * a) * 0.5f + 0.5f, local.y / (local.z * h) * 0.5f + 0.5f,
          local.z};
}

void RegisterCoreComponentTypes() {
  ComponentTypes::RegisterFactory("Camera", [](GameObject& o, const json::Json& entry,
                                               std::string& error) {
    auto* c = o.AddComponent<Camera>();
    if (!c) return false;
    auto r = json::FromJsonInPlace(entry, *c);
    if (!r) error = r.error;
    // Values the renderer cannot draw with go back to the defaults (camera.h), each named.
    struct {
      float fieldOfView = 60, nearClipPlane = 0.3f, farClipPlane = 1000;
    } defaults;
    auto refuse = [&](const char* key, float& field, float fallback, const char* rule) {
      LogWarning("Camera '" + o.name() + "': " + key + " " + std::to_string(field) + " " + rule +
                 "; using " + std::to_string(fallback));
      field = fallback;
    };
    // Written as negated ranges so that NaN fails them too.
    if (!(c->fieldOfView > 0 && c->fieldOfView < 180))
      refuse("fieldOfView", c->fieldOfView, defaults.fieldOfView, "is not between 0 and 180");
    if (!(c->nearClipPlane > 0))
      refuse("nearClipPlane", c->nearClipPlane, defaults.nearClipPlane, "is not above 0");
    // Must follow the near plane check, since it compares with the settled value. For a near plane
    // of 800 the fallback is max(1000, 1600) = 1600, which stays beyond it.
    if (!(c->farClipPlane > c->nearClipPlane))
      refuse("farClipPlane", c->farClipPlane, std::max(defaults.farClipPlane, c->nearClipPlane * 2),
             "is not beyond the near plane");
    return r.ok;
  });
}

}  // namespace engine
