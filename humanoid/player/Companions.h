#pragma once
// The character's companion components as far as the core and the controls use them. Each
// holds the data others read and write; the behaviour belongs to the component's own module,
// so the operations are left abstract here and every caller checks that a companion exists.
// The ragdoll, the inventory, the pickup and the equipment are complete in their own headers.
#include <engine/handle.h>
#include <engine/math.h>
#include <engine/object.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "humanoid/player/HumanoidEquipment.h"
#include "humanoid/player/HumanoidInventory.h"
#include "humanoid/player/HumanoidPickup.h"
#include "humanoid/player/HumanoidRagdoll.h"
#include "humanoid/player/LayoutRefs.h"
#include "humanoid/weapon/WeaponBase.h"

namespace Zerezevo_Zezezo::Player {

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

}  // namespace Zerezevo_Zezezo::Player
