/*
 * Holds two independent components. WaterPhysics casts a ray down in each physics step and pushes
 * its rigid body according to how deep the anchor point sits in the water it found.
 * WaterController prepares a water object once, at start.
 */
#include "humanoid/core/Water.h"

#include <engine/log.h>
#include <engine/world.h>

#include <cmath>
#include <string>

#include "humanoid/player/LayoutRefs.h"

namespace Zerezevo_Zezezo::Core::Helpers {

using engine::Vec3;

void WaterPhysics::Start() {
  if (!rb) rb = GetComponent<engine::Rigidbody>();
  if (!rb)
    engine::LogWarning("WaterPhysics on '" + gameObject().name() +
                       "': no Rigidbody on the object; it does not float");
}

void WaterPhysics::FixedUpdate() {
  engine::Rigidbody* r = rb.Get();
  if (!r || r->isKinematic()) return;
  const engine::Transform& t = transform();
  // The ray starts 5 m above the object and is 5.35 m long, so it still finds a surface well above
  // a sunken body and up to 0.35 m below a floating one.
  startPosition = t.position() + Vec3{0, HeightFromGroundRaycast, 0};
  anchorPoint = t.position() + t.rotation() * buoyancyCentreOffset;
  hasDetectableHit = engine::Physics(world()).Raycast(
      startPosition, {0, -1, 0}, detectableHit, HeightFromGroundRaycast + RaycastDownDistance,
      waterLayer, engine::QueryTriggerInteraction::Collide);
  engine::GameObject* water = hasDetectableHit ? detectableHit.gameObject() : nullptr;
  if (!water) return;
  if (!(floatHeight > 0) || !std::isfinite(floatHeight)) {
    // Once per bad value, so a value put right and broken again is reported again.
    const bool same = warnedFloatHeight_ && (floatHeight == warnedValue_ ||
                                             (std::isnan(floatHeight) && std::isnan(warnedValue_)));
    if (!same) {
      warnedFloatHeight_ = true;
      warnedValue_ = floatHeight;
      engine::LogWarning("WaterPhysics on '" + gameObject().name() + "': floatHeight is " +
                         std::to_string(floatHeight) + "; no buoyancy");
    }
    return;
  }
  // With floatHeight 2 and the anchor 0.5 m below the water object's origin, k is 1.25; at 2 m
  // above the origin it reaches 0 and the push ends.
  float k = 1 - (anchorPoint.y - water->transform().position().y) / floatHeight;
  if (!(k > 0)) return;
  // Upward speed weakens the push and sinking strengthens it: k 1.25 at 1 m/s upward with
  // bounceDamp 0.1 becomes 1.15.
  k -= r->velocity().y * bounceDamp;
  // As an acceleration the push does not depend on the body's mass; k = 1 equals gravity.
  r->AddForceAtPosition(engine::Physics(world()).gravity() * -k, anchorPoint,
                        engine::ForceMode::Acceleration);
}

}  // namespace Zerezevo_Zezezo::Core::Helpers

namespace Zerezevo_Zezezo::Core {

void WaterController::Start() {
  if (!waterNavMesh)
    if (engine::GameObject* o =
            Player::FindBelow(gameObject(), waterNavMeshName, "WaterController", "waterNavMesh"))
      waterNavMesh = o;
  if (engine::GameObject* nav = waterNavMesh.Get()) nav->SetActive(false);

  // A volume with no height has no top face to find; it gets a thin one under the surface.
  for (engine::BoxCollider* box : gameObject().GetComponents<engine::BoxCollider>()) {
    const engine::Vec3 size = box->size();
    if (size.y > 0 && std::isfinite(size.y)) continue;
    engine::LogWarning("WaterController on '" + gameObject().name() +
                       "': the water volume has no height; it is given " +
                       std::to_string(kMinDepth) + " m below its surface");
    const engine::Vec3 c = box->center();
    const float top = std::isfinite(size.y) ? c.y : 0.0f;
    box->SetSize({size.x, kMinDepth, size.z});
    // Half the new depth is taken off the centre so the top face stays put: for a surface at 0 the
    // centre goes to -0.05.
    box->SetCenter({c.x, top - kMinDepth * 0.5f, c.z});
  }
}

}  // namespace Zerezevo_Zezezo::Core
