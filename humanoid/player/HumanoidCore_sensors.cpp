// Sensors, climbing and swimming: operations the scene or another component calls; the core's
// own per-frame steps do not run them.
#include <engine/physics.h>
#include <engine/world.h>

#include <cmath>

#include "humanoid/player/HumanoidCore.h"

namespace Zerezevo_Zezezo::Player {

using engine::Vec3;
using RagdollState = HumanoidRagdoll::RagdollState;

namespace {

bool Cast(engine::PhysicsWorld& physics, const Vec3& from, const Vec3& dir, float length,
          uint32_t mask, SensorHit& out) {
  engine::RaycastHit hit;
  bool found = physics.Raycast(from, dir, hit, length, mask);
  // A miss overwrites the old result with an empty one, so no collider from an earlier frame
  // lingers in the sensor.
  out = found ? SensorHit{hit.point, hit.normal, hit.distance, hit.collider} : SensorHit{};
  return found;
}

bool OnLayer(const engine::GameObject* o, const char* layer) {
  return o && o->layer() == engine::LayerMask::NameToLayer(layer);
}

}  // namespace

// Refreshes the hits that ClimbLogic and SwimLogic read, so it has to run before them; otherwise
// they decide on old positions.
void HumanoidCore::HumanoidSensors() {
  engine::GameObject* b = body();
  if (!b) return;
  engine::PhysicsWorld& physics = engine::Physics(world());
  engine::Transform& t = b->transform();
  engine::Transform* w = Tf(transformToRotate);
  if (!w) w = &t;
  const Vec3 o = t.position();
  hasUpwardsSensorHit =
      Cast(physics, o + Vec3{0, 1, 0}, Vec3::Up(), 2.0f, upwardsSensorLayerMask, upwardsSensorHit);
  // Looks down from above and ahead of the character to find the top of a ledge. On an upright
  // body the ray covers heights from 2.1 down to 0.3 above its position.
  hasFrontSensorHit = Cast(physics, o + w->forward() * 0.55f + w->up() * 2.1f, -t.up(), 1.8f,
                           engine::kDefaultRaycastLayers, frontSensorHit);
  hasOutwardSensorHit = Cast(physics, o + Vec3{0, 1, 0}, t.forward(), 1.8f,
                             engine::kDefaultRaycastLayers, outwardSensorHit);
  hasDetectableHit = Cast(physics, o, Vec3{0, -1, 0}, raycastDownDistance + heightFromGroundRaycast,
                          detectableLayers, detectableHit);
}

void HumanoidCore::ClimbLogic() {
  engine::GameObject* b = body();
  if (!b) return;
  Weapon::WeaponBase* w = currentWeapon.Get();
  bool possible =
      !(w && w->isReloading()) && hasFrontSensorHit && ragdollState() == RagdollState::Animated;
  if (!possible) {
    isClimbing = false;
    climbHit = false;
    // Gives back the weapon put away for the climb. The flag is cleared first, so this happens
    // once and not on every later call.
    if (equippedBefore) {
      equippedBefore = false;
      EquipWeaponToggle();
    }
    return;
  }
  // Something overhead leaves no room to climb, but a water surface does not count, so a swimmer
  // can still climb out. Returning here leaves isClimbing as it was.
  if (hasUpwardsSensorHit && !OnLayer(upwardsSensorHit.gameObject(), "Water")) return;

  climbHit = true;
  climbY = frontSensorHit.point.y;
  engine::Collider* ledge = frontSensorHit.collider.Get();
  if (!ledge || !ledge->CompareTag("Climbable")) return;

  engine::Transform* turn = Tf(transformToRotate);
  if (!turn) turn = &b->transform();
  if (IKControl* ik = ikControl.Get()) {
    const Vec3 p = frontSensorHit.point, r = turn->right(), f = turn->forward();
    // Both hands aim 0.3 to either side of the ledge point and 0.3 back towards the character.
    // This sits before the path check, so the targets keep updating during the climb.
    ik->leftHandPos = p - r * 0.3f - f * 0.3f;
    ik->rightHandPos = p + r * 0.3f - f * 0.3f;
  }
  TransformPathMaker* path = pathMaker.Get();
  // While the path plays the weapon is already holstered; going on would overwrite equippedBefore
  // with false and fire the climb trigger again.
  if (path && path->IsPlaying()) return;
  equippedBefore = equippedWeapon;
  if (equippedWeapon) EquipWeaponToggle();

  const float h = climbY - b->transform().position().y;
  // Only ledges strictly between 1.0 and 1.8 above the body qualify: with the body at 2.0, a ledge
  // at 3.4 gives 1.4 and passes, while one at 3.0 fails. Written as a negation, the test also
  // rejects NaN.
  if (!(h > 1.0f && h < 1.8f)) return;

  isClimbing = true;
  isSwimming = false;
  isAiming = false;
  if (hasOutwardSensorHit) {
    // The normal points out of the wall, so its reverse turns the character to face it.
    climbRotation = engine::Quat::LookRotation(-outwardSensorHit.normal);
    b->transform().SetRotation(climbRotation);
  }
  if (engine::Animator* a = playerAnimator.Get()) a->SetTrigger(ClimbHash);
  if (!path) return;
  path->pointsTime[0] = Distance(b->transform().position(), path->points[0]);
  // The path heights follow the ledge: for climbY 3.4 the three points lie at 1.9, 4.2 and 4.7.
  path->points[0].y = climbY - 1.5f;
  path->pointsTime[1] = 1;
  path->points[1] = {path->points[1].x, climbY + 0.8f, 1};
  path->pointsTime[2] = 1;
  path->points[2] = {path->points[2].x, climbY + 1.3f, 1};
  path->Play();
}

void HumanoidCore::SwimLogic() {
  engine::GameObject* hitObject = detectableHit.gameObject();
  if (!hasDetectableHit || !OnLayer(hitObject, "Water")) return;
  advancedSettings.swimWaterLevel = hitObject->transform().position().y;
  engine::AudioSource* audio = audioSource.Get();
  auto splash = [&] {
    if (audio && advancedSettings.splashAudio) audio->PlayOneShot(advancedSettings.splashAudio);
  };
  if (detectableHit.distance < 3.75f) {
    if (isSwimming) return;
    if (equippedWeapon) EquipWeaponToggle();
    if (engine::Rigidbody* r = rb.Get(); r && r->velocity().y < -6.0f) splash();
    isAiming = false;
    // Set before the ragdoll is ended below, because ToggleRagdoll refuses a fast-moving root bone
    // unless the character is swimming.
    isSwimming = true;
    if (ragdollState() != RagdollState::Animated) {
      splash();
      ToggleRagdoll();
    }
    OnSwimEnter.Invoke();
  } else if (isSwimming) {
    isSwimming = false;
    OnSwimExit.Invoke();
  }
}

void HumanoidCore::SwimAudio() {
  engine::AudioSource* audio = audioSource.Get();
  if (!audio) return;
  if (isSwimming) {
    if (moveAxis.SqrLength() < 1e-10f) {
      // Turning the loop off lets the current stroke sound play to its end instead of cutting it.
      audio->SetLoop(false);
      return;
    }
    audio->SetPitch(isRunning ? 1.15f : 0.9f);
    audio->SetLoop(true);
    if (!audio->isPlaying() && advancedSettings.swimAudio) {
      audio->clip = advancedSettings.swimAudio;
      audio->Play();
    }
  } else if (audio->isPlaying()) {
    audio->SetLoop(false);
  }
}

void HumanoidCore::SwimPhysics() {
  engine::Rigidbody* r = rb.Get();
  if (!isSwimming || !r) return;
  const Vec3 b = r->position() + r->rotation() * advancedSettings.swimBuoyancyCentreOffset;
  // Guards the division below against zero, and rejects negative or NaN heights too.
  if (!(advancedSettings.swimFloatHeight > 0)) return;
  // Lift grows with depth. With a water level of 4.5 and a float height of 0.45, k is 1 at the
  // surface, 0.5 at 4.725 and 0 at 4.95, where the push ends.
  float k = 1 - (b.y - advancedSettings.swimWaterLevel) / advancedSettings.swimFloatHeight;
  if (k <= 0) return;
  // Damps bobbing: rising at 0.1 with a damp of 2 takes 0.2 off k, and sinking adds to it. A fast
  // rise can make k negative, which pulls the body down.
  k -= r->velocity().y * advancedSettings.swimBounceDamp;
  r->AddForceAtPosition(engine::Physics(world()).gravity() * -k, b);
}

}  // namespace Zerezevo_Zezezo::Player
