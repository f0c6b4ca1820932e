#include <engine/camera.h>
#include <engine/world.h>

#include <cmath>

namespace engine {

Camera* Camera::main() {
  World* w = World::Current();
  if (!w) return nullptr;
  for (GameObject* o : w->FindGameObjectsWithTag("MainCamera"))
    if (auto* c = o->GetComponent<Camera>(); c && c->isActiveAndEnabled()) return c;
  return nullptr;
}

Ray Camera::ViewportPointToRay(const Vec3& vp) const {
  float fov = std::clamp(fieldOfView, 1.0f, 179.0f) * kDeg2Rad;
  float h = std::tan(fov * 0.5f);
  float a = aspect > 1e-3f ? aspect : 1.0f;
  Vec3 local{(vp.x * 2 - 1) * h * a, (vp.y * 2 - 1) * h, 1};
  const Transform& t = transform();
  Vec3 dir = (t.rotation() * local).Normalized();
  return {t.position() + dir * nearClipPlane, dir};
}

Ray Camera::ScreenPointToRay(float x, float y, float w, float h) const {
  if (w <= 0 || h <= 0) return ViewportPointToRay({0.5f, 0.5f, 0});
  return ViewportPointToRay({x / w, y / h, 0});
}

Vec3 Camera::WorldToViewportPoint(const Vec3& world) const {
  const Transform& t = transform();
  Vec3 local = t.rotation().Inverse() * (world - t.position());
  float fov = std::clamp(fieldOfView, 1.0f, 179.0f) * kDeg2Rad;
  float h = std::tan(fov * 0.5f);
  float a = aspect > 1e-3f ? aspect : 1.0f;
  if (std::fabs(local.z) < 1e-6f) return {0.5f, 0.5f, local.z};
  return {local.x / (local.z * h * a) * 0.5f + 0.5f, local.y / (local.z * h) * 0.5f + 0.5f,
          local.z};
}

}  // namespace engine
