// The core's start-up, its every-frame steps and its physics step.
#include "humanoid/player/HumanoidCore.h"

#include <engine/log.h>
#include <engine/world.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "humanoid/player/GameLinks.h"
#include "humanoid/player/LayoutRefs.h"

namespace Zerezevo_Zezezo::Player {

using engine::Animator;
using engine::Vec3;

// Hashed once here so the per-frame code passes integers. Each string must match a parameter name
// in the animator controller, spaces included, as in "Jump Forward".
const int HumanoidCore::MoveHash = Animator::StringToHash("Move");
const int HumanoidCore::ClimbHash = Animator::StringToHash("Climb");
const int HumanoidCore::AxisXHash = Animator::StringToHash("AxisX");
const int HumanoidCore::AxisYHash = Animator::StringToHash("AxisY");
const int HumanoidCore::GroundedHash = Animator::StringToHash("Grounded");
const int HumanoidCore::SpeedHash = Animator::StringToHash("Speed");
const int HumanoidCore::HoldingWeaponHash = Animator::StringToHash("HoldingWeapon");
const int HumanoidCore::StateHash = Animator::StringToHash("State");
const int HumanoidCore::JumpForwardHash = Animator::StringToHash("Jump Forward");
const int HumanoidCore::JumpStandingHash = Animator::StringToHash("Jump Standing");
const int HumanoidCore::CanAttackHash = Animator::StringToHash("CanAttack");
const int HumanoidCore::CanAttackComboHash = Animator::StringToHash("CanAttackCombo");
const int HumanoidCore::CanAttackComboFinishHash = Animator::StringToHash("CanAttackComboFinish");
const int HumanoidCore::SwimmingHash = Animator::StringToHash("Swimming");

namespace {

// Caps the smoothing factors below. With dt * 10, a frame longer than 0.1 s would give a factor
// above 1 and overshoot the target; capped, it lands exactly on it.
float Clamp01(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}

// One bit per message in warned_, so each is logged once per component. StartUp and Update share
// kWarnNoAnimator and so report a missing animator only once between them.
enum WarnBit : uint32_t {
  kWarnNoAnimator = 1u << 0,
  kWarnXAxis = 1u << 1,
  kWarnYAxis = 1u << 2,
  kWarnMoveAxis = 1u << 3,
  kWarnRotation = 1u << 4,
  kWarnLean = 1u << 5,
  kWarnRecoil = 1u << 6,
  kWarnNoBody = 1u << 7,
};

}  // namespace

// The body is the object that holds the animator, not necessarily the one that holds this
// component. It is null until playerAnimator is set.
engine::GameObject* HumanoidCore::body() const {
  Animator* a = playerAnimator.Get();
  return a ? &a->gameObject() : nullptr;
}

// A character without a ragdoll counts as Animated, so gravity still applies to it.
HumanoidRagdoll::RagdollState HumanoidCore::ragdollState() const {
  HumanoidRagdoll* r = humanoidRagdoll.Get();
  return r ? r->state : HumanoidRagdoll::RagdollState::Animated;
}

// A non-finite frame time becomes 0, which leaves every smoothed value where it was for that
// frame.
float HumanoidCore::DeltaTime() const {
  float dt = world().time().deltaTime;
  return std::isfinite(dt) ? dt : 0.0f;
}

void HumanoidCore::WarnOnce(uint32_t bit, std::string_view what) {
  if (warned_ & bit) return;
  warned_ |= bit;
  engine::LogWarning("HumanoidCore on '" + gameObject().name() + "': " + std::string(what));
}

// ---------------------------------------------------------------- start-up

void HumanoidCore::Start() {
  StartUp();
}

// Fills only the references that are still empty, so one set beforehand wins over its layout path.
// A path that leads nowhere leaves its field unset.
void HumanoidCore::ResolveLayoutReferences() {
  const LayoutReferences& r = layoutReferences;
  engine::GameObject& self = gameObject();
  auto object = [&](engine::Handle<engine::GameObject>& field, const std::string& path,
                    const char* name) {
    if (!field)
      if (engine::GameObject* o = FindBelow(self, path, "HumanoidCore", name)) field = o;
  };
  auto component = [&]<class T>(engine::Handle<T>& field, const std::string& path,
                                const char* name) {
    if (field) return;
    engine::GameObject* o = FindBelow(self, path, "HumanoidCore", name);
    if (!o) return;
    field = o->GetComponent<T>();
    if (!field)
      engine::LogWarning("HumanoidCore on '" + self.name() + "': '" + path + "' has no " + name +
                         " component; left unset");
  };
  component(playerAnimator, r.playerAnimator, "playerAnimator");
  object(transformToRotate, r.transformToRotate, "transformToRotate");
  object(aimHelper, r.aimHelper, "aimHelper");
  object(aimHelperSpine, r.aimHelperSpine, "aimHelperSpine");
  object(hipsParent, r.hipsParent, "hipsParent");
  component(humanoidRagdoll, r.humanoidRagdoll, "humanoidRagdoll");
  component(ikControl, r.ikControl, "ikControl");
  component(audioSource, r.audioSource, "audioSource");
  // Bones keep the order of the layout list, and unresolved ones are skipped. The order matters
  // because TrackRagdollRoot takes boneRb[0] as the ragdoll's root.
  if (boneRb.empty())
    for (const std::string& path : r.boneRb) {
      engine::Handle<engine::Rigidbody> bone;
      component(bone, path, "boneRb");
      if (bone) boneRb.push_back(bone);
    }
}

void HumanoidCore::StartUp() {
  // Must come first: body() depends on playerAnimator, which this call may fill in.
  ResolveLayoutReferences();
  aimRotationAux = rotationAux;
  aimRotationSpineAux = rotationAux;
  halfSwitchingWeapons = true;
  humanoidInventory = GetComponent<HumanoidInventory>();
  engine::GameObject* b = body();
  if (!b) {
    WarnOnce(kWarnNoAnimator, "no playerAnimator set; the character does not move or animate");
    return;
  }
  rb = b->GetComponent<engine::Rigidbody>();
  capsuleCollider = b->GetComponent<engine::CapsuleCollider>();
  pathMaker = b->GetComponent<TransformPathMaker>();
  if (!rb || !capsuleCollider)
    WarnOnce(kWarnNoBody, "the animator's object lacks a Rigidbody or a CapsuleCollider");
  // The bones lie inside the capsule, so without these exclusions the physics would push the two
  // apart.
  if (engine::CapsuleCollider* capsule = capsuleCollider.Get()) {
    engine::PhysicsWorld& physics = engine::Physics(world());
    for (auto& bone : boneRb) {
      engine::Rigidbody* r = bone.Get();
      if (!r) continue;
      if (auto* box = r->GetComponent<engine::BoxCollider>())
        physics.IgnoreCollision(*capsule, *box);
      for (auto* sphere : r->gameObject().GetComponents<engine::SphereCollider>())
        physics.IgnoreCollision(*capsule, *sphere);
    }
    // Copied so that SetFriction alters just the two friction values and keeps the material's
    // other settings.
    pM = capsule->material();
  }
}

// ---------------------------------------------------------------- every frame

void HumanoidCore::SanitizeDriverInput() {
  if (!std::isfinite(xAxis)) {
    WarnOnce(kWarnXAxis, "xAxis is not finite; read as 0");
    xAxis = 0;
  }
  if (!std::isfinite(yAxis)) {
    WarnOnce(kWarnYAxis, "yAxis is not finite; read as 0");
    yAxis = 0;
  }
  if (!moveAxis.IsFinite()) {
    WarnOnce(kWarnMoveAxis, "moveAxis is not finite; read as zero");
    moveAxis = {};
  }
  for (engine::Quat* q : {&rotationAux, &aimRotationAux, &aimRotationSpineAux}) {
    if (!q->IsFinite()) {
      WarnOnce(kWarnRotation, "a driver rotation is not finite; reset to identity");
      *q = engine::Quat::Identity();
    }
  }
  if (!std::isfinite(lean)) {
    WarnOnce(kWarnLean, "lean is not finite; read as 0");
    lean = 0;
  }
  if (!std::isfinite(recoil)) {
    WarnOnce(kWarnRecoil, "recoil is not finite; read as 0");
    recoil = 0;
  }
}

// The order counts: RagdollWhenFall needs this frame's grounded from GroundCheck, and
// ProcessAnimationStates writes what CalculateAnimationStates has just worked out.
void HumanoidCore::Update() {
  SanitizeDriverInput();
  if (!playerAnimator) {
    WarnOnce(kWarnNoAnimator, "no playerAnimator set; the character does not move or animate");
    return;
  }
  GroundCheck();
  CalculateAnimationStates();
  ProcessAnimationStates();
  RagdollWhenFall();
  TrackRagdollRoot();
  // Recoil fades toward 0 by a share of what is left: at a dt of 0.02 it loses 20% each frame, so
  // 1 becomes 0.8, then 0.64.
  recoil += (0 - recoil) * Clamp01(DeltaTime() * 10);
}

void HumanoidCore::SetFriction(float value) {
  pM.staticFriction = value;
  pM.dynamicFriction = value;
  engine::CapsuleCollider* c = capsuleCollider.Get();
  // The material is handed to the collider only when it differs, so an unchanged friction costs
  // just a comparison.
  if (c && !(c->material() == pM)) c->SetMaterial(pM);
}

void HumanoidCore::GroundCheck() {
  engine::GameObject* b = body();
  if (!b) return;
  engine::Transform& t = b->transform();
  engine::RaycastHit hit;
  // Starts 2 units above the body's origin and travels 2.5 down, so the sphere's centre ends 0.5
  // below the origin and ground slightly under the feet still counts.
  bool found = engine::Physics(world()).SphereCast(t.position() + t.up() * 2.0f, 0.15f, -t.up(),
                                                   hit, 2.5f, groundLayers);
  float friction = 0;
  if (found) {
    grounded = true;
    // Friction 3 grips the ground while there is no movement input or the ragdoll is blending back
    // to animation. Otherwise it is 0, in the air too, so the capsule does not drag against what
    // it touches.
    bool still = moveAxis.SqrLength() < 1e-10f;
    friction = still || ragdollState() == HumanoidRagdoll::RagdollState::BlendToAnim ? 3.0f : 0.0f;
  } else {
    grounded = false;
  }
  SetFriction(friction);
}

void HumanoidCore::CalculateAnimationStates() {
  Animator* a = playerAnimator.Get();
  if (!a) return;
  float dt = DeltaTime();
  currentAnimatorState = a->GetCurrentAnimatorStateInfo(0);
  inMoveState = currentAnimatorState.IsName("Grounded");

  float d = a->GetFloat(StateHash);
  // The animator's "State" heads for 1 normally, 2 when aiming with a weapon or without the melee
  // feature, and 3 when aiming bare-handed with it. It moves gradually, so PlayerMovement compares
  // it with ranges.
  float target = 1;
  if (isAiming) target = equippedWeapon || !playerFeatures.canMeleeAttack ? 2.0f : 3.0f;
  currentMovementState = d + (target - d) * Clamp01(dt * 5);

  bool blocked = SomethingInFront();
  // Facing an obstacle, the walk animation eases to a stop instead of running on the spot.
  if (blocked && !isAiming) {
    float m = a->GetFloat(MoveHash);
    currentAnimationMovement = m + (0 - m) * Clamp01(dt * 5);
    float ax = a->GetFloat(AxisXHash), ay = a->GetFloat(AxisYHash);
    calculatedXAxis = ax + (0 - ax) * Clamp01(dt * 10);
    calculatedYAxis = ay + (0 - ay) * Clamp01(dt * 10);
    return;
  }
  // While aiming, only the forward part of the input is removed; backing off and strafing still
  // animate.
  if (blocked && isAiming) yAxis = std::clamp(yAxis, -1.0f, 0.0f);

  float x = std::fabs(xAxis), y = std::fabs(yAxis);
  float m = a->GetFloat(MoveHash);
  // The stick's two axes are summed and capped at 1, then scaled by runKeyPressed. With 0.7 on
  // both axes and runKeyPressed at 2 the target is 2; from 0 at a dt of 0.02 the first step gives
  // 0.4.
  currentAnimationMovement = m + (std::min(x + y, 1.0f) * runKeyPressed - m) * Clamp01(dt * 10);
  float ax = a->GetFloat(AxisXHash), ay = a->GetFloat(AxisYHash);
  calculatedXAxis = ax + (xAxis - ax) * Clamp01(dt * 10);
  calculatedYAxis = ay + (yAxis - ay) * Clamp01(dt * 10);
}

void HumanoidCore::ProcessAnimationStates() {
  Animator* a = playerAnimator.Get();
  if (!a) return;
  a->SetBool(GroundedHash, grounded);
  a->SetFloat(SpeedHash, runKeyPressed);
  a->SetBool(HoldingWeaponHash, equippedWeapon);
  if (writesSwimmingParameter) a->SetBool(SwimmingHash, isSwimming);
  a->SetFloat(MoveHash, IsPlayerTalking() ? 0.0f : currentAnimationMovement);
  a->SetFloat(StateHash, currentMovementState);
  a->SetFloat(AxisXHash, calculatedXAxis);
  a->SetFloat(AxisYHash, calculatedYAxis);
}

// Keeps the body at the ragdoll while it is not Animated. This is done only when the root bone has
// no parent: a bone below the body would be carried along by the move.
void HumanoidCore::TrackRagdollRoot() {
  if (ragdollState() == HumanoidRagdoll::RagdollState::Animated || boneRb.empty()) return;
  engine::Rigidbody* root = boneRb[0].Get();
  engine::GameObject* b = body();
  if (!root || !b || root->transform().parent()) return;
  b->transform().SetPosition(root->position());
}

void HumanoidCore::RagdollWhenFall() {
  engine::Rigidbody* r = rb.Get();
  if (!r) return;
  // Needs a downward speed above 15 units per second. With a baseGravity of -10, that takes about
  // 1.5 seconds of free fall from rest.
  if (ragdollState() == HumanoidRagdoll::RagdollState::Animated && playerFeatures.ragdollWhenFall &&
      !grounded && r->velocity().y < -15.0f)
    ToggleRagdoll();
}

// ---------------------------------------------------------------- physics step

void HumanoidCore::FixedUpdate() {
  SanitizeDriverInput();
  // A dead character or a running conversation skips gravity as well as movement. The talking flag
  // is the player's, yet it holds every humanoid.
  if (humanoidStatus == Status::Dead || IsPlayerTalking()) return;
  GravityPhysics();
  PlayerMovement();
}

void HumanoidCore::GravityPhysics() {
  engine::Rigidbody* r = rb.Get();
  if (!r || !playerFeatures.useGravity || isSwimming ||
      ragdollState() != HumanoidRagdoll::RagdollState::Animated)
    return;
  Vec3 v = r->velocity();
  // baseGravity is added, so it has to be negative to pull the body down.
  v.y += playerSettings.baseGravity * DeltaTime();
  r->SetVelocity(v);
}

void HumanoidCore::PlayerMovement() {
  // inMoveState comes from the last Update and is true only in the animator's "Grounded" state.
  // Swimming is let through regardless, climbing never.
  if (isClimbing || (!inMoveState && !isSwimming)) return;
  float dt = DeltaTime();

  // The ranges follow the smoothed state. Just after aiming starts, the value is still under 1.5
  // and isAiming forces walking or swimming speed until it passes into the aim range.
  float s = currentMovementState, speed = 0;
  if (s < 0.5f) {
    speed = playerSettings.walkSpeed;
  } else if (s < 1.5f) {
    if (runKeyPressed > 1.5f && !isAiming)
      speed = isSwimming ? advancedSettings.swimFastSpeed : playerSettings.runSpeed;
    else
      speed = isSwimming ? advancedSettings.swimSpeed : playerSettings.walkSpeed;
  } else if (s < 3.5f) {
    speed = playerSettings.aimWalkSpeed;
  }

  if (SomethingInFront()) {
    // Blocked, the character only aims, unless it is aiming on the ground; then it may still move,
    // for instance to back away.
    if (!isAiming || !grounded) {
      Aim();
      return;
    }
  } else {
    float target = isRunning && moveAxis.SqrLength() > 0 ? 2.0f : 1.0f;
    runKeyPressed += (target - runKeyPressed) * Clamp01(dt * 10);
    // In the air the horizontal velocity is left alone, so a jump keeps its momentum.
    if (!grounded && !isSwimming) {
      Aim();
      return;
    }
  }

  // Input too short to normalise gives a zero direction, which makes the line below stop the
  // horizontal motion.
  Vec3 dir = moveAxis.Length() > 1e-5f ? moveAxis.Normalized() : Vec3{};
  Animator* a = playerAnimator.Get();
  engine::Rigidbody* r = rb.Get();
  // With root motion the animation moves the body, so no velocity is set. Otherwise the vertical
  // part is kept, or the pull added by GravityPhysics would be lost.
  if (r && a && !a->applyRootMotion)
    r->SetVelocity({speed * dir.x, r->velocity().y, speed * dir.z});
  Aim();
}

// Casts half a unit ahead from half a unit above the origin, along transformToRotate's forward, or
// the body's when that is unset.
bool HumanoidCore::SomethingInFront() {
  engine::Transform* t = Tf(transformToRotate);
  if (!t) {
    engine::GameObject* b = body();
    if (!b) return false;
    t = &b->transform();
  }
  // Trigger volumes (pickups, zones) are walked into, so they never count as a blocker.
  return engine::Physics(world()).Raycast(t->position() + t->up() * 0.5f, t->forward(), 0.5f,
                                          engine::kDefaultRaycastLayers,
                                          engine::QueryTriggerInteraction::Ignore);
}

// Eases runKeyPressed toward the given value by the same rule as PlayerMovement: from 1 toward 2
// at a dt of 0.02 it becomes 1.2.
void HumanoidCore::LerpSpeed(float final) {
  runKeyPressed += (final - runKeyPressed) * Clamp01(DeltaTime() * 10);
}

}  // namespace Zerezevo_Zezezo::Player
