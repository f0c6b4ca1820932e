// The IK pass per character: 20 built characters on a yard with steps, each evaluated with its
// IKControl on (feet rays, look-at, hands on a drawn gun, pelvis adjustment) against the same
// animators with the IKControl switched off. The ratio is printed at the end.
#include "ratio_reporter.h"

#include <engine/anim.h>
#include <engine/log.h>
#include <engine/physics.h>
#include <engine/world.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "humanoid/player/HumanoidFactory.h"
#include "humanoid/player/IKControl.h"

namespace {

using namespace Zerezevo_Zezezo::Player;
using engine::Vec3;

constexpr int kCharacters = 20;
constexpr float kDt = 1.0f / 60.0f;
constexpr double kMinTime = 0.3;
constexpr int kRepetitions = 5;

// A gun that holds still where it is put, so both sides pose the same hands.
class StillGun : public Zerezevo_Zezezo::Weapon::WeaponBase {
 public:
  void Shoot() override {}
  void Reload() override {}
  void ToggleRenderer(bool) override {}
  void MoveTo(engine::Transform*) override {}
  void AimAudio() override {}
};

void AddBox(engine::World& w, const std::string& name, Vec3 centre, Vec3 size) {
  engine::GameObject* o = w.CreateObject(name);
  o->SetLayer(engine::layers::Ground);
  o->transform().SetPosition(centre);
  o->AddComponent<engine::BoxCollider>()->SetSize(size);
}

struct Yard {
  engine::World world;
  std::vector<engine::Animator*> animators;
  std::vector<IKControl*> iks;

  explicit Yard(bool withIK) {
    world.MakeCurrent();
    AddBox(world, "Ground", {0, -0.5f, 0}, {80, 1, 80});
    for (int i = 0; i < kCharacters; ++i) {
      const Vec3 at{static_cast<float>(i % 5) * 2, 0, static_cast<float>(i / 5) * 2};
      // Every other character stands with its left foot on a step.
      if (i % 2) AddBox(world, "Step", at + Vec3{-0.5f, 0.075f, 0}, {1, 0.15f, 1});
      HumanoidDef def;
      def.name = "Npc" + std::to_string(i);
      def.position = at;
      def.withRagdoll = false;
      def.withStrikers = false;
      HumanoidParts parts = BuildHumanoidParts(world, def);
      engine::GameObject* gun = world.CreateObject("Gun", parts.body);
      gun->transform().SetLocalPosition({0.1f, 1.2f, 0.35f});
      world.CreateObject("LeftHand", gun)->transform().SetLocalPosition({-0.05f, 0.02f, 0.15f});
      world.CreateObject("RightHand", gun)->transform().SetLocalPosition({0.05f, 0, 0});
      parts.core->humanoidInventory->weapons.push_back(gun->AddComponent<StillGun>());
      IKControl* ik = parts.core->ikControl.Get();
      ik->enableFeetIkPelvisAdjustment = true;
      ik->SetEnabled(withIK);
      animators.push_back(parts.core->playerAnimator.Get());
      iks.push_back(ik);
      world.Step(1, kDt);
      parts.core->EquipWeaponToggle();
    }
    world.Step(30, kDt);
  }

  void Frame() {
    for (int i = 0; i < kCharacters; ++i) {
      if (iks[i]->enabled()) iks[i]->FixedUpdate();
      animators[i]->Evaluate(kDt);
    }
  }
};

void BM_IKPass_Ours(benchmark::State& st) {
  Yard yard(true);
  for (auto _ : st)
    yard.Frame();
  if (!(yard.iks[0]->rightHandWeight > 0.9f)) st.SkipWithError("the hands never took the gun");
  st.SetItemsProcessed(st.iterations() * kCharacters);
}
BENCHMARK(BM_IKPass_Ours)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(kMinTime)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

void BM_IKPass_Baseline(benchmark::State& st) {
  Yard yard(false);
  for (auto _ : st)
    yard.Frame();
  st.SetItemsProcessed(st.iterations() * kCharacters);
}
BENCHMARK(BM_IKPass_Baseline)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(kMinTime)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  engine::SetLogThreshold(engine::LogLevel::Warning);
  return RunBenchmarksWithRatios(argc, argv,
                                 {{"ik_pass_20", {"BM_IKPass_Ours", "BM_IKPass_Baseline"}}});
}
