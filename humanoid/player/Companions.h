#pragma once
// The character's companion components as far as the core and the controls use them. Each
// holds the data others read and write; the behaviour belongs to the component's own module,
// so the operations are left abstract here and every caller checks that a companion exists.
#include <engine/handle.h>
#include <engine/math.h>
#include <engine/object.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "humanoid/player/LayoutRefs.h"
#include "humanoid/weapon/WeaponBase.h"

namespace Zerezevo_Zezezo::Player {

/// The weapons a character carries; the index is the weapon slot. May be empty.
class HumanoidInventory : public engine::Component {
 public:
  std::vector<engine::Handle<Weapon::WeaponBase>> weapons;

  int WeaponCount() const { return static_cast<int>(weapons.size()); }
  /// The weapon in slot `i`, or null for a slot outside the list or a destroyed gun.
  Weapon::WeaponBase* WeaponAt(int i) const {
    return i >= 0 && i < WeaponCount() ? weapons[static_cast<size_t>(i)].Get() : nullptr;
  }
};

/// Switches the body between animation and simulated bones.
class HumanoidRagdoll : public engine::Component {
 public:
  enum class RagdollState : int32_t { Animated = 0, Ragdolled = 1, BlendToAnim = 2 };
  RagdollState state = RagdollState::Animated;

  bool Ragdolled() const { return state != RagdollState::Animated; }
  /// True goes ragdoll (only from Animated); false starts the blend back (only from Ragdolled).
  virtual void SetRagdolled(bool value) = 0;
};

/// Goals of the animator's IK pass, written by the controls, the NPC walker and the climb.
class IKControl : public engine::Component {
 public:
  engine::Vec3 lookAtPosition{};
  engine::Vec3 leftHandPos{}, rightHandPos{};
  engine::Handle<engine::GameObject> head;  // the head bone
  std::string headPath;                     // a layout's name for it, resolved at start

  template <class V>
  void Fields(V& v) {
    v("head", headPath);
  }
  void Start() override {
    if (!head)
      if (engine::GameObject* o = FindBelow(gameObject(), headPath, "IKControl", "head")) head = o;
  }
};

/// Carries a body along the three key points of a climb.
class TransformPathMaker : public engine::Component {
 public:
  engine::Handle<engine::GameObject> reference;  // frame of the key points
  /// x along the reference's right, z along its forward, y an absolute height.
  std::array<engine::Vec3, 3> points{};
  std::array<float, 3> pointsTime{};

  virtual bool IsPlaying() const = 0;
  virtual void Play() = 0;
  virtual void Reset() = 0;
};

/// Plays emotes on the animator's second layer.
class HumanoidEmotes : public engine::Component {
 public:
  virtual void PlayEmote(int index) = 0;
};

/// Manual pickup of items the character touches.
class HumanoidPickup : public engine::Component {
 public:
  bool automaticPickup = true;
  virtual void PickUpItem() = 0;
};

/// Selects a weapon slot; the controls only test for its presence.
class HumanoidEquipment : public engine::Component {};

}  // namespace Zerezevo_Zezezo::Player
