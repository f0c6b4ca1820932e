// Animator evaluation of 100 walking / running humanoids per frame, on the shipped humanoid
// controller, against a plain loop that samples and blends the same two clips onto 100
// skeletons with no state machine. The ratio is printed at the end.
#include "ratio_reporter.h"

#include <engine/anim.h>
#include <engine/log.h>
#include <engine/world.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kCharacters = 100;
constexpr float kDt = 1.0f / 60.0f;
constexpr double kMinTime = 0.3;
// The machine may be shared: the median of a few runs is the figure that is compared.
constexpr int kRepetitions = 5;

using engine::HumanBodyBones;

// Each character walks at its own pace between a walk (1) and a run (2).
float MoveOf(int i) {
  return 1.5f + 0.45f * std::sin(static_cast<float>(i) * 0.7f);
}

struct Crowd {
  engine::World world;
  std::vector<engine::Animator*> animators;
  std::vector<engine::GameObject*> roots;

  explicit Crowd(bool withAnimators) {
    auto avatar = engine::Avatar::Humanoid();
    auto controller = engine::AnimatorController::Load("Humanoid");
    for (int i = 0; i < kCharacters; ++i) {
      engine::GameObject* o = world.CreateObject("Npc");
      o->transform().SetPosition(
          {static_cast<float>(i % 10) * 2, 0, static_cast<float>(i / 10) * 2});
      engine::BuildHumanoidSkeleton(*o, *avatar);
      roots.push_back(o);
      if (!withAnimators) continue;
      auto* a = o->AddComponent<engine::Animator>();
      a->SetRuntimeAnimatorController(controller);
      animators.push_back(a);
    }
  }
};

// Parameters set every frame, as the character code does.
void Drive(const Crowd& crowd, double time) {
  static const int move = engine::Animator::StringToHash("Move");
  static const int grounded = engine::Animator::StringToHash("Grounded");
  static const int state = engine::Animator::StringToHash("State");
  for (int i = 0; i < kCharacters; ++i) {
    engine::Animator* a = crowd.animators[i];
    a->SetFloat(move, MoveOf(i) + 0.05f * static_cast<float>(std::sin(time + i)));
    a->SetFloat(state, 1);
    a->SetBool(grounded, true);
  }
}

void BM_AnimEval100_Ours(benchmark::State& st) {
  Crowd crowd(true);
  double time = 0;
  for (auto _ : st) {
    Drive(crowd, time);
    for (engine::Animator* a : crowd.animators)
      a->Evaluate(kDt);
    time += kDt;
  }
  if (!crowd.animators[0]->GetCurrentAnimatorStateInfo(0).IsName("Grounded"))
    st.SkipWithError("the crowd left its locomotion state");
  st.SetItemsProcessed(st.iterations() * kCharacters);
}
BENCHMARK(BM_AnimEval100_Ours)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(kMinTime)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// The same animators run by the world's frame (the animation step and the frame around it).
void BM_AnimFrame100_Ours(benchmark::State& st) {
  Crowd crowd(true);
  double time = 0;
  for (auto _ : st) {
    Drive(crowd, time);
    crowd.world.Frame(kDt);
    time += kDt;
  }
  st.SetItemsProcessed(st.iterations() * kCharacters);
}
BENCHMARK(BM_AnimFrame100_Ours)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(kMinTime)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// ---------------------------------------------------------------- baseline

// Walk and run sampled at a shared phase and blended per bone, written to the same bone
// transforms; bones neither clip moves are left at their bind pose.
void BM_AnimEval100_Baseline(benchmark::State& st) {
  Crowd crowd(false);
  auto walk = engine::AnimationClip::Load("Walk");
  auto run = engine::AnimationClip::Load("Run");
  struct Rig {
    engine::Transform* bones[engine::kHumanBoneCount];
    double phase = 0;
  };
  std::vector<Rig> rigs(kCharacters);
  for (int i = 0; i < kCharacters; ++i) {
    engine::Transform* hips = crowd.roots[i]->transform().Find("Hips");
    for (int b = 0; b < engine::kHumanBoneCount; ++b) {
      auto bone = static_cast<HumanBodyBones>(b);
      rigs[i].bones[b] = b == 0 ? hips : hips->FindDeep(engine::HumanBoneName(bone));
    }
  }
  // Track of each bone in each clip, or -1.
  auto trackMap = [](const engine::AnimationClip& clip, bool rotations) {
    std::vector<int> map(engine::kHumanBoneCount, -1);
    if (rotations)
      for (size_t t = 0; t < clip.rotations().size(); ++t)
        map[engine::BoneIndex(clip.rotations()[t].bone)] = static_cast<int>(t);
    else
      for (size_t t = 0; t < clip.positions().size(); ++t)
        map[engine::BoneIndex(clip.positions()[t].bone)] = static_cast<int>(t);
    return map;
  };
  const auto walkRot = trackMap(*walk, true), runRot = trackMap(*run, true);
  const auto walkPos = trackMap(*walk, false), runPos = trackMap(*run, false);
  // Bones both clips move; the rest keep the bind pose they were built with.
  std::vector<int> animated;
  for (int b = 0; b < engine::kHumanBoneCount; ++b) {
    bool rot = walkRot[b] >= 0 && runRot[b] >= 0, pos = walkPos[b] >= 0 && runPos[b] >= 0;
    if ((walkRot[b] >= 0) != (runRot[b] >= 0) || (walkPos[b] >= 0) != (runPos[b] >= 0)) {
      std::fprintf(stderr, "walk and run move different bones\n");
      std::abort();
    }
    if (rot || pos) animated.push_back(b);
  }

  double time = 0;
  for (auto _ : st) {
    for (int i = 0; i < kCharacters; ++i) {
      Rig& rig = rigs[i];
      float w =
          std::clamp(MoveOf(i) + 0.05f * static_cast<float>(std::sin(time + i)) - 1, 0.0f, 1.0f);
      float length = walk->length() * (1 - w) + run->length() * w;
      rig.phase += kDt / length;
      float u = static_cast<float>(rig.phase - std::floor(rig.phase));
      float tw = u * walk->length(), tr = u * run->length();
      for (int b : animated) {
        if (walkRot[b] >= 0) {
          engine::Quat a = engine::AnimationClip::SampleRotation(walk->rotations()[walkRot[b]], tw);
          engine::Quat c = engine::AnimationClip::SampleRotation(run->rotations()[runRot[b]], tr);
          float d = a.x * c.x + a.y * c.y + a.z * c.z + a.w * c.w;
          float s = d < 0 ? -w : w;
          rig.bones[b]->SetLocalRotation(
              engine::Quat{a.x * (1 - w) + c.x * s, a.y * (1 - w) + c.y * s,
                           a.z * (1 - w) + c.z * s, a.w * (1 - w) + c.w * s});
        }
        if (walkPos[b] >= 0)
          rig.bones[b]->SetLocalPosition(engine::Lerp(
              engine::AnimationClip::SamplePosition(walk->positions()[walkPos[b]], tw),
              engine::AnimationClip::SamplePosition(run->positions()[runPos[b]], tr), w));
      }
    }
    time += kDt;
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * kCharacters);
}
BENCHMARK(BM_AnimEval100_Baseline)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(kMinTime)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  engine::SetLogThreshold(engine::LogLevel::Warning);
  return RunBenchmarksWithRatios(
      argc, argv,
      {{"anim_eval_100", {"BM_AnimEval100_Ours", "BM_AnimEval100_Baseline"}},
       {"anim_frame_100", {"BM_AnimFrame100_Ours", "BM_AnimEval100_Baseline"}}});
}
