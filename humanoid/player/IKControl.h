#pragma once
// The character's IK: the head turns toward a look-at point, the hands hold the drawn gun's grips
// (or a ledge while climbing), the feet stand on uneven ground and the pelvis drops to the lower
// foot. It sits on the animator's object; the animator calls it in its IK pass, and the feet
// rays go out every physics step.
#include <engine/anim.h>
#include <engine/handle.h>
#include <engine/math.h>
#include <engine/object.h>
#include <engine/physics_layers.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace Zerezevo_Zezezo::Weapon {
class WeaponBase;
}

namespace Zerezevo_Zezezo::Player {

class HumanoidCore;

class IKControl : public engine::Component, public engine::IKReceiver {
 public:
  /// The body; when unset at start, the nearest core above this object.
  engine::Handle<HumanoidCore> humanoidCore;
  float defaultHandLerpSpeed = 6;  // per second, hands let go when idle
  float weaponHandLerpSpeed = 10;  // per second, hands take a drawn gun
  float climbHandLerpSpeed = 4;    // per second, hands take a ledge
  engine::Vec3 rightHandPos{}, leftHandPos{};
  engine::Quat rightHandRot{}, leftHandRot{};
  engine::Handle<engine::Animator> animator;
  float rightHandWeight = 0, leftHandWeight = 0, rightHandRotWeight = 0, leftHandRotWeight = 0,
        lookAtWeight = 0;
  engine::Vec3 lookAtPosition{};
  engine::Handle<engine::GameObject> head;  // the head bone
  bool enableFeetIk = true;
  bool enableFeetIkRotation = true;
  bool enableFeetIkPelvisAdjustment = false;
  bool useAnimationCurve = true;
  float heightFromGroundRaycast = 0.5f;  // metres above the base where the feet rays start
  float raycastDownDistance = 0.35f;     // metres the rays reach below the base
  /// Ground for the feet; when empty at start, the core's ground layers.
  engine::LayerMask environmentLayer;
  float pelvisOffset = 0;                                // metres added to a foot's ground height
  float pelvisUpAndDownSpeed = 0.28f;                    // easing factor per pass, [0, 1]
  float feetToIkPositionSpeed = 0.5f;                    // easing factor per pass, [0, 1]
  engine::Vec3 rightFootPosition{}, leftFootPosition{};  // ray starts
  engine::Vec3 leftFootIkPosition{}, rightFootIkPosition{};  // zero when no ground was found
  engine::Quat leftFootIkRotation{}, rightFootIkRotation{};
  float lastPelvisPositionY = 0, lastRightFootPositionY = 0, lastLeftFootPositionY = 0;
  std::string leftFootAnimVariableName = "LeftFootCurve";
  std::string rightFootAnimVariableName = "RightFootCurve";
  bool debug = false;  // no drawing: the feet rays are an editor aid
  bool isPlayerAnimatorNull = true;
  std::string headPath;  // a layout's name for the head, resolved at start

  // Weights: weight += (to - weight) * clamp01(deltaTime * t).
  void LerpLookAtWeight(float to, float t);
  void LerpLeftHandWeight(float to, float t);
  void LerpRightHandWeight(float to, float t);
  void LerpLeftHandRotWeight(float to, float t);
  void LerpRightHandRotWeight(float to, float t);

  /// Pelvis adjustment on and the body grounded, not climbing and not ragdolled.
  bool CanMovePelvis() const;
  /// The ray start above `foot`: the bone's position at this object's height plus
  /// heightFromGroundRaycast.
  void AdjustFeetTarget(engine::Vec3& feetPositions, engine::HumanBodyBones foot);
  /// Casts down from `fromSkyPosition`; true with the ground goal and its rotation on a hit,
  /// else false with the goal zeroed (the rotation keeps its last value).
  bool FeetPositionSolver(const engine::Vec3& fromSkyPosition, engine::Vec3& feetIkPositions,
                          engine::Quat& feetIkRotations);
  void MovePelvisHeight();
  void MoveFeetToIkPoint(engine::AvatarIKGoal foot, const engine::Vec3& positionIkHolder,
                         const engine::Quat& rotationIkHolder, float& lastFootPositionY);

  /// Whether the last feet rays found ground under each foot (a ground goal can be the zero
  /// vector itself, so the goal alone does not say).
  bool RightFootGrounded() const { return rightGround_; }
  bool LeftFootGrounded() const { return leftGround_; }

  template <class V>
  void Fields(V& v) {
    v("defaultHandLerpSpeed", defaultHandLerpSpeed);
    v("weaponHandLerpSpeed", weaponHandLerpSpeed);
    v("climbHandLerpSpeed", climbHandLerpSpeed);
    v("head", headPath);
    v("enableFeetIk", enableFeetIk);
    v("enableFeetIkRotation", enableFeetIkRotation);
    v("enableFeetIkPelvisAdjustment", enableFeetIkPelvisAdjustment);
    v("useAnimationCurve", useAnimationCurve);
    v("heightFromGroundRaycast", heightFromGroundRaycast);
    v("raycastDownDistance", raycastDownDistance);
    v("environmentLayer", environmentLayer.value);
    v("pelvisOffset", pelvisOffset);
    v("pelvisUpAndDownSpeed", pelvisUpAndDownSpeed);
    v("feetToIkPositionSpeed", feetToIkPositionSpeed);
    v("leftFootAnimVariableName", leftFootAnimVariableName);
    v("rightFootAnimVariableName", rightFootAnimVariableName);
    v("debug", debug);
  }

  void Start() override;
  void FixedUpdate() override;
  void OnAnimatorIK(int layerIndex) override;

 private:
  struct Grips {
    engine::Handle<Weapon::WeaponBase> weapon;
    engine::Handle<engine::GameObject> left, right;  // found below the gun by name
    bool searched = false;
  };

  void SetUp();
  void ValidateSettings();
  float DeltaTime() const;
  void SanitizeWeights();
  void HandWeights();
  engine::Transform* Grip(Weapon::WeaponBase& gun, bool left);
  void FeetPass();
  void WarnOnce(uint32_t bit, std::string_view what);

  Grips grips_;
  bool setUp_ = false;
  bool rightGround_ = false, leftGround_ = false;
  bool pelvisRecorded_ = false;  // lastPelvisPositionY holds a pass's height
  float lastBodyY_ = 0;          // this object's height when the pelvis was recorded
  engine::Vec3 rayBase_{};       // this object's position when the feet rays went out
  uint32_t warned_ = 0;
};

}  // namespace Zerezevo_Zezezo::Player
