/*
 * Describes a reference human figure as a table of bones and derives everything else from it: name
 * and parent lookups, bind poses scaled to a height, and the scene objects of a skeleton. Row i
 * must be the bone with index i, and a parent must come before its children, because the loops run
 * once forward and use the parent's finished result. Avatars are shared through a cache keyed by
 * height.
 */
#include <engine/anim/skeleton.h>
#include <engine/object.h>
#include <engine/world.h>

#include <map>
#include <mutex>

namespace engine {
namespace {

// One row of the table. LastBone as the parent marks the root.
struct BoneInfo {
  std::string_view name;
  HumanBodyBones parent;
  Vec3 offset;  // bind position local to the parent, for a 1.8 m figure
};

using B = HumanBodyBones;
// Hips 0.98 m up; legs 0.42 + 0.42 m to an ankle 8 cm up; head top at 1.8 m.
constexpr BoneInfo kBones[kHumanBoneCount] = {
    {"Hips", B::LastBone, {0, 0.98f, 0}},
    {"Spine", B::Hips, {0, 0.10f, 0}},
    {"Chest", B::Spine, {0, 0.18f, 0}},
    {"Neck", B::Chest, {0, 0.24f, 0}},
    {"Head", B::Neck, {0, 0.08f, 0}},
    {"LeftShoulder", B::Chest, {-0.04f, 0.19f, 0}},
    {"LeftUpperArm", B::LeftShoulder, {-0.14f, 0, 0}},
    {"LeftLowerArm", B::LeftUpperArm, {-0.28f, 0, 0}},
    {"LeftHand", B::LeftLowerArm, {-0.25f, 0, 0}},
    {"RightShoulder", B::Chest, {0.04f, 0.19f, 0}},
    {"RightUpperArm", B::RightShoulder, {0.14f, 0, 0}},
    {"RightLowerArm", B::RightUpperArm, {0.28f, 0, 0}},
    {"RightHand", B::RightLowerArm, {0.25f, 0, 0}},
    {"LeftUpperLeg", B::Hips, {-0.09f, -0.06f, 0}},
    {"LeftLowerLeg", B::LeftUpperLeg, {0, -0.42f, 0}},
    {"LeftFoot", B::LeftLowerLeg, {0, -0.42f, 0}},
    {"LeftToes", B::LeftFoot, {0, -0.06f, 0.13f}},
    {"RightUpperLeg", B::Hips, {0.09f, -0.06f, 0}},
    {"RightLowerLeg", B::RightUpperLeg, {0, -0.42f, 0}},
    {"RightFoot", B::RightLowerLeg, {0, -0.42f, 0}},
    {"RightToes", B::RightFoot, {0, -0.06f, 0.13f}},
};
// The head bone sits at 1.58 m; its top is this much higher.
constexpr float kHeadTop = 0.22f;
// Adds the offsets from Hips up to Head and the head top: 1.58 + 0.22 = 1.8. Changing one of those
// offsets in the table means changing it here too, or scaled figures miss their height.
constexpr float kReferenceHeight = 0.98f + 0.10f + 0.18f + 0.24f + 0.08f + kHeadTop;

}  // namespace

std::string_view HumanBoneName(HumanBodyBones bone) {
  int i = BoneIndex(bone);
  return i >= 0 && i < kHumanBoneCount ? kBones[i].name : std::string_view{};
}

// Exact, case-sensitive match. The cast from row number to bone relies on the table order.
std::optional<HumanBodyBones> HumanBoneFromName(std::string_view name) {
  for (int i = 0; i < kHumanBoneCount; ++i)
    if (kBones[i].name == name) return static_cast<HumanBodyBones>(i);
  return std::nullopt;
}

// Gives LastBone both for the root and for a value out of range, so a walk up the parents ends in
// either case.
HumanBodyBones HumanBoneParent(HumanBodyBones bone) {
  int i = BoneIndex(bone);
  return i >= 0 && i < kHumanBoneCount ? kBones[i].parent : HumanBodyBones::LastBone;
}

std::shared_ptr<const Avatar> Avatar::Humanoid(float height) {
  if (!(height > 0.1f && height < 10.0f)) height = 1.8f;  // also catches NaN
  // Characters share a handful of heights; keep one avatar per height.
  static std::mutex mutex;
  // Keyed by the height after the check above, so rejected heights share the 1.8 entry. A NaN key
  // would also break the map's ordering.
  static std::map<float, std::shared_ptr<const Avatar>> cache;
  std::lock_guard lock(mutex);
  // Creates a null slot for a new height, which is filled below under the same lock, so no other
  // thread sees it empty.
  auto& slot = cache[height];
  if (slot) return slot;
  auto a = std::make_shared<Avatar>();
  a->height_ = height;
  // A height of 0.9 gives about 0.5, which puts the hips at 0.49 m.
  float s = height / kReferenceHeight;
  for (int i = 0; i < kHumanBoneCount; ++i) {
    a->bind_[i] = {kBones[i].offset * s, Quat::Identity()};
    BonePose& m = a->bindModel_[i];
    if (kBones[i].parent == HumanBodyBones::LastBone) {
      m = a->bind_[i];
    } else {
      // The parent's model pose is already complete thanks to the table order. At 1.8 m the chest
      // ends up at 0.98 + 0.10 + 0.18 = 1.26 m.
      const BonePose& p = a->bindModel_[BoneIndex(kBones[i].parent)];
      m.position = p.position + p.rotation * a->bind_[i].position;
      m.rotation = p.rotation * a->bind_[i].rotation;
    }
  }
  slot = std::move(a);
  return slot;
}

// Reuses bones that already exist by name under the expected parent and creates the rest, then
// returns the hips. Existing bones keep their current pose; only new ones get the avatar's bind
// pose.
Transform* BuildHumanoidSkeleton(GameObject& character, const Avatar& avatar) {
  Transform* made[kHumanBoneCount] = {};
  for (int i = 0; i < kHumanBoneCount; ++i) {
    auto bone = static_cast<HumanBodyBones>(i);
    Transform* parent = kBones[i].parent == HumanBodyBones::LastBone
                            ? &character.transform()
                            : made[BoneIndex(kBones[i].parent)];
    Transform* t = parent->Find(kBones[i].name);
    if (!t) {
      GameObject* o =
          character.world().CreateObject(std::string(kBones[i].name), &parent->gameObject());
      t = &o->transform();
      t->SetLocalPosition(avatar.bind(bone).position);
      t->SetLocalRotation(avatar.bind(bone).rotation);
    }
    made[i] = t;
  }
  return made[0];
}

}  // namespace engine
