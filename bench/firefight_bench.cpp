// A firefight in the walled yard of raw_yard.h: two lines of 15 armed NPCs facing each other,
// each shooting hit-scan at the chest of the nearest enemy, every body with the factory's health
// and ragdoll. Measured against raw Bullet ray tests of the same rays among the same walls and
// capsules: the guns' shot path (aim, cast, hit rule, damage) as ray casts per second, and a
// frame's weapons and health work (picking the nearest enemy, every gun's trigger with its shot
// routine, the damage taken). A whole frame of the firefight against the same frame with nobody
// shooting shows what the shooting adds to the rest (physics, animation, the humanoids).
#include <engine/log.h>
#include <engine/physics.h>
#include <engine/world.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <unordered_set>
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
using rawrays::Ray;
using Zerezevo_Zezezo::Player::HumanoidCore;
using Zerezevo_Zezezo::Player::HumanoidDef;
using Zerezevo_Zezezo::Player::HumanoidHealth;
using Zerezevo_Zezezo::Player::HumanoidParts;
using Zerezevo_Zezezo::Weapon::WeaponBase;

constexpr int kPerSide = 15;
constexpr int kShooters = 2 * kPerSide;
constexpr float kChest = 1.3f;     // aim point above a body's origin
constexpr float kFar = 100000.0f;  // how far an unlimited ray reaches in our physics layer
constexpr double kMinTime = 0.3;
constexpr int kEndless = std::numeric_limits<int>::max() / 2;  // nobody falls mid-measurement

/// Aims its owner's gun at the chest of the nearest living enemy.
class NearestEnemy : public engine::Component, public Zerezevo_Zezezo::Npc::INpcTargeting {
 public:
  std::vector<engine::Handle<engine::GameObject>> enemyChests;
  std::vector<engine::Handle<HumanoidHealth>> enemyHealth;
  engine::Handle<engine::GameObject> target;

  void Retarget() {
    const Vec3 here = transform().position();
    float best = std::numeric_limits<float>::max();
    target.Reset();
    for (size_t i = 0; i < enemyChests.size(); ++i) {
      engine::GameObject* chest = enemyChests[i].Get();
      HumanoidHealth* h = enemyHealth[i].Get();
      if (!chest || (h && h->IsDead())) continue;
      const float d = (chest->transform().position() - here).SqrLength();
      if (d < best) {
        best = d;
        target = chest;
      }
    }
  }
  void SetTarget(engine::GameObject* t) override { (void)t; }  // keeps to the nearest
  engine::GameObject* GetTarget() const override { return target.Get(); }
};

class Firefight {
 public:
  Firefight() : yard_(rawyard::Yard::For(kShooters)) {
    engine::SetLogThreshold(engine::LogLevel::Error);
    world_.MakeCurrent();
    engine::Physics(world_);
    for (const rawyard::Yard::Box& b : yard_.Boxes()) {
      engine::GameObject* o = world_.CreateObject("Wall");
      o->SetLayer(engine::layers::Ground);
      o->transform().SetPosition(b.centre);
      o->AddComponent<engine::BoxCollider>()->SetSize(b.size);
      boxes_.push_back(b);
    }
    const float h = yard_.half;
    const float step = (2 * h - 1.6f) / static_cast<float>(kPerSide - 1);
    for (int i = 0; i < kShooters; ++i) {
      const int side = i < kPerSide ? 0 : 1;
      HumanoidDef def;  // health and ragdoll as every character of the game has them
      def.name = "Npc";
      def.type = HumanoidCore::Type::Npc;
      def.layer = engine::layers::Humanoid;
      def.position = {side == 0 ? -h + 1.5f : h - 1.5f, 0.02f,
                      -h + 0.8f + step * static_cast<float>(i % kPerSide)};
      def.yawDegrees = side == 0 ? 90.0f : -90.0f;
      HumanoidParts p = BuildHumanoidParts(world_, def);
      p.root->SetTag("Npc");
      p.body->SetTag("Npc");
      p.health->maxHealth = kEndless;
      p.health->SetHealth(kEndless);
      engine::GameObject* chest = world_.CreateObject("Chest", p.body);
      chest->transform().SetLocalPosition({0, kChest, 0});
      chests_.push_back(chest);
      parts_.push_back(p);
    }
    for (int i = 0; i < kShooters; ++i) {
      HumanoidParts& p = parts_[static_cast<size_t>(i)];
      auto* hunter = p.root->AddComponent<NearestEnemy>();
      const int enemies = i < kPerSide ? kPerSide : 0;
      for (int k = 0; k < kPerSide; ++k) {
        hunter->enemyChests.push_back(chests_[static_cast<size_t>(enemies + k)]);
        hunter->enemyHealth.push_back(parts_[static_cast<size_t>(enemies + k)].health);
      }
      hunters_.push_back(hunter);
      engine::GameObject* gun = world_.CreateObject("Gun", p.core->aimHelper.Get());
      gun->SetTag("Weapon");
      engine::GameObject* barrel = world_.CreateObject("Barrel", gun);
      barrel->transform().SetLocalPosition({0, 0, 0.6f});
      auto* w = gun->AddComponent<WeaponBase>();
      w->weaponSettings.maxInClipBullets = kEndless;
      w->weaponSettings.fireRate = 0.01f;  // under a frame: every gun fires every frame
      w->weaponSettings.recoil = 0;
      w->humanoidCore = p.core;
      p.core->humanoidInventory->weapons.push_back(w);
      p.core->currentWeapon = w;
      p.core->isAiming = true;
      guns_.push_back(w);
    }
    world_.Step(rawyard::kWarmUpSteps, rawyard::kDt);  // settle on the ground
    for (engine::GameObject* o : world_.AllObjects())
      baseline_.insert(o);
    Retarget();
    for (size_t i = 0; i < guns_.size(); ++i) {
      const Vec3 from = guns_[i]->barrel->transform().position();
      const Vec3 dir = (hunters_[i]->GetTarget()->transform().position() - from).Normalized();
      rays_.push_back({from, from + dir * kFar});
    }
  }

  void Retarget() {
    for (NearestEnemy* h : hunters_)
      h->Retarget();
  }
  /// Removes what the shots left (decals, hit effects), so each benchmark starts from the same
  /// yard however many shots the one before fired.
  void ClearSpawned() {
    std::vector<engine::GameObject*> spawned;
    for (engine::GameObject* o : world_.AllObjects()) {
      if (baseline_.count(o)) continue;
      engine::Transform* parent = o->transform().parent();
      if (!parent || baseline_.count(&parent->gameObject())) spawned.push_back(o);
    }
    for (engine::GameObject* o : spawned)
      world_.DestroyImmediate(o);
  }
  engine::World& world() { return world_; }
  const std::vector<WeaponBase*>& guns() const { return guns_; }
  const std::vector<Ray>& rays() const { return rays_; }
  const std::vector<rawyard::Yard::Box>& boxes() const { return boxes_; }
  std::vector<Vec3> CapsuleCentres() const {
    std::vector<Vec3> out;
    for (const HumanoidParts& p : parts_)
      out.push_back(p.body->transform().position() + Vec3{0, rawyard::kHeight / 2, 0});
    return out;
  }

 private:
  engine::World world_;
  rawyard::Yard yard_;
  std::vector<rawyard::Yard::Box> boxes_;
  std::vector<HumanoidParts> parts_;
  std::vector<engine::GameObject*> chests_;
  std::vector<NearestEnemy*> hunters_;
  std::vector<WeaponBase*> guns_;
  std::vector<Ray> rays_;
  std::unordered_set<const engine::GameObject*> baseline_;
};

Firefight& Shared() {
  static Firefight f;
  return f;
}

void Rate(benchmark::State& state) {
  state.counters["rays/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kShooters,
                                                benchmark::Counter::kIsRate);
}

/// Every gun's hit-scan shot once: the aim ray at the nearest enemy's chest, the cast, the hit
/// rule and the damage to the enemy's health.
void BM_FirefightShotRays(benchmark::State& state) {
  Firefight& f = Shared();
  for (auto _ : state)
    for (WeaponBase* gun : f.guns())
      gun->RaycastShoot();
  Rate(state);
  f.ClearSpawned();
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

/// A frame's weapons and health work: every shooter picks the nearest enemy, pulls the trigger
/// (the shot routine, the shot, the damage) and the routine and its timed shell ejection are
/// dropped so the next frame's trigger fires again.
void BM_WeaponsAndHealthFrame(benchmark::State& state) {
  Firefight& f = Shared();
  for (auto _ : state) {
    f.Retarget();
    for (WeaponBase* gun : f.guns()) {
      gun->Shoot();
      gun->StopAllCoroutines();
      gun->CancelInvoke();  // the shell ejection it scheduled
      gun->shootProgress = false;
    }
  }
  Rate(state);
  f.ClearSpawned();
}

/// A whole frame of the firefight at its worst: the nearest enemies, every gun firing (its
/// trigger pulled after the frame, whose routines let it fire again), the hit effects, the
/// humanoids, the animation and the physics step.
void BM_FirefightFrame(benchmark::State& state) {
  Firefight& f = Shared();
  for (auto _ : state) {
    f.world().Frame(rawyard::kDt);
    f.Retarget();
    for (WeaponBase* gun : f.guns())
      gun->Shoot();
  }
  f.ClearSpawned();
}

/// The same frame with nobody shooting.
void BM_IdleFrame(benchmark::State& state) {
  Firefight& f = Shared();
  for (auto _ : state)
    f.world().Frame(rawyard::kDt);
}

BENCHMARK(BM_FirefightShotRays)->MinTime(kMinTime);
BENCHMARK(BM_RawBulletRays)->MinTime(kMinTime);
BENCHMARK(BM_WeaponsAndHealthFrame)->MinTime(kMinTime);
BENCHMARK(BM_FirefightFrame)->MinTime(kMinTime);
BENCHMARK(BM_IdleFrame)->MinTime(kMinTime);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(
      argc, argv,
      {{"firefight_shot_rays_vs_raw_bullet", {"BM_FirefightShotRays", "BM_RawBulletRays"}},
       {"firefight_weapons_health_frame_vs_raw_bullet",
        {"BM_WeaponsAndHealthFrame", "BM_RawBulletRays"}},
       {"firefight_frame_vs_idle_frame", {"BM_FirefightFrame", "BM_IdleFrame"}}});
}
