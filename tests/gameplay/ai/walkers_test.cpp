// Armed guards, alarm reinforcements, inmate walkers and runners.
#include <engine/log.h>
#include <engine/prefab.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gameplay/ai/ai_fixture.h"

namespace {

using aitest::AiYard;
using engine::Vec3;

// Measured on the ground plane. Height is left out, so the tolerances below are about where a
// character stands and not how high its origin is.
float Flat(const Vec3& a, const Vec3& b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}

// ----------------------------------------------------------------------------- armed guard

struct ArmedGuard {
  // Both pointers are borrowed from the world, which owns the objects. They must not be used after
  // the guard is destroyed.
  NPCShooterRaycastWithAnimator* shooter = nullptr;
  engine::GameObject* gun = nullptr;
};

// Sets the ranges, the gun and the waypoints inside the creation callback, so they are in place
// before the world takes its first step. The gun is a child of the guard and goes away with it. An
// empty route leaves the waypoint list empty.
ArmedGuard BuildArmedGuard(AiYard& y, const Vec3& at, const std::vector<Vec3>& route) {
  ArmedGuard out;
  y.Character(at, "ArmedGuard", [&](engine::GameObject& o) {
    out.shooter = o.AddComponent<NPCShooterRaycastWithAnimator>();
    out.shooter->detectionRange = 6;
    out.shooter->shootingRange = 4;
    out.gun = y.world.CreateObject("Gun", &o);
    out.shooter->gunObject = out.gun;
    for (const Vec3& p : route)
      out.shooter->waypoints.push_back(y.Point(p));
  });
  return out;
}

TEST_F(AiYard, AnArmedGuardPatrolsAndStopsWithTheGunDrawnNearThePlayer) {
  PlacePlayer({10, 0, 10});
  ArmedGuard a = BuildArmedGuard(*this, {-8, 0, -8}, {{-8, 0, -2}, {-2, 0, -2}});
  world.Step(1, aitest::kDt);
  EXPECT_FALSE(a.gun->activeSelf());
  EXPECT_TRUE(a.shooter->npcAnimator->GetBool("walk"));
  // currentWaypoint turns to 1 when waypoint 0 is reached, so at that moment the guard still
  // stands near the first point, as the next check expects.
  ASSERT_TRUE(StepUntil(10, [&] { return a.shooter->currentWaypoint == 1; }));
  EXPECT_LT(Flat(a.shooter->transform().position(), {-8, 0, -2}), 1.0f);

  // 3 m is inside both the shooting range of 4 and the detection range of 6, so the guard must
  // stop and not merely turn towards the player.
  PlacePlayer(a.shooter->transform().position() + Vec3{3, 0, 0});  // inside the shooting range
  world.Step(2, aitest::kDt);
  EXPECT_TRUE(a.shooter->playerDetected);
  EXPECT_TRUE(a.gun->activeSelf());
  EXPECT_TRUE(a.shooter->npcAnimator->GetBool("idle"));
  EXPECT_FALSE(a.shooter->npcAnimator->GetBool("walk"));
  EXPECT_TRUE(a.shooter->agent->isStopped);
  // The stopped flag alone does not prove that the body stays put, so the position is compared
  // again after a second.
  const Vec3 stood = a.shooter->transform().position();
  StepFor(1);
  EXPECT_LT(Flat(a.shooter->transform().position(), stood), 0.1f);

  PlacePlayer({10, 0, 10});  // gone: holster and patrol on
  world.Step(2, aitest::kDt);
  EXPECT_FALSE(a.shooter->playerDetected);
  EXPECT_FALSE(a.gun->activeSelf());
  EXPECT_FALSE(a.shooter->agent->isStopped);
}

TEST_F(AiYard, AnArmedGuardWithoutWaypointsDoesNothing) {
  // Only 2 m away, which would draw the gun of a guard with a route. Without waypoints the guard
  // must not even detect the player.
  PlacePlayer({-6, 0, -8});
  engine::LogCapture log;
  ArmedGuard a = BuildArmedGuard(*this, {-8, 0, -8}, {});
  StepFor(1);
  // Exactly one warning over a full second of steps: it must be logged once and not on each frame.
  EXPECT_EQ(log.Count(engine::LogLevel::Warning, "no waypoints"), 1u);
  EXPECT_FALSE(a.gun->activeSelf());
  EXPECT_FALSE(a.shooter->playerDetected);
  EXPECT_LT(Flat(a.shooter->transform().position(), {-8, 0, -8}), 0.1f);
}

// ----------------------------------------------------------------------------- alarm

std::shared_ptr<const engine::json::Json> GuardTemplate() {
  // The radius of 1 is less than the 2 m at which the guards land, and there are no patrol points,
  // so they have no reason to walk off before their positions are checked.
  return std::make_shared<const engine::json::Json>(engine::json::Json::parse(R"({
    "name": "SpawnedGuard",
    "components": [
      {"type": "NavMeshAgent", "speed": 3, "stoppingDistance": 1},
      {"type": "NpcTeaseBehave", "radius": 1}
    ]})"));
}

TEST_F(AiYard, AnAlarmDropsARingOfGuardsAroundThePlayer) {
  // The template names its components by type, so both sets have to be registered before the
  // spawner can build a guard from it.
  engine::RegisterNavigationComponents();
  RegisterAiComponentTypes();
  struct Case {
    const char* name;
    int day;
    std::vector<Vec3> ring;  // player facing +z, 2 m out
  };
  const Case cases[] = {
      {"day 2: behind and to the right", 2, {{0, 0, -2}, {2, 0, 0}}},
      {"other days: behind, right, front, left", 5, {{0, 0, -2}, {2, 0, 0}, {0, 0, 2}, {-2, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDay(c.day);
    PlacePlayer({0, 0, 0});
    // With no rotation, forward is +z and right is +x, so the offsets in the table can be used
    // directly as world positions.
    player->transform().SetRotation(engine::Quat::Identity());
    engine::GameObject* alarm = world.CreateObject("Alarm");
    auto* spawner = alarm->AddComponent<NPCSpawner>();
    spawner->spawnDistance = 2;
    spawner->npcTemplate = GuardTemplate();
    world.Step(1, aitest::kDt);
    const size_t before = world.FindObjectsOfType<NpcTeaseBehave>().size();

    // The first guard appears within this call, before any step. The second call must not start
    // another series, or the count below would be two higher than before.
    spawner->CallNPC();
    spawner->CallNPC();  // the same alarm again while it spawns: ignored
    EXPECT_EQ(world.FindObjectsOfType<NpcTeaseBehave>().size(), before + 1);  // the first at once
    StepFor(0.7f);
    EXPECT_EQ(world.FindObjectsOfType<NpcTeaseBehave>().size(), before + 1);  // 0.75 s apart
    // Guards come 0.75 s apart. For a ring of four the last is due at 2.25 s, and the run ends at
    // 0.7 + 3 = 3.7 s, which also leaves time for an unwanted fifth to show up.
    StepFor(0.75f * static_cast<float>(c.ring.size()));
    std::vector<NpcTeaseBehave*> spawned;
    for (auto* g : world.FindObjectsOfType<NpcTeaseBehave>())
      if (g->gameObject().name() == "SpawnedGuard") spawned.push_back(g);
    ASSERT_EQ(spawned.size(), c.ring.size());
    // Guard i is compared with ring position i, so this relies on the search returning the guards
    // in the order they were spawned.
    for (size_t i = 0; i < spawned.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(spawned[i]->isnpcSpawn);
      // Where it was placed, facing the player (the agent may have nudged it since).
      EXPECT_LT(Flat(spawned[i]->transform().position(), c.ring[i]), 0.6f);
    }
    EXPECT_FALSE(spawner->IsSpawning());
    // Guards left from one case would still carry the same name and be collected by the next, so
    // they are removed together with the alarm.
    for (auto* g : spawned)
      world.DestroyImmediate(&g->gameObject());
    world.DestroyImmediate(alarm);
  }
}

TEST_F(AiYard, AnAlarmWithoutATemplateOrPlayerSpawnsNobody) {
  engine::LogCapture log;
  engine::GameObject* alarm = world.CreateObject("Alarm");
  auto* spawner = alarm->AddComponent<NPCSpawner>();
  // No template is set, and this path names no prefab, so the spawner has nothing to build from.
  // It must warn and give up without creating anything.
  spawner->npcPrefab = "Prison/Prefabs/NoSuchGuard";
  world.Step(1, aitest::kDt);
  spawner->CallNPC();
  StepFor(1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "no guard template"));
  EXPECT_TRUE(world.FindObjectsOfType<NpcTeaseBehave>().empty());
}

TEST_F(AiYard, TheShippedGuardPrefabSpawnsAWorkingGuard) {
  engine::RegisterNavigationComponents();
  // The prefab file may use physics components as well, so these types are registered along with
  // the navigation and AI ones.
  engine::RegisterPhysicsComponentTypes();
  RegisterAiComponentTypes();
  engine::GameObject* alarm = world.CreateObject("Alarm");
  auto* spawner = alarm->AddComponent<NPCSpawner>();
  spawner->npcPrefab = "Prison/Prefabs/SpawnedGuard";
  PlacePlayer({0, 0, 0});
  world.Step(1, aitest::kDt);
  spawner->CallNPC();
  // Stops before the 0.75 s at which a second guard would follow, so exactly one is expected.
  StepFor(0.5f);
  auto guards = world.FindObjectsOfType<NpcTeaseBehave>();
  ASSERT_EQ(guards.size(), 1u);
  EXPECT_TRUE(guards[0]->isnpcSpawn);
  EXPECT_NE(guards[0]->NPCState, NpcTeaseBehave::State::Patrolling);  // the player is right there
}

// ----------------------------------------------------------------------------- inmates

TEST_F(AiYard, AnInmateWalksItsLoopAndStopsAtTheLastPointOnDayOne) {
  struct Case {
    const char* name;
    int day;
    int finalIndex;
  };
  const Case cases[] = {{"day 1: stays at the last", 1, 2}, {"day 4: loops to the first", 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDay(c.day);
    PlacePlayer({10, 0, 10});
    NpcBehaveforNewAI* inmate = nullptr;
    Character({-8, 0, -8}, "Inmate", [&](engine::GameObject& o) {
      inmate = o.AddComponent<NpcBehaveforNewAI>();
      inmate->radius = 1;
      inmate->walkSpeed = 3;
      for (const Vec3& p : {Vec3{-8, 0, -7}, Vec3{-3, 0, -7}, Vec3{-3, 0, -2}})
        inmate->waypoints.push_back(Point(p));
    });
    ASSERT_TRUE(StepUntil(10, [&] { return inmate->currentWaypoint == 2; }));
    // Keeps the smallest index seen, not the last one, because a looping inmate may already have
    // left index 0 for 1 when the time is up.
    int lowest = 2;
    // The condition always returns false, so StepUntil runs to its limit and serves as a way to
    // sample the index after each step. On day 1 the minimum stays 2; on day 4 the wrap brings it
    // to 0.
    StepUntil(4, [&] {
      lowest = std::min(lowest, inmate->currentWaypoint);
      return false;
    });
    EXPECT_EQ(lowest, c.finalIndex);
    EXPECT_FLOAT_EQ(inmate->agent->speed, 3);
    world.DestroyImmediate(&inmate->gameObject());
  }
}

TEST_F(AiYard, AnInmateStopsForThePlayerAndSwingsOnceFighting) {
  // 2 m from the inmate and inside its radius of 3, so it stops at once, although its waypoint is
  // 8 m away.
  PlacePlayer({-6, 0, -8});
  NpcBehaveforNewAI* inmate = nullptr;
  Character({-8, 0, -8}, "Inmate", [&](engine::GameObject& o) {
    inmate = o.AddComponent<NpcBehaveforNewAI>();
    inmate->radius = 3;
    inmate->player = player;
    inmate->waypoints.push_back(Point({-8, 0, 0}));
  });
  world.Step(3, aitest::kDt);
  ASSERT_TRUE(inmate->isDetected);
  EXPECT_TRUE(inmate->isagentstop);  // talking: it stands and waits
  EXPECT_TRUE(inmate->agent->isStopped);

  // The state is set by hand to skip the talk. The first swing must wait: there is none after 0.5
  // s, but it has come by 1.2 s.
  inmate->Aistate = NpcBehaveforNewAI::EnemyAistate::Fighting;
  StepFor(0.5f);
  EXPECT_FALSE(inmate->animator->GetBool("isAttacking"));
  StepFor(0.7f);
  EXPECT_TRUE(inmate->animator->GetBool("isAttacking"));
}

TEST_F(AiYard, AnInmateDiesOnceFiresItsEventAndIsRemoved) {
  NpcBehaveforNewAI* inmate = nullptr;
  Character({-8, 0, -8}, "Inmate",
            [&](engine::GameObject& o) { inmate = o.AddComponent<NpcBehaveforNewAI>(); });
  // The handle becomes empty when the body is removed, so it can still be tested at the end, when
  // the plain inmate pointer may no longer be used.
  engine::Handle<engine::GameObject> body = &inmate->gameObject();
  int fired = 0;
  inmate->Deathevent.Subscribe([&] { ++fired; });
  world.Step(1, aitest::kDt);
  // One hit has to leave the inmate alive and the second has to kill it, so both sides of the
  // death limit are covered. The third must not start a second removal.
  inmate->currenthealth = 2;
  inmate->ApplyHit();
  EXPECT_FALSE(inmate->isdeath);
  inmate->ApplyHit();
  EXPECT_TRUE(inmate->isdeath);
  inmate->ApplyHit();  // dead: nothing more
  // Brackets the delay: nothing at 2.4 s, but by 2.7 s the event has fired once and the body is
  // gone.
  StepFor(2.4f);
  EXPECT_EQ(fired, 0);
  StepFor(0.3f);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(body);
}

TEST_F(AiYard, ARunnerRunsToItsDestination) {
  NpcRunner* runner = nullptr;
  // The goal is 14 m away in a straight line. The running flag is checked after one step, before
  // the runner can have arrived.
  engine::GameObject* goal = Point({6, 0, -8}, "RunGoal");
  Character({-8, 0, -8}, "Runner", [&](engine::GameObject& o) {
    runner = o.AddComponent<NpcRunner>();
    runner->Destination = goal;
  });
  world.Step(1, aitest::kDt);
  EXPECT_TRUE(runner->animator->GetBool("isRunning"));
  EXPECT_TRUE(StepUntil(10, [&] { return Flat(runner->transform().position(), {6, 0, -8}) < 1; }));
}

}  // namespace
