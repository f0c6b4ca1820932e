// The interaction ray, the use button and the one-shot interactables.
#include <functional>
#include <string>
#include <vector>

#include "interaction_fixture.h"

namespace interactiontest {
namespace {

// Each case starts with the door in focus, makes one change and checks that the ray, the door's
// counters, the button and the manager agree. With both flags false, nothing is in focus
// afterwards.
TEST_F(InteractionTest, FocusFollowsWhatTheRayMeetsFirst) {
  struct Case {
    std::string name;
    std::function<void(InteractionTest&, engine::GameObject& door)> change;
    bool keepsDoor;   // the door ahead keeps the focus
    bool otherFocus;  // something else took it
  };
  const std::vector<Case> cases = {
      {"nothing changes", [](InteractionTest&, engine::GameObject&) {}, true, false},
      {"a plain wall comes between",
       [](InteractionTest& t, engine::GameObject&) {
         // Solid but not interactable: it stops the ray and leaves nothing in focus, although the
         // door is still in reach behind it.
         t.Box("Wall", {0, 1, 1});
       },
       false, false},
      {"a trigger zone comes between",
       [](InteractionTest& t, engine::GameObject&) {
         // A trigger does not stop the ray, so the door behind it keeps the focus.
         t.Box("Zone", {0, 1, 1}, {2, 2, 0.5f}, true);
       },
       true, false},
      {"the player's own arm comes before the eye",
       [](InteractionTest& t, engine::GameObject&) {
         // Solid and half a metre ahead of the eye, yet passed over because it belongs to the
         // player's own body.
         engine::GameObject* arm = t.scene().CreateObject("Arm", t.body);
         arm->transform().SetLocalPosition({0, 1, 0.5f});
         arm->AddComponent<engine::BoxCollider>()->SetSize({0.2f, 0.2f, 0.2f});
       },
       true, false},
      {"the door moves out of range",
       [](InteractionTest&, engine::GameObject& d) {
         // The box is 0.2 deep, so its near face is at z 3.4, beyond the ray's reach. A rod at 2.5
         // is still within it, as a later test shows.
         d.transform().SetPosition({0, 1, 3.5f});
       },
       false, false},
      {"the player turns away",
       [](InteractionTest& t, engine::GameObject&) {
         // The eye is a child of the body, so it now looks along -z.
         t.body->transform().SetRotation(engine::Quat::Euler(0, 180, 0));
       },
       false, false},
      {"the door is deactivated",
       [](InteractionTest&, engine::GameObject& d) { d.SetActive(false); }, false, false},
      {"another interactable comes nearer",
       [](InteractionTest& t, engine::GameObject&) {
         t.Put<ProbeInteractable>("Nearer", {0, 1, 1});
       },
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartDay();
    auto* door = Put<ProbeInteractable>("Door", {0, 1, 2});
    int lossEvents = 0;
    // The event is counted beside the LooseFocus override, as listeners depend on it. The lambda
    // holds a reference to a local, so the door must be gone before this pass of the loop ends.
    door->OnLooseFocus.Subscribe([&lossEvents] { ++lossEvents; });
    Step();
    ASSERT_EQ(Focused(), door);
    EXPECT_TRUE(ButtonShown());
    EXPECT_EQ(manager->currentinteractable.Get(), door);

    c.change(*this, door->gameObject());
    // Two steps give the change time to reach the colliders and the ray time to cast again.
    Step(2);
    if (c.keepsDoor) {
      EXPECT_EQ(Focused(), door);
      EXPECT_EQ(door->losses, 0);
    } else {
      EXPECT_NE(Focused(), door);
      // Exactly one loss, even though the ray goes on missing the door on the following step.
      EXPECT_EQ(door->losses, 1);
      EXPECT_EQ(lossEvents, 1);
    }
    // One in both outcomes: keeping the focus must not announce it again on each frame.
    EXPECT_EQ(door->focuses, 1);
    EXPECT_EQ(ButtonShown(), c.keepsDoor || c.otherFocus);
    EXPECT_EQ(Focused() != nullptr, c.keepsDoor || c.otherFocus);
    EXPECT_EQ(manager->currentinteractable.Get(), Focused());
    ClearScene();
  }
}

TEST_F(InteractionTest, ButtonShowsOnlyWhileSomethingIsInFocusAndEachPressSourceUsesIt) {
  struct Case {
    std::string name;
    std::function<void(InteractionTest&)> press;
  };
  const std::vector<Case> cases = {
      {"E key", [](InteractionTest& t) { t.PressE(); }},
      {"interact button",
       [](InteractionTest& t) { t.button->GetComponent<engine::ui::Button>()->Click(); }},
      {"touch kit button",
       [](InteractionTest& t) {
         // Press and release get a step each, as in PressE, so that one tap is one use.
         t.input->touch().PressButton("Interact", true);
         t.Step();
         t.input->touch().PressButton("Interact", false);
         t.Step();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartDay();
    // Added for each case, because ClearScene puts the default touch layout back.
    input->touch().AddButton({"Interact", {0.8f, 0.1f, 0.1f, 0.1f}});
    // Drawing a gun shows the button; with nothing ahead it goes again at once.
    manager->ShootsButtonStartOnShoot();
    Step();
    EXPECT_FALSE(ButtonShown());
    c.press(*this);  // nothing in focus: nothing to use, nothing breaks

    auto* door = Put<ProbeInteractable>("Door", {0, 1, 2});
    Step();
    EXPECT_TRUE(ButtonShown());
    c.press(*this);
    // One use, although the key and the touch button stay down for a whole step.
    EXPECT_EQ(door->uses, 1);

    // Out of reach but still alive, so its counter can show that the last press did not get
    // through.
    door->gameObject().transform().SetPosition({0, 1, 10});
    Step(2);
    EXPECT_FALSE(ButtonShown());
    c.press(*this);
    EXPECT_EQ(door->uses, 1);
    ClearScene();
  }
}

TEST_F(InteractionTest, RayStartsFromTheBodyThatIsLiveWhenItCasts) {
  StartDay();
  // The door is already in line with the eye; the missing live body alone keeps it out of focus.
  body->SetActive(false);  // the tutorial day: no live body yet
  auto* door = Put<ProbeInteractable>("Door", {0, 1, 2});
  Step(2);
  EXPECT_EQ(Focused(), nullptr);
  EXPECT_FALSE(ButtonShown());
  body->SetActive(true);
  Step(2);
  EXPECT_EQ(Focused(), door);
}

TEST_F(InteractionTest, RayWithoutItsOwnColliderSwitchesItselfOff) {
  engine::GameObject* o = world.CreateObject("BareRay");
  auto* bare = o->AddComponent<Camera_Raycast>();
  // No step is needed: the component switches itself off while it is being added.
  EXPECT_FALSE(bare->enabled());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "no collider"));
}

TEST_F(InteractionTest, OneShotInteractablesReportOnceThenLetGoOfTheFocus) {
  struct Case {
    std::string name;
    std::function<void(InteractionTest&)> build;  // puts the item ahead of or under the player
    std::function<void(InteractionTest&)> use;    // uses it twice, as fast as a player can
    float reportDelay;
  };
  auto twoPresses = [](InteractionTest& t) {
    // The two calls come without a step between them, so the rod must refuse the second use within
    // the same frame. The key press then tries once more a frame later.
    t.ray->ButtonPressed();
    t.ray->ButtonPressed();
    t.PressE();
  };
  const std::vector<Case> cases = {
      {"iron rod",
       [](InteractionTest& t) {
         t.Put<StickInteract>("IronRod", {0, 1, 2});
       },
       twoPresses, 0},
      {"pick-up item",
       [](InteractionTest& t) {
         // A trigger one metre deep, from z 3.5 to 4.5, which is used by walking into it and not
         // through the ray.
         auto* item = t.Put<pickObjects>("Item", {0, 1, 4}, {1, 1, 1}, true);
         item->ChildrenObject = t.scene().CreateObject("Model", &item->gameObject());
       },
       [](InteractionTest& t) {
         for (int pass = 0; pass < 2; ++pass) {  // through it, back, and through again
           t.body->transform().SetPosition({0, 0, 4});
           // Three steps let the overlap be noticed before the body leaves again.
           t.Step(3);
           t.body->transform().SetPosition({0, 0, 0});
           t.Step(3);
         }
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartDay();
    c.build(*this);
    Step();
    // Compared as a difference, so the count at the start of the day does not matter.
    const int before = Reports();
    c.use(*this);
    if (c.reportDelay > 0) {
      // Both passes together take 12 steps, 0.24 s, so the one-second report cannot be in yet.
      EXPECT_EQ(Reports(), before);
      Run(c.reportDelay);
    }
    EXPECT_EQ(Reports(), before + 1);
    // Waits long enough for a delayed report from the second use to show up, if one had been
    // started.
    Run(2);
    EXPECT_EQ(Reports(), before + 1);
    EXPECT_EQ(Focused(), nullptr);
    EXPECT_FALSE(ButtonShown());
    ClearScene();
  }
}

TEST_F(InteractionTest, IronRodShowsItsButtonAndLeavesTheFloor) {
  StartDay(3);
  auto* rod = Put<StickInteract>("IronRod", {0, 1, 2});
  ironRodButton->SetActive(false);
  Step();
  PressE();
  EXPECT_TRUE(ironRodButton->activeSelf());
  // The rod is deactivated and not destroyed, so the pointer can still be read here.
  EXPECT_FALSE(rod->gameObject().activeSelf());
}

TEST_F(InteractionTest, UseAfterDestroyTouchesNothing) {
  StartDay();
  auto* door = Put<ProbeInteractable>("Door", {0, 1, 2});
  // Stands half a metre behind the door, hidden from the ray until the door is gone.
  auto* rod = Put<StickInteract>("IronRod", {0, 1, 2.5f});
  Step();
  ASSERT_EQ(Focused(), door);

  world.Destroy(&door->gameObject());  // goes at the end of the frame
  ray->ButtonPressed();
  // The door is marked but still exists until the frame ends, so its counter can be read; the
  // press must already pass it by.
  EXPECT_EQ(door->uses, 0);
  Step();
  ray->ButtonPressed();  // the handle is stale now
  EXPECT_FALSE(ray->interactable);

  // The rod behind takes the focus, then goes before the press lands.
  Step();
  ASSERT_EQ(Focused(), rod);
  const int before = Reports();
  // Gone at once and without a frame, so the ray has had no chance to drop its focus before the
  // press.
  world.DestroyImmediate(&rod->gameObject());
  ray->ButtonPressed();
  PressE();
  EXPECT_EQ(Reports(), before);
  EXPECT_FALSE(ButtonShown());
}

TEST_F(InteractionTest, TutorialEndRunsOnceAfterItsDelay) {
  // Set before the day starts, so that the cell gate opens by itself.
  SaveData::Instance->istetorial = true;
  StartDay(1);
  auto* gate = Put<CellGateOpen>("CellGate", {5, 1, 2});
  gate->Iscelldoor = true;
  gate->cellgatemovevalue = 6;
  manager->prisonerCellGate = gate;
  engine::GameObject* previous = world.CreateObject("TutorialWaypoints");
  engine::GameObject* next = world.CreateObject("DayMarkers");
  next->SetActive(false);
  auto* end = Box("LastWaypoint", {0, 1, 4}, {1, 1, 1}, true)->AddComponent<lastobject>();
  // The trigger sits under the very object it hides, so it goes inactive together with it once the
  // delay is over.
  end->gameObject().transform().SetParent(&previous->transform());
  end->NextObject = next;
  end->PreviousObject = previous;
  Run(1.5f);
  ASSERT_NEAR(gate->transform().position().z, 6, 1e-3f);  // the cell stands open

  // Walks through the trigger twice within 0.24 s, so a second run would be due soon after the
  // first.
  for (int pass = 0; pass < 2; ++pass) {
    body->transform().SetPosition({0, 0, 4});
    Step(3);
    body->transform().SetPosition({0, 0, 0});
    Step(3);
  }
  EXPECT_TRUE(previous->activeSelf());  // two seconds first
  // With the 0.24 s already spent, the two-second delay from the first contact is now over.
  Run(2);
  EXPECT_FALSE(previous->activeSelf());
  EXPECT_TRUE(next->activeSelf());
  Run(1.5f);
  EXPECT_NEAR(gate->transform().position().z, 2, 1e-3f);  // shut behind the player
  // Switched off by hand, so that a second run would reveal itself by switching it on again.
  next->SetActive(false);
  Run(3);
  EXPECT_FALSE(next->activeSelf());  // nothing runs it a second time
}

}  // namespace
}  // namespace interactiontest
