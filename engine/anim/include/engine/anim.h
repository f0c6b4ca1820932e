#pragma once
// The animator: plays a controller's state machines on a humanoid skeleton each frame.
//
// Per frame (a world system step after Update and before LateUpdate), for every live animator:
// advance each layer's state machine (time, transitions, cross-fades), blend the layers' poses,
// write the bones' local transforms, drive curve parameters, apply root motion when asked, fire
// the animation events the frame passed, then run the IK pass (OnAnimatorIK on the object's
// IKReceiver components for each layer with "ikPass", then look-at and limb solving).
// Time is the world's scaled delta time, so a run repeats exactly under a fixed test clock.
// A disabled animator keeps its state and pose and carries on from there when enabled again.
// Float parameters named like a clip curve are overwritten by the curve at every evaluation.
//
// Misuse never throws: an unknown parameter, state or layer, or a value of the wrong kind, logs
// one warning per name and animator and is otherwise ignored.
#include <engine/anim/clip.h>
#include <engine/anim/controller.h>
#include <engine/anim/skeleton.h>
#include <engine/math.h>
#include <engine/object.h>

#include <memory>
#include <string_view>

namespace engine {

enum class AvatarIKGoal : uint8_t { LeftFoot, RightFoot, LeftHand, RightHand };

/// Receives animation events on the animator's object. Return true when the event was handled;
/// components may instead register a no-argument method of the event's name (RegisterMethod).
class AnimationEventReceiver {
 public:
  virtual ~AnimationEventReceiver() = default;
  virtual bool OnAnimationEvent(const AnimationEvent& event) = 0;
};

/// Called in the IK pass, once per layer that has "ikPass", after the bones are posed. The IK
/// setters of the animator only take effect from inside this call.
class IKReceiver {
 public:
  virtual ~IKReceiver() = default;
  virtual void OnAnimatorIK(int layerIndex) = 0;
};

struct AnimatorStateInfo {
  int nameHash = 0;  // 0 when the layer plays nothing
  int tagHash = 0;
  float normalizedTime = 0;  // integer part: completed loops
  float length = 0;          // seconds of one loop at speed 1
  float speed = 1;
  bool loop = false;
  bool IsName(std::string_view name) const {
    return nameHash != 0 && nameHash == StringToHash(name);
  }
  bool IsTag(std::string_view tag) const { return tagHash == StringToHash(tag); }
};

struct AnimatorTransitionInfo {
  float normalizedTime = 0;  // progress of the cross-fade, 0..1
  float duration = 0;        // seconds
};

class Animator final : public Component {
 public:
  Animator();
  ~Animator() override;

  static int StringToHash(std::string_view name) { return engine::StringToHash(name); }

  // Set up.
  std::shared_ptr<const AnimatorController> runtimeAnimatorController() const;
  /// Swaps the controller: parameters take the new defaults, layers start in their default
  /// states. Null stops animation.
  void SetRuntimeAnimatorController(std::shared_ptr<const AnimatorController> controller);
  const std::shared_ptr<const Avatar>& avatar() const { return avatar_; }
  void SetAvatar(std::shared_ptr<const Avatar> avatar);
  /// Finds the bones again under this object and resets every layer and parameter to the
  /// controller's defaults.
  void Rebind();
  /// The bone's transform, or null when the skeleton lacks it.
  Transform* GetBoneTransform(HumanBodyBones bone) const;
  /// Runs one evaluation of `deltaTime` seconds now (the world system calls this each frame).
  /// Events and the IK pass only run while the animator is live.
  void Evaluate(float deltaTime);

  bool applyRootMotion = false;
  float speed = 1;  // multiplies every state's speed; negative plays backwards
  enum class UpdateMode : uint8_t { Normal, UnscaledTime };
  UpdateMode updateMode = UpdateMode::Normal;
  /// The base layer's root motion of the last evaluation, in world space.
  Vec3 deltaPosition() const { return deltaPosition_; }

  // Parameters, by name or by StringToHash of the name.
  void SetFloat(std::string_view name, float value);
  void SetFloat(int id, float value);
  void SetInt(std::string_view name, int value);
  void SetInt(int id, int value);
  void SetBool(std::string_view name, bool value);
  void SetBool(int id, bool value);
  void SetTrigger(std::string_view name);
  void SetTrigger(int id);
  void ResetTrigger(std::string_view name);
  void ResetTrigger(int id);
  float GetFloat(std::string_view name) const;
  float GetFloat(int id) const;
  int GetInt(std::string_view name) const;
  int GetInt(int id) const;
  bool GetBool(std::string_view name) const;  // also reads a trigger's set state
  bool GetBool(int id) const;
  bool HasParameter(std::string_view name) const;
  int parameterCount() const;

  // States and layers. `layer` -1 means the first layer that has the state.
  /// Jumps to the state at once (any cross-fade is dropped) at `normalizedTime`, restarting it
  /// when it is already playing. Transitions are looked at from the next evaluation.
  void Play(std::string_view stateName, int layer = -1, float normalizedTime = 0);
  void Play(int stateNameHash, int layer = -1, float normalizedTime = 0);
  /// Cross-fades from the current state to the named one over `duration` seconds.
  void CrossFade(std::string_view stateName, float duration, int layer = -1,
                 float normalizedTimeOffset = 0);
  void CrossFade(int stateNameHash, float duration, int layer = -1, float normalizedTimeOffset = 0);
  bool HasState(int layer, int stateNameHash) const;
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
  /// The destination of the running cross-fade (nameHash 0 when there is none).
  AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
  AnimatorTransitionInfo GetAnimatorTransitionInfo(int layer) const;
  bool IsInTransition(int layer) const;
  int layerCount() const;
  int GetLayerIndex(std::string_view layerName) const;
  std::string_view GetLayerName(int layer) const;
  float GetLayerWeight(int layer) const;
  void SetLayerWeight(int layer, float weight);  // clamped to [0, 1]

  // IK, inside OnAnimatorIK. Positions and rotations are in world space; a goal's rotation is
  // the end bone's world rotation relative to its bind orientation (identity = the character's
  // own orientation for this skeleton). Weights are clamped to [0, 1] and reset every frame.
  void SetLookAtPosition(const Vec3& position);
  void SetLookAtWeight(float weight, float bodyWeight = 0, float headWeight = 1,
                       float eyesWeight = 0, float clampWeight = 0.5f);
  void SetIKPosition(AvatarIKGoal goal, const Vec3& position);
  void SetIKRotation(AvatarIKGoal goal, const Quat& rotation);
  void SetIKPositionWeight(AvatarIKGoal goal, float weight);
  void SetIKRotationWeight(AvatarIKGoal goal, float weight);
  /// The goal as set this frame, else the animated pose of its end bone.
  Vec3 GetIKPosition(AvatarIKGoal goal) const;
  Quat GetIKRotation(AvatarIKGoal goal) const;
  float GetIKPositionWeight(AvatarIKGoal goal) const;
  float GetIKRotationWeight(AvatarIKGoal goal) const;
  /// The hips' world position; setting it (inside OnAnimatorIK) moves the body before the limbs
  /// are solved.
  Vec3 bodyPosition() const;
  void SetBodyPosition(const Vec3& position);
  Quat bodyRotation() const;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  /// Fields read from a prefab entry: "controller" (name under Animation/Controllers),
  /// "applyRootMotion", "speed", "buildSkeleton" (create missing humanoid bones at Awake).
  std::string controllerName;
  bool buildSkeleton = false;
  template <class V>
  void Fields(V& v) {
    v("controller", controllerName);
    v("applyRootMotion", applyRootMotion);
    v("speed", speed);
    v("buildSkeleton", buildSkeleton);
  }

  struct Runtime;  // state machines, parameters, pose buffers (animator.cpp)

 private:
  void BindBones();
  std::shared_ptr<const Avatar> avatar_;
  std::unique_ptr<Runtime> rt_;
  Vec3 deltaPosition_{};
};

/// Registers "Animator" with the prefab component types. Call once at start-up.
void RegisterAnimationComponentTypes();

}  // namespace engine
