#pragma once
// One character standing in a yard of boxes, for the IK cases. Each case builds its own yard so
// a table of cases never shares eased state.
#include <engine/anim.h>
#include <engine/log.h>
#include <engine/physics.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "humanoid/humanoid_fixture.h"
#include "humanoid/player/IKControl.h"

namespace iktest {

using namespace Zerezevo_Zezezo::Player;
using engine::HumanBodyBones;
using engine::Quat;
using engine::Vec3;
using humanoidtest::AddBox;
using humanoidtest::TestWeapon;

constexpr float kDt = 1.0f / 60.0f;

struct Box {
  Vec3 centre, size;
  Vec3 eulerDegrees{};
};

struct Yard {
  /// `floor` false leaves out the big ground box, so only `boxes` are under the feet.
  explicit Yard(const std::vector<Box>& boxes = {}, bool floor = true) {
    world.MakeCurrent();
    GameLinks::Reset();
    if (floor) AddBox(world, "Ground", {0, -0.5f, 0}, {60, 1, 60});
    for (size_t i = 0; i < boxes.size(); ++i) {
      engine::GameObject* o =
          AddBox(world, "Box" + std::to_string(i), boxes[i].centre, boxes[i].size);
      o->transform().SetRotation(Quat::Euler(boxes[i].eulerDegrees));
    }
  }
  ~Yard() { GameLinks::Reset(); }

  /// A character at `at`. With `holdCore` the core is switched off, so a case sets the body's
  /// state (drawn gun, climbing, grounded) itself, and the body is kinematic where it is put.
  void Spawn(Vec3 at = {}, bool holdCore = false) {
    HumanoidDef def;
    def.position = at;
    def.withRagdoll = false;
    def.withStrikers = false;
    parts = BuildHumanoidParts(world, def);
    core = parts.core;
    ik = core->ikControl.Get();
    if (holdCore) {
      core->SetEnabled(false);
      parts.body->GetComponent<engine::Rigidbody>()->SetIsKinematic(true);
      core->inMoveState = true;
      core->grounded = true;
    }
  }
  void Run(float seconds) { world.Step(static_cast<int>(seconds / kDt + 0.5f), kDt); }

  engine::Animator& anim() { return *core->playerAnimator.Get(); }
  engine::Transform& bone(HumanBodyBones b) { return *anim().GetBoneTransform(b); }
  Vec3 at(HumanBodyBones b) { return bone(b).position(); }
  float bodyY() { return parts.body->transform().position().y; }

  /// A gun on the body with "LeftHand" and "RightHand" grips at the given body-local points.
  TestWeapon* AddGun(Vec3 left, Vec3 right, bool grips = true) {
    engine::GameObject* g = world.CreateObject("Gun", parts.body);
    if (grips) {
      world.CreateObject("LeftHand", g)->transform().SetLocalPosition(left);
      world.CreateObject("RightHand", g)->transform().SetLocalPosition(right);
    }
    auto* gun = g->AddComponent<TestWeapon>();
    core->humanoidInventory->weapons.push_back(gun);
    return gun;
  }

  /// World position of a gun's grip (the skeleton has bones of the same names, so never look a
  /// grip up in the whole world).
  static Vec3 GripAt(const engine::Component& gun, const char* name) {
    return gun.transform().Find(name)->position();
  }

  /// Length of an arm or a leg from its bones.
  float LimbLength(HumanBodyBones upper, HumanBodyBones lower, HumanBodyBones end) {
    return engine::Distance(at(upper), at(lower)) + engine::Distance(at(lower), at(end));
  }

  engine::World world;
  HumanoidParts parts;
  HumanoidCore* core = nullptr;
  IKControl* ik = nullptr;
};

/// Heading of a direction about the world's up axis, degrees; +90 is +x.
inline float Heading(const Vec3& d) {
  return std::atan2(d.x, d.z) * engine::kRad2Deg;
}

}  // namespace iktest
