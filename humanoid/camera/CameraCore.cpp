/*
 * Drives a third-person camera from accumulated yaw and pitch angles. The setters only add to the
 * angles or store modifiers; FixedUpdate turns them into pivot rotations, probes for geometry
 * behind the yaw pivot, places the camera at the resulting distance and then moves the rig to its
 * target. Start fills handles from layout names but keeps those already set, which is how
 * BuildCameraRig hands over its pivots. Without a target, a step does nothing.
 */
#include "humanoid/camera/CameraCore.h"

#include <engine/log.h>
#include <engine/physics.h>
#include <engine/world.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "humanoid/player/LayoutRefs.h"

namespace Zerezevo_Zezezo::Camera {

using engine::Vec3;

engine::Quat NLerp(const engine::Quat& a, const engine::Quat& b0, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  engine::Quat b = b0;
  // q and -q are the same rotation, so b is negated when the dot product is negative; otherwise
  // the blend would take the long way round.
  if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0) b = {-b.x, -b.y, -b.z, -b.w};
  engine::Quat q{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                 a.w + (b.w - a.w) * t};
  return q.Normalized();
}

engine::Transform* CameraCore::GetTarget() const {
  engine::GameObject* o = target.Get();
  return o ? &o->transform() : nullptr;
}

bool CameraCore::Finite(float v, const char* what) {
  if (std::isfinite(v)) return true;
  engine::LogWarning(std::string("CameraCore: ") + what + " is not finite; ignored");
  return false;
}

// Input adds up without wrapping, and pitch is limited only in the next FixedUpdate. A non-finite
// value is dropped because one NaN would stay in the sum.
void CameraCore::SetCameraX(float xAxis) {
  if (Finite(xAxis, "yaw input")) cameraXAxis += xAxis;
}
void CameraCore::SetCameraZ(float zAxis) {
  if (Finite(zAxis, "pitch input")) cameraZAxis += zAxis;
}
void CameraCore::SetTargetDistanceModifier(float modifier) {
  if (Finite(modifier, "distance modifier")) targetDistanceModifier = modifier;
}
void CameraCore::SetTargetOffsetModifier(engine::Vec2 modifier) {
  if (Finite(modifier.x, "offset modifier") && Finite(modifier.y, "offset modifier"))
    targetOffsetModifer = modifier;
}

void CameraCore::Start() {
  const LayoutReferences& r = layoutReferences;
  if (!target)
    if (engine::GameObject* o = Player::FindInWorld(world(), r.target, "CameraCore", "target"))
      target = o;
  if (r.cameraPivot.size() > cameraPivot.size())
    engine::LogWarning("CameraCore on '" + gameObject().name() + "': only " +
                       std::to_string(cameraPivot.size()) + " cameraPivot entries are read");
  for (size_t i = 0; i < cameraPivot.size() && i < r.cameraPivot.size(); ++i)
    if (!cameraPivot[i])
      if (engine::GameObject* o =
              Player::FindBelow(gameObject(), r.cameraPivot[i], "CameraCore", "cameraPivot"))
        cameraPivot[i] = o;
  cameraObject = GetComponentInChildren<engine::Camera>();
  currentCamDistance = targetDistance;
}

void CameraCore::FixedUpdate() {
  engine::Transform* tgt = GetTarget();
  if (!tgt) return;
  engine::Camera* cam = cameraObject.Get();
  engine::GameObject* yaw = cameraPivot[0].Get();
  engine::GameObject* pitch = cameraPivot[1].Get();
  if (!cam || !yaw || !pitch) {
    if (!warnedRig_)
      engine::LogWarning("CameraCore on '" + gameObject().name() +
                         "': the rig needs two pivots and a camera among its children");
    // Set once and not cleared, so an incomplete rig logs one warning rather than one per physics
    // step.
    warnedRig_ = true;
    return;
  }
  // Values written straight into the fields by drivers.
  if (!std::isfinite(cameraXAxis) && !Finite(cameraXAxis, "cameraXAxis")) cameraXAxis = 0;
  if (!std::isfinite(cameraZAxis) && !Finite(cameraZAxis, "cameraZAxis")) cameraZAxis = 0;
  if (!std::isfinite(targetOffset.x) && !Finite(targetOffset.x, "targetOffset")) targetOffset = {};
  if (!std::isfinite(targetDistanceModifier) &&
      !Finite(targetDistanceModifier, "targetDistanceModifier"))
    targetDistanceModifier = 0;

  const float dt = world().time().deltaTime;
  engine::Transform& camT = cam->transform();
  // Taken before the pivots turn, so the casts below use the directions the camera had before this
  // step's rotation.
  const Vec3 f = camT.forward(), r = camT.right();
  currentOffset = targetOffset + targetOffsetModifer;
  yaw->transform().SetLocalRotation(engine::Quat::Euler(0, cameraXAxis, 0));

  // The upper pitch limit starts at 0 and eases towards 70: with dt 0.02 the factor is 0.16,
  // giving 11.2, then about 20.6. Capping the factor at 1 keeps a long step from overshooting.
  cameraZClamp += (70 - cameraZClamp) * std::clamp(dt * 8, 0.0f, 1.0f);
  cameraZAxis = std::clamp(cameraZAxis, -60.0f, cameraZClamp);
  pitch->transform().SetLocalRotation(engine::Quat::Euler(cameraZAxis, 0, 0));

  engine::PhysicsWorld& physics = engine::Physics(world());
  const Vec3 p = yaw->transform().position();
  engine::RaycastHit hit;
  // A thin probe straight back over half the distance goes first; only if it finds nothing does a
  // wider one, slanted by the shoulder offset, cover the full distance.
  bool found = physics.SphereCast(p, 0.1f, -f, hit, targetDistance * 0.5f, collisionLayers);
  if (!found)
    found = physics.SphereCast(p, 0.2f, r * currentOffset.x * 0.5f - f, hit, targetDistance,
                               collisionLayers);
  if (found) {
    // The inner max keeps the upper bound from falling below 0.1, as std::clamp requires. A hit
    // 1.5 away with modifier 0.2 gives d = 1.3 and a local z of 0.3 - 1.3 = -1.
    float d = std::clamp(Distance(p, hit.point) - targetDistanceModifier, 0.1f,
                         std::max(targetDistance, 0.1f));
    currentCamDistance = d;
    camT.SetLocalPosition({0, 0, 0.3f - d});
  } else {
    currentCamDistance = targetDistance - targetDistanceModifier;
    camT.SetLocalPosition({useTargetOffset ? currentOffset.x : 0.0f, 0, -currentCamDistance});
  }

  engine::Transform& rig = transform();
  // At rate 3 and dt 0.02 the smoothed rig closes 6% of the gap per step.
  if (smoothCamera)
    rig.SetPosition(
        Lerp(rig.position(), tgt->position(), std::clamp(smoothCameraRate * dt, 0.0f, 1.0f)));
  else
    rig.SetPosition(tgt->position());
  camT.SetLocalRotation(NLerp(camT.localRotation(), targetRotationModifier, dt));
}

}  // namespace Zerezevo_Zezezo::Camera

namespace Zerezevo_Zezezo::Camera {

CameraCore* BuildCameraRig(engine::World& world, uint32_t collisionLayers) {
  engine::Physics(world);
  engine::GameObject* root = world.CreateObject("CameraRig");
  engine::GameObject* yaw = world.CreateObject("YawPivot", root);
  engine::GameObject* pitch = world.CreateObject("PitchPivot", yaw);
  engine::GameObject* eye = world.CreateObject("Camera", pitch);
  eye->SetTag("MainCamera");
  eye->AddComponent<engine::Camera>();
  auto* rig = root->AddComponent<CameraCore>();
  // Set here so Start skips its lookup by name; the caller still has to supply a target.
  rig->cameraPivot = {yaw, pitch};
  rig->collisionLayers = collisionLayers;
  return rig;
}

}  // namespace Zerezevo_Zezezo::Camera
