// Cell gates, interior doors, the day-6 lock, guards pushing doors, and layout entries.
#include <engine/paths.h>
#include <engine/prefab.h>

#include <functional>
#include <string>
#include <vector>

#include "interaction_fixture.h"

namespace interactiontest {
namespace {

// Gives the unsigned angle in degrees between the current rotation and a pure yaw, so 0 means the
// pose is reached. A shut door reads 90 against either end pose, whichever way it is going to
// turn.
float YawTo(const engine::Transform& t, float yaw) {
  return engine::Quat::Angle(t.rotation(), engine::Quat::Euler(0, yaw, 0));
}

// Places doors straight ahead of the player. Both helpers set their fields after the component is
// added, so the tests step the world once or more before using a door, which lets it start with
// those fields in place.
class DoorTest : public InteractionTest {
 protected:
  // The default place is two metres ahead of the body and level with the eye, where the
  // interaction ray meets it.
  CellGateOpen* Door(Vec3 at = {0, 1, 2}) {
    auto* d = Put<CellGateOpen>("Door", at);
    d->isinteriordoor = true;
    return d;
  }
  // openZ is a place on the z axis, not a distance: a gate put at z 2 with openZ 5 travels 3 and
  // stops at 5.
  CellGateOpen* Gate(Vec3 at = {0, 1, 2}, float openZ = 5) {
    auto* g = Put<CellGateOpen>("CellGate", at);
    g->Iscelldoor = true;
    g->cellgatemovevalue = openZ;
    return g;
  }
};

TEST_F(DoorTest, DoorSwingsAwayFromThePlayerToItsEndPose) {
  struct Case {
    std::string name;
    Vec3 player;
    float endYaw;
  };
  // The door faces +z: standing behind it (z < 2) turns it +90, in front of it -90.
  const std::vector<Case> cases = {
      {"player behind the door", {0, 0, 0}, 90},
      {"player in front of the door", {0, 0, 4}, -90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartDay();
    CellGateOpen* door = Door();
    // The door starts with the player still at the origin. The move below is not followed by a
    // step, so the swing must come from where the player stands now, not from a place seen on an
    // earlier frame.
    Step();
    body->transform().SetPosition(c.player);
    door->Interact();
    Run(0.5f);
    EXPECT_GT(YawTo(door->transform(), c.endYaw), 1.0f);  // still on its way
    // The whole turn is 90 degrees, so a reading under 89 shows that the door has left its shut
    // pose.
    EXPECT_LT(YawTo(door->transform(), c.endYaw), 89.0f);
    Run(4);
    EXPECT_LT(YawTo(door->transform(), c.endYaw), 0.11f);
    EXPECT_TRUE(door->isOpen);
    EXPECT_FALSE(door->GetComponent<engine::BoxCollider>()->enabled());
    door->Interact();  // standing open: a second use does nothing
    Run(1);
    EXPECT_LT(YawTo(door->transform(), c.endYaw), 0.11f);
    // The next case calls StartDay again, and a door or body left over from this one would stand
    // in the same place.
    ClearScene();
  }
}

TEST_F(DoorTest, OpenDoorLetsGoOfTheFocusAndComesBackAfterItsReclose) {
  StartDay();
  CellGateOpen* door = Door();
  door->isautomaticclose = true;
  door->delaytimetoclosedoor = 2;
  Step();
  // The press below goes through the ray, so without this focus it would use nothing and the rest
  // would prove nothing.
  ASSERT_EQ(Focused(), door);
  PressE();
  EXPECT_EQ(Focused(), nullptr);
  EXPECT_FALSE(ButtonShown());
  Run(2 + 1.2f);  // the delay, then a second to turn shut
  EXPECT_LT(YawTo(door->transform(), 0), 0.1f);
  // The shut door must be solid and not a trigger again, both to block the way and to be met by
  // the ray.
  EXPECT_TRUE(door->GetComponent<engine::BoxCollider>()->enabled());
  EXPECT_FALSE(door->GetComponent<engine::BoxCollider>()->isTrigger());
  EXPECT_EQ(Focused(), door);

  PressE();   // from the same side, it turns the same way as the first time
  // With the two steps inside PressE this makes 1.84 s, still under the 2 s delay. The turn is not
  // quite finished by then, hence the wide tolerance of 5 degrees.
  Run(1.8f);  // nearly there, and before its next re-close
  EXPECT_LT(YawTo(door->transform(), 90), 5.0f);
}

TEST_F(DoorTest, CellGateSlidesOpenInOneSecondAndBackOnItsTimer) {
  StartDay();
  CellGateOpen* gate = Gate({0, 1, 2}, 5);
  gate->isautomaticclose = true;
  gate->delaytimetoclosedoor = 3;
  Step();
  // startvalue is taken from the z the gate was placed at, and it is where the gate returns when
  // it closes.
  EXPECT_FLOAT_EQ(gate->startvalue, 2);
  gate->Interact();
  Run(0.5f);
  const float halfway = gate->transform().position().z;
  // The bounds sit just inside the two ends, 2 and 5, so they hold for any easing that is under
  // way after half a second.
  EXPECT_GT(halfway, 2.1f);
  EXPECT_LT(halfway, 4.9f);
  // Brings the time since the use to 1.1 s, just past the one-second slide.
  Run(0.6f);
  EXPECT_NEAR(gate->transform().position().z, 5, 1e-3f);
  EXPECT_TRUE(gate->GetComponent<engine::BoxCollider>()->enabled());  // a gate keeps it
  // This comes to 3 s, the delay itself. With the 1.1 s before it and the 1.1 s after it, 5.2 s
  // pass since the use, enough for the slide, the delay and the slide back.
  Run(3 + 1.1f - 1.1f);
  Run(1.1f);
  EXPECT_NEAR(gate->transform().position().z, 2, 1e-3f);
}

TEST_F(DoorTest, TutorialOpensThePlayersCellAndKeepsAUsedGateOpen) {
  // The fixture switches this off in its constructor, so it has to be set before the gate is
  // created and starts.
  SaveData::Instance->istetorial = true;
  StartDay(1);
  CellGateOpen* gate = Gate({0, 1, 2}, 5);
  gate->isautomaticclose = true;
  gate->delaytimetoclosedoor = 1;
  // Nothing uses the gate here; the 1.1 s cover the slide it begins by itself.
  Run(1.1f);
  EXPECT_NEAR(gate->transform().position().z, 5, 1e-3f);  // open from the start
  gate->Interact();
  // A re-close would need 1 s of delay and 1 s of sliding, so after 3 s it would show.
  Run(3);
  EXPECT_NEAR(gate->transform().position().z, 5, 1e-3f);  // no re-close during the tutorial
  gate->runFun();                                         // a scene event always re-closes
  // One second of delay, one of sliding and a small margin.
  Run(2.2f);
  EXPECT_NEAR(gate->transform().position().z, 2, 1e-3f);
}

TEST_F(DoorTest, DaySixDoorIsLockedOnItsFirstUse) {
  StartDay(6);
  CellGateOpen* gate = Gate({0, 1, 2}, 5);
  engine::GameObject* lock = world.CreateObject("LockedSign");
  // Hidden at first, so that finding it active later proves the refused use showed it.
  lock->SetActive(false);
  gate->LockedObject = lock;
  // Has no LockedObject and stands three metres aside, so it shows that day six alone does not
  // lock a gate.
  CellGateOpen* plain = Gate({3, 1, 2}, 6);
  Step();

  gate->Interact();
  // Longer than a full slide, so an unchanged z means the use was refused and not merely slow.
  Run(1.2f);
  EXPECT_TRUE(lock->activeSelf());
  EXPECT_TRUE(gate->isopenonce);
  EXPECT_NEAR(gate->transform().position().z, 2, 1e-3f);
  gate->Interact();  // not yet allowed
  Run(1.2f);
  EXPECT_NEAR(gate->transform().position().z, 2, 1e-3f);
  // The manager's call lifts the lock: the same Interact that was refused just before now opens
  // the gate.
  manager->islocekdtrue();
  gate->Interact();
  Run(1.2f);
  EXPECT_NEAR(gate->transform().position().z, 5, 1e-3f);

  plain->Interact();  // no lock to show: opens at once
  Run(1.2f);
  EXPECT_NEAR(plain->transform().position().z, 6, 1e-3f);
}

TEST_F(DoorTest, GuardsPushInteriorDoorsOpenUntilTheLastOneLeaves) {
  StartDay();
  CellGateOpen* door = Door();
  CellGateOpen* gate = Gate({3, 1, 2});
  engine::GameObject* guardA = world.CreateObject("GuardA");
  // Two different tags are used because both count as guards; the inmate's Player tag does not.
  guardA->SetTag("NPC");
  engine::GameObject* guardB = world.CreateObject("GuardB");
  guardB->SetTag("Enemy");
  engine::GameObject* inmate = world.CreateObject("Inmate2");
  inmate->SetTag("Player");
  Step();
  // Builds a contact by hand with just the other object filled in, so the handlers can be called
  // without moving colliders into each other.
  auto touch = [](engine::GameObject* o) {
    engine::Collision c;
    c.gameObject = o;
    return c;
  };

  // Two contacts that must do nothing: a player against an interior door, and a guard against a
  // cell gate.
  door->OnCollisionEnter(touch(inmate));
  gate->OnCollisionEnter(touch(guardA));
  Run(0.6f);
  EXPECT_LT(YawTo(door->transform(), 0), 0.1f);
  EXPECT_LT(YawTo(gate->transform(), 0), 0.1f);

  // Two guards enter, so two exits are needed. The first exit leaves one guard in contact and the
  // door open, the second lets it close.
  door->OnCollisionEnter(touch(guardA));
  door->OnCollisionEnter(touch(guardB));
  Run(0.6f);
  EXPECT_LT(YawTo(door->transform(), 90), 0.1f);
  door->OnCollisionExit(touch(guardA));
  Run(0.6f);
  EXPECT_LT(YawTo(door->transform(), 90), 0.1f);  // one is still in the doorway
  door->OnCollisionExit(touch(guardB));
  Run(0.6f);
  EXPECT_LT(YawTo(door->transform(), 0), 0.1f);
}

TEST_F(DoorTest, DestroyedDoorWithAPendingRecloseTouchesNothing) {
  StartDay();
  CellGateOpen* door = Door();
  door->isautomaticclose = true;
  door->delaytimetoclosedoor = 0.5f;
  Step();
  door->Interact();
  // Five steps are 0.1 s, so both the swing and the 0.5 s re-close are still pending when the door
  // goes.
  Step(5);
  world.Destroy(&door->gameObject());
  // Runs well past the moment at which the re-close would have reached the destroyed door.
  Run(3);
  EXPECT_FALSE(tweens->IsTweening(engine::ObjectRef{}));
}

TEST_F(DoorTest, LayoutEntriesFillTheFieldsAndBadOnesKeepDefaults) {
  // The type names in the entry below can be resolved only after this registration.
  RegisterInteractionComponentTypes();
  StartDay();
  // Mixes good values with three bad ones: a rotation with two numbers, a negative speed and the
  // name of an object that does not exist.
  const auto entry = engine::json::Json::parse(R"({
    "name": "Gate", "position": [0, 1, 8],
    "components": [
      {"type": "BoxCollider", "size": [1, 2, 0.2]},
      {"type": "CellGateOpen", "Iscelldoor": true, "cellgatemovevalue": 4,
       "doorcloserotation": [0, 10, 0], "dooropenrotation": [1, 2],
       "openSpeed": -1, "LockedObject": "NoSuchSign"}
    ]})");
  engine::GameObject* o = engine::Instantiate(world, entry);
  ASSERT_NE(o, nullptr);
  auto* gate = o->GetComponent<CellGateOpen>();
  ASSERT_NE(gate, nullptr);
  Step();
  // The entry names no layer; the object gets this one through its component, and the ray needs
  // it.
  EXPECT_EQ(o->layer(), engine::layers::Interactable);
  EXPECT_TRUE(gate->Iscelldoor);
  EXPECT_FLOAT_EQ(gate->cellgatemovevalue, 4);
  EXPECT_FLOAT_EQ(gate->doorcloserotation.y, 10);
  EXPECT_FLOAT_EQ(gate->dooropenrotation.y, 90);  // two numbers: refused
  // The -1 is refused and the default of 2 stays.
  EXPECT_FLOAT_EQ(gate->openSpeed, 2);
  EXPECT_FALSE(gate->LockedObject);
  // Each refusal names the field or the missing object, so that the faulty entry can be found from
  // the log.
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "dooropenrotation"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "openSpeed"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "NoSuchSign"));
}

TEST_F(DoorTest, ShippedPrefabsBuildWorkingInteractables) {
  engine::SetAssetsPath(GAME_TEST_ASSETS_DIR);
  engine::RegisterPhysicsComponentTypes();
  RegisterInteractionComponentTypes();
  StartDay();
  struct Case {
    std::string path;
    std::function<void(engine::GameObject&)> check;
  };
  const std::vector<Case> cases = {
      {"Prison/Prefabs/CellGate",
       [](engine::GameObject& o) { EXPECT_TRUE(o.GetComponent<CellGateOpen>()->Iscelldoor); }},
      {"Prison/Prefabs/InteriorDoor",
       [](engine::GameObject& o) { EXPECT_TRUE(o.GetComponent<CellGateOpen>()->isinteriordoor); }},
      {"Prison/Prefabs/IronRod",
       [](engine::GameObject& o) { EXPECT_NE(o.GetComponent<StickInteract>(), nullptr); }},
      {"Prison/Prefabs/PickItem",
       [](engine::GameObject& o) {
         // Each item hides its own model, not the first one of that name in the scene.
         auto* item = o.GetComponent<pickObjects>();
         // A failed ASSERT leaves this lambda, not the test, so the loop below goes on to its next
         // copy.
         ASSERT_TRUE(item->ChildrenObject);
         EXPECT_TRUE(item->ChildrenObject->transform().IsChildOf(o.transform()));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A second copy puts two models of the same name in the scene, which is when a lookup by name
    // alone would pick the wrong one.
    for (int copy = 0; copy < 2; ++copy) {
      engine::GameObject* o = engine::InstantiateResource(scene(), c.path);
      ASSERT_NE(o, nullptr);
      Step();
      EXPECT_NE(o->GetComponent<engine::BoxCollider>(), nullptr);
      c.check(*o);
    }
  }
  EXPECT_EQ(log.Count(engine::LogLevel::Warning, "Prison/Prefabs"), 0u);
}

}  // namespace
}  // namespace interactiontest
