/*
 * Eases the head, hands, feet and hips of an animated body towards goals in the world. FixedUpdate
 * casts a ray down over each foot and stores the ground it finds; OnAnimatorIK later turns that
 * ground, the gun's grips and the look-at point into goals and weights for the animator. The two
 * run at different rates, so the foot goals are shifted with the body between physics steps.
 * Weights approach their targets gradually, which lets a hand take or leave a gun without a jump.
 * Both entry points run the one-time set-up first.
 */
#include "humanoid/player/IKControl.h"

#include <engine/log.h>
#include <engine/physics.h>
#include <engine/world.h>

#include <algorithm>
#include <cmath>

#include "humanoid/player/HumanoidCore.h"
#include "humanoid/player/HumanoidHealth.h"
#include "humanoid/player/LayoutRefs.h"
#include "humanoid/weapon/WeaponBase.h"

namespace Zerezevo_Zezezo::Player {

using engine::AvatarIKGoal;
using engine::HumanBodyBones;
using engine::Quat;
using engine::Vec3;

namespace {

// One bit in warned_ for each kind of problem, so a fault that lasts for many frames is logged
// once per component.
enum Warn : uint32_t {
  kNoAnimator = 1u << 0,
  kNoCore = 1u << 1,
  kNoFootBone = 1u << 2,
  kBadWeight = 1u << 3,
  kNoLeftGrip = 1u << 4,
  kNoRightGrip = 1u << 5,
  kBadLookAt = 1u << 6,
  kBadHandGoal = 1u << 7,
};

// NaN and both infinities become 0, so a broken weight lets go instead of pulling at full
// strength.
float Clamp01(float v) {
  return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

// Covers the fraction t of what is left: from 0 to 1 with t = 0.1 the weight becomes 0.1, then
// 0.19. It stays between its old value and the target as long as t is within 0..1, which the
// callers ensure by clamping.
void Lerp(float& weight, float to, float t) {
  weight += (to - weight) * t;
}

constexpr float kLookAtWeight = 0.5f;
constexpr float kLookAtSpeed = 5;
// High enough to finish in one frame: at 0.02 s the fraction is 100 * 0.02 = 2, clamped to 1, and
// the weight lands on its target.
constexpr float kLetGoRotationSpeed = 100;

}  // namespace

void IKControl::WarnOnce(uint32_t bit, std::string_view what) {
  if (warned_ & bit) return;
  warned_ |= bit;
  engine::LogWarning("IKControl on '" + gameObject().name() + "': " + std::string(what));
}

// A zero, negative or non-finite frame time counts as 0, so the weights stand still for that
// frame.
float IKControl::DeltaTime() const {
  const float dt = world().time().deltaTime;
  return std::isfinite(dt) && dt > 0 ? dt : 0.0f;
}

// Here t is a speed per second, not a fraction: 5 at a frame of 0.02 s closes 10% of the gap. The
// clamp keeps a long frame from overshooting the target. The hand versions below work the same
// way.
void IKControl::LerpLookAtWeight(float to, float t) {
  Lerp(lookAtWeight, to, Clamp01(DeltaTime() * t));
}
void IKControl::LerpLeftHandWeight(float to, float t) {
  Lerp(leftHandWeight, to, Clamp01(DeltaTime() * t));
}
void IKControl::LerpRightHandWeight(float to, float t) {
  Lerp(rightHandWeight, to, Clamp01(DeltaTime() * t));
}
void IKControl::LerpLeftHandRotWeight(float to, float t) {
  Lerp(leftHandRotWeight, to, Clamp01(DeltaTime() * t));
}
void IKControl::LerpRightHandRotWeight(float to, float t) {
  Lerp(rightHandRotWeight, to, Clamp01(DeltaTime() * t));
}

// Replaces unusable tuning values once, during set-up; a value changed later is not checked here.
// Zero is accepted for the rates and simply stops that movement.
void IKControl::ValidateSettings() {
  auto rate = [&](float& v, float fallback, const char* name) {
    if (std::isfinite(v) && v >= 0) return;
    engine::LogWarning("IKControl on '" + gameObject().name() + "': " + name +
                       " must be a number of 0 or more; using " + std::to_string(fallback));
    v = fallback;
  };
  rate(defaultHandLerpSpeed, 6, "defaultHandLerpSpeed");
  rate(weaponHandLerpSpeed, 10, "weaponHandLerpSpeed");
  rate(climbHandLerpSpeed, 4, "climbHandLerpSpeed");
  rate(heightFromGroundRaycast, 0.5f, "heightFromGroundRaycast");
  rate(raycastDownDistance, 0.35f, "raycastDownDistance");
  rate(pelvisUpAndDownSpeed, 0.28f, "pelvisUpAndDownSpeed");
  rate(feetToIkPositionSpeed, 0.5f, "feetToIkPositionSpeed");
  // Unlike the rates, this may be negative, which sinks the foot goals below the hit point, so
  // only its finiteness is tested.
  if (!std::isfinite(pelvisOffset)) {
    engine::LogWarning("IKControl on '" + gameObject().name() +
                       "': pelvisOffset is not a number; using 0");
    pelvisOffset = 0;
  }
}

// The animator's pass can reach a component added this frame before its Start, so the set-up
// runs on whichever comes first.
void IKControl::SetUp() {
  if (setUp_) return;
  // Set before the work, so a set-up that finds no animator or core is not repeated on each frame.
  setUp_ = true;
  lookAtWeight = leftHandWeight = rightHandWeight = leftHandRotWeight = rightHandRotWeight = 0;
  if (!animator) animator = GetComponent<engine::Animator>();
  isPlayerAnimatorNull = !animator;
  if (isPlayerAnimatorNull) WarnOnce(kNoAnimator, "no Animator on its object; IK does nothing");
  if (!head)
    if (engine::GameObject* o = FindBelow(gameObject(), headPath, "IKControl", "head")) head = o;
  if (!humanoidCore) humanoidCore = GetComponentInParent<HumanoidCore>();
  if (!humanoidCore)
    WarnOnce(kNoCore, "no HumanoidCore on it or above it; the head and hands stay as animated");
  // An empty mask would let the foot rays hit nothing, so the core's ground layers stand in. This
  // has to come after the core has been looked up.
  if (environmentLayer.value == 0)
    if (HumanoidCore* core = humanoidCore.Get()) environmentLayer = core->groundLayers;
  ValidateSettings();
}

void IKControl::Start() {
  SetUp();
}

// ---------------------------------------------------------------- feet targets

void IKControl::AdjustFeetTarget(Vec3& feetPositions, HumanBodyBones foot) {
  engine::Animator* a = animator.Get();
  engine::Transform* bone = a ? a->GetBoneTransform(foot) : nullptr;
  if (!bone) {
    WarnOnce(kNoFootBone, "the skeleton lacks a foot bone; that foot keeps its last target");
    return;
  }
  // The ray starts straight above the foot, but its height is measured from the character's base.
  // A foot lifted high by the animation therefore does not lift the start of its ray.
  feetPositions = bone->position();
  feetPositions.y = transform().position().y + heightFromGroundRaycast;
}

// Looks for ground from the ray's start down to raycastDownDistance below the base. With 0.5 and
// 0.35 the ray is 0.85 m long and finds steps up to 0.5 m above the base and dips down to 0.35 m
// below it. On a miss the position is zeroed and the rotation keeps its last value, so callers
// must go by the result before using either.
bool IKControl::FeetPositionSolver(const Vec3& fromSkyPosition, Vec3& feetIkPositions,
                                   Quat& feetIkRotations) {
  engine::RaycastHit hit;
  const float length = raycastDownDistance + heightFromGroundRaycast;
  if (length > 0 && fromSkyPosition.IsFinite() &&
      engine::Physics(world()).Raycast(fromSkyPosition, Vec3{0, -1, 0}, hit, length,
                                       environmentLayer.value)) {
    feetIkPositions = {fromSkyPosition.x, hit.point.y + pelvisOffset, fromSkyPosition.z};
    // The tilt from straight up to the ground's normal is applied on top of the character's own
    // rotation, so the foot lies along the slope and still points the way the body faces.
    feetIkRotations = Quat::FromToRotation(Vec3::Up(), hit.normal) * transform().rotation();
    return true;
  }
  feetIkPositions = {};
  return false;
}

void IKControl::FixedUpdate() {
  SetUp();
  if (!animator || !enableFeetIk) return;
  // A dead body keeps the targets it fell with.
  engine::Transform* parent = transform().parent();
  // Health is looked up on the parent object, not on this one. Without a parent that carries it,
  // the foot targets are not refreshed.
  HumanoidHealth* health = parent ? parent->gameObject().GetComponent<HumanoidHealth>() : nullptr;
  if (!health || health->health <= 0) return;
  AdjustFeetTarget(rightFootPosition, HumanBodyBones::RightFoot);
  AdjustFeetTarget(leftFootPosition, HumanBodyBones::LeftFoot);
  // Remembers where the body stood when the rays were cast; FeetPass uses it to shift the goals
  // and to drop them after a large move.
  rayBase_ = transform().position();
  rightGround_ = FeetPositionSolver(rightFootPosition, rightFootIkPosition, rightFootIkRotation);
  leftGround_ = FeetPositionSolver(leftFootPosition, leftFootIkPosition, leftFootIkRotation);
}

// ---------------------------------------------------------------- IK pass

bool IKControl::CanMovePelvis() const {
  // The hips follow the ground only for a standing, fully animated body. While climbing, falling
  // or blending out of a ragdoll, their height belongs to something else.
  HumanoidCore* core = humanoidCore.Get();
  return enableFeetIkPelvisAdjustment && core && !core->isClimbing &&
         core->ragdollState() == HumanoidRagdoll::RagdollState::Animated && core->grounded;
}

// Must run before the weights are eased: Lerp starts from the old value, so a NaN would survive
// every later step.
void IKControl::SanitizeWeights() {
  for (float* w : {&lookAtWeight, &leftHandWeight, &rightHandWeight, &leftHandRotWeight,
                   &rightHandRotWeight}) {
    if (std::isfinite(*w) && *w >= 0 && *w <= 1) continue;
    WarnOnce(kBadWeight, "an IK weight was outside 0..1 or not a number; clamped (NaN to 0)");
    *w = Clamp01(*w);
  }
}

// Tries the gun's own grip, then the one the core holds for its current weapon, then a search by
// name. Returns null when none of them has it, and HandWeights then frees that hand.
engine::Transform* IKControl::Grip(Weapon::WeaponBase& gun, bool left) {
  // The gun's own grips once it has started; a gun drawn in the frame it was added has not, so
  // its model is searched the way the gun itself will search it.
  if (engine::GameObject* g = (left ? gun.leftHand : gun.rightHand).Get()) return &g->transform();
  if (HumanoidCore* core = humanoidCore.Get(); core && core->currentWeapon.Get() == &gun)
    if (engine::GameObject* g = (left ? core->leftHandInWeapon : core->rightHandInWeapon).Get())
      return &g->transform();
  // The search result belongs to one gun; a different gun clears it and is searched afresh.
  if (grips_.weapon.Get() != &gun) grips_ = {&gun, {}, {}, false};
  if (!grips_.searched) {
    // Marked even if nothing is found, so a gun without grips does not cost a deep search on each
    // pass.
    grips_.searched = true;
    auto find = [&](const char* name) -> engine::GameObject* {
      engine::Animator* gunAnimator = gun.Gun_animator.animator.Get();
      engine::GameObject* model = gunAnimator ? &gunAnimator->gameObject() : nullptr;
      // The animated model comes before the gun's object, and a direct match before a deeper one,
      // so the grip that moves with the model wins over another of the same name.
      for (engine::GameObject* under : {model, &gun.gameObject()}) {
        if (!under) continue;
        engine::Transform* t = under->transform().Find(name);
        if (!t) t = under->transform().FindDeep(name);
        if (t) return &t->gameObject();
      }
      return nullptr;
    };
    grips_.left = find("LeftHand");
    grips_.right = find("RightHand");
  }
  engine::GameObject* g = (left ? grips_.left : grips_.right).Get();
  return g ? &g->transform() : nullptr;
}

// Picks one of three cases: an equipped gun, climbing, or free hands. A gun comes first, so its
// grips hold the hands even if the core is climbing. The weights are eased here; OnAnimatorIK
// passes them on with the goals.
void IKControl::HandWeights() {
  HumanoidCore* core = humanoidCore.Get();
  Weapon::WeaponBase* gun = core && core->equippedWeapon ? core->currentWeapon.Get() : nullptr;
  if (gun) {
    engine::Transform* l = Grip(*gun, true);
    engine::Transform* r = Grip(*gun, false);
    // A hand without a grip lets go rather than reach for where the last gun held it.
    if (!l)
      WarnOnce(kNoLeftGrip, "gun '" + gun->gameObject().name() +
                                "' has no \"LeftHand\" grip; the left hand stays free");
    if (!r)
      WarnOnce(kNoRightGrip, "gun '" + gun->gameObject().name() +
                                 "' has no \"RightHand\" grip; the right hand stays free");
    // The left hand needs both a grip and a gun that uses that hand; for the right hand the grip
    // is enough.
    const float left = gun->usingLeftHand && l ? 1.0f : 0.0f;
    const float right = r ? 1.0f : 0.0f;
    LerpLeftHandWeight(left, weaponHandLerpSpeed);
    LerpLeftHandRotWeight(left, weaponHandLerpSpeed);
    LerpRightHandWeight(right, weaponHandLerpSpeed);
    LerpRightHandRotWeight(right, weaponHandLerpSpeed);
    // Without a grip the old goal stays in place while the weight fades, so the hand leaves from
    // where it was.
    if (l) {
      leftHandPos = l->position();
      leftHandRot = l->rotation();
    }
    if (r) {
      rightHandPos = r->position();
      rightHandRot = r->rotation();
    }
  } else if (core && core->isClimbing) {
    // The goal positions are not touched here, so the hands reach for whatever has been stored in
    // them. Dropping the rotation weights at once leaves the turn of the wrists to the climbing
    // animation.
    LerpLeftHandWeight(1, climbHandLerpSpeed);
    LerpRightHandWeight(1, climbHandLerpSpeed);
    LerpLeftHandRotWeight(0, kLetGoRotationSpeed);
    LerpRightHandRotWeight(0, kLetGoRotationSpeed);
  } else {
    LerpLeftHandWeight(0, defaultHandLerpSpeed);
    LerpRightHandWeight(0, defaultHandLerpSpeed);
    LerpLeftHandRotWeight(0, defaultHandLerpSpeed);
    LerpRightHandRotWeight(0, defaultHandLerpSpeed);
  }
}

// Moves the hips by the height of the lower foot goal, so the leg on the lower ground can reach
// it. Needs ground under both feet and a height recorded by an earlier pass; the first pass just
// records one.
void IKControl::MovePelvisHeight() {
  engine::Animator* a = animator.Get();
  if (!a) return;
  const float baseY = transform().position().y;
  if (rightGround_ && leftGround_ && pelvisRecorded_) {
    // With goals 0.2 m below the base and level with it, d is -0.2: the lower foot decides.
    const float d = std::min(leftFootIkPosition.y, rightFootIkPosition.y) - baseY;
    Vec3 body = a->bodyPosition();
    // The last height rides along with the body's own rise or fall since then, so a body that
    // is teleported or climbs stairs does not leave its hips behind.
    const float last = lastPelvisPositionY + (baseY - lastBodyY_);
    // Closes a fixed share of the gap per pass, whatever the frame time. With the hips and last at
    // 1.0, d = -0.2 and a speed of 0.28, the result is 1 + 0.28 * (0.8 - 1) = 0.944.
    body.y = last + Clamp01(pelvisUpAndDownSpeed) * (body.y + d - last);
    a->SetBodyPosition(body);
  }
  // Recorded even when the hips were not moved, so that the next adjustment starts from their real
  // height.
  lastPelvisPositionY = a->bodyPosition().y;
  lastBodyY_ = baseY;
  pelvisRecorded_ = true;
}

// Raises or lowers the animated foot by a smoothed ground height. Just the height comes from the
// ray; the step forwards and sideways stays with the animation.
void IKControl::MoveFeetToIkPoint(AvatarIKGoal foot, const Vec3& positionIkHolder,
                                  const Quat& rotationIkHolder, float& lastFootPositionY) {
  engine::Animator* a = animator.Get();
  if (!a) return;
  const Vec3 current = a->GetIKPosition(foot);
  const bool grounded = foot == AvatarIKGoal::RightFoot ? rightGround_ : leftGround_;
  if (!grounded) {
    // With no ground the goal is the animated position itself, so the foot is not pulled anywhere,
    // even at full weight.
    a->SetIKPosition(foot, current);
    return;
  }
  const engine::Transform& t = transform();
  const float h = t.InverseTransformPoint(positionIkHolder).y;
  // Ground 0.1 m above the base with a speed of 0.5 gives 0.05 on the first pass and 0.075 on the
  // second. The caller keeps one such height per foot.
  lastFootPositionY += (h - lastFootPositionY) * Clamp01(feetToIkPositionSpeed);
  // This value feeds into its own next step, so a NaN left here would never go away.
  if (!std::isfinite(lastFootPositionY)) lastFootPositionY = 0;
  a->SetIKRotation(foot, rotationIkHolder);
  // The offset is added in the character's own space, on top of the animated height, so a foot in
  // mid-step keeps its lift above the ground.
  a->SetIKPosition(
      foot, t.TransformPoint(t.InverseTransformPoint(current) + Vec3{0, lastFootPositionY, 0}));
}

// The order matters: stale ground is dropped first, the goals are shifted to the body's present
// height, then the hips move by those goals, and the feet are placed last.
void IKControl::FeetPass() {
  engine::Animator* a = animator.Get();
  // Ground found for a body that has since been moved away (a teleport, a revival) says nothing
  // about the ground under it now; the next rays find it again.
  if ((rightGround_ || leftGround_) &&
      !(engine::Distance(transform().position(), rayBase_) <= heightFromGroundRaycast)) {
    // The negated comparison also catches a NaN distance, which counts as having moved away.
    rightGround_ = leftGround_ = false;
    rightFootIkPosition = leftFootIkPosition = {};
  }
  // Between physics steps the goals ride with the body: a frame without a step must not pull
  // the feet and hips back to where the body stood at the last one (a lift, stairs).
  const float shift = transform().position().y - rayBase_.y;
  if (std::isfinite(shift)) {
    if (rightGround_) rightFootIkPosition.y += shift;
    if (leftGround_) leftFootIkPosition.y += shift;
  }
  // Moves the reference along, so each frame adds just the new rise. If the body rises 0.1 m and
  // then 0.05 m between steps, the goals gain 0.15 m; without this line they would gain 0.25 m.
  rayBase_.y = transform().position().y;
  float r = 1, l = 1;
  // The animation's own curves can free a foot while it swings and hold it while it stands.
  // Without them both feet are held at full weight.
  if (useAnimationCurve) {
    r = Clamp01(a->GetFloat(rightFootAnimVariableName));
    l = Clamp01(a->GetFloat(leftFootAnimVariableName));
  }
  if (CanMovePelvis())
    MovePelvisHeight();
  else
    pelvisRecorded_ = false;  // the next adjusting pass starts from the body as it is then
  a->SetIKPositionWeight(AvatarIKGoal::RightFoot, r);
  a->SetIKPositionWeight(AvatarIKGoal::LeftFoot, l);
  if (enableFeetIkRotation) {
    a->SetIKRotationWeight(AvatarIKGoal::LeftFoot, l);
    a->SetIKRotationWeight(AvatarIKGoal::RightFoot, r);
  }
  MoveFeetToIkPoint(AvatarIKGoal::RightFoot, rightFootIkPosition, rightFootIkRotation,
                    lastRightFootPositionY);
  MoveFeetToIkPoint(AvatarIKGoal::LeftFoot, leftFootIkPosition, leftFootIkRotation,
                    lastLeftFootPositionY);
}

// Cleans the weights, eases them, then hands the goals for head, hands and feet to the animator.
// The easing comes first so that the goals go out with this pass's weights.
void IKControl::OnAnimatorIK(int /*layerIndex*/) {
  SetUp();
  engine::Animator* a = animator.Get();
  if (!a) return;
  SanitizeWeights();
  HumanoidCore* core = humanoidCore.Get();

  // Unarmed with melee on, the head follows the punches rather than the aim.
  const bool unarmedMelee = core && !core->equippedWeapon && core->playerFeatures.canMeleeAttack;
  // The head turns at most halfway towards its point, and eases back to the animation when the
  // core leaves its move state.
  LerpLookAtWeight(core && core->inMoveState && !unarmedMelee ? kLookAtWeight : 0, kLookAtSpeed);
  HandWeights();

  if (lookAtPosition.IsFinite()) {
    a->SetLookAtPosition(lookAtPosition);
    a->SetLookAtWeight(lookAtWeight);
  } else {
    WarnOnce(kBadLookAt, "lookAtPosition is not a number; the head stays as animated");
  }
  // A goal is passed on whole or not at all: one bad component in the position also holds back the
  // rotation and both weights.
  auto hand = [&](AvatarIKGoal goal, const Vec3& p, float pw, const Quat& q, float qw) {
    if (!p.IsFinite() || !q.IsFinite()) {
      WarnOnce(kBadHandGoal, "a hand goal is not a number; that hand stays as animated");
      return;
    }
    a->SetIKPosition(goal, p);
    a->SetIKPositionWeight(goal, pw);
    a->SetIKRotation(goal, q);
    a->SetIKRotationWeight(goal, qw);
  };
  hand(AvatarIKGoal::RightHand, rightHandPos, rightHandWeight, rightHandRot, rightHandRotWeight);
  hand(AvatarIKGoal::LeftHand, leftHandPos, leftHandWeight, leftHandRot, leftHandRotWeight);

  if (enableFeetIk) FeetPass();
}

}  // namespace Zerezevo_Zezezo::Player
