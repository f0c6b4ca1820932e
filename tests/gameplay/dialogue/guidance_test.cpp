/*
 * Checks what leads the player between objectives: the objective panel's timed closing, the
 * direction arrow, the waypoint lines and the objective marker, and finally the prefabs these are
 * built from. Simple parts are placed in the bare world, while those that need the player's body
 * call StartDay first. PathLineTest adds an optional navmesh, so the same waypoint can be tested
 * with a path, with no path and with no mesh. Trigger handlers are called directly with a chosen
 * collider, which leaves physics out of the result.
 */
#include <engine/nav.h>
#include <engine/paths.h>
#include <engine/prefab.h>
#include <engine/render.h>
#include <engine/resources.h>

#include <cmath>
#include <memory>

#include "dialogue_fixture.h"

namespace dialoguetest {
namespace {

TEST_F(DialogueTest, ObjectivePanelStaysUpForAPeriodThenClosesEveryTenSeconds) {
  engine::GameObject* panel = world.CreateObject("Objectives");
  panel->SetActive(false);
  engine::GameObject* reopen = world.CreateObject("Reopen");
  reopen->SetActive(false);
  auto* first = world.CreateObject("PanelCloser")->AddComponent<DeactivateObjectivePanel>();
  first->ObjectivePanel = panel;
  first->Instructionbutton = reopen;
  Step();
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_TRUE(DeactivateObjectivePanel::isInstructionpanelfalse);
  // Brackets the closing at 10 s: still open at about 9.8 s, closed by 10.2 s.
  Run(9.8f);
  EXPECT_TRUE(panel->activeSelf());
  Run(0.4f);
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_TRUE(reopen->activeSelf());

  // Reopened by the player, closed by the next periodic call.
  first->OpenObjectivePanel();
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_FALSE(reopen->activeSelf());
  // Runs from about 10.2 s to 20.2 s and so takes in the next periodic close at 20 s, though the
  // panel was reopened only just after the last one.
  Run(10);
  EXPECT_FALSE(panel->activeSelf());

  // A later one (the flag is set) only closes, at once and then periodically, and starts once.
  panel->SetActive(true);
  auto* second = world.CreateObject("SecondCloser")->AddComponent<DeactivateObjectivePanel>();
  second->ObjectivePanel = panel;
  Step(2);
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_TRUE(second->HasStartedClosing());
  panel->SetActive(true);
  // Neither closer is due in these 5 s: the first acts next at about 30 s and the second 10 s
  // after its start. A panel that closes here points to an extra start.
  Run(5);
  EXPECT_TRUE(panel->activeSelf()) << "the close must not be started twice";
}

TEST_F(DialogueTest, ObjectivePanelWithoutItsPanelLogsAndDoesNothing) {
  world.CreateObject("Loose")->AddComponent<DeactivateObjectivePanel>();
  Step();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "ObjectivePanel is not set"));
  // The flag stays clear, so a closer without a panel doesn't use up the first long showing.
  EXPECT_FALSE(DeactivateObjectivePanel::isInstructionpanelfalse);
}

TEST_F(DialogueTest, ArrowPointsAlongTheLevelDirectionToTheMarker) {
  engine::GameObject* player = world.CreateObject("P");
  engine::GameObject* marker = world.CreateObject("M");
  engine::GameObject* arrowObject = world.CreateObject("A");
  auto* arrow = world.CreateObject("Guide")->AddComponent<DirectionalArrow>();
  arrow->player = player;
  arrow->target = marker;
  arrow->arrow = arrowObject;
  struct Case {
    std::string name;
    Vec3 from, to, forward;
  };
  // Height is dropped before the direction is normalised: (-3, -5, -3) becomes (-3, 0, -3) and
  // then -0.7071 on x and z. The order of rows matters, because the last has no horizontal
  // direction and expects the result of the row before it.
  const std::vector<Case> cases = {
      {"ahead", {0, 0, 0}, {0, 0, 5}, {0, 0, 1}},
      {"right", {1, 0, 1}, {6, 0, 1}, {1, 0, 0}},
      {"behind and above", {0, 0, 0}, {0, 8, -4}, {0, 0, -1}},
      {"diagonal below", {2, 5, 2}, {-1, 0, -1}, {-0.7071068f, 0, -0.7071068f}},
      {"straight above keeps the last", {0, 0, 0}, {0, 3, 0}, {-0.7071068f, 0, -0.7071068f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player->transform().SetPosition(c.from);
    marker->transform().SetPosition(c.to);
    Step();
    const Vec3 f = arrowObject->transform().forward();
    EXPECT_NEAR(f.x, c.forward.x, 1e-4f);
    EXPECT_NEAR(f.y, c.forward.y, 1e-4f);
    EXPECT_NEAR(f.z, c.forward.z, 1e-4f);
  }
  // A destroyed target leaves the arrow alone.
  world.DestroyImmediate(marker);
  // Nothing is asserted; the frame only has to complete with the target gone.
  Step();
}

class PathLineTest : public DialogueTest {
 public:
  // A 20 m square floor with a wall across the middle, open at both ends of x.
  void BuildFloor() {
    // Must exist before the bake. The floor reaches from -10 to 10 on x and z, and the wall, 12
    // wide, from -6 to 6 on x, which leaves a 4 m gap at each end.
    nav = std::make_unique<engine::NavigationWorld>(world);
    engine::GameObject* ground = world.CreateObject("Floor");
    auto* plane = ground->AddComponent<engine::NavMeshSource>();
    plane->shape = engine::NavMeshSourceShape::Plane;
    plane->size = {20, 0, 20};
    engine::GameObject* wall = world.CreateObject("Wall");
    wall->transform().SetPosition({0, 1.5f, 0});
    wall->AddComponent<engine::NavMeshSource>()->size = {12, 3, 1};
    // A fatal assertion returns from the enclosing function, which therefore has to be void.
    ASSERT_TRUE(nav->Bake("dialogue-floor", engine::CollectNavMeshSources(world)));
  }
  ConnectLineToNextposition* Waypoint(const std::string& name, Vec3 at) {
    engine::GameObject* o = world.CreateObject(name);
    o->transform().SetPosition(at);
    o->AddComponent<engine::BoxCollider>()->SetIsTrigger(true);
    o->AddComponent<engine::LineRenderer>();
    return o->AddComponent<ConnectLineToNextposition>();
  }
  engine::LineRenderer* LineOf(ConnectLineToNextposition* w) {
    return w->gameObject().GetComponent<engine::LineRenderer>();
  }
  // Declared in the derived class, so it is destroyed before the world it was built on. It stays
  // null in tests that don't call BuildFloor.
  std::unique_ptr<engine::NavigationWorld> nav;
};

TEST_F(PathLineTest, LineFollowsTheNavmeshPathAroundTheWall) {
  StartDay(3);
  BuildFloor();
  body->transform().SetPosition({0, 0, -4});
  ConnectLineToNextposition* w = Waypoint("Yard", {0, 0, 4});
  Step();
  // The test never sets Player; the waypoint has found the line origin by itself.
  EXPECT_EQ(w->Player.Get(), lineOrigin);  // the live body's line origin
  engine::LineRenderer* line = LineOf(w);
  ASSERT_TRUE(line->enabled());
  const auto& pts = line->positions();
  // Start and end alone make two points, so a detour needs at least three. Being fatal, this also
  // protects front() and back() below.
  ASSERT_GT(pts.size(), 2u) << "a straight line would cross the wall";
  EXPECT_NEAR(pts.front().x, 0, 0.3f);
  EXPECT_NEAR(pts.front().z, -4, 0.3f);
  EXPECT_NEAR(pts.back().x, 0, 0.3f);
  EXPECT_NEAR(pts.back().z, 4, 0.3f);
  // Only the inner points are checked: each corner must lie at or beyond the wall's end, 12 / 2 =
  // 6, less a small tolerance. Writing i + 1 < size avoids an unsigned wrap on an empty list.
  for (size_t i = 1; i + 1 < pts.size(); ++i)
    EXPECT_GE(std::fabs(pts[i].x), 6 - 0.01f);

  // Refreshed every frame as the player moves.
  body->transform().SetPosition({8, 0, -4});
  Step();
  EXPECT_NEAR(line->positions().front().x, 8, 0.3f);
}

TEST_F(PathLineTest, NoPathHidesTheLineWithOneLogLineUntilAPathReturns) {
  StartDay(3);
  BuildFloor();
  ConnectLineToNextposition* w = Waypoint("Roof", {0, 0, 4});
  body->transform().SetPosition({0, 40, -4});  // far above the mesh
  log.Clear();
  // Five frames without a path but a single warning: it is logged when the path is lost, not on
  // every frame.
  Step(5);
  EXPECT_FALSE(LineOf(w)->enabled());
  EXPECT_TRUE(w->IsPathMissing());
  EXPECT_EQ(log.Count(engine::LogLevel::Warning, "no navmesh path"), 1u);
  body->transform().SetPosition({0, 0, -4});
  Step();
  EXPECT_TRUE(LineOf(w)->enabled());
  EXPECT_FALSE(w->IsPathMissing());
}

TEST_F(PathLineTest, WithoutANavmeshTheLineRunsStraightAndTheChainHandsOver) {
  StartDay(3);
  ConnectLineToNextposition* first = Waypoint("Gate", {2, 0, 5});
  ConnectLineToNextposition* second = Waypoint("Canteen", {9, 0, 9});
  // Starts switched off, so being active later shows that the first waypoint handed over to it.
  second->gameObject().SetActive(false);
  first->NextObject = &second->gameObject();
  Step();
  // Fatal, because the next two lines index the points. The line runs from the player's line
  // origin at 0 to the waypoint at 1.
  ASSERT_EQ(LineOf(first)->positions().size(), 2u);
  EXPECT_EQ(LineOf(first)->positions()[1], (Vec3{2, 0, 5}));
  EXPECT_EQ(LineOf(first)->positions()[0], lineOrigin->transform().position());

  auto* playerCollider = body->AddComponent<engine::CapsuleCollider>();
  engine::GameObject* stranger = world.CreateObject("Guard");
  auto* guardCollider = stranger->AddComponent<engine::CapsuleCollider>();
  // This collider's object lacks the Player tag, so the waypoint must ignore it and stay.
  first->OnTriggerEnter(*guardCollider);
  EXPECT_TRUE(first->gameObject().activeSelf());
  first->OnTriggerEnter(*playerCollider);
  EXPECT_FALSE(first->gameObject().activeSelf());
  // The collider is off as well as the object, so reactivating the waypoint alone wouldn't make it
  // trigger again.
  EXPECT_FALSE(first->gameObject().GetComponent<engine::BoxCollider>()->enabled());
  EXPECT_TRUE(second->gameObject().activeSelf());
  // The last waypoint ends the chain.
  second->OnTriggerEnter(*playerCollider);
  EXPECT_FALSE(second->gameObject().activeSelf());
}

TEST_F(DialogueTest, MarkerReportsOnceForThePlayerOnly) {
  StartDay(3);
  engine::GameObject* m = world.CreateObject("Marker");
  m->AddComponent<engine::BoxCollider>()->SetIsTrigger(true);
  auto* marker = m->AddComponent<completeObjective>();
  auto* playerCollider = body->AddComponent<engine::CapsuleCollider>();
  auto* other = world.CreateObject("Inmate2")->AddComponent<engine::CapsuleCollider>();
  Step();
  // The stranger comes first: if he were accepted, the count would already be 1 and the marker
  // spent before the player arrives.
  marker->OnTriggerEnter(*other);
  EXPECT_EQ(Reports(), 0);
  marker->OnTriggerEnter(*playerCollider);
  marker->OnTriggerEnter(*playerCollider);  // a second collider of the body, same step
  EXPECT_EQ(Reports(), 1);
  EXPECT_FALSE(m->GetComponent<engine::BoxCollider>()->enabled());
}

TEST_F(DialogueTest, ShippedPrefabsBuildWorkingGuidanceAndDialogueUi) {
  // Prefabs and layout entries name their components as text, so the types have to be registered
  // before anything is instantiated.
  engine::ui::RegisterUiComponentTypes();
  engine::RegisterPhysicsComponentTypes();
  RegisterDialogueComponentTypes();
  RegisterGuidanceComponentTypes();
  // Also creates the body called "Inmate", which the layout entry below names as its
  // CriminalObject.
  StartDay(3);
  engine::GameObject* ui = engine::InstantiateResource(world, "Prison/Prefabs/DialoguePanel");
  ASSERT_NE(ui, nullptr);
  EXPECT_NE(ui->transform().FindDeep("GuardInstructionText"), nullptr);
  EXPECT_NE(ui->transform().FindDeep("DialogueOkButton"), nullptr);

  engine::GameObject* canvas = engine::InstantiateResource(world, "Prison/Prefabs/ObjectivePanel");
  ASSERT_NE(canvas, nullptr);
  Step();
  auto* closer = canvas->GetComponent<DeactivateObjectivePanel>();
  ASSERT_NE(closer, nullptr);
  ASSERT_TRUE(closer->ObjectivePanel);
  EXPECT_TRUE(closer->ObjectivePanel->activeSelf());  // opened once, hidden in the prefab

  engine::GameObject* wp = engine::InstantiateResource(world, "Prison/Prefabs/Waypoint");
  ASSERT_NE(wp, nullptr);
  Step();
  // No navmesh was built here, so the line is the straight one with two points.
  EXPECT_EQ(wp->GetComponent<engine::LineRenderer>()->positionCount(), 2);
  EXPECT_NE(engine::InstantiateResource(world, "Prison/Prefabs/ObjectiveMarker"), nullptr);
  engine::GameObject* arrow = engine::InstantiateResource(world, "Prison/Prefabs/GuidanceArrow");
  ASSERT_NE(arrow, nullptr);
  Step();
  EXPECT_TRUE(arrow->GetComponent<DirectionalArrow>()->arrow);

  // A dialogue from a layout entry, its references named.
  const auto entry = engine::json::Json::parse(R"({"name": "LayoutTalk", "active": false,
    "components": [{"type": "InstructionManager", "instructionGameObject": "InstructionPanel",
      "GuardinstructionText": "GuardInstructionText", "okButton": "DialogueOkButton",
      "CriminalObject": "Inmate", "instructionDelay": 0.5,
      "instructionAttributeList": [{"bossInstruction": "Hi", "isReplay": true,
                                    "replayMessage": ["Yo"]}]}]})");
  // References are given by object name, so the dialogue panel prefab and the day's body must
  // already be in the world when this runs.
  engine::GameObject* talk = engine::Instantiate(world, entry);
  ASSERT_NE(talk, nullptr);
  talk->SetActive(true);
  Step();
  auto* im = talk->GetComponent<InstructionManager>();
  EXPECT_TRUE(im->instructionGameObject);
  EXPECT_TRUE(im->okButton);
  EXPECT_FLOAT_EQ(im->instructionDelay, 0.5f);
  ASSERT_EQ(im->instructionAttributeList.size(), 1u);
  EXPECT_EQ(im->instructionAttributeList[0].replayMessage[0], "Yo");
  // Delay 0.5 s, "Hi" 3 * 0.05 = 0.15 s, then the pauses of 3 s and 2 s. The last 0.5 s covers the
  // 0.15 s for typing "Yo" and the waits that end a frame late.
  Run(0.5f + 0.15f + 3 + 2 + 0.5f);
  EXPECT_TRUE(im->okButton->gameObject().activeSelf());
}

}  // namespace
}  // namespace dialoguetest
