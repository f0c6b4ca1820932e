// A firefight: 30 armed NPCs on a ring in the walled yard of raw_yard.h, each aiming hit-scan at
// the chest of the one opposite. Measured: the guns' shot path (spread, aim ray, ray cast, hit
// handling with damage and the hunted-target hand-off), our physics layer's ray casts of the same
// rays, and raw Bullet ray tests of the same rays in a collision world holding the same shapes;
// also a whole frame of the firefight against the same frame with nobody shooting.
#include <engine/log.h>
#include <engine/physics.h>
#include <engine/world.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "humanoid/core/CombatInterfaces.h"
#include "humanoid/player/HumanoidCore.h"
#include "humanoid/player/HumanoidFactory.h"
#include "humanoid/weapon/WeaponBase.h"
#include "ratio_reporter.h"
#include "raw_rays.h"
#include "raw_yard.h"

namespace {

using engine::Vec3;
using Zerezevo_Zezezo::Player::HumanoidCore;
using Zerezevo_Zezezo::Player::HumanoidDef;
using Zerezevo_Zezezo::Player::HumanoidParts;
using Zerezevo_Zezezo::Weapon::WeaponBase;

constexpr int kShooters = 30;
constexpr float kRing = 5;         // metres from the yard's centre
constexpr float kChest = 1.3f;     // aim point above a body's origin
constexpr float kFar = 100000.0f;  // how far an unlimited ray reaches in our physics layer
constexpr double kMinTime = 0.3;

class BenchHealth : public engine::Component, public Zerezevo_Zezezo::Player::IDamageable {
 public:
  int health = 1 << 30;
  void Damage(int hp) override { health -= hp; }
  bool IsDead() const override { return false; }
};

class BenchHunter : public engine::Component, public Zerezevo_Zezezo::Npc::INpcTargeting {
 public:
  engine::Handle<engine::GameObject> target;
  void SetTarget(engine::GameObject* t) override { (void)t; }  // keeps aiming where it aims
  engine::GameObject* GetTarget() const override { return target.Get(); }
};

using rawrays::Ray;

/// Our side: the world with the yard, the shooters and their guns.
class Firefight {
 public:
  Firefight() {
    engine::SetLogThreshold(engine::LogLevel::Error);
    world_.MakeCurrent();
    engine::Physics(world_);
    rawyard::Yard yard = rawyard::Yard::For(kShooters);
    for (const rawyard::Yard::Box& b : yard.Boxes()) {
      engine::GameObject* o = world_.CreateObject("Wall");
      o->SetLayer(engine::layers::Ground);
      o->transform().SetPosition(b.centre);
      o->AddComponent<engine::BoxCollider>()->SetSize(b.size);
      boxes_.push_back(b);
    }
    std::vector<HumanoidParts> parts;
    for (int i = 0; i < kShooters; ++i) {
      const float a = 2 * engine::kPi * static_cast<float>(i) / kShooters;
      HumanoidDef def;
      def.name = "Npc";
      def.type = HumanoidCore::Type::Npc;
      def.layer = engine::layers::Humanoid;
      def.position = {kRing * std::cos(a), 0.02f, kRing * std::sin(a)};
      // BenchHealth never lets anyone fall, so the shot path is measured on standing bodies.
      def.withHealth = false;
      def.withRagdoll = false;
      HumanoidParts p = BuildHumanoidParts(world_, def);
      p.root->SetTag("Npc");
      p.body->SetTag("Npc");
      p.root->AddComponent<BenchHealth>();
      parts.push_back(p);
    }
    for (int i = 0; i < kShooters; ++i) {
      HumanoidParts& p = parts[static_cast<size_t>(i)];
      HumanoidParts& opposite = parts[static_cast<size_t>((i + kShooters / 2) % kShooters)];
      engine::GameObject* chest = world_.CreateObject("Chest", opposite.body);
      chest->transform().SetLocalPosition({0, kChest, 0});
      p.root->AddComponent<BenchHunter>()->target = chest;
      engine::GameObject* helper = p.core->aimHelper.Get();
      helper->transform().SetRotation(engine::Quat::LookRotation(chest->transform().position() -
                                                                 helper->transform().position()));
      engine::GameObject* gun = world_.CreateObject("Gun", helper);
      engine::GameObject* barrel = world_.CreateObject("Barrel", gun);
      barrel->transform().SetLocalPosition({0, 0, 0.6f});
      auto* w = gun->AddComponent<WeaponBase>();
      w->weaponSettings.maxInClipBullets = 1 << 30;
      w->weaponSettings.fireRate = 0.1f;
      w->weaponSettings.recoil = 0;
      w->humanoidCore = p.core;
      p.core->humanoidInventory->weapons.push_back(w);
      p.core->currentWeapon = w;
      p.core->isAiming = true;
      guns_.push_back(w);
      cores_.push_back(p.core);
    }
    world_.Step(rawyard::kWarmUpSteps, rawyard::kDt);  // settle on the ground
    for (size_t i = 0; i < guns_.size(); ++i) {
      Vec3 from = guns_[i]->barrel->transform().position();
      auto* hunter = cores_[i]->gameObject().GetComponent<BenchHunter>();
      Vec3 dir = (hunter->target->transform().position() - from).Normalized();
      rays_.push_back({from, from + dir * kFar});
    }
  }

  engine::World& world() { return world_; }
  const std::vector<WeaponBase*>& guns() const { return guns_; }
  const std::vector<Ray>& rays() const { return rays_; }
  const std::vector<rawyard::Yard::Box>& boxes() const { return boxes_; }
  /// Where the bodies' capsules stand now (centre of each).
  std::vector<Vec3> CapsuleCentres() const {
    std::vector<Vec3> out;
    for (HumanoidCore* c : cores_)
      out.push_back(c->body()->transform().position() + Vec3{0, rawyard::kHeight / 2, 0});
    return out;
  }

 private:
  engine::World world_;
  std::vector<rawyard::Yard::Box> boxes_;
  std::vector<WeaponBase*> guns_;
  std::vector<HumanoidCore*> cores_;
  std::vector<Ray> rays_;
};

Firefight& Shared() {
  static Firefight f;
  return f;
}

void Rate(benchmark::State& state) {
  state.counters["rays/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kShooters,
                                                benchmark::Counter::kIsRate);
}

/// Every gun's hit-scan shot once: spread, the aim ray towards the hunted chest, the cast and
/// the hit handling (damage, the hunted-target hand-off).
void BM_WeaponShotRays(benchmark::State& state) {
  Firefight& f = Shared();
  for (auto _ : state)
    for (WeaponBase* gun : f.guns())
      gun->RaycastShoot();
  Rate(state);
}

/// The same rays through our physics layer's ray cast alone.
void BM_EngineRaycasts(benchmark::State& state) {
  Firefight& f = Shared();
  engine::PhysicsWorld& physics = engine::Physics(f.world());
  int hits = 0;
  for (auto _ : state)
    for (const Ray& r : f.rays()) {
      engine::RaycastHit hit;
      hits += physics.Raycast(r.from, r.to - r.from, hit, kFar, engine::kDefaultRaycastLayers,
                              engine::QueryTriggerInteraction::Ignore);
    }
  benchmark::DoNotOptimize(hits);
  Rate(state);
}

void BM_RawBulletRays(benchmark::State& state) {
  Firefight& f = Shared();
  rawrays::RawRays raw(f.boxes(), f.CapsuleCentres(), f.rays());
  int hits = 0;
  for (auto _ : state)
    hits += raw.CastAll();
  benchmark::DoNotOptimize(hits);
  Rate(state);
}

/// A whole frame of the firefight: every gun on the trigger (one shot per 0.1 s each), the
/// humanoids and the physics step.
void BM_FirefightFrame(benchmark::State& state) {
  Firefight& f = Shared();
  for (auto _ : state) {
    for (WeaponBase* gun : f.guns())
      gun->Shoot();
    f.world().Frame(rawyard::kDt);
  }
}

/// The same frame with nobody shooting.
void BM_IdleFrame(benchmark::State& state) {
  Firefight& f = Shared();
  for (auto _ : state)
    f.world().Frame(rawyard::kDt);
}

BENCHMARK(BM_WeaponShotRays)->MinTime(kMinTime);
BENCHMARK(BM_EngineRaycasts)->MinTime(kMinTime);
BENCHMARK(BM_RawBulletRays)->MinTime(kMinTime);
BENCHMARK(BM_FirefightFrame)->MinTime(kMinTime);
BENCHMARK(BM_IdleFrame)->MinTime(kMinTime);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(
      argc, argv,
      {{"weapon_shot_rays_vs_raw_bullet", {"BM_WeaponShotRays", "BM_RawBulletRays"}},
       {"engine_raycasts_vs_raw_bullet", {"BM_EngineRaycasts", "BM_RawBulletRays"}},
       {"firefight_frame_vs_idle_frame", {"BM_FirefightFrame", "BM_IdleFrame"}}});
}
