#pragma once
// Switches a character's body between animation and simulated bones. Going ragdoll hands every
// bone to the physics and stops the animator; ending it stores the pose the bones came to rest
// in, starts a get-up clip chosen by which way the body lies, keeps the root under the fallen
// body for the get-up time and then blends each bone from the stored pose into the animation.
// The core decides when; this component carries the switch and the blend out.
#include <engine/anim.h>
#include <engine/handle.h>
#include <engine/math.h>
#include <engine/object.h>
#include <engine/physics_layers.h>

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Rigidbody;
}

namespace Zerezevo_Zezezo::Player {

class HumanoidCore;

class HumanoidRagdoll : public engine::Component {
 public:
  enum class RagdollState : int32_t { Animated = 0, Ragdolled = 1, BlendToAnim = 2 };

  struct AdvancedSettings {
    float ragdollBlendTime = 0.6f;   // seconds from the stored pose to the animation; 0 snaps
    float ragdollGetUpTime = 0.15f;  // seconds the root follows the fallen body first
    template <class V>
    void Fields(V& v) {
      v("ragdollBlendTime", ragdollBlendTime);
      v("ragdollGetUpTime", ragdollGetUpTime);
    }
  };

  /// A bone with a rigid body and its world pose when the ragdoll ended.
  struct BodyPart {
    engine::Handle<engine::GameObject> transform;
    engine::Vec3 storedPosition{};
    engine::Quat storedRotation{};
  };

  static constexpr const char* Version = "1.2.0";

  engine::Handle<HumanoidCore> humanoidCore;  // unset: the core on this object or above
  engine::Handle<engine::GameObject> ragdollObject;
  AdvancedSettings advancedSettings;
  RagdollState state = RagdollState::Animated;
  std::vector<BodyPart> bodyParts;
  engine::Handle<engine::Animator> anim;
  std::vector<engine::Handle<engine::GameObject>> components;
  engine::Vec3 ragdolledHipPosition{}, ragdolledHeadPosition{}, ragdolledFeetPosition{};
  double ragdollingEndTime = -100;  // game time, seconds
  std::vector<engine::Handle<engine::Rigidbody>> rigidBodyComponents;

  bool Ragdolled() const { return state != RagdollState::Animated; }
  /// True goes ragdoll (only from Animated); false starts the blend back (only from Ragdolled).
  virtual void SetRagdolled(bool value);
  /// Every bone body under `ragdollObject`, not the body on it, becomes kinematic or dynamic.
  void SetKinematic(bool newValue);
  /// The blend weight of the stored pose at game time `t`: 1 through the get-up time, then down
  /// to 0 over the blend time (at once when that is 0).
  float BlendWeight(double t) const;

  void Start() override;
  void LateUpdate() override;

  std::string humanoidCorePath;  // a layout's name for the core's object
  template <class V>
  void Fields(V& v) {
    v("humanoidCore", humanoidCorePath);
    v("advancedSettings", advancedSettings);
  }

 private:
  bool Init(bool warn);
  void SanitizeSettings();
  void StoreRagdollPose();
  void ChooseGetUp();
  void AlignRoot();
  void BlendBones(float b);
  engine::Vec3 FeetMidpoint(bool& found) const;
  uint32_t OwnLayersMask() const;
  bool BelongsToCharacter(const engine::GameObject& o) const;
  void WarnOnce(uint32_t bit, const std::string& what);

  bool initialized_ = false;
  uint32_t warned_ = 0;
  engine::Quat aimHelperInSpine_{};  // aimHelper relative to the spine when the fall began
  bool carryAimHelper_ = false;
  std::vector<engine::Vec3> animatedPositions_;
  std::vector<engine::Quat> animatedRotations_;
};

/// Sizes and physics of the bones a ragdoll is built from.
struct RagdollBonesDef {
  float mass = 70;                       // kg for the whole body, shared out by bone
  int layer = engine::layers::Humanoid;  // what explosions look for
  template <class V>
  void Fields(V& v) {
    v("mass", mass);
    v("layer", layer);
  }
};

/// Gives the skeleton under `animator`'s object its ragdoll: kinematic bodies, colliders (boxes
/// for the pelvis and torso, a sphere for the head, capsules for the limbs) on `def.layer`,
/// tagged "Bone", joined by cone-twist joints and hinges for elbows and knees. A bone the
/// skeleton lacks is skipped with a warning; its children join the nearest bone above. Returns
/// the bodies, the hips first (empty without hips). The world owns what is made.
std::vector<engine::Rigidbody*> AddRagdollBones(engine::Animator& animator, RagdollBonesDef def);

}  // namespace Zerezevo_Zezezo::Player
