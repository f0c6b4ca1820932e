#pragma once
// The component every character carries. Drivers (the player controls, the NPC walker) write
// the wanted movement and actions; the core turns them into rigid-body velocity every physics
// step and into animator parameters every frame, and owns the weapon, aim, combo and ragdoll
// state.
#include <engine/anim.h>
#include <engine/audio.h>
#include <engine/event.h>
#include <engine/handle.h>
#include <engine/math.h>
#include <engine/object.h>
#include <engine/physics.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "humanoid/player/Companions.h"
#include "humanoid/weapon/WeaponBase.h"

namespace Zerezevo_Zezezo::Player {

/// A sensor result kept between frames: the collider by handle, so a destroyed one reads null.
struct SensorHit {
  engine::Vec3 point{};
  engine::Vec3 normal{};
  float distance = 0;
  engine::Handle<engine::Collider> collider;
  engine::GameObject* gameObject() const {
    engine::Collider* c = collider.Get();
    return c ? &c->gameObject() : nullptr;
  }
};

class HumanoidCore : public engine::Component {
 public:
  enum class Type : int32_t { Player = 0, Npc = 1 };
  enum class Status : int32_t { Active = 0, Dead = 1 };
  /// Which axis of the spine bone points forward.
  enum class Direction : int32_t { Forward = 0, Back = 1, Up = 2, Down = 3, Left = 4, Right = 5 };

  struct PlayerSettings {
    float baseGravity = -9.81f;
    float walkSpeed = 2.3f;
    float runSpeed = 4.6f;
    float aimWalkSpeed = 1.5f;
    float jumpForce = 7;         // no operation reads it
    float crouchHeight = 0.75f;  // no operation reads it
    template <class V>
    void Fields(V& v) {
      v("baseGravity", baseGravity);
      v("walkSpeed", walkSpeed);
      v("runSpeed", runSpeed);
      v("aimWalkSpeed", aimWalkSpeed);
      v("jumpForce", jumpForce);
      v("crouchHeight", crouchHeight);
    }
  };
  struct PlayerFeatures {
    bool useGravity = true;
    bool ragdollWhenFall = true;
    bool canMeleeAttack = true;
    template <class V>
    void Fields(V& v) {
      v("useGravity", useGravity);
      v("ragdollWhenFall", ragdollWhenFall);
      v("canMeleeAttack", canMeleeAttack);
    }
  };
  struct PlayerAdvancedSettings {
    float meleeAimOffset = -20;
    float switchWeaponTime = 0.5f;  // seconds; a switch lasts 1.5 times this
    float bellyOffset = 0;
    Direction spineFacingDirection = Direction::Forward;
    float swimSpeed = 2;
    float swimFastSpeed = 3;
    float swimWaterLevel = 4.5f;
    float swimFloatHeight = 0.45f;
    engine::Vec3 swimBuoyancyCentreOffset{};
    float swimBounceDamp = 2;
    std::shared_ptr<const engine::AudioClip> swimAudio;
    std::shared_ptr<const engine::AudioClip> splashAudio;
    // The clips and the buoyancy offset are set from code.
    template <class V>
    void Fields(V& v) {
      v("meleeAimOffset", meleeAimOffset);
      v("switchWeaponTime", switchWeaponTime);
      v("bellyOffset", bellyOffset);
      v("spineFacingDirection", spineFacingDirection);
      v("swimSpeed", swimSpeed);
      v("swimFastSpeed", swimFastSpeed);
      v("swimWaterLevel", swimWaterLevel);
      v("swimFloatHeight", swimFloatHeight);
      v("swimBounceDamp", swimBounceDamp);
    }
  };
  struct PlayerAudio {};

  static constexpr const char* Version = "1.1.0";
  static constexpr float CharacterHeight = 1;

  Type humanoidType = Type::Player;
  Status humanoidStatus = Status::Active;
  engine::LayerMask groundLayers;
  PlayerSettings playerSettings;
  PlayerFeatures playerFeatures;
  PlayerAdvancedSettings advancedSettings;
  engine::Event<> OnSwimEnter, OnSwimExit;
  float heightFromGroundRaycast = 5;
  float raycastDownDistance = 0.35f;
  engine::LayerMask detectableLayers;
  engine::LayerMask upwardsSensorLayerMask;
  bool hasUpwardsSensorHit = false;
  SensorHit upwardsSensorHit;
  bool hasFrontSensorHit = false;
  SensorHit frontSensorHit;
  bool hasOutwardSensorHit = false;
  SensorHit outwardSensorHit;
  bool hasDetectableHit = false;
  SensorHit detectableHit;
  engine::Handle<engine::GameObject> aimHelper;
  engine::Handle<engine::GameObject> aimHelperSpine;
  engine::Handle<HumanoidInventory> humanoidInventory;
  engine::Handle<engine::Animator> playerAnimator;
  engine::Handle<HumanoidRagdoll> humanoidRagdoll;
  engine::Handle<engine::Rigidbody> rb;
  engine::Handle<engine::CapsuleCollider> capsuleCollider;
  engine::Handle<IKControl> ikControl;
  engine::Handle<TransformPathMaker> pathMaker;
  engine::Handle<engine::GameObject> transformToRotate;
  engine::Vec3 moveAxis{};
  std::vector<engine::Handle<engine::Rigidbody>> boneRb;  // [0] is the root (hips) bone
  engine::Handle<engine::GameObject> hipsParent;
  bool isAttacking = false;
  bool isAiming = false;
  engine::Handle<engine::AudioSource> audioSource;
  engine::Event<> OnWeaponSwitch, OnWeaponShoot;
  bool equippedBefore = false;
  engine::PhysicMaterial pM;  // the capsule's own material; written back when it changes
  float climbY = 0;
  float xAxis = 0, yAxis = 0;
  float calculatedXAxis = 0, calculatedYAxis = 0;
  engine::Quat rotationAux{};
  engine::Quat aimRotationSpineAux{};
  engine::Quat aimRotationAux{};
  float lean = 0;
  float recoil = 0;
  float capsuleSize = 0;  // no operation reads it
  float currentMovementState = 0;
  float currentAnimationMovement = 0;
  bool isRunning = false;
  float runKeyPressed = 1;
  engine::AnimatorStateInfo currentAnimatorState;
  bool grounded = false;
  bool inMoveState = false;
  bool isClimbing = false, climbHit = false;
  bool switchingWeapons = false, halfSwitchingWeapons = false;
  engine::Quat climbRotation{};
  engine::Handle<Weapon::WeaponBase> currentWeapon;
  int currentWeaponID = 0;
  bool equippedWeapon = false;
  engine::Handle<engine::GameObject> leftHandInWeapon, rightHandInWeapon;
  engine::Quat startSpineRot{};
  bool isSwimming = false;
  /// Whether ProcessAnimationStates writes "Swimming". A swim component on the character
  /// owns that parameter instead (it clears this while it is live), so the two never overwrite
  /// each other within a frame.
  bool writesSwimmingParameter = true;

  // Animator parameters, hashed once for the class.
  static const int MoveHash, ClimbHash, AxisXHash, AxisYHash, GroundedHash, SpeedHash,
      HoldingWeaponHash, StateHash, JumpForwardHash, JumpStandingHash, CanAttackHash,
      CanAttackComboHash, CanAttackComboFinishHash, SwimmingHash;

  // Operations.
  void UseWeapon();
  void ToggleWeapon() { EquipWeaponToggle(); }
  void EquipWeaponToggle();
  void ReloadWeapon();
  void SwitchWeapon(int numberPressed);
  Weapon::WeaponBase* GetCurrentWeapon() const;
  void SetAim(bool newAim);
  void ToggleAim();
  void Aim();
  void PlayerRun(bool run) { isRunning = run; }
  void ToggleRun() { isRunning = !isRunning; }
  void SetXAxis(float v) { xAxis = v; }
  void SetYAxis(float v) { yAxis = v; }
  void LerpSpeed(float final);
  void ToggleRagdoll();
  void RagdollWhenFall();
  bool SomethingInFront();
  void SetStand();
  void SetCrouch() {}  // crouching is not part of the game
  void Crouch() {}
  void HumanoidSensors();
  void ClimbLogic();
  void SwimLogic();
  void SwimAudio();
  void SwimPhysics();
  void TrackRagdollRoot();
  void GroundCheck();
  void GravityPhysics();
  void PlayerMovement();
  void CalculateAnimationStates();
  void ProcessAnimationStates();

  /// The start-up step; also run again on revival.
  void StartUp();

  // Helpers for drivers and companions.
  /// The moving body: the animator's object (null without an animator).
  engine::GameObject* body() const;
  HumanoidRagdoll::RagdollState ragdollState() const;
  /// The frame's delta time, 0 when it is not finite.
  float DeltaTime() const;

  void Start() override;
  void Update() override;
  void FixedUpdate() override;

  /// Names of referenced objects, as scene layouts give them; see LayoutRefs.h.
  struct LayoutReferences {
    std::string playerAnimator, transformToRotate, aimHelper, aimHelperSpine, hipsParent,
        humanoidRagdoll, ikControl, audioSource;
    std::vector<std::string> boneRb;
  };
  LayoutReferences layoutReferences;

  /// The editor fields a scene layout sets (masks as layer bits).
  template <class V>
  void Fields(V& v) {
    v("humanoidType", humanoidType);
    v("groundLayers", groundLayers.value);
    v("playerSettings", playerSettings);
    v("playerFeatures", playerFeatures);
    v("advancedSettings", advancedSettings);
    v("heightFromGroundRaycast", heightFromGroundRaycast);
    v("raycastDownDistance", raycastDownDistance);
    v("detectableLayers", detectableLayers.value);
    v("upwardsSensorLayerMask", upwardsSensorLayerMask.value);
    v("playerAnimator", layoutReferences.playerAnimator);
    v("transformToRotate", layoutReferences.transformToRotate);
    v("aimHelper", layoutReferences.aimHelper);
    v("aimHelperSpine", layoutReferences.aimHelperSpine);
    v("hipsParent", layoutReferences.hipsParent);
    v("humanoidRagdoll", layoutReferences.humanoidRagdoll);
    v("ikControl", layoutReferences.ikControl);
    v("audioSource", layoutReferences.audioSource);
    v("boneRb", layoutReferences.boneRb);
  }

 private:
  void ResolveLayoutReferences();
  engine::Routine SwitchWeaponRoutine(int n);
  void SetFriction(float value);
  void SanitizeDriverInput();
  void WarnOnce(uint32_t bit, std::string_view what);

  RoutineId switchRoutine_ = 0;
  uint32_t warned_ = 0;
};

/// Transform of a referenced object, or null when it is gone.
inline engine::Transform* Tf(const engine::Handle<engine::GameObject>& h) {
  engine::GameObject* o = h.Get();
  return o ? &o->transform() : nullptr;
}

}  // namespace Zerezevo_Zezezo::Player
