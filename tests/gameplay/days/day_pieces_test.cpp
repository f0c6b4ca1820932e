// The note, the wall-lock panel and the walk-over key a day places, against a level manager whose
// reports the session counts.
#include <engine/log.h>
#include <engine/physics.h>
#include <engine/physics_components.h>
#include <engine/physics_layers.h>
#include <gtest/gtest.h>

#include <string>

#include "gameplay/days/DayPieces.h"
#include "gameplay/level/DadoruZadiviGameManager.h"
#include "humanoid/player/ThirdPersonControls.h"
#include "support/counting_level_flow.h"
#include "support/prison_day_fixture.h"

namespace {

using engine::LogLevel;
using engine::Vec3;

// At 0.02 s a step, Step(3) covers 0.06 s of game time, so the frame counts below are also counts
// of physics steps.
constexpr float kDt = 0.02f;  // one physics step per frame
// Twenty units behind the origin, well outside the trigger box the key test centres there, which
// reaches only from -1 to 1 on z.
const Vec3 kAway{0, 0, -20};

// A day of three objectives: one player body of two colliders, the manager holding the
// references the pieces reach (its controls, its body), and the level records the markers sit in.
class DayPiecesTest : public testsupport::PrisonDayTest {
 protected:
  // The Rigidbody sits on the parent alone. The feet collider is a child without a body of its
  // own, so both colliders act for one body and can enter a trigger together.
  DayPiecesTest() {
    PrepareSave(4, {}, 1);
    gc = testsupport::AddCountingLevelFlow(world, 4, 3);

    body = world.CreateObject("Inmate");
    body->SetTag("Player");
    body->SetLayer(engine::layers::Player);
    body->transform().SetPosition(kAway);
    auto* rb = body->AddComponent<engine::Rigidbody>();
    rb->SetUseGravity(false);
    body->AddComponent<engine::CapsuleCollider>()->SetCenter({0, 1, 0});
    engine::GameObject* feet = world.CreateObject("Feet", body);
    feet->AddComponent<engine::BoxCollider>()->SetSize({0.4f, 0.2f, 0.4f});

    engine::GameObject* holder = world.CreateObject("DadoruZadiviGameManager");
    holder->SetActive(false);  // it only holds the references
    manager = holder->AddComponent<DadoruZadiviGameManager>();
    PlayerRequiredData p;
    p.PlayersGameObject = body;
    p.AnimatorPlayers = body;
    manager->PlayerDatas.push_back(p);
    engine::GameObject* controlsObject = world.CreateObject("Controls");
    controlsObject->SetActive(false);
    controls = controlsObject->AddComponent<Zerezevo_Zezezo::Player::ThirdPersonControls>();
    manager->playerController = controls;
    // The static Instance outlives the fixture, so the destructor resets it. Otherwise the next
    // test would start with a manager from a world that is gone.
    DadoruZadiviGameManager::Instance = manager;
    Step();
  }
  ~DayPiecesTest() override { DadoruZadiviGameManager::Instance.Reset(); }

  // Day 4 has its record at index 3. Passing null clears a marker, which the note test relies on
  // between its cases.
  void SetMarker(int objective, engine::GameObject* o) {
    gc->Levels[3].Objectives[static_cast<size_t>(objective)].ObjectiveMarker = o;
  }
  void Step(int frames = 1) { world.Step(frames, kDt); }
  // A completed objective moves CurrentObjective on by one, so the index doubles as the count of
  // reports as long as it starts from 0.
  int Reports() { return gm().CurrentObjective; }
  bool Held() const { return controls->istalkingCon; }

  engine::LogCapture log;
  VelmarGames::Pellux::PLX_GameController* gc = nullptr;
  DadoruZadiviGameManager* manager = nullptr;
  engine::GameObject* body = nullptr;
  Zerezevo_Zezezo::Player::ThirdPersonControls* controls = nullptr;
};

// A note may complete an objective only if it is the marker of the current one and has text. In
// the first case CurrentObjective goes from 0 to 1 on the first read. Objective 1 has no marker,
// so the second read must leave it at 1.
TEST_F(DayPiecesTest, NoteCompletesOnlyTheObjectiveItMarks) {
  struct Case {
    const char* name;
    std::string text;
    int markerOf;  // the objective the note marks; -1 none
    int reportsAfterTwoReads;
    const char* warning;
  };
  const Case cases[] = {
      {"current marker: the first read completes, the second is only a read", "4 1 7", 0, 1,
       nullptr},
      {"marker of a later objective", "4 1 7", 1, 0, nullptr},
      {"marks nothing", "4 1 7", -1, 0, nullptr},
      {"blank note", "", 0, 0, "nothing is written on it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one fixture, so the progress, the markers and the log are put back by hand.
    // A leftover count or warning would otherwise pass or fail the wrong case.
    gm().CurrentObjective = 0;
    gm().Objectives = 3;
    for (int i = 0; i < 3; ++i)
      SetMarker(i, nullptr);
    log.Clear();
    engine::GameObject* o = world.CreateObject("DialScrawl");
    auto* note = o->AddComponent<PrisonNote>();
    note->text = c.text;
    // The marker is set before the step, so the note is already linked to its objective when it
    // starts.
    if (c.markerOf >= 0) SetMarker(c.markerOf, o);
    Step();
    note->Interact();
    note->Interact();
    EXPECT_EQ(Reports(), c.reportsAfterTwoReads);
    if (c.warning) {
      EXPECT_TRUE(log.Contains(LogLevel::Warning, c.warning));
    }
    // The blank note is left out here because its outcome is the warning checked above, not a line
    // with its text.
    if (!c.text.empty()) {
      EXPECT_TRUE(log.Contains(LogLevel::Info, "The note reads: " + c.text));
    }
    world.DestroyImmediate(o);
  }
}

// Each case opens the panel through the lock, checks that the controls stay held over several
// frames, then ends it in a different way and expects the hold to be gone within two frames. A
// missed ending would leave the player unable to move.
TEST_F(DayPiecesTest, PanelHoldsThePlayerUntilItGoesAway) {
  enum class Ending { PanelHidden, CodeTurnedDown, PanelDestroyed, LockSwitchedOff, LockDestroyed };
  struct Case {
    const char* name;
    Ending ending;
  };
  const Case cases[] = {
      {"the lock grants and hides its panel", Ending::PanelHidden},
      {"a wrong code closes the panel's inside", Ending::CodeTurnedDown},
      {"the panel is destroyed", Ending::PanelDestroyed},
      {"the wall lock is switched off with its objective", Ending::LockSwitchedOff},
      {"the wall lock is destroyed", Ending::LockDestroyed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::GameObject* panel = world.CreateObject("KeypadPanel");
    engine::GameObject* inside = world.CreateObject("Frame", panel);
    // The panel starts hidden, so the lock has to find it by name while it is inactive.
    panel->SetActive(false);
    engine::GameObject* wall = world.CreateObject("GuardRoomKeypad");
    auto* lock = wall->AddComponent<PanelInteract>();
    lock->panel = "KeypadPanel";
    // Two of the endings destroy an object, after which the raw pointers dangle. The handles give
    // null instead, so the clean-up can ask which objects are still there.
    const engine::Handle<engine::GameObject> handles[] = {panel, wall};
    const engine::Handle<PanelInteract> lockHandle(lock);
    Step();

    lock->Interact();
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_TRUE(Held());
    Step(3);
    EXPECT_TRUE(Held()) << "held while the panel is up";

    switch (c.ending) {
      case Ending::PanelHidden:
        panel->SetActive(false);
        break;
      case Ending::CodeTurnedDown:
        // Only the child is switched off and the panel itself stays active, so watching the
        // panel's own flag would not be enough to release the player.
        inside->SetActive(false);
        break;
      case Ending::PanelDestroyed:
        world.Destroy(panel);
        break;
      case Ending::LockSwitchedOff:
        wall->SetActive(false);
        break;
      case Ending::LockDestroyed:
        world.Destroy(wall);
        break;
    }
    Step(2);
    EXPECT_FALSE(Held());
    // A panel hidden as a whole means the code was granted, so the lock must not offer itself
    // again.
    if (c.ending == Ending::PanelHidden) {
      EXPECT_FALSE(lockHandle->AcceptsFocus());
    }
    if (c.ending == Ending::CodeTurnedDown) {
      // Another try: the lock still takes focus and opens the whole panel again.
      EXPECT_TRUE(lockHandle->AcceptsFocus());
      lock->Interact();
      // This needs both the panel and its child to be active, so it fails if the lock only shows
      // the panel again and leaves the frame closed.
      EXPECT_TRUE(inside->activeInHierarchy());
      Step(2);
      EXPECT_TRUE(Held());
      panel->SetActive(false);
      Step(2);
      EXPECT_FALSE(Held());
    }

    for (const auto& h : handles)
      if (engine::GameObject* o = h.Get()) world.Destroy(o);
    // The step lets the requested destruction finish before the next case creates another object
    // named KeypadPanel, which the lock looks up by name.
    Step();
  }
}

TEST_F(DayPiecesTest, PanelWithoutItsPanelDoesNotHoldThePlayer) {
  engine::GameObject* wall = world.CreateObject("CabinetLock");
  auto* lock = wall->AddComponent<PanelInteract>();
  lock->panel = "NoSuchPanel";
  Step();
  // The missing name is reported once the lock has started, before anyone uses it. The attempt to
  // use it then gives a warning of its own.
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "NoSuchPanel"));
  lock->Interact();
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "no panel to show"));
  EXPECT_FALSE(Held());
}

// The trigger box spans y 0 to 2 and one unit to each side. At the origin the capsule, centred at
// y 1, and the feet box, y -0.1 to 0.1, both overlap it, so one arrival gives two contacts but may
// report only once.
TEST_F(DayPiecesTest, KeyTouchedByTwoCollidersAtOnceCountsOnce) {
  engine::GameObject* key = world.CreateObject("SpareKey");
  key->transform().SetPosition({0, 0, 0});
  auto* box = key->AddComponent<engine::BoxCollider>();
  box->SetSize({2, 2, 2});
  box->SetCenter({0, 1, 0});
  box->SetIsTrigger(true);
  auto* pickup = key->AddComponent<KeyPickup>();
  Step(2);
  // With the player still away the key must be untouched, otherwise the checks after the move
  // would prove nothing.
  ASSERT_FALSE(pickup->IsPicked());

  body->transform().SetPosition({0, 0, 0});  // body and feet enter in the same step
  Step(3);
  EXPECT_TRUE(pickup->IsPicked());
  EXPECT_TRUE(manager->islocked);
  EXPECT_EQ(Reports(), 1);
  EXPECT_FALSE(key->activeSelf());

  // Walking out and back over where it lay changes nothing.
  body->transform().SetPosition(kAway);
  Step(2);
  body->transform().SetPosition({0, 0, 0});
  Step(2);
  EXPECT_EQ(Reports(), 1);
}

TEST_F(DayPiecesTest, KeyIgnoresWhatIsNotThePlayer) {
  engine::GameObject* key = world.CreateObject("SpareKey");
  key->transform().SetPosition({10, 0, 0});
  auto* box = key->AddComponent<engine::BoxCollider>();
  box->SetSize({2, 2, 2});
  box->SetIsTrigger(true);
  auto* pickup = key->AddComponent<KeyPickup>();
  // The crate has a Rigidbody and a collider, so it can set off the trigger like the player's
  // body. What it lacks is the Player tag and layer.
  engine::GameObject* crate = world.CreateObject("Crate");
  crate->AddComponent<engine::Rigidbody>()->SetUseGravity(false);
  crate->AddComponent<engine::BoxCollider>();
  crate->transform().SetPosition({10, 5, 0});
  Step(2);
  // It starts five units above the key and is moved into the box, so the key sees a real entry
  // rather than an overlap present from the start.
  crate->transform().SetPosition({10, 0, 0});
  Step(3);
  EXPECT_FALSE(pickup->IsPicked());
  EXPECT_FALSE(manager->islocked);
  EXPECT_EQ(Reports(), 0);
}

}  // namespace
