/*
 * Builds small tutorial scenes by hand and checks how the tutorial components change them, from an
 * instruction queue and a scripted walk to a control pause, settings sliders and JSON layouts. The
 * tests share one pattern: fill the component's fields, step the world so its start runs, cause an
 * event, then read the scene, the save or the log. Filling comes before the first step because the
 * start works from those fields. Time passes only through world steps, so a wait of 1.1 s is 66
 * steps of 1/60 s, whatever the real clock does.
 */
#include <engine/physics_components.h>
#include <engine/prefab.h>

#include "humanoid/player/ThirdPersonControls.h"
#include "tutorial_fixture.h"

namespace tutorialtest {
namespace {

using engine::ui::Button;
using engine::ui::Slider;

// ----------------------------------------------------------------------------- instruction queue

struct Queue {
  GameTutorial* queue = nullptr;
  engine::GameObject* panel = nullptr;
  // buttons[i] and targets[i] go with Instructions[i], so one index follows a card through all
  // three lists.
  std::vector<Button*> buttons;
  std::vector<engine::GameObject*> targets;
  // The targets start under this parent and must be back under it after their card's click.
  engine::GameObject* targetParent = nullptr;
};

// Returns a filled queue whose holder is still inactive, so the test decides when the start runs.
Queue BuildQueue(engine::World& world, int entries) {
  Queue q;
  engine::GameObject* holder = world.CreateObject("GameTutorial");
  holder->SetActive(false);
  q.queue = holder->AddComponent<GameTutorial>();
  // A value other than the normal 1 lets the test tell a shown card from a dismissed one.
  q.queue->TimeScale = 0.5f;
  q.panel = world.CreateObject("TutorialPanel");
  q.targetParent = world.CreateObject("Hud");
  q.queue->TutorialPanel = q.panel;
  for (int i = 0; i < entries; ++i) {
    engine::GameObject* card = world.CreateObject("Instruction" + std::to_string(i));
    // The button sits on a child of the card and the entry below is given only the card, so the
    // queue has to find the button beneath it.
    engine::GameObject* ok = world.CreateObject("Ok", card);
    q.buttons.push_back(ok->AddComponent<Button>());
    q.targets.push_back(world.CreateObject("Target" + std::to_string(i), q.targetParent));
    q.queue->Instructions.push_back({0, card, q.targets.back(), {}});
  }
  q.queue->SpecifyIndex();
  return q;
}

// The start makes the first call and each click leads to the next. With three entries the third
// click makes the fourth call, which finds no entry left and moves CurrentObjective from 0 to 1.
TEST_F(TutorialDay, AQueueOfThreeReportsOnItsFourthCallOnce) {
  Queue q = BuildQueue(world, 3);
  q.queue->gameObject().SetActive(true);
  world.Step(1, kDt);                   // Start: the first call
  EXPECT_FALSE(q.panel->activeSelf());  // during the delay
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Long enough for the delay before a card to run out. The clock is at normal speed here,
    // because each click puts the time scale back to 1.
    StepFor(1.1f);
    EXPECT_TRUE(q.panel->activeSelf());
    EXPECT_TRUE(q.buttons[static_cast<size_t>(i)]->gameObject().activeInHierarchy());
    // A shown card borrows its target: it hangs under the panel until the click, then returns to
    // Hud.
    EXPECT_EQ(q.targets[static_cast<size_t>(i)]->transform().parent(), &q.panel->transform());
    EXPECT_FLOAT_EQ(world.time().timeScale, 0.5f);
    // Checked in every round, so a report that comes with the last card instead of after it fails.
    EXPECT_EQ(gm().CurrentObjective, 0);
    // Stops the test when the click is not taken, since the later rounds depend on it.
    ASSERT_TRUE(q.buttons[static_cast<size_t>(i)]->Click());
    EXPECT_EQ(q.targets[static_cast<size_t>(i)]->transform().parent(),
              &q.targetParent->transform());
    EXPECT_FALSE(q.panel->activeSelf());
    EXPECT_FLOAT_EQ(world.time().timeScale, 1);
  }
  EXPECT_EQ(gm().CurrentObjective, 1);
  q.queue->QueueInstruction();  // a stray call afterwards
  EXPECT_EQ(gm().CurrentObjective, 1);
}

// ----------------------------------------------------------------------------- scripted walk

struct Walk : TutorialDay {
  // A member of the derived fixture, so it is built after the base's world and destroyed before
  // it.
  engine::NavigationWorld nav{world};
  Walk() {
    engine::NavMeshGeometry g;
    // The top of the box is at y = 0, which gives a 20 by 20 floor at the height of the waypoints.
    g.AddBox({-10, -0.2f, -10}, {10, 0, 10});
    engine::NavMeshData data = engine::BakeNavMesh(g);
    // EXPECT and not ASSERT, because ASSERT returns from the function and a constructor does not
    // allow that.
    EXPECT_TRUE(data.ok()) << data.error;
    nav.SetNavMesh(data);
  }
  // Creates a walker that visits the points in order. It stays inactive until the agent, the body
  // and the waypoints are in place; look may be null.
  CutsceneController* Walker(const std::vector<engine::Vec3>& points, engine::GameObject* look) {
    engine::GameObject* o = world.CreateObject("Walker");
    o->SetActive(false);
    auto* a = o->AddComponent<engine::NavMeshAgent>();
    a->speed = 4;
    o->AddComponent<engine::Rigidbody>();
    auto* c = o->AddComponent<CutsceneController>();
    for (const engine::Vec3& p : points) {
      engine::GameObject* w = world.CreateObject("Waypoint");
      w->transform().SetPosition(p);
      c->waypoints.push_back(w);
    }
    c->LookAfterObejct = look;
    o->SetActive(true);
    return c;
  }
};

TEST_F(Walk, AWalkEndsFacingItsTargetAndStaysThere) {
  engine::GameObject* look = world.CreateObject("Look");
  // Level with the last waypoint and 12 units to its left. The last leg runs to the right, so the
  // walker must turn round to face it.
  look->transform().SetPosition({-8, 0, 4});
  struct Case {
    const char* name;
    std::vector<engine::Vec3> points;
    engine::Vec3 end;
    bool reachedEnd;
  };
  const Case cases[] = {
      {"no waypoints", {}, {0, 0, 0}, false},
      {"two waypoints", {{0, 0, 4}, {4, 0, 4}}, {4, 0, 4}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CutsceneController* w = Walker(c.points, look);
    // The path is 4 + 4 = 8 units, about 2 s at speed 4, which leaves time to stop and turn.
    StepFor(6);
    const engine::Vec3 at = w->transform().position();
    // Height is left out of the distance, and the tolerance allows for stopping short of the
    // waypoint.
    EXPECT_LT((engine::Vec3{at.x, 0, at.z} - c.end).Length(), 1.1f);
    // The flag reads the other way round from its name: it is false once the end is reached and
    // stays true for a walk without waypoints.
    EXPECT_EQ(!w->isreached, c.reachedEnd);
    if (c.reachedEnd) {
      // A kinematic body is not moved by forces, so contacts cannot push the walker off its end
      // position.
      EXPECT_TRUE(w->GetComponent<engine::Rigidbody>()->isKinematic());
      const engine::Vec3 f = w->transform().forward();
      EXPECT_LT(f.x, -0.9f);  // towards the target on the left
      StepFor(2);
      EXPECT_LT((w->transform().position() - at).Length(), 0.05f);
    }
    // Clears the floor, so the next walker does not share it with this one.
    world.DestroyImmediate(&w->gameObject());
  }
}

// With the saved flag off, the component goes straight to the result: the next object shows and
// the previous one hides. The waypoint lies 4 units away, so a walk that did start would show in
// the final position.
TEST_F(Walk, OutsideTheTutorialTheWalkSwapsItsObjectsAndNeverStarts) {
  save().istetorial = false;
  engine::GameObject* next = world.CreateObject("Next");
  next->SetActive(false);
  engine::GameObject* previous = world.CreateObject("Previous");
  CutsceneController* w = Walker({{0, 0, 4}}, nullptr);
  // Set after Walker has activated the object, which still works because the start waits for the
  // next world step.
  w->NextObject = next;
  w->PreviousObject = previous;
  StepFor(2);
  EXPECT_TRUE(next->activeSelf());
  EXPECT_FALSE(previous->activeSelf());
  EXPECT_LT(w->transform().position().Length(), 0.05f);
}

// ----------------------------------------------------------------------------- control pause

TEST_F(TutorialDay, APlayerWalkingInPausesTheControlsForASecond) {
  // The level manager's live body changes after the start: the pause stops the one live then.
  engine::GameObject* holder = world.CreateObject("DadoruZadiviGameManager");
  // Left inactive so the manager's own start does not run. Instance is therefore set by hand, and
  // the fixture's destructor resets it.
  holder->SetActive(false);
  auto* m = holder->AddComponent<DadoruZadiviGameManager>();
  DadoruZadiviGameManager::Instance = m;
  std::vector<engine::Rigidbody*> bodies;
  for (int i = 0; i < 2; ++i) {
    engine::GameObject* b = world.CreateObject("Body" + std::to_string(i));
    bodies.push_back(b->AddComponent<engine::Rigidbody>());
    PlayerRequiredData d;
    d.PlayersGameObject = b;
    d.AnimatorPlayers = b;
    m->PlayerDatas.push_back(d);
  }
  engine::GameObject* hud = world.CreateObject("Joystickgroup");
  m->Joystickgroup = hud->AddComponent<engine::ui::CanvasGroup>();
  auto* controls =
      world.CreateObject("Controls")->AddComponent<Zerezevo_Zezezo::Player::ThirdPersonControls>();
  controls->SetEnabled(false);  // only its flag is read
  m->playerController = controls;
  auto* ownGroup = world.CreateObject("TouchGroup")->AddComponent<engine::ui::CanvasGroup>();

  engine::GameObject* zone = world.CreateObject("Zone");
  auto* box = zone->AddComponent<engine::BoxCollider>();
  box->SetIsTrigger(true);
  auto* pause = zone->AddComponent<ApplyCanvasGroup>();
  pause->joystickCanvasGroup = ownGroup;
  // The pause starts while Player_index still has its default value. A body remembered at this
  // point would be the wrong one after the change below.
  world.Step(1, kDt);
  m->Player_index = 1;
  // Moving beforehand, so a velocity of zero afterwards shows that the pause stopped it.
  bodies[1]->SetVelocity({2, 0, 0});

  engine::GameObject* guard = world.CreateObject("Guard");
  auto* guardCollider = guard->AddComponent<engine::SphereCollider>();
  pause->OnTriggerEnter(*guardCollider);
  EXPECT_TRUE(box->enabled());  // not the player: nothing

  engine::GameObject* player = world.CreateObject("PlayerPart");
  player->SetTag("Player");
  // Calls the handler directly, with no world step, so the checks below see what it does at once,
  // before the wait begins.
  pause->OnTriggerEnter(*player->AddComponent<engine::SphereCollider>());
  EXPECT_FALSE(box->enabled());
  EXPECT_EQ(bodies[1]->velocity(), engine::Vec3{});
  // The two groups are treated differently: the zone's own group keeps blocking raycasts, while
  // the level manager's group stops.
  EXPECT_EQ(ownGroup->alpha, 0);
  EXPECT_FALSE(ownGroup->interactable);
  EXPECT_TRUE(ownGroup->blocksRaycasts);
  EXPECT_EQ(m->Joystickgroup->alpha, 0);
  EXPECT_FALSE(m->Joystickgroup->blocksRaycasts);
  EXPECT_TRUE(controls->istalkingCon);
  EXPECT_EQ(objectiveText->text, "Use Gun to Shoot the Guard");
  StepFor(1.1f);
  EXPECT_FALSE(controls->istalkingCon);
  EXPECT_EQ(m->Joystickgroup->alpha, 1);
  EXPECT_TRUE(m->Joystickgroup->interactable);
  EXPECT_TRUE(m->Joystickgroup->blocksRaycasts);
}

// ----------------------------------------------------------------------------- sliders

TEST_F(TutorialDay, TheSensitivitySliderMapsOntoThreeToTen) {
  engine::GameObject* o = world.CreateObject("Settings");
  auto* slider = world.CreateObject("Slider")->AddComponent<Slider>();
  slider->SetRange(-1, 2);  // a slider wider than 0..1 is clamped
  auto* label = world.CreateObject("Value")->AddComponent<engine::ui::Text>();
  auto* controls =
      world.CreateObject("Controls")->AddComponent<Zerezevo_Zezezo::Player::ThirdPersonControls>();
  controls->SetEnabled(false);
  auto* t = o->AddComponent<Testing>();
  t->mousesenstivity = slider;
  t->_tpscontrols = controls;
  t->senvalue = label;
  world.Step(1, kDt);
  struct Case {
    const char* name;
    float value, sensitivity;
    const char* shown;
  };
  // Sensitivity is 3 + 7 * value, with value held to 0..1 first: 0.5 gives 6.5, -1 counts as 0 and
  // gives 3, 2 counts as 1 and gives 10. The label shows whole numbers without a decimal part.
  const Case cases[] = {
      {"middle", 0.5f, 6.5f, "6.5"},
      {"bottom", 0, 3, "3"},
      {"top", 1, 10, "10"},
      {"below the range", -1, 3, "3"},
      {"above the range", 2, 10, "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Moves to 0.25 when the case is 0 and to 0 otherwise. Without this, a case equal to the value
    // already held could pass on an older result.
    slider->SetValueWithoutNotify(c.value == 0 ? 0.25f : 0);  // a change is always seen
    slider->SetValue(c.value);
    EXPECT_FLOAT_EQ(controls->mouseSensitivity, c.sensitivity);
    EXPECT_EQ(label->text, c.shown);
  }
}

TEST_F(TutorialDay, VolumeSlidersShowAndStoreTheSavedVolumes) {
  // Two different values, so sliders wired to each other's volume would fail.
  save().MusicVolume = 0.3f;
  save().SFXVolume = 0.7f;
  auto* music = world.CreateObject("Music")->AddComponent<Slider>();
  auto* sfx = world.CreateObject("Sfx")->AddComponent<Slider>();
  auto* v = world.CreateObject("Volumes")->AddComponent<ChangeVolumeScript>();
  v->Music = music;
  // The field named Volume takes the sound effects slider.
  v->Volume = sfx;
  world.Step(1, kDt);
  EXPECT_FLOAT_EQ(music->value(), 0.3f);
  EXPECT_FLOAT_EQ(sfx->value(), 0.7f);
  struct Case {
    const char* name;
    Slider* slider;
    float value;
    // Points into the save, so the check reads the value as it is after the slider moved.
    float* stored;
  };
  const Case cases[] = {
      {"music", music, 0.9f, &save().MusicVolume},
      {"sound effects", sfx, 0.1f, &save().SFXVolume},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With the file gone, finding it again proves that this very move wrote the save.
    RemoveSaveFile();
    c.slider->SetValue(c.value);
    EXPECT_FLOAT_EQ(*c.stored, c.value);
    EXPECT_TRUE(SaveFileExists());
  }
}

// ----------------------------------------------------------------------------- layouts

TEST_F(TutorialDay, ALayoutNamesEverythingDayOneNeeds) {
  // The layout names its components by type string, so the types have to be registered before it
  // is instantiated.
  RegisterTutorialComponentTypes();
  for (const char* n : {"Marker0", "Hint0", "Marker1", "Hint1", "Joy", "Next", "P1", "P2"})
    world.CreateObject(n)->SetActive(false);  // found while hidden
  // Opened before the layout is built, so a warning is caught whether it comes then or at the
  // start.
  engine::LogCapture log;
  engine::GameObject* o = engine::Instantiate(world, engine::json::Json::parse(R"({
    "name": "Day1Tutorial",
    "children": [
      {"name": "Manager", "components": [{"type": "TetorialManager", "UiJoystick": "Joy",
        "NextgameObjecttoPlay": "Next", "UIpuch": "NoSuchButton",
        "TetorialObject": [
          {"TetorialObject": "Marker0", "TetorialObjectUi": "Hint0",
           "TetorialObjectInstruction": "Push the joystick"},
          {"TetorialObject": "Marker1", "TetorialObjectUi": "Hint1",
           "TetorialObjectInstruction": "Look around"}]}]},
      {"name": "Walker", "components": [{"type": "CutsceneController", "stopDistance": 0.5,
        "waypoints": ["P1", "P2"], "LookAfterObejct": "Next"}]}
    ]})"));
  ASSERT_NE(o, nullptr);
  world.Step(1, kDt);
  auto* m = o->GetComponentInChildren<TetorialManager>();
  ASSERT_NE(m, nullptr);
  // The size is asserted first, because the lines below index the second entry.
  ASSERT_EQ(m->TetorialObject.size(), 2u);
  ASSERT_TRUE(m->TetorialObject[1].TetorialObjectUi);
  EXPECT_EQ(m->TetorialObject[1].TetorialObjectUi->name(), "Hint1");
  EXPECT_EQ(m->TetorialObject[1].TetorialObjectInstruction, "Look around");
  EXPECT_TRUE(m->TetorialObject[0].TetorialObject->activeSelf());  // the first step shows
  // An unknown name leaves only its own field empty and logs a warning; the rest of the layout
  // still loads.
  EXPECT_FALSE(m->UIpuch);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                           "TetorialManager: no object 'NoSuchButton' in the scene for UIpuch"));
  auto* walk = o->GetComponentInChildren<CutsceneController>();
  ASSERT_NE(walk, nullptr);
  ASSERT_EQ(walk->waypoints.size(), 2u);
  EXPECT_EQ(walk->waypoints[1]->name(), "P2");
  EXPECT_FLOAT_EQ(walk->stopDistance, 0.5f);
  EXPECT_TRUE(walk->LookAfterObejct);
}

}  // namespace
}  // namespace tutorialtest

namespace tutorialtest {
namespace {

// The cases share one world and earlier objects stay in it, so each expected line names its own
// component and problem.
TEST_F(TutorialDay, MissingScenePiecesAreNamedInTheLog) {
  struct Case {
    const char* name;
    void (*build)(engine::World&);
    const char* line;
  };
  const Case cases[] = {
      {"an instruction without a button",
       [](engine::World& w) {
         // This object is active from the beginning, but its start waits for a world step, so the
         // entry can still be added.
         auto* q = w.CreateObject("Queue")->AddComponent<GameTutorial>();
         q->Instructions.push_back({1, w.CreateObject("BareCard"), {}, {}});
       },
       "GameTutorial: instruction 'BareCard' has no button"},
      {"a tutorial without steps",
       [](engine::World& w) { w.CreateObject("Steps")->AddComponent<TetorialManager>(); },
       "TetorialManager: no step at Tetorialindex 0 (0 steps)"},
      {"a walk without an agent",
       [](engine::World& w) { w.CreateObject("Walker")->AddComponent<CutsceneController>(); },
       "CutsceneController on 'Walker': no navigation agent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture in each round, so a line logged in an earlier round cannot satisfy this one.
    engine::LogCapture log;
    c.build(world);
    world.Step(2, kDt);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, c.line));
  }
}

}  // namespace
}  // namespace tutorialtest
