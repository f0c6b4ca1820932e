#pragma once
// A walled yard for guns: characters built by the factory, a gun mounted on a shooter's aim
// helper, and stand-ins for the health and NPC-walker components a hit reaches.
#include <engine/anim.h>
#include <engine/audio.h>
#include <engine/camera.h>
#include <engine/log.h>
#include <engine/paths.h>
#include <engine/physics.h>
#include <engine/prefab.h>
#include <engine/random.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "humanoid/core/CombatInterfaces.h"
#include "humanoid/core/Helpers.h"
#include "humanoid/player/GameLinks.h"
#include "humanoid/player/HumanoidCore.h"
#include "humanoid/player/HumanoidFactory.h"
#include "humanoid/weapon/ProjectileBase.h"
#include "humanoid/weapon/WeaponBase.h"

namespace weapontest {

using namespace Zerezevo_Zezezo::Player;
using engine::Vec3;
using Zerezevo_Zezezo::Weapon::ProjectileBase;
using Zerezevo_Zezezo::Weapon::WeaponBase;

constexpr float kDt = 0.02f;  // one fixed step per frame

/// Records the damage it takes.
class FakeHealth : public engine::Component, public IDamageable {
 public:
  std::vector<int> hits;
  int health = 100;
  void Damage(int hp) override {
    hits.push_back(hp);
    health -= hp;
  }
  bool IsDead() const override { return health <= 0; }
};

/// An NPC walker as far as guns use it: the hunted target.
class FakeHunter : public engine::Component, public Zerezevo_Zezezo::Npc::INpcTargeting {
 public:
  engine::Handle<engine::GameObject> target;
  void SetTarget(engine::GameObject* t) override { target = t; }
  engine::GameObject* GetTarget() const override { return target.Get(); }
};

/// A ragdoll that only flips its state.
class FakeRagdoll : public HumanoidRagdoll {
 public:
  void SetRagdolled(bool value) override {
    state = value ? RagdollState::Ragdolled : RagdollState::BlendToAnim;
  }
};

inline engine::GameObject* AddBox(engine::World& w, const std::string& name, Vec3 centre, Vec3 size,
                                  int layer = engine::layers::Default,
                                  const std::string& tag = "Wall") {
  engine::GameObject* o = w.CreateObject(name);
  o->SetLayer(layer);
  o->SetTag(tag);
  o->transform().SetPosition(centre);
  o->AddComponent<engine::BoxCollider>()->SetSize(size);
  return o;
}

inline size_t CountNamed(engine::World& w, const std::string& name) {
  size_t n = 0;
  for (engine::GameObject* o : w.AllObjects())
    if (o && !o->IsDestroyRequested() && o->name() == name) ++n;
  return n;
}

class WeaponYard : public ::testing::Test {
 protected:
  WeaponYard() {
    engine::SetAssetsPath(GAME_TEST_ASSETS_DIR);
    engine::RegisterAnimationComponentTypes();
    engine::RegisterAudioComponentTypes();
    Zerezevo_Zezezo::Core::Helpers::RegisterComponentTypes();
    Zerezevo_Zezezo::Weapon::RegisterComponentTypes();
    engine::Random::InitState(11);
    world.MakeCurrent();
    GameLinks::Reset();
    AddBox(world, "Ground", {0, -0.5f, 0}, {80, 1, 80}, engine::layers::Ground, "Untagged");
  }
  ~WeaponYard() override { GameLinks::Reset(); }

  /// A character; a target is named "Npc" and tagged `tag` on its root and body, as the
  /// prison's characters are, and carries a FakeHealth.
  HumanoidParts Character(const std::string& name, Vec3 at, HumanoidCore::Type type,
                          const std::string& tag = "Npc", int layer = engine::layers::Humanoid) {
    HumanoidDef def;
    def.name = name;
    def.position = at;
    def.type = type;
    def.layer = layer;
    // FakeHealth records each hit, and a case that needs a ragdoll brings FakeRagdoll: the
    // factory's own would take the hits first and add bone colliders to every shot's path.
    def.withHealth = false;
    def.withRagdoll = false;
    HumanoidParts p = BuildHumanoidParts(world, def);
    p.root->SetTag(tag);
    p.body->SetTag(tag);
    p.root->AddComponent<FakeHealth>();
    return p;
  }

  /// A gun built in code on the shooter's aim helper: its barrel 0.6 m ahead of the helper.
  WeaponBase* Mount(const HumanoidParts& shooter, const WeaponBase::WeaponSettings& settings) {
    engine::GameObject* helper = shooter.core->aimHelper.Get();
    engine::GameObject* gun = world.CreateObject("Gun", helper);
    gun->SetTag("Weapon");
    engine::GameObject* barrel = world.CreateObject("Barrel", gun);
    barrel->transform().SetLocalPosition({0, 0, 0.6f});
    auto* w = gun->AddComponent<WeaponBase>();
    w->weaponSettings = settings;
    w->humanoidCore = shooter.core;
    return Arm(shooter, w);
  }

  /// A shipped gun prefab on the shooter's aim helper.
  WeaponBase* MountPrefab(const HumanoidParts& shooter, const std::string& resource) {
    engine::GameObject* gun =
        engine::InstantiateResource(world, resource, shooter.core->aimHelper.Get());
    auto* w = gun ? gun->GetComponent<WeaponBase>() : nullptr;
    if (!w) return nullptr;
    gun->transform().SetLocalPosition({0, 0, 0.3f});
    w->humanoidCore = shooter.core;
    return Arm(shooter, w);
  }

  WeaponBase* Arm(const HumanoidParts& shooter, WeaponBase* w) {
    shooter.core->humanoidInventory->weapons.push_back(w);
    shooter.core->currentWeapon = w;
    shooter.core->isAiming = true;
    world.Step(1, kDt);  // Start: parts found, clip filled
    return w;
  }

  /// The player's camera at `at`, looking at `point`.
  engine::Camera* PlayerCamera(Vec3 at, Vec3 point) {
    engine::GameObject* o = world.CreateObject("MainCamera");
    o->SetTag("MainCamera");
    o->transform().SetPosition(at);
    o->transform().LookAt(point);
    return o->AddComponent<engine::Camera>();
  }

  void Run(float seconds) { world.Step(static_cast<int>(seconds / kDt + 0.5f), kDt); }

  static WeaponBase::WeaponSettings Settings(int clip = 12, int reserve = 36, float fireRate = 0.3f,
                                             float reloadTime = 1) {
    WeaponBase::WeaponSettings s;
    s.weapon = "Test";
    s.damage = 25;
    s.maxInClipBullets = clip;
    s.reloadBullets = reserve;
    s.fireRate = fireRate;
    s.reloadTime = reloadTime;
    s.recoil = 0;
    return s;
  }

  engine::World world;
};

}  // namespace weapontest
