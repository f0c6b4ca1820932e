// Guards: the per-frame cost of 20 and 50 patrolling guards (patrol, detection sphere, animator
// bools, upright fix) against the same agents and kinematic bodies walked by a plain loop that
// sends each to its next route point, so the ratio is what the guard logic adds on top of the
// physics and navigation it stands on. The player stands outside every guard's radius, so each
// frame pays a detection query that finds nothing, the common case of a day.
#include <engine/anim.h>
#include <engine/nav.h>
#include <engine/physics.h>
#include <engine/world.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "framework/session/PLX_GameManager.h"
#include "framework/settings/PLXSettings.h"
#include "gameplay/ai/PrisonAi.h"
#include "gameplay/level/DadoruZadiviGameManager.h"
#include "ratio_reporter.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kHalf = 20;
constexpr int kWarmUpFrames = 60;

struct Yard {
  std::unique_ptr<engine::World> world = std::make_unique<engine::World>();
  std::unique_ptr<engine::NavigationWorld> nav;
  std::vector<engine::NavMeshAgent*> agents;
  std::vector<std::array<engine::Vec3, 3>> routes;
  std::vector<int> next;

  Yard(int n, bool guards) {
    world->MakeCurrent();
    PLXSettings::SetInstance(PLXSettings{});
    VelmarGames::Pellux::PLX_GameManager::Instance().CurrentLevel = 4;
    nav = std::make_unique<engine::NavigationWorld>(*world);
    engine::Physics(*world);
    engine::NavMeshGeometry g;
    g.AddBox({-kHalf, -0.2f, -kHalf}, {kHalf, 0, kHalf});
    nav->SetNavMesh(engine::BakeNavMesh(g));
    engine::GameObject* ground = world->CreateObject("Ground");
    ground->transform().SetPosition({0, -0.1f, 0});
    ground->AddComponent<engine::BoxCollider>()->SetSize({kHalf * 2, 0.2f, kHalf * 2});

    engine::GameObject* player = world->CreateObject("Player");
    player->SetLayer(engine::layers::Player);
    player->transform().SetPosition({0, 0, kHalf + 30});  // off the yard: never noticed
    player->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
    player->AddComponent<engine::CapsuleCollider>();
    engine::GameObject* holder = world->CreateObject("Manager");
    holder->SetActive(false);
    auto* m = holder->AddComponent<DadoruZadiviGameManager>();
    PlayerRequiredData body;
    body.AnimatorPlayers = player;
    m->PlayerDatas.push_back(body);
    DadoruZadiviGameManager::Instance = m;

    auto controller = engine::AnimatorController::Load("Npc");
    for (int i = 0; i < n; ++i) {
      const float x = -kHalf + 2 + static_cast<float>(i % 9) * 4;
      const float z = -kHalf + 2 + static_cast<float>(i / 9) * 5;
      std::array<engine::Vec3, 3> route{engine::Vec3{x, 0, z}, engine::Vec3{x + 3, 0, z},
                                        engine::Vec3{x + 3, 0, z + 3}};
      engine::GameObject* o = world->CreateObject("Guard " + std::to_string(i));
      o->SetActive(false);
      o->transform().SetPosition(route[0]);
      auto* agent = o->AddComponent<engine::NavMeshAgent>();
      agent->stoppingDistance = 0.5f;
      o->AddComponent<engine::Animator>()->SetRuntimeAnimatorController(controller);
      o->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
      auto* capsule = o->AddComponent<engine::CapsuleCollider>();
      capsule->SetCenter({0, 0.9f, 0});
      if (guards) {
        auto* guard = o->AddComponent<NpcTeaseBehave>();
        guard->radius = 8;
        guard->patrolWaitTime = 0.5f;
        for (const engine::Vec3& p : route) {
          engine::GameObject* point = world->CreateObject("Point");
          point->transform().SetPosition(p);
          guard->patrolPoints.push_back(point);
        }
      }
      o->SetActive(true);
      agents.push_back(agent);
      routes.push_back(route);
      next.push_back(1);
      if (!guards) agent->SetDestination(route[1]);
    }
    for (int i = 0; i < kWarmUpFrames; ++i)
      Frame(guards);
  }
  ~Yard() {
    DadoruZadiviGameManager::Instance.Reset();
    VelmarGames::Pellux::PLX_GameManager::DestroyInstance();
    nav.reset();
  }

  // The baseline's plain loop: the next route point on arrival, nothing else.
  void Frame(bool guards) {
    if (!guards)
      for (size_t i = 0; i < agents.size(); ++i) {
        engine::NavMeshAgent* a = agents[i];
        if (!a->pathPending() && a->remainingDistance() <= a->stoppingDistance) {
          next[i] = (next[i] + 1) % 3;
          a->SetDestination(routes[i][static_cast<size_t>(next[i])]);
        }
      }
    world->Frame(kDt);
  }
};

void Run(benchmark::State& state, bool guards) {
  Yard yard(static_cast<int>(state.range(0)), guards);
  for (auto _ : state)
    yard.Frame(guards);
  state.SetLabel(guards ? "guards" : "agents and bodies only");
}

void BM_Guards(benchmark::State& state) {
  Run(state, true);
}
void BM_RawAgents(benchmark::State& state) {
  Run(state, false);
}

BENCHMARK(BM_Guards)->Arg(20)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawAgents)->Arg(20)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv,
                                 {{"guards_20_vs_agents", {"BM_Guards/20", "BM_RawAgents/20"}},
                                  {"guards_50_vs_agents", {"BM_Guards/50", "BM_RawAgents/50"}}});
}
