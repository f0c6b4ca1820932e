// The physics step with humanoid-like bodies walking in a walled yard (raw_yard.h): our
// PhysicsWorld against raw Bullet stepping the same bodies built directly, at 10 to 200 bodies.
// Both sides read the poses back and set the velocities the same way; only who steps differs.
#include <engine/physics.h>
#include <engine/world.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "raw_yard.h"

namespace {

using rawyard::kDt;
using rawyard::kHeight;
using rawyard::kMass;
using rawyard::kRadius;
using rawyard::RawYard;
using rawyard::Yard;

constexpr float kWalkSpeed = 1.5f;
// Short runs keep the whole suite well inside its time budget on a small machine.
constexpr double kMinTime = 0.25;
const int kCounts[] = {10, 20, 50, 100, 200};

// ---------------------------------------------------------------- ours

class OursYard {
 public:
  explicit OursYard(int n) : yard_(Yard::For(n)), physics_(engine::Physics(world_)) {
    for (const Yard::Box& b : yard_.Boxes()) {
      engine::GameObject* o = world_.CreateObject("Wall");
      o->transform().SetPosition(b.centre);
      o->AddComponent<engine::BoxCollider>()->SetSize(b.size);
    }
    for (int i = 0; i < n; ++i) {
      engine::GameObject* o = world_.CreateObject("Walker");
      o->transform().SetPosition(yard_.Start(i));
      auto* capsule = o->AddComponent<engine::CapsuleCollider>();
      capsule->SetRadius(kRadius);
      capsule->SetHeight(kHeight);
      capsule->SetCenter({0, kHeight / 2, 0});
      auto* rb = o->AddComponent<engine::Rigidbody>();
      rb->SetMass(kMass);
      rb->SetFreezeRotation(true);
      walkers_.push_back(rb);
      targets_.push_back(yard_.NextTarget());
    }
    for (int i = 0; i < rawyard::kWarmUpSteps; ++i)
      Step();
  }
  void Step() {
    for (size_t i = 0; i < walkers_.size(); ++i) {
      engine::Rigidbody* rb = walkers_[i];
      engine::Vec3 v = yard_.Heading(rb->transform().position(), targets_[i]) * kWalkSpeed;
      v.y = rb->velocity().y;
      rb->SetVelocity(v);
    }
    physics_.Simulate(kDt);
  }

 private:
  engine::World world_;
  Yard yard_;
  engine::PhysicsWorld& physics_;
  std::vector<engine::Rigidbody*> walkers_;
  std::vector<engine::Vec3> targets_;
};

// ---------------------------------------------------------------- benchmarks

void BM_PhysicsStep_Ours(benchmark::State& state) {
  OursYard yard(static_cast<int>(state.range(0)));
  for (auto _ : state)
    yard.Step();
}

void BM_PhysicsStep_RawBullet(benchmark::State& state) {
  RawYard yard(static_cast<int>(state.range(0)), kWalkSpeed);
  for (auto _ : state)
    yard.Step();
}

void RegisterAll() {
  for (int n : kCounts) {
    benchmark::RegisterBenchmark("BM_PhysicsStep_Ours", BM_PhysicsStep_Ours)
        ->Arg(n)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(kMinTime)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("BM_PhysicsStep_RawBullet", BM_PhysicsStep_RawBullet)
        ->Arg(n)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(kMinTime)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  // Repetitions of ours and raw run shuffled together, so load from elsewhere on the machine
  // falls on both sides alike; the ratio uses the medians.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  argc = static_cast<int>(args.size());
  argv = args.data();
  std::vector<RatioSpec> ratios;
  for (int n : kCounts) {
    std::string arg = std::to_string(n);
    ratios.push_back(
        {"physics_step_" + arg, {"BM_PhysicsStep_Ours/" + arg, "BM_PhysicsStep_RawBullet/" + arg}});
  }
  return RunBenchmarksWithRatios(argc, argv, ratios);
}
