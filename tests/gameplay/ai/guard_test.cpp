// Guards: the patrol route, noticing the player, chase and punch, a target that goes away,
// taking punches, death, and kills that complete an objective.
#include <engine/log.h>

#include <cmath>
#include <string>
#include <vector>

#include "gameplay/ai/ai_fixture.h"

namespace {

using aitest::AiYard;
using engine::Vec3;
using State = NpcTeaseBehave::State;

// Needs all four colliders enabled together. It is not the opposite of PunchCollidersOff: with two
// on and two off both helpers return false, so a half-switched guard fails whichever check a test
// makes.
bool PunchCollidersOn(const NpcTeaseBehave& g) {
  return g.PunchColliderRighthand->enabled() && g.PunchColliderLefthand->enabled() &&
         g.PunchColliderRighthie->enabled() && g.PunchColliderLefthie->enabled();
}
// Needs all four disabled. A single collider left on would still be able to hit the player outside
// a punch, and this makes it fail the check.
bool PunchCollidersOff(const NpcTeaseBehave& g) {
  return !g.PunchColliderRighthand->enabled() && !g.PunchColliderLefthand->enabled() &&
         !g.PunchColliderRighthie->enabled() && !g.PunchColliderLefthie->enabled();
}
// Distance on the ground plane only. Leaving y out keeps a small height offset of the body or the
// agent from counting against the tolerances below.
float Flat(const Vec3& a, const Vec3& b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}

// ----------------------------------------------------------------------------- patrol

TEST_F(AiYard, PatrolWalksItsRouteBackAndForth) {
  // The nearest the route comes to this spot is (6, 4), about 7.2 m away, so a radius of 3 never
  // interrupts the patrol.
  PlacePlayer({10, 0, 10});  // far outside the radius
  const std::vector<Vec3> route{{-6, 0, -6}, {6, 0, -6}, {6, 0, 4}};
  NpcTeaseBehave* g = Guard({-6, 0, -4}, route, 3);
  struct Arrival {
    int index;
    Vec3 at;
  };
  // One entry for each change of patrolIndex: the new index and where the guard stood in the step
  // that changed it.
  std::vector<Arrival> arrivals;
  int last = g->patrolIndex;
  // Ends at the seventh change or after 2400 steps, so a guard that gets stuck fails the
  // comparison below and does not hang the run.
  for (int i = 0; i < 60 * 40 && arrivals.size() < 7; ++i) {
    // One step at a time, because a larger batch could move the guard away from the point before
    // its position is recorded, or skip over a change.
    world.Step(1, aitest::kDt);
    ASSERT_EQ(g->NPCState, State::Patrolling);
    if (g->patrolIndex != last) {
      arrivals.push_back({g->patrolIndex, g->transform().position()});
      last = g->patrolIndex;
    }
  }
  // Ping-pong: forward to the end, the end again, back to the start, the start again, forward.
  const std::vector<int> expected{1, 2, 1, 0, 1, 2, 1};
  std::vector<int> got;
  for (const Arrival& a : arrivals)
    got.push_back(a.index);
  // Only changes are recorded, so the repeated end points fold into the turn.
  EXPECT_EQ(got, expected);
  // Each change happened standing at the point it left.
  ASSERT_GE(arrivals.size(), 3u);
  // The index already names the next point when it changes, so entry 0 holds index 1 but the
  // position of route[0]. Likewise entry 1 holds index 2 at route[1], and entry 2 holds index 1 at
  // route[2], the turning point.
  EXPECT_LT(Flat(arrivals[0].at, route[0]), 1.0f);
  EXPECT_LT(Flat(arrivals[1].at, route[1]), 1.0f);
  EXPECT_LT(Flat(arrivals[2].at, route[2]), 1.0f);
  EXPECT_TRUE(g->_Animator->GetBool("isWalking"));
  EXPECT_FALSE(g->_Animator->GetBool("isRunning"));
  EXPECT_TRUE(PunchCollidersOff(*g));
}

// The only point is 6 m from the start. On arrival there is no next index to move to, so
// patrolIndex has to stay 0 and remain valid for a list of one.
TEST_F(AiYard, ARouteOfOnePointIsReachedAndKept) {
  PlacePlayer({10, 0, 10});
  NpcTeaseBehave* g = Guard({-4, 0, -4}, {{2, 0, -4}}, 3);
  StepFor(8);
  EXPECT_EQ(g->patrolIndex, 0);
  EXPECT_LT(Flat(g->transform().position(), {2, 0, -4}), 1.0f);
}

// Patrolling is also the state of a guard with nowhere to go. What tells it apart is the stopped
// agent and the cleared walking flag, so code that reads NPCState alone cannot assume movement.
TEST_F(AiYard, AGuardWithoutPatrolPointsIdles) {
  PlacePlayer({10, 0, 10});
  NpcTeaseBehave* g = Guard({-4, 0, -4}, {}, 3);
  StepFor(1);
  EXPECT_EQ(g->NPCState, State::Patrolling);
  EXPECT_TRUE(g->agent->isStopped);
  EXPECT_FALSE(g->_Animator->GetBool("isWalking"));
  EXPECT_LT(Flat(g->transform().position(), {-4, 0, -4}), 0.1f);
}

// ----------------------------------------------------------------------------- noticing

TEST_F(AiYard, NoticingThePlayerByRadiusAndDay) {
  struct Case {
    const char* name;
    int day;
    float distance;  // from the guard, radius 6
    bool conversationComplete;
    State expected;
    bool detected;
  };
  // With a radius of 6, 4.5 m is noticed but too far to punch, 1.5 m is close enough to punch, and
  // 8 m goes unnoticed. The day 2 rows share the 4.5 m distance, so the conversation flag alone
  // decides between talking and chasing.
  const Case cases[] = {
      {"inside the radius, far: chase", 4, 4.5f, false, State::Chasing, true},
      {"inside, within 2 m: punch", 4, 1.5f, false, State::MeleeAttack, true},
      {"outside the radius: patrol", 4, 8, false, State::Patrolling, false},
      {"day 2 before the talk: talk", 2, 4.5f, false, State::Talking, true},
      {"day 2 after the talk: chase", 2, 4.5f, true, State::Chasing, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // isDetected is static and outlives the guard of the previous case, so without a reset the
    // patrol row could start out already detected.
    ResetAiStatics();
    SetDay(c.day);
    const Vec3 at{-4, 0, -4};
    PlacePlayer({at.x + c.distance, 0, at.z});
    NpcTeaseBehave* g = nullptr;
    Character(at, "Guard", [&](engine::GameObject& o) {
      g = o.AddComponent<NpcTeaseBehave>();
      g->radius = 6;
      g->isConversationComplete = c.conversationComplete;
    });
    world.Step(2, aitest::kDt);
    EXPECT_EQ(g->NPCState, c.expected);
    EXPECT_EQ(NpcTeaseBehave::isDetected, c.detected);
    // Compares two booleans, so it checks both directions: a detected player is the target, and an
    // undetected one must not be.
    EXPECT_EQ(g->target.Get() == player, c.detected);
    // The next case puts its guard on the same spot, so this one has to be gone before then.
    world.DestroyImmediate(&g->gameObject());
  }
}

// ----------------------------------------------------------------------------- chase and punch

TEST_F(AiYard, ChasesThenPunchesAndFollowsWhenThePlayerStepsAway) {
  // 8 m from the guard: inside its radius of 10 but well beyond punching distance, so the fight
  // has to begin with a chase.
  PlacePlayer({4, 0, -4});
  NpcTeaseBehave* g = Guard({-4, 0, -4}, {{-6, 0, -6}}, 10);
  world.Step(2, aitest::kDt);
  ASSERT_EQ(g->NPCState, State::Chasing);
  EXPECT_TRUE(g->_Animator->GetBool("isRunning"));
  EXPECT_TRUE(PunchCollidersOff(*g));

  // Waits for the animator flag and then checks that state, colliders and agent already agree with
  // it, so the attack is never shown with the fists still off.
  ASSERT_TRUE(StepUntil(6, [&] { return g->_Animator->GetBool("isAttacking"); }));
  EXPECT_EQ(g->NPCState, State::MeleeAttack);
  EXPECT_TRUE(PunchCollidersOn(*g));
  EXPECT_TRUE(g->agent->isStopped);
  // A punch starts within 2 m but is only given up beyond 3 m, so 3 is the limit that holds for
  // the whole attack. The gap keeps the guard from flickering between the two states at the edge.
  EXPECT_LE(Flat(g->transform().position(), player->transform().position()), 3.0f);
  // Facing the player, upright.
  const Vec3 to = (player->transform().position() - g->transform().position()).Normalized();
  // The dot product of two unit directions on the ground: above 0.9 means the guard faces within
  // about 26 degrees of the player.
  EXPECT_GT(g->transform().forward().x * to.x + g->transform().forward().z * to.z, 0.9f);
  EXPECT_NEAR(g->transform().eulerAngles().x, 0, 1e-3f);

  // The guard is at most 3 m from the old spot, which lies about 17 m from this one. The player is
  // therefore at least 14 m away, outside the radius of 10, and the guard still chases: a target
  // once taken is not dropped for leaving the radius.
  PlacePlayer({-8, 0, 8});  // beyond 3 m: back to the chase
  ASSERT_TRUE(StepUntil(1, [&] { return g->NPCState == State::Chasing; }));
  EXPECT_TRUE(PunchCollidersOff(*g));
  EXPECT_FALSE(g->agent->isStopped);
}

TEST_F(AiYard, ATargetDestroyedMidFightSendsTheGuardBackToItsRoute) {
  struct Case {
    const char* name;
    float startDistance;
    State destroyedIn;
  };
  const Case cases[] = {
      {"during the chase", 8, State::Chasing},
      {"during the punch", 1.5f, State::MeleeAttack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAiStatics();
    // A separate victim is destroyed so that the fixture's own player object survives for the next
    // case. The Player layer lets the guard take it as a target, and the kinematic body stays
    // where it is put.
    engine::GameObject* victim = world.CreateObject("Victim");
    victim->SetLayer(engine::layers::Player);
    victim->transform().SetPosition({-8 + c.startDistance, 0, 6});
    victim->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
    victim->AddComponent<engine::SphereCollider>()->SetCenter({0, 0.5f, 0});
    // About 24 m from the guard, outside its radius of 10. Otherwise the guard could pick this
    // body as its next target and never return to the route.
    PlacePlayer({10, 0, -10});
    NpcTeaseBehave* g = Guard({-8, 0, 6}, {{-8, 0, 0}}, 10);
    world.Step(2, aitest::kDt);
    ASSERT_EQ(g->NPCState, c.destroyedIn);
    ASSERT_EQ(g->target.Get(), victim);

    world.Destroy(victim);
    world.Step(2, aitest::kDt);
    EXPECT_EQ(g->NPCState, State::Patrolling);
    // The target handle reads as empty once its object is gone, so the guard has to test it before
    // each use and not rely on the state it was in.
    EXPECT_FALSE(g->target);
    EXPECT_TRUE(PunchCollidersOff(*g));
    EXPECT_FALSE(g->agent->isStopped);
    // The route point is 6 m from where the fight began, so reaching it shows that the agent was
    // really released and given a destination again.
    EXPECT_TRUE(StepUntil(6, [&] { return Flat(g->transform().position(), {-8, 0, 0}) < 1; }));
    world.DestroyImmediate(&g->gameObject());
  }
}

// ----------------------------------------------------------------------------- punches

TEST_F(AiYard, PunchDamageByWhoHitsWhom) {
  struct Case {
    const char* name;
    bool spawned;
    bool ironRod;  // for the first punch only
    float afterTwoPunches;
  };
  // Three contacts are made but two count. Bare hands cost 3.5 each, 100 to 93. The rod sets the
  // damage to 5 and it is not set back, so the later bare punch also costs 5, 100 to 90. A spawned
  // guard loses 10 each time, 100 to 80.
  const Case cases[] = {
      {"bare hands", false, false, 100 - 3.5f * 2},
      {"the iron rod's 5 stays for later bare punches", false, true, 90},
      {"a spawned guard takes 10", true, false, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAiStatics();
    NpcTeaseBehave* g = Guard({-4, 0, -4});
    g->isnpcSpawn = c.spawned;
    bool rod = c.ironRod;
    // The callback reads the local flag by reference, so clearing rod further down changes what
    // the guard sees at the next punch without installing a new callback.
    NpcTeaseBehave::ironRodHeld = [&rod] { return rod; };
    world.Step(1, aitest::kDt);
    g->OnTriggerEnter(Fist());
    g->OnTriggerEnter(Fist());  // within 0.2 s: the same punch
    rod = false;
    // Goes past the 0.2 s in which further contacts belong to the same punch. With a shorter wait
    // the third contact would be dropped too.
    StepFor(0.3f);
    g->OnTriggerEnter(Fist());
    EXPECT_FLOAT_EQ(g->currenthealth, c.afterTwoPunches);
    world.DestroyImmediate(&g->gameObject());
  }
}

TEST_F(AiYard, ADeadGuardIgnoresHitsAndSteeringAndItsAgentStops) {
  PlacePlayer({10, 0, 10});
  NpcTeaseBehave* g = Guard({-4, 0, -4}, {{6, 0, -4}}, 3);
  g->currenthealth = 3;
  g->maxhealth = 3;
  engine::GameObject* bar = world.CreateObject("HealthBarHolder", &g->gameObject());
  g->NPCHealthBarObject = bar;
  world.Step(1, aitest::kDt);
  // Set again after the first step, so that the hit below meets exactly 3 health whatever the
  // start-up did to the value. A bare hit of 3.5 is then enough to kill.
  g->currenthealth = 3;
  StepFor(0.5f);  // walking
  g->ApplyHit();
  ASSERT_TRUE(g->isDeath);
  const Vec3 fell = g->transform().position();
  EXPECT_FALSE(g->agent->enabled());
  EXPECT_TRUE(g->agent->isStopped);
  EXPECT_FALSE(bar->activeSelf());
  // A body that physics could still push would slide away from where it fell, so it must be both
  // kinematic and frozen in position.
  auto* rb = g->GetComponent<engine::Rigidbody>();
  EXPECT_TRUE(rb->isKinematic());
  EXPECT_TRUE(engine::HasAny(rb->constraints(), engine::RigidbodyConstraints::FreezePosition));

  const float health = g->currenthealth;
  // At 1 m a living guard would notice the player and punch. The dead one must keep its health,
  // its last state and its place, which shows that both the hit and the steering paths check for
  // death.
  PlacePlayer(fell + Vec3{1, 0, 0});  // right next to the body
  g->ApplyHit();
  StepFor(1);
  EXPECT_FLOAT_EQ(g->currenthealth, health);
  EXPECT_EQ(g->NPCState, State::Patrolling);
  EXPECT_FALSE(g->_Animator->GetBool("isAttacking"));
  EXPECT_TRUE(PunchCollidersOff(*g));
  EXPECT_LT(Flat(g->transform().position(), fell), 0.05f);
}

// ----------------------------------------------------------------------------- kill counts

TEST_F(AiYard, KillsCompleteTheirObjectiveOnce) {
  auto& gm = VelmarGames::Pellux::PLX_GameManager::Instance();
  // The first objective asks for two kills. The second has a target of 0, so once the handler
  // below moves on to it, further deaths have no kill count to meet.
  gc->Levels[3].Objectives.resize(2);
  gc->Levels[3].Objectives[0].NpcObjective = 2;
  gc->Levels[3].Objectives[1].NpcObjective = 0;
  gm.CurrentObjective = 0;
  PlacePlayer({10, 0, 10});
  std::vector<NpcTeaseBehave*> guards;
  int fired = 0;
  for (int i = 0; i < 3; ++i) {
    guards.push_back(Guard({-6.0f + 3 * static_cast<float>(i), 0, -6}));
    // Every guard gets the same handler, so fired counts reports from any of them. Moving the
    // objective on and clearing the count is left to the subscriber; the guard only raises the
    // event.
    guards.back()->Deathevent.Subscribe([&] {
      ++fired;
      ++gm.CurrentObjective;  // as the level manager's report does
      manager->Currentnpc = 0;
    });
  }
  world.Step(1, aitest::kDt);
  engine::LogCapture log;
  // One health is less than a single hit costs, so the first ApplyHit kills. The second must leave
  // Currentnpc alone.
  auto kill = [&](NpcTeaseBehave* g) {
    g->currenthealth = 1;
    g->ApplyHit();
    g->ApplyHit();  // a dead guard counts once
  };
  kill(guards[0]);
  EXPECT_EQ(manager->Currentnpc, 1);
  kill(guards[1]);
  EXPECT_EQ(manager->Currentnpc, 2);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "CURRENT nPC2"));
  // The report is due 1.5 s after the second kill. Nothing has fired at 1.3 s, and after another
  // 0.4 s, at 1.7 s, it has.
  StepFor(1.3f);
  EXPECT_EQ(fired, 0);  // 1.5 s after the second kill
  kill(guards[2]);      // the count passes the target: no second report
  StepFor(0.4f);
  EXPECT_EQ(fired, 1);
  // The third guard died at 1.3 s, so a report of its own would come at about 2.8 s. Running on to
  // 4.7 s would catch it.
  StepFor(3);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(gm.CurrentObjective, 1);
}

TEST_F(AiYard, AKillEventForAnObjectiveAlreadyDoneIsDropped) {
  auto& gm = VelmarGames::Pellux::PLX_GameManager::Instance();
  gc->Levels[3].Objectives.resize(2);
  // A single kill meets this target, so the hit below starts the delayed report straight away.
  gc->Levels[3].Objectives[0].NpcObjective = 1;
  gm.CurrentObjective = 0;
  PlacePlayer({10, 0, 10});
  NpcTeaseBehave* g = Guard({-6, 0, -6});
  int fired = 0;
  g->Deathevent.Subscribe([&] { ++fired; });
  world.Step(1, aitest::kDt);
  g->currenthealth = 1;
  g->ApplyHit();
  // Moves on while the report is still waiting. The objective therefore has to be compared again
  // when the delay ends, or the kill would complete the objective after it.
  gm.CurrentObjective = 1;  // completed some other way meanwhile
  StepFor(2);
  EXPECT_EQ(fired, 0);
}

TEST_F(AiYard, KillsOutsideAKillObjectiveAreNotCounted) {
  // No kill target is set on this objective. The guard must still die as usual, but Currentnpc
  // must stay at 0 so that no stray kill is carried into a later objective.
  gc->Levels[3].Objectives.resize(1);
  PlacePlayer({10, 0, 10});
  NpcTeaseBehave* g = Guard({-6, 0, -6});
  world.Step(1, aitest::kDt);
  g->currenthealth = 1;
  g->ApplyHit();
  EXPECT_TRUE(g->isDeath);
  EXPECT_EQ(manager->Currentnpc, 0);
}

// ----------------------------------------------------------------------------- alert list

TEST_F(AiYard, TheAlertListSendsLivingGuardsAfterTheMainOnesTarget) {
  PlacePlayer({10, 0, 10});
  // A radius of 1 keeps all three from noticing the player themselves, so a target can only come
  // from the list.
  NpcTeaseBehave* main = Guard({-8, 0, -8}, {}, 1);
  NpcTeaseBehave* other = Guard({-4, 0, -8}, {}, 1);
  NpcTeaseBehave* dead = Guard({0, 0, -8}, {}, 1);
  engine::GameObject* holder = world.CreateObject("NpcManager");
  auto* list = holder->AddComponent<NpcManager>();
  list->MainNpc = main;
  // The main guard is in its own list, so notifying has to cope with meeting the source of the
  // target among the receivers.
  list->nearbyNPCs = {main, other, dead};
  world.Step(1, aitest::kDt);
  dead->currenthealth = 1;
  dead->ApplyHit();
  // Assigned by hand after the last step, so the result depends only on NotifyNearbyNPCs copying
  // this target to the living guards and not on any detection.
  main->target = player;
  list->NotifyNearbyNPCs();
  EXPECT_TRUE(NpcManager::isnotify);
  EXPECT_EQ(other->NPCState, State::Chasing);
  EXPECT_EQ(other->target.Get(), player);
  EXPECT_FALSE(dead->target);
  EXPECT_EQ(NpcManager::instance.Get(), list);
}

}  // namespace
