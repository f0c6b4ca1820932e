#pragma once
// The humanoid bone set, its bind pose and the procedural skeleton built from it.
//
// Axes: a character faces +z, its right is +x and up is +y. The bind pose is a T-pose with every
// bone's local rotation the identity, so a clip's local rotations read directly as joint angles.
#include <engine/math.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace engine {

class GameObject;
class Transform;

/// Parents always come before their children, so a pass in enum order is a pass down the tree.
enum class HumanBodyBones : uint8_t {
  Hips,
  Spine,
  Chest,
  Neck,
  Head,
  LeftShoulder,
  LeftUpperArm,
  LeftLowerArm,
  LeftHand,
  RightShoulder,
  RightUpperArm,
  RightLowerArm,
  RightHand,
  LeftUpperLeg,
  LeftLowerLeg,
  LeftFoot,
  LeftToes,
  RightUpperLeg,
  RightLowerLeg,
  RightFoot,
  RightToes,
  LastBone,
};

inline constexpr int kHumanBoneCount = static_cast<int>(HumanBodyBones::LastBone);

constexpr int BoneIndex(HumanBodyBones b) {
  return static_cast<int>(b);
}
/// The bone's name, also the name of its scene object ("LeftUpperArm"); "" for LastBone.
std::string_view HumanBoneName(HumanBodyBones bone);
/// The bone of a name, or nothing for an unknown one.
std::optional<HumanBodyBones> HumanBoneFromName(std::string_view name);
/// The parent bone; LastBone for the hips.
HumanBodyBones HumanBoneParent(HumanBodyBones bone);

struct BonePose {
  Vec3 position{};
  Quat rotation{};
};

/// The skeleton a clip is played on: bind pose of every bone, local to its parent bone (the hips
/// local to the character). Shared read-only between characters.
class Avatar {
 public:
  /// A procedural humanoid `height` metres tall (top of the head), standing on y = 0.
  static std::shared_ptr<const Avatar> Humanoid(float height = 1.8f);

  float height() const { return height_; }
  /// Clip positions are authored for a 1.8 m figure and scaled by this.
  float scale() const { return height_ / 1.8f; }
  const BonePose& bind(HumanBodyBones b) const { return bind_[BoneIndex(b)]; }
  /// Bind pose in the character's space.
  const BonePose& bindModel(HumanBodyBones b) const { return bindModel_[BoneIndex(b)]; }

 private:
  float height_ = 1.8f;
  std::array<BonePose, kHumanBoneCount> bind_{};
  std::array<BonePose, kHumanBoneCount> bindModel_{};
};

/// Creates the bones `character` lacks as child objects named after the bones, at the avatar's
/// bind pose (existing ones are kept as they are). Returns the hips. The world owns the objects.
Transform* BuildHumanoidSkeleton(GameObject& character, const Avatar& avatar);

}  // namespace engine
