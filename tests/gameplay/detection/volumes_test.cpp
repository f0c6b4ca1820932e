/*
 * Builds each trigger volume at the origin, moves a physical body into it and reads back what
 * changed in the scene. Each test takes the volume from Volume, fills in its references, and only
 * then activates the object and steps, so the component starts with its wiring complete. Time
 * moves only through the fixture's stepping calls, which lets delays be bracketed by a check just
 * before and one just after they are due. The table tests build a new day per row and end the row
 * with ClearScene.
 */
#include <engine/nav.h>
#include <engine/prefab.h>
#include <engine/render.h>
#include <engine/render/effects.h>

#include "detection_fixture.h"
#include "humanoid/weapon/WeaponEffect.h"

namespace detectiontest {
namespace {

using Zerezevo_Zezezo::Weapon::WeaponEffect;

const Vec3 kHere{0, 0, 0};  // where every volume stands

// Alpha is no parameter because every call compares it with kConeAlpha: a colour change that also
// altered the cone's transparency fails here.
void ExpectColour(const engine::MeshRenderer& m, float r, float g, float b) {
  EXPECT_NEAR(m.color.r, r, 1e-6f);
  EXPECT_NEAR(m.color.g, g, 1e-6f);
  EXPECT_NEAR(m.color.b, b, 1e-6f);
  EXPECT_NEAR(m.color.a, SecurityCameraDetector::kConeAlpha, 1e-6f);
}

/// A volume's marker: a played effect and an endless emitter below `o`.
struct Marker {
  WeaponEffect* effect;
  engine::ParticleEmitter* emitter;
  // Either half is enough. The emitter counts while it still has live particles, so this can stay
  // true for a while after a stop, and callers run some time before expecting false.
  bool Showing() const {
    return effect->isPlaying() || (emitter->isActiveAndEnabled() && emitter->isAlive());
  }
};
// Neither half ends by itself during a test: the effect lasts 100 and the emitter has no end. A
// marker that has stopped showing was therefore stopped by the volume.
Marker AddMarker(engine::World& world, engine::GameObject& o) {
  engine::GameObject* m = world.CreateObject("Marker", &o);
  auto* fx = m->AddComponent<WeaponEffect>();
  fx->duration = 100;
  fx->playOnAwake = true;
  auto* emitter = m->AddComponent<engine::ParticleEmitter>();
  emitter->def.rate = 20;
  emitter->def.emitDuration = -1;
  return {fx, emitter};
}

// ----------------------------------------------------------------------------- security camera

TEST_F(DetectionTest, EveryCameraEntryBringsItsOwnRingTwoSecondsLater) {
  StartDay(4);
  engine::GameObject* spawnerObject = world.CreateObject("Spawner");
  spawnerObject->SetActive(false);  // the alarm switches it on
  auto* spawner = spawnerObject->AddComponent<NPCSpawner>();
  spawner->npcTemplate =
      std::make_shared<const engine::json::Json>(engine::json::Json{{"name", "Reinforcement"}});
  engine::GameObject* cameraObject = nullptr;
  auto* camera = Volume<SecurityCameraDetector>("Camera", kHere, &cameraObject);
  auto* cone = world.CreateObject("Cone", cameraObject)->AddComponent<engine::MeshRenderer>();
  camera->_NPCSpawner = spawner;
  int actions = 0;
  // The counter is captured by reference, so it has to outlive every invocation of the event.
  camera->actionToInvoke.Subscribe([&] { ++actions; });
  cameraObject->SetActive(true);
  Step();
  // The resting colour is 255, 235, 4 in bytes: 235/255 = 0.92156863 and 4/255 = 0.015686275.
  ExpectColour(*cone, 1, 0.92156863f, 0.015686275f);

  // The body reaches the cone with two colliders; each pass is still one entry.
  PassThrough(kHere);
  EXPECT_EQ(actions, 1);
  ExpectColour(*cone, 1, 0, 0);
  // Rough clock from the first entry: this wait and the next pass bring it to 1 s, the following
  // 0.8 s to 1.8 s, when nothing may have arrived, and another 0.2 s to 2 s, when the first ring
  // begins.
  Run(0.9f);
  PassThrough(kHere);  // about a second after the first
  EXPECT_EQ(actions, 2);
  Run(0.8f);
  EXPECT_EQ(CountNamed("Reinforcement"), 0);
  EXPECT_FALSE(spawnerObject->activeSelf());
  Run(0.2f);  // two seconds after the first entry
  EXPECT_TRUE(spawnerObject->activeSelf());
  EXPECT_EQ(CountNamed("Reinforcement"), 1);
  Run(0.8f);
  EXPECT_EQ(CountNamed("Reinforcement"), 2);
  Run(0.2f);  // two seconds after the second: its ring starts while the first still arrives
  EXPECT_EQ(CountNamed("Reinforcement"), 3);
  // Long enough for both overlapping rings to finish. The total is then npcCount per entry, which
  // fails if the second entry cut the first ring short or was swallowed by it.
  Run(3);
  EXPECT_EQ(CountNamed("Reinforcement"), 2 * spawner->npcCount);
  ExpectColour(*cone, 1, 0, 0);  // the cone stays red
}

// ----------------------------------------------------------------------------- room and yard zone

TEST_F(DetectionTest, ZoneActsOnceByDayAndReferences) {
  // The first two flags choose which references the zone gets; the last three are the expected
  // results.
  struct Case {
    const char* name;
    int day;
    bool dialogue, helicopter;
    bool stopsPlayer, escapes, zoneStays;
  };
  // Three rules are kept apart here: stopsPlayer follows the dialogue alone, zoneStays follows the
  // day alone, and escapes needs day 10, the dialogue and the helicopter together. Each row that
  // lacks one of the three expects no escape.
  const Case cases[] = {
      {"no dialogue, day 3", 3, false, true, false, false, false},
      {"no dialogue, day 10", 10, false, true, false, false, true},
      {"dialogue, day 3 (the helicopter is not for it)", 3, true, true, true, false, false},
      {"dialogue, day 10, no helicopter", 10, true, false, true, false, true},
      {"dialogue and helicopter, day 10", 10, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartDay(c.day);
    engine::GameObject* zoneObject = nullptr;
    auto* zone = Volume<ZoneDetector>("Zone", kHere, &zoneObject);
    engine::GameObject* dialogue = world.CreateObject("Dialogue");
    dialogue->SetActive(false);
    engine::GameObject* helicopter = world.CreateObject("Helicopter");
    // A reference the row doesn't ask for stays null, so the zone is also entered with parts
    // missing.
    if (c.dialogue) zone->InstructionGameObject = dialogue;
    if (c.helicopter) zone->HelicopterOff = helicopter;
    const Marker marker = AddMarker(world, *zoneObject);
    zoneObject->SetActive(true);
    Step();
    // Without this the later check that the marker is gone could pass on a marker that never
    // started.
    ASSERT_TRUE(marker.Showing());
    // Reports are compared with this starting value, so the row doesn't depend on what was counted
    // before it.
    const int before = Reports();

    // A small speed to lose: a stopped player ends at 0, while one who is left alone must still
    // have 0.5 after the entry.
    rigidbody->SetVelocity({0.5f, 0, 0});
    MoveTo(kHere);
    EXPECT_FALSE(zone->box->enabled());
    EXPECT_EQ(zoneObject->activeSelf(), c.zoneStays);
    EXPECT_EQ(dialogue->activeSelf(), c.dialogue);
    EXPECT_EQ(PlayerStopped(), c.stopsPlayer);
    EXPECT_NEAR(rigidbody->velocity().x, c.stopsPlayer ? 0 : 0.5f, 1e-3f);
    EXPECT_EQ(helicopter->activeSelf(), !c.escapes);
    EXPECT_EQ(player->activeSelf(), !c.escapes);
    // The report is bracketed: none after this 0.4 s, and after 0.2 s more exactly one, in the
    // escaping row only.
    Run(0.4f);
    EXPECT_EQ(Reports(), before);
    Run(0.2f);
    EXPECT_EQ(Reports(), before + (c.escapes ? 1 : 0));
    EXPECT_FALSE(marker.Showing());  // the last particles have faded

    // Switched back on and entered again, it stays spent.
    player->SetActive(true);
    MoveTo(kAway);
    // The visible results of the first entry are undone, the talking flag and the zone's collider
    // included, so that a second reaction would show up in the checks below.
    dialogue->SetActive(false);
    controls->istalkingCon = false;
    zoneObject->SetActive(true);
    zone->box->SetEnabled(true);
    MoveTo(kHere);
    Run(1);
    EXPECT_FALSE(dialogue->activeSelf());
    EXPECT_FALSE(controls->istalkingCon);
    EXPECT_EQ(Reports(), before + (c.escapes ? 1 : 0));
    ClearScene();
  }
}

// ----------------------------------------------------------------------------- meeting spot

TEST_F(DetectionTest, MeetingSpotStopsThePlayerAndStartsTheTalk) {
  StartDay(5);
  const auto talking = engine::AnimatorController::Load("Talking");
  engine::GameObject* inmates[2];
  for (int i = 0; i < 2; ++i) {
    engine::GameObject* o = world.CreateObject("Inmate " + std::to_string(i + 1));
    // Kept inactive until all components are on, so the behaviour component finds its agent, body
    // and animator when it starts.
    o->SetActive(false);
    // The two stand at x = 8 and x = 10, well away from the spot at the origin.
    o->transform().SetPosition({8.0f + 2 * i, 0, 8});
    o->AddComponent<engine::NavMeshAgent>();
    o->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
    o->AddComponent<engine::CapsuleCollider>()->SetCenter({0, 1, 0});
    engine::GameObject* model = world.CreateObject("Model", o);
    model->AddComponent<engine::Animator>()->SetRuntimeAnimatorController(
        engine::AnimatorController::Load("Npc"));
    o->AddComponent<NpcBehaveforNewAI>();
    o->SetActive(true);
    inmates[i] = o;
  }
  engine::GameObject* spotObject = nullptr;
  auto* spot = Volume<DetectthePerson>("MeetingSpot", kHere, &spotObject);
  engine::GameObject* talk = world.CreateObject("Talk");
  talk->SetActive(false);
  spot->CriminalObject1 = inmates[0];
  spot->CriminalObject2 = inmates[1];
  spot->Inst = talk;
  spot->TalkingAnimator = "Talking";
  const Marker marker = AddMarker(world, *spotObject);
  spotObject->SetActive(true);
  Step();
  EXPECT_EQ(DetectthePerson::Instance(), spot);

  // An inmate walking through is not the player.
  inmates[0]->transform().SetPosition(kHere);
  // Two frames inside the volume give the overlap time to be noticed before the inmate goes back
  // to where he started.
  Step(2);
  inmates[0]->transform().SetPosition({8, 0, 8});
  EXPECT_FALSE(talk->activeSelf());
  EXPECT_TRUE(inmates[0]->GetComponent<NpcBehaveforNewAI>()->enabled());

  rigidbody->SetVelocity({0.5f, 0, 0});
  MoveTo(kHere);
  EXPECT_TRUE(talk->activeSelf());
  EXPECT_TRUE(PlayerStopped());
  EXPECT_NEAR(rigidbody->velocity().x, 0, 1e-3f);
  EXPECT_FALSE(spotObject->GetComponent<engine::BoxCollider>()->enabled());
  Run(0.5f);
  EXPECT_FALSE(marker.Showing());
  // Each inmate has lost his own behaviour but keeps his agent, and his animator carries the
  // controller loaded at the top under the name given in TalkingAnimator.
  for (engine::GameObject* o : inmates) {
    EXPECT_FALSE(o->GetComponent<NpcBehaveforNewAI>()->enabled());
    EXPECT_TRUE(o->GetComponent<engine::NavMeshAgent>()->enabled());
    EXPECT_EQ(o->GetComponentInChildren<engine::Animator>()->runtimeAnimatorController(), talking);
  }

  // Entered again after being switched back on: the talk is not started twice.
  MoveTo(kAway);
  // The talk is hidden and the collider restored, so a second start would make the talk active
  // again.
  talk->SetActive(false);
  spotObject->GetComponent<engine::BoxCollider>()->SetEnabled(true);
  MoveTo(kHere);
  EXPECT_FALSE(talk->activeSelf());

  // The agents were still enabled after the entry; this call is what switches them off.
  spot->SomeObjectOff();
  for (engine::GameObject* o : inmates)
    EXPECT_FALSE(o->GetComponent<engine::NavMeshAgent>()->enabled());
}

// ----------------------------------------------------------------------------- melee trap

TEST_F(DetectionTest, MeleeTrapFiresOnEachPlayerEntryOnly) {
  StartDay(3);
  engine::GameObject* trapObject = nullptr;
  auto* trap = Volume<TriggerDetection>("Trap", kHere, &trapObject);
  int fights = 0;
  trap->MeleAttackEvent.Subscribe([&] { ++fights; });
  trapObject->SetActive(true);
  engine::GameObject* guard = world.CreateObject("Guard");
  guard->SetTag("NPC");
  guard->transform().SetPosition({6, 0, 0});
  guard->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
  guard->AddComponent<engine::CapsuleCollider>()->SetCenter({0, 1, 0});
  Step();

  // The guard stays in the trap from here on, so the player's two passes are counted with an NPC
  // already inside.
  guard->transform().SetPosition(kHere);
  Step(2);
  EXPECT_EQ(fights, 0);
  PassThrough(kHere);
  PassThrough(kHere);
  EXPECT_EQ(fights, 2);
}

// ----------------------------------------------------------------------------- runner stop

TEST_F(DetectionTest, RunnerStopTakesOnlyATaggedRunner) {
  // runner decides whether the agent, the animator and NpcRunner are added; without it the entrant
  // has only a body and a collider.
  struct Case {
    const char* name;
    const char* tag;
    bool runner;
    bool stops;
  };
  // Tag and runner parts are both needed: each of the last two rows has one and lacks the other.
  const Case cases[] = {
      {"runner tagged NPC", "NPC", true, true},
      {"runner tagged Enemy", "Enemy", true, true},
      {"untagged runner", "Untagged", true, false},
      {"tagged entrant without runner parts", "Enemy", false, false},
  };
  // Builds the character inactive and 6 m from the stop, then activates it, so that it starts
  // complete and outside the volume.
  auto character = [&](const char* tag, bool runner) {
    engine::GameObject* o = world.CreateObject("Runner");
    o->SetActive(false);
    o->SetTag(tag);
    o->transform().SetPosition({6, 0, 0});
    o->AddComponent<engine::Rigidbody>()->SetIsKinematic(true);
    o->AddComponent<engine::CapsuleCollider>()->SetCenter({0, 1, 0});
    if (runner) {
      o->AddComponent<engine::NavMeshAgent>();
      o->AddComponent<engine::Animator>()->SetRuntimeAnimatorController(
          engine::AnimatorController::Load("Npc"));
      o->AddComponent<NpcRunner>();
    }
    o->SetActive(true);
    return o;
  };
  // The parts are checked as well as the object: an inactive object would hide a runner or agent
  // that was left enabled and would move again on reactivation.
  auto expectStopped = [](engine::GameObject& o) {
    EXPECT_FALSE(o.activeSelf());
    EXPECT_FALSE(o.GetComponent<NpcRunner>()->enabled());
    EXPECT_FALSE(o.GetComponent<engine::NavMeshAgent>()->enabled());
    EXPECT_FALSE(o.GetComponent<engine::Animator>()->GetBool("isRunning"));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartDay(4);
    engine::GameObject* stopObject = nullptr;
    Volume<triggernpc>("RunnerStop", kHere, &stopObject);
    stopObject->SetActive(true);
    // The stop is expected to be destroyed. A handle then tests false, whereas the raw pointer
    // would dangle.
    engine::Handle<engine::GameObject> stop = stopObject;
    engine::GameObject* entrant = character(c.tag, c.runner);
    Step();
    // A runner must already be running, or the later check that isRunning is false proves nothing.
    // The && keeps the animator from being looked up on an entrant that has none.
    ASSERT_FALSE(c.runner && !entrant->GetComponent<engine::Animator>()->GetBool("isRunning"));

    entrant->transform().SetPosition(kHere);
    Step(2);
    if (c.stops) {
      expectStopped(*entrant);
      EXPECT_FALSE(stop);
    } else {
      EXPECT_TRUE(entrant->activeSelf());
      // Fatal on failure, because the next line goes through the handle.
      ASSERT_TRUE(stop);
      EXPECT_TRUE(stop->GetComponent<engine::BoxCollider>()->enabled());
      // The stop is still there for the runner it waits for.
      engine::GameObject* real = character("NPC", true);
      Step();
      real->transform().SetPosition(kHere);
      Step(2);
      expectStopped(*real);
      EXPECT_FALSE(stop);
    }
    ClearScene();
  }
}

}  // namespace
}  // namespace detectiontest
