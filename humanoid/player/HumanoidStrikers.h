#pragma once
// The player's four striking colliders: trigger boxes tagged "PunchCollider" on both hands and
// both feet. They are on only while the core's melee attack runs, so walking past a guard never
// lands a punch, and a dead or ragdolled body strikes nothing. A punch lands on whatever trigger
// volume a striker enters; the one who is struck decides how often it counts.
#include <engine/anim.h>
#include <engine/handle.h>
#include <engine/object.h>
#include <engine/physics_components.h>

#include <array>

namespace Zerezevo_Zezezo::Player {

class HumanoidCore;

class HumanoidStrikers : public engine::Component {
 public:
  static constexpr const char* kTag = "PunchCollider";
  /// Right hand, left hand, right foot, left foot.
  static constexpr std::array<const char*, 4> kNames{"RightFistStriker", "LeftFistStriker",
                                                     "RightFootStriker", "LeftFootStriker"};

  engine::Handle<HumanoidCore> humanoidCore;
  std::array<engine::Handle<engine::BoxCollider>, 4> strikers;

  /// Makes the four boxes under the skeleton of the core's animator (where still missing) and
  /// keeps them off the character's own colliders. Safe to call again.
  void Build();
  /// The core is attacking with a live, animated body.
  bool Striking() const;

  void Start() override;
  /// After the controls and the core have set this frame's attack.
  void LateUpdate() override;

 private:
  void Set(bool on);
  bool on_ = true;  // so the first pass switches them off
};

}  // namespace Zerezevo_Zezezo::Player
