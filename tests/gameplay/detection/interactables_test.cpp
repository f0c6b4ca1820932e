/*
 * Drives the interactable objects and detection volumes through the detection fixture, from the
 * press of a button to the change it makes in the scene. Where behaviour unfolds over time, the
 * tests step the world on the physics clock and check the state on both sides of a change. Tables
 * of cases share one fixture, so each case calls StartDay first and ClearScene last. The final two
 * tests cover references that are absent and references that a layout gives by name.
 */
#include <engine/prefab.h>
#include <engine/render.h>

#include <functional>

#include "detection_fixture.h"

namespace detectiontest {
namespace {

// ----------------------------------------------------------------------------- face scanner

TEST_F(DetectionTest, FaceScanOpensTheDoorOnceAndSwapsTheGuards) {
  StartDay(7);
  engine::GameObject* door = world.CreateObject("Door");
  engine::GameObject* officer = world.CreateObject("ScanOfficer");
  engine::GameObject* police = world.CreateObject("Police");
  police->SetActive(false);
  engine::GameObject* scanObject = world.CreateObject("FaceRecognization");
  // The scan object is inactive while its components are added and their fields set, so the scan
  // starts when the reader switches the object on and not before.
  scanObject->SetActive(false);
  engine::GameObject* model = world.CreateObject("ScanningModel", scanObject);
  auto* animator = scanObject->AddComponent<engine::Animator>();
  animator->SetRuntimeAnimatorController(engine::AnimatorController::Load("Npc"));
  auto* scan = scanObject->AddComponent<Scanning>();
  scan->Door = door;
  scan->PoliceScanOfficerObject = officer;
  scan->PoliceObject = police;
  scan->ScanningModel = model;
  auto* reader = world.CreateObject("Scanner")->AddComponent<scanner>();
  reader->FaceRecognization = scanObject;
  Step();

  // Focus shows the shared interact button. Using the reader must hide it again and refuse further
  // focus, which is what makes the scan a single use.
  reader->Focus();
  EXPECT_TRUE(button->activeSelf());
  reader->Interact();
  EXPECT_FALSE(button->activeSelf());
  EXPECT_FALSE(reader->CanTakeFocus());
  EXPECT_TRUE(scanObject->activeSelf());
  Step();
  EXPECT_FALSE(model->activeSelf());
  Run(0.5f);  // the trigger takes the animator into its scan
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Scan Face"));

  // Together with the step and the 0.5 s above, this reaches 1.42 s after the scan began, and the
  // guards must not have changed yet. Another 0.2 s makes 1.62 s, so the swap has to fall between
  // the two.
  Run(0.9f);
  EXPECT_TRUE(officer->activeSelf());
  EXPECT_TRUE(scanObject->activeSelf());
  Run(0.2f);
  EXPECT_FALSE(officer->activeSelf());
  EXPECT_TRUE(police->activeSelf());
  EXPECT_FALSE(scanObject->activeSelf());
  // The scan object is already off here, yet the door must still finish turning. Its movement
  // therefore cannot depend on that object staying active.
  Run(1.1f);
  // Compares the angle between the two rotations, in degrees, so tiny rounding differences in the
  // turn do not fail the test.
  EXPECT_LT(engine::Quat::Angle(door->transform().rotation(), engine::Quat::Euler(0, 90, 0)), 0.1f);

  // Used: a second press leaves the finished scan switched off.
  reader->Interact();
  Step();
  EXPECT_FALSE(scanObject->activeSelf());
}

// ----------------------------------------------------------------------------- alarm switch

TEST_F(DetectionTest, AlarmSwitchCompletesOnceAndShutsLightsOnlyOnDaySix) {
  struct Case {
    const char* name;
    int day;
    bool lightsOff;
  };
  const Case cases[] = {{"day 6", 6, true}, {"day 3", 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartDay(c.day);
    // Both lights have the same name and are told apart by pointer, so the test shows that the
    // whole list is handled and not just its first entry.
    engine::GameObject* lights[] = {world.CreateObject("AlarmLight"),
                                    world.CreateObject("AlarmLight")};
    for (engine::GameObject* l : lights)
      manager->AnimatedDetectedLight.push_back(l);
    auto* alarm = world.CreateObject("AlarmSwitch")->AddComponent<AlarmInteraction>();
    Step();
    // The count is read before the press, so the check is about the one report that the press adds
    // and not about where the day starts.
    const int before = Reports();

    alarm->Focus();
    EXPECT_TRUE(button->activeSelf());
    alarm->Interact();
    EXPECT_EQ(Reports(), before + 1);
    EXPECT_FALSE(button->activeSelf());
    EXPECT_FALSE(alarm->CanTakeFocus());
    // On day 6 both lights must be off, and on day 3 both must still be on although the objective
    // was completed all the same.
    for (engine::GameObject* l : lights)
      EXPECT_EQ(l->activeSelf(), !c.lightsOff);

    // A second press calls Interact directly, past the focus check, so the switch itself must
    // remember that it was used.
    alarm->Interact();
    EXPECT_EQ(Reports(), before + 1);
    ClearScene();
  }
}

// ----------------------------------------------------------------------------- bad scene data

TEST_F(DetectionTest, MissingReferencesAreReportedAndNothingBreaks) {
  // Each case leaves out references, acts as a player would, and expects a warning that names what
  // is absent. The checks inside some cases show that the rest of the behaviour still happens.
  struct Case {
    const char* name;
    bool withManager;
    std::function<void(DetectionTest&)> act;
    const char* warning;
  };
  const Case cases[] = {
      {"camera without cone or spawner", true,
       [](DetectionTest& t) {
         // Volume returns the component on an inactive object. It is switched on here without its
         // fields being filled, so it wakes with nothing to refer to.
         t.Volume<SecurityCameraDetector>("Camera", {0, 0, 0})->gameObject().SetActive(true);
         t.Step();
         t.PassThrough({0, 0, 0});
         // Five seconds after the pass leave time for any delayed response to run into the absent
         // cone and spawner as well.
         t.Run(5);
       },
       "no _NPCSpawner"},
      {"scan without door, animator or guards", true,
       [](DetectionTest& t) {
         engine::GameObject* o = t.world.CreateObject("Scan");
         o->AddComponent<Scanning>();
         // Three seconds is longer than the 2.72 s in which a complete scan has swapped the guards
         // and turned the door, so the scan has reached its end and must have switched itself off.
         t.Run(3);
         EXPECT_FALSE(o->activeSelf());
       },
       "no Door"},
      {"scanner without its scan", true,
       [](DetectionTest& t) {
         auto* s = t.world.CreateObject("Scanner")->AddComponent<scanner>();
         t.Step();
         s->Interact();
         t.Step();
       },
       "no FaceRecognization"},
      {"meeting spot without inmates or talk", true,
       [](DetectionTest& t) {
         t.Volume<DetectthePerson>("Spot", {0, 0, 0})->gameObject().SetActive(true);
         t.Step();
         t.MoveTo({0, 0, 0});
         // The player is stopped even though there is no talk to follow.
         EXPECT_TRUE(t.PlayerStopped());
       },
       "no Inst"},
      {"zone with a dialogue but no level manager", false,
       [](DetectionTest& t) {
         auto* zone = t.Volume<ZoneDetector>("Zone", {0, 0, 0});
         engine::GameObject* talk = t.world.CreateObject("Talk");
         talk->SetActive(false);
         zone->InstructionGameObject = talk;
         zone->gameObject().SetActive(true);
         t.Step();
         t.MoveTo({0, 0, 0});
         // The dialogue must open without a manager, since only the parts that need the manager
         // can be skipped.
         EXPECT_TRUE(talk->activeSelf());
       },
       "no prison level manager"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartDay(4);
    // StartDay sets Instance, so it can only be cleared afterwards.
    if (!c.withManager) DadoruZadiviGameManager::Instance.Reset();
    // Clearing after the setup means that the warning has to come from the case's own action.
    log.Clear();
    c.act(*this);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, c.warning));
    ClearScene();
  }
}

// ----------------------------------------------------------------------------- layouts

TEST_F(DetectionTest, LayoutsNameTheReferencesAndResolveThemAtStart) {
  RegisterDetectionComponentTypes();
  RegisterDetectionComponentTypes();  // the day builder and the app may both call it
  // The layout also holds a BoxCollider, whose type is registered separately from the detection
  // types.
  engine::RegisterPhysicsComponentTypes();
  StartDay(10);
  engine::GameObject* talk = world.CreateObject("HelicopterTalk");
  talk->SetActive(false);  // dialogue objects wait switched off
  engine::GameObject* spawnerObject = world.CreateObject("AlarmSpawner");
  // The spawner and the talk are both inactive, so resolving them by name has to reach objects
  // that are switched off.
  spawnerObject->SetActive(false);
  auto* spawner = spawnerObject->AddComponent<NPCSpawner>();
  engine::GameObject* door = world.CreateObject("ScanDoor");

  // Names point both inside the layout, such as Cone and Scan, and to objects made above, such as
  // ScanDoor. One name matches nothing and one rotation is a number short, to show how bad entries
  // are handled.
  const auto layout = engine::json::Json::parse(R"({
    "name": "Detection", "children": [
      {"name": "Zone", "components": [
        {"type": "BoxCollider", "isTrigger": true},
        {"type": "ZoneDetector", "InstructionGameObject": "HelicopterTalk",
         "HelicopterOff": "NoSuchHelicopter"}]},
      {"name": "Camera", "components": [
        {"type": "SecurityCameraDetector", "_NPCSpawner": "AlarmSpawner", "_mesh": "Cone"}],
       "children": [{"name": "Cone"}]},
      {"name": "Scan", "active": false, "components": [
        {"type": "Scanning", "Door": "ScanDoor", "dooropenrotation": [0, 45, 0]}]},
      {"name": "BadScan", "active": false, "components": [
        {"type": "Scanning", "dooropenrotation": [0, 45]}]},
      {"name": "Scanner", "components": [{"type": "scanner", "FaceRecognization": "Scan"}]},
      {"name": "Spot", "components": [
        {"type": "DetectthePerson", "Inst": "HelicopterTalk", "TalkingAnimator": "Talking"}]},
      {"name": "Others", "components": [
        {"type": "AlarmInteraction"}, {"type": "TriggerDetection"}, {"type": "triggernpc"},
        {"type": "closeLights"}]}]})");
  engine::GameObject* root = engine::Instantiate(world, layout);
  ASSERT_NE(root, nullptr);
  // The result of the search is used without a null check, so each name passed in must exist in
  // the layout.
  auto find = [&](const char* name) { return &root->transform().FindDeep(name)->gameObject(); };
  // The renderer is added after the layout is built but before the first step. The camera can
  // still find it, because names are resolved at start and not while the layout is read.
  auto* cone = find("Cone")->AddComponent<engine::MeshRenderer>();
  Step();

  auto* zone = find("Zone")->GetComponent<ZoneDetector>();
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(zone->InstructionGameObject.Get(), talk);
  // The unknown name leaves this reference empty and logs a warning, while the valid name in the
  // same component still resolves.
  EXPECT_FALSE(zone->HelicopterOff);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "NoSuchHelicopter"));
  auto* camera = find("Camera")->GetComponent<SecurityCameraDetector>();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->_NPCSpawner.Get(), spawner);
  EXPECT_EQ(camera->_mesh.Get(), cone);
  EXPECT_NEAR(cone->color.a, SecurityCameraDetector::kConeAlpha, 1e-6f);
  EXPECT_EQ(find("Scanner")->GetComponent<scanner>()->FaceRecognization.Get(), find("Scan"));
  EXPECT_EQ(find("Spot")->GetComponent<DetectthePerson>()->Inst.Get(), talk);
  engine::GameObject* others = find("Others");
  EXPECT_NE(others->GetComponent<AlarmInteraction>(), nullptr);
  EXPECT_NE(others->GetComponent<TriggerDetection>(), nullptr);
  EXPECT_NE(others->GetComponent<triggernpc>(), nullptr);
  EXPECT_NE(others->GetComponent<closeLights>(), nullptr);

  // Components on inactive objects have not started yet, so their names are resolved only after
  // they are switched on and stepped.
  find("Scan")->SetActive(true);
  find("BadScan")->SetActive(true);
  Step();
  auto* scan = find("Scan")->GetComponent<Scanning>();
  EXPECT_EQ(scan->Door.Get(), door);
  EXPECT_NEAR(scan->dooropenrotation.y, 45, 1e-6f);
  // Two numbers do not make a rotation, so the array is refused and y keeps its default of 90. The
  // complete array in the other scan gives 45.
  EXPECT_NEAR(find("BadScan")->GetComponent<Scanning>()->dooropenrotation.y, 90, 1e-6f);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "dooropenrotation holds 2 numbers"));
}

}  // namespace
}  // namespace detectiontest
