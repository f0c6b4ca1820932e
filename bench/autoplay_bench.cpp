// Autoplay: a whole prison day played headless by the autoplay, with twenty extra guards
// patrolling the yard away from its route, reported as simulated seconds per wall second. Then
// the steady frame of the same day (the player waiting in his cell, the guards walking their
// rounds) with the gameplay components live against the same frame with them disabled and the
// guards walked by a plain loop, so the difference is what the gameplay code costs per frame;
// and that frame against plain Bullet stepping twenty upright capsules for the same game time.
#include <engine/log.h>
#include <engine/nav.h>
#include <engine/prefab.h>
#include <engine/tween.h>
#include <engine/ui.h>
#include <engine/world.h>

#include <array>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/gameplay_scene.h"
#include "framework/level/PLX_GameController.h"
#include "framework/save/PLX_SaveSystem.h"
#include "framework/save/SaveData.h"
#include "framework/session/PLX_GameManager.h"
#include "framework/settings/PLXSettings.h"
#include "gameplay/ai/PrisonAi.h"
#include "gameplay/combat/TargetHandlers.h"
#include "gameplay/days/AutoplayBot.h"
#include "gameplay/days/DayPieces.h"
#include "gameplay/days/PrisonDay.h"
#include "gameplay/detection/Detection.h"
#include "gameplay/guidance/Guidance.h"
#include "gameplay/interaction/Camera_Raycast.h"
#include "gameplay/interaction/WorldInteractables.h"
#include "gameplay/level/DadoruZadiviGameManager.h"
#include "gameplay/locks/CodeLock.h"
#include "gameplay/tutorial/Tutorial.h"
#include "ratio_reporter.h"
#include "raw_yard.h"
#include "shared/SharedUtils.h"
#include "support/temp_dir.h"

namespace {

using VelmarGames::Pellux::PLX_GameController;
using VelmarGames::Pellux::PLX_GameManager;
using VelmarGames::Pellux::PLX_SaveSystem;
using VelmarGames::Pellux::SaveData;
using VelmarGames::Pellux::Generic::SceneName;
using Json = engine::json::Json;

constexpr float kDt = 1.0f / 60.0f;
constexpr int kDay = 2;  // a walking day whose route stays south of the yard's middle
constexpr int kFramesPerSecond = 60;
constexpr int kSteadyWarmUpFrames = 120;
constexpr double kGiveUpAfter = 600;  // game seconds
// Frames after which a day is called stuck: the bot's own limit is on the game clock, which a
// pause holds back.
constexpr long kMaxFrames = 20 * 60 * kFramesPerSecond;
constexpr float kWalkSpeed = 1.5f;  // the raw capsules' pace, a guard's patrol walk

/// Patrol rounds in the yard's east half and along its north fence: more than the detection
/// radius from the day's meeting spot and clear of the drain, the benches and the watchtower.
std::vector<std::array<engine::Vec3, 3>> GuardRounds() {
  std::vector<std::array<engine::Vec3, 3>> rounds;
  auto add = [&](float x, float z) {
    rounds.push_back(
        {engine::Vec3{x, 0, z}, engine::Vec3{x + 2.5f, 0, z}, engine::Vec3{x + 2.5f, 0, z + 2.5f}});
  };
  for (float x : {12.5f, 16.5f, 20.5f})
    for (float z : {6.0f, 10.0f, 14.0f, 18.0f, 22.0f})
      add(x, z);
  for (float x : {-22.0f, -18.0f, -14.0f, -10.0f, -6.0f})
    add(x, 25.5f);
  return rounds;
}

/// The gameplay components that run per frame; the rest only answer events.
bool IsPerFrameGameplay(engine::Component* c) {
  return dynamic_cast<NpcTeaseBehave*>(c) || dynamic_cast<NpcBehaveforNewAI*>(c) ||
         dynamic_cast<NPCShooterRaycastWithAnimator*>(c) || dynamic_cast<TargetHandler*>(c) ||
         dynamic_cast<coinupdater*>(c) || dynamic_cast<pickObjects*>(c) ||
         dynamic_cast<lastobject*>(c) || dynamic_cast<OnObjectOn*>(c) ||
         dynamic_cast<Camera_Raycast*>(c) || dynamic_cast<PanelInteract*>(c) ||
         dynamic_cast<CutsceneController*>(c) || dynamic_cast<DeactivateObjectivePanel*>(c) ||
         dynamic_cast<DirectionalArrow*>(c) || dynamic_cast<ConnectLineToNextposition*>(c) ||
         dynamic_cast<Scanning*>(c) || dynamic_cast<ZoneDetector*>(c) ||
         dynamic_cast<InputSystemLockedBoxed*>(c);
}

void ResetStatics() {
  PLX_GameManager::DestroyInstance();
  SaveData::Instance.reset();
  PLXSettings::Unload();
  using VelmarGames::Shared::SharedUtils;
  SharedUtils::EnableLogs = false;
  SharedUtils::TestAds = true;
}

/// The gameplay scene headless on day `kDay`, as the game's own loop runs it, with `guards`
/// extra guards added to the day's objects.
struct DayRun {
  testsupport::ScopedDataDir data;
  std::unique_ptr<engine::World> world = std::make_unique<engine::World>();
  std::unique_ptr<engine::NavigationWorld> navigation;
  std::unique_ptr<engine::ui::UiEventSystem> ui;
  std::unique_ptr<engine::TweenSystem> tweens;
  std::unique_ptr<prison::AutoplayBot> bot;
  PLX_GameController* controller = nullptr;
  std::vector<engine::NavMeshAgent*> agents;
  std::vector<std::array<engine::Vec3, 3>> rounds;
  // The plain loop's patrol: the guard's own pace, back and forth along its round.
  struct Walk {
    int index = 0, step = 1;
    float wait = 0, waitTime = 0;
  };
  std::vector<Walk> walks;
  long frames = 0;

  DayRun(int guards, bool autoplay) {
    world->MakeCurrent();
    ResetStatics();
    PLXSettings::SetInstance(PLXSettings{});
    engine::NavigationWorldDef def;
    def.bake.agentRadius = 0.45f;  // as the game bakes it
    navigation = std::make_unique<engine::NavigationWorld>(*world, def);
    ui = std::make_unique<engine::ui::UiEventSystem>(*world);
    tweens = std::make_unique<engine::TweenSystem>(*world);
    game::RegisterGameplayScenes(*world);
    world->RegisterScene("LoadingScreen", [](engine::World& w, const engine::Scene&) {
      w.LoadScene(SceneName(PLX_GameManager::Instance().NextSceneToLoad));
    });
    world->RegisterScene("MainMenu", [](engine::World&, const engine::Scene&) {});
    PLX_GameManager::Instance().SessionStartScene = PLX_GameController::Scenes::LevelSelection;
    game::SetGameplayControls(GameplayControls::Mobile);
    PLX_SaveSystem::LoadProgress();
    SaveData::Instance->Level = kDay;
    PLX_SaveSystem::SaveProgress();
    PLX_GameManager::Instance().CurrentLevel = kDay;
    if (!world->LoadSceneNow("GamePlay")) return;
    if (engine::GameObject* o = world->FindWithTag("GameController"))
      controller = o->GetComponent<PLX_GameController>();
    if (!controller) return;
    AddGuards(guards);
    if (autoplay)
      bot = std::make_unique<prison::AutoplayBot>(
          *world, prison::AutoplayOptions{0, [](const std::string&) {}, kGiveUpAfter});
  }
  ~DayRun() {
    bot.reset();
    ResetStatics();
  }
  DayRun(const DayRun&) = delete;
  DayRun& operator=(const DayRun&) = delete;

  bool ok() const { return controller != nullptr; }

  // Guards as the day files place them: the prefab with its rounds' waypoints by name.
  void AddGuards(int n) {
    engine::GameObject* level = controller->Levels.size() >= kDay
                                    ? controller->Levels[kDay - 1].LevelObject.Get()
                                    : nullptr;
    if (!level) return;
    std::vector<std::array<engine::Vec3, 3>> all = GuardRounds();
    for (int i = 0; i < n && i < static_cast<int>(all.size()); ++i) {
      const std::string name = "BenchGuard" + std::to_string(i);
      Json points = Json::array();
      for (size_t k = 0; k < all[i].size(); ++k) {
        const engine::Vec3& p = all[i][k];
        Json wp = {{"name", name + "Waypoint" + std::to_string(k + 1)},
                   {"position", {p.x, p.y, p.z}}};
        engine::Instantiate(*world, wp, level);
        points.push_back(wp["name"]);
      }
      Json entry = {{"prefab", "Prison/Prefabs/SpawnedGuard"},
                    {"name", name},
                    {"position", {all[i][0].x, 0, all[i][0].z}},
                    {"set",
                     {{"NpcTeaseBehave",
                       {{"radius", 6.0},
                        {"isnpcSpawn", false},
                        {"maxhealth", 100},
                        {"currenthealth", 100},
                        {"patrolPoints", points}}}}}};
      std::optional<Json> expanded = prison::ExpandEntry(entry, name);
      engine::GameObject* guard =
          expanded ? engine::Instantiate(*world, *expanded, level) : nullptr;
      if (!guard) continue;
      agents.push_back(guard->GetComponent<engine::NavMeshAgent>());
      rounds.push_back(all[i]);
      Walk w;
      if (auto* g = guard->GetComponent<NpcTeaseBehave>()) w.waitTime = g->patrolWaitTime;
      walks.push_back(w);
    }
  }

  /// Starts the day without the autoplay: the briefing closed, the clock far from running out.
  void StartDayByHand() {
    for (auto* b : world->FindObjectsOfType<engine::ui::Button>())
      if (b->gameObject().name() == "BriefOkButton" && b->gameObject().activeInHierarchy()) {
        b->Click();
        break;
      }
    controller->LevelTime = 1000000;
  }

  void SetGameplayLive(bool live) {
    for (engine::Component* c : world->FindObjectsOfType<engine::Component>(true))
      if (IsPerFrameGameplay(c)) c->SetEnabled(live);
  }

  // With the gameplay off, the plain loop walks each guard as its patrol does: on to the next
  // point once there and the wait is over, back and forth.
  void Frame(bool gameplay) {
    if (!gameplay)
      for (size_t i = 0; i < agents.size(); ++i) {
        engine::NavMeshAgent* a = agents[i];
        Walk& w = walks[i];
        if (w.wait > 0) {
          w.wait -= kDt;
          continue;
        }
        if (!a || a->pathPending() || a->remainingDistance() > a->stoppingDistance) continue;
        w.wait = w.waitTime;
        if (w.index + w.step < 0 || w.index + w.step >= static_cast<int>(rounds[i].size()))
          w.step = -w.step;
        w.index += w.step;
        a->SetDestination(rounds[i][static_cast<size_t>(w.index)]);
      }
    world->Frame(kDt);
    ++frames;
  }
};

// One iteration: a whole day, from the loaded scene to the autoplay's result.
void BM_AutoplayDay(benchmark::State& state) {
  const int guards = static_cast<int>(state.range(0));
  double simulated = 0, gameTime = 0, dayTime = 0;
  long frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto run = std::make_unique<DayRun>(guards, true);
    if (!run->ok()) {
      state.SkipWithError("the gameplay scene did not load");
      break;
    }
    if (static_cast<int>(run->agents.size()) != guards) {
      state.SkipWithError("not every extra guard was built");
      break;
    }
    state.ResumeTiming();
    while (!run->bot->done() && run->frames < kMaxFrames)
      run->Frame(true);
    state.PauseTiming();
    if (!run->bot->done()) {
      state.SkipWithError("the day did not end");
      break;
    }
    if (!run->bot->won()) {
      state.SkipWithError(("the autoplay did not win: " + run->bot->result()).c_str());
      break;
    }
    simulated += static_cast<double>(run->frames) * kDt;
    gameTime += run->world->time().time;
    dayTime += run->bot->dayTime();
    frames += run->frames;
    run.reset();
    state.ResumeTiming();
  }
  state.counters["sim_x"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
  state.counters["frames"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  state.counters["s_per_frame"] = benchmark::Counter(
      static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Briefings and chats hold the game clock (a pause is a time scale of 0.01) while the frames
  // go on, so game seconds run behind the simulated ones.
  state.counters["game_x"] = benchmark::Counter(gameTime, benchmark::Counter::kIsRate);
  state.counters["day_s"] = benchmark::Counter(dayTime, benchmark::Counter::kAvgIterations);
  state.SetLabel(std::to_string(guards) + " extra guards");
}

// One iteration: a simulated second of the steady day (player in his cell, guards walking).
void DaySecond(benchmark::State& state, bool gameplay) {
  const int guards = static_cast<int>(state.range(0));
  DayRun run(guards, false);
  if (!run.ok()) {
    state.SkipWithError("the gameplay scene did not load");
    return;
  }
  run.StartDayByHand();
  run.Frame(true);  // every component started, as in the day, before any is switched off
  run.SetGameplayLive(gameplay);
  for (int i = 0; i < kSteadyWarmUpFrames; ++i)
    run.Frame(gameplay);
  // A guard still on its first point has no path: its frames would cost nothing.
  int walking = 0;
  for (size_t i = 0; i < run.agents.size(); ++i)
    if (run.agents[i] && (run.agents[i]->transform().position() - run.rounds[i][0]).Length() > 1.0f)
      ++walking;
  if (walking < guards) {
    state.SkipWithError(("only " + std::to_string(walking) + " of " + std::to_string(guards) +
                         " guards walk their rounds")
                            .c_str());
    return;
  }
  for (auto _ : state)
    for (int i = 0; i < kFramesPerSecond; ++i)
      run.Frame(gameplay);
  state.counters["sim_x"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(gameplay ? "gameplay live" : "gameplay disabled, plain patrol loop");
}
void BM_DaySecond(benchmark::State& state) {
  DaySecond(state, true);
}
void BM_DaySecondNoGameplay(benchmark::State& state) {
  DaySecond(state, false);
}

// One iteration: a simulated second of plain Bullet (fifty 0.02 s steps).
void BM_RawYardSecond(benchmark::State& state) {
  rawyard::RawYard yard(static_cast<int>(state.range(0)), kWalkSpeed);
  for (auto _ : state)
    for (int i = 0; i < 50; ++i)
      yard.Step();
  state.counters["sim_x"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_AutoplayDay)
    ->Arg(20)
    ->Arg(0)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DaySecond)->Arg(20)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DaySecondNoGameplay)->Arg(20)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawYardSecond)->Arg(20)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  engine::SetLogThreshold(engine::LogLevel::Warning);  // the autoplay narrates every step
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  auto options = isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                       : benchmark::ConsoleReporter::OO_Tabular;
  RatioReporter reporter(options);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::cout.flush();
  const std::vector<RatioSpec> ratios = {
      {"day_20_guards_vs_raw_bullet_20", {"BM_DaySecond/20", "BM_RawYardSecond/20"}},
      {"day_20_guards_vs_no_gameplay", {"BM_DaySecond/20", "BM_DaySecondNoGameplay/20"}},
      {"day_20_guards_vs_no_guards", {"BM_DaySecond/20", "BM_DaySecond/0"}}};
  for (const auto& [name, sides] : ratios) {
    double ours = reporter.Seconds(sides.first), baseline = reporter.Seconds(sides.second);
    if (ours >= 0 && baseline > 0) std::printf("ratio %s %.3f\n", name.c_str(), ours / baseline);
  }
  // Per frame: what the gameplay components cost, and what the twenty guards cost in all.
  auto perFrameUs = [&](const char* a, const char* b) {
    double x = reporter.Seconds(a), y = reporter.Seconds(b);
    return x >= 0 && y >= 0 ? (x - y) / kFramesPerSecond * 1e6 : -1.0;
  };
  if (double us = perFrameUs("BM_DaySecond/20", "BM_DaySecondNoGameplay/20"); us != -1.0)
    std::printf("gameplay_us_per_frame 20 %.1f\n", us);
  if (double us = perFrameUs("BM_DaySecond/0", "BM_DaySecondNoGameplay/0"); us != -1.0)
    std::printf("gameplay_us_per_frame 0 %.1f\n", us);
  if (double us = perFrameUs("BM_DaySecond/20", "BM_DaySecond/0"); us != -1.0)
    std::printf("guards_us_per_frame 20 %.1f\n", us);
  std::fflush(stdout);
  return 0;
}
