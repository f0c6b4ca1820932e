// Twenty characters with ragdolls in the walled yard of raw_yard.h. Measured: the frame in which
// all twenty go ragdoll at once (the core's toggle, the bones turned dynamic, the first step of
// 220 simulated bones), against the same frame with everyone animated; and a frame of twenty
// tumbling ragdolls against the animated one.
#include <engine/anim.h>
#include <engine/log.h>
#include <engine/physics.h>
#include <engine/world.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "humanoid/player/HumanoidCore.h"
#include "humanoid/player/HumanoidFactory.h"
#include "humanoid/player/HumanoidRagdoll.h"
#include "ratio_reporter.h"
#include "raw_yard.h"

namespace {

using engine::Vec3;
using Zerezevo_Zezezo::Player::HumanoidCore;
using Zerezevo_Zezezo::Player::HumanoidDef;
using Zerezevo_Zezezo::Player::HumanoidParts;
using Zerezevo_Zezezo::Player::HumanoidRagdoll;
using RagdollState = HumanoidRagdoll::RagdollState;

constexpr int kBodies = 20;
constexpr float kRing = 3.5f;  // metres from the yard's centre, a metre apart
constexpr double kMinTime = 0.3;

class Crowd {
 public:
  Crowd() {
    engine::SetLogThreshold(engine::LogLevel::Error);
    world_.MakeCurrent();
    engine::Physics(world_);
    rawyard::Yard yard = rawyard::Yard::For(kBodies);
    for (const rawyard::Yard::Box& b : yard.Boxes()) {
      engine::GameObject* o = world_.CreateObject("Wall");
      o->SetLayer(engine::layers::Ground);
      o->transform().SetPosition(b.centre);
      o->AddComponent<engine::BoxCollider>()->SetSize(b.size);
    }
    for (int i = 0; i < kBodies; ++i) {
      const float a = 2 * engine::kPi * static_cast<float>(i) / kBodies;
      HumanoidDef def;
      def.name = "Npc";
      def.type = HumanoidCore::Type::Npc;
      def.layer = engine::layers::Humanoid;
      def.position = {kRing * std::cos(a), 0.02f, kRing * std::sin(a)};
      def.withRagdoll = true;
      HumanoidParts p = BuildHumanoidParts(world_, def);
      // The switch-on is what is measured; getting up again is kept to one frame.
      p.ragdoll->advancedSettings.ragdollBlendTime = 0;
      p.ragdoll->advancedSettings.ragdollGetUpTime = 0;
      cores_.push_back(p.core);
      ragdolls_.push_back(p.ragdoll);
    }
    world_.Step(rawyard::kWarmUpSteps, rawyard::kDt);  // settle on the ground
  }

  void ToggleAll() {
    for (HumanoidCore* c : cores_)
      c->ToggleRagdoll();
  }
  bool All(RagdollState s) const {
    for (HumanoidRagdoll* r : ragdolls_)
      if (r->state != s) return false;
    return true;
  }
  /// Back on their feet and animated, however many frames that takes.
  void StandAll() {
    for (int tries = 0; tries < 200 && !All(RagdollState::Animated); ++tries) {
      for (size_t i = 0; i < cores_.size(); ++i)
        if (ragdolls_[i]->state == RagdollState::Ragdolled) cores_[i]->ToggleRagdoll();
      world_.Frame(rawyard::kDt);
    }
  }
  engine::World& world() { return world_; }

 private:
  engine::World world_;
  std::vector<HumanoidCore*> cores_;
  std::vector<HumanoidRagdoll*> ragdolls_;
};

/// All twenty go ragdoll in one frame: the toggles and that frame.
void BM_SwitchOnFrame(benchmark::State& state) {
  Crowd crowd;
  for (auto _ : state) {
    crowd.ToggleAll();
    crowd.world().Frame(rawyard::kDt);
    state.PauseTiming();
    if (!crowd.All(RagdollState::Ragdolled)) state.SkipWithError("a body did not go ragdoll");
    crowd.StandAll();
    state.ResumeTiming();
  }
}

/// The same twenty standing and animated.
void BM_AnimatedFrame(benchmark::State& state) {
  Crowd crowd;
  for (auto _ : state)
    crowd.world().Frame(rawyard::kDt);
}

/// Twenty ragdolls tumbling and settling (they sleep after a few seconds: restarted then).
void BM_RagdolledFrame(benchmark::State& state) {
  Crowd crowd;
  crowd.ToggleAll();
  int frames = 0;
  for (auto _ : state) {
    crowd.world().Frame(rawyard::kDt);
    if (++frames == 100) {
      state.PauseTiming();
      crowd.StandAll();
      crowd.ToggleAll();
      frames = 0;
      state.ResumeTiming();
    }
  }
}

BENCHMARK(BM_SwitchOnFrame)->MinTime(kMinTime)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimatedFrame)->MinTime(kMinTime)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RagdolledFrame)->MinTime(kMinTime)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(
      argc, argv,
      {{"ragdoll_switch_on_frame_vs_animated_frame", {"BM_SwitchOnFrame", "BM_AnimatedFrame"}},
       {"ragdolled_frame_vs_animated_frame", {"BM_RagdolledFrame", "BM_AnimatedFrame"}}});
}
