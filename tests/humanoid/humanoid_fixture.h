#pragma once
// A flat yard with one character, stepped by a fixed clock.
#include <engine/anim.h>
#include <engine/input.h>
#include <engine/log.h>
#include <engine/physics.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "humanoid/player/GameLinks.h"
#include "humanoid/player/HumanoidCore.h"
#include "humanoid/player/HumanoidFactory.h"

namespace humanoidtest {

using namespace Zerezevo_Zezezo::Player;
using engine::Vec3;

/// A gun that only records what the core asks of it.
class TestWeapon : public Zerezevo_Zezezo::Weapon::WeaponBase {
 public:
  int shots = 0, reloads = 0, aimSounds = 0, moves = 0;
  bool shown = false;
  void Shoot() override { ++shots; }
  void Reload() override { ++reloads; }
  void ToggleRenderer(bool value) override { shown = value; }
  void MoveTo(engine::Transform*) override { ++moves; }
  void AimAudio() override { ++aimSounds; }
};

/// A ragdoll that flips its state the way the core expects: on only from Animated, off only
/// from Ragdolled (into the blend).
class TestRagdoll : public HumanoidRagdoll {
 public:
  int ons = 0, offs = 0;
  void SetRagdolled(bool value) override {
    if (value && state == RagdollState::Animated) {
      state = RagdollState::Ragdolled;
      ++ons;
    } else if (!value && state == RagdollState::Ragdolled) {
      state = RagdollState::BlendToAnim;
      ++offs;
    }
  }
};

inline engine::GameObject* AddBox(engine::World& w, const std::string& name, Vec3 centre, Vec3 size,
                                  int layer = engine::layers::Ground) {
  engine::GameObject* o = w.CreateObject(name);
  o->SetLayer(layer);
  o->transform().SetPosition(centre);
  o->AddComponent<engine::BoxCollider>()->SetSize(size);
  return o;
}

class YardTest : public ::testing::Test {
 protected:
  YardTest() {
    world.MakeCurrent();
    GameLinks::Reset();
    AddBox(world, "Ground", {0, -0.5f, 0}, {60, 1, 60});
  }
  ~YardTest() override { GameLinks::Reset(); }

  HumanoidParts Spawn(Vec3 at = {0, 0.05f, 0}, float yaw = 0) {
    HumanoidDef def;
    def.position = at;
    def.yawDegrees = yaw;
    // These cases stand in their own bones and ragdoll where they need one.
    def.withRagdoll = false;
    parts = BuildHumanoidParts(world, def);
    core = parts.core;
    return parts;
  }
  engine::Animator& anim() { return *core->playerAnimator.Get(); }
  engine::Rigidbody& body() { return *core->rb.Get(); }
  Vec3 bodyPos() { return parts.body->transform().position(); }
  void Run(float seconds, float dt = 1.0f / 60.0f) {
    world.Step(static_cast<int>(seconds / dt + 0.5f), dt);
  }

  engine::World world;
  HumanoidParts parts;
  HumanoidCore* core = nullptr;
};

}  // namespace humanoidtest
