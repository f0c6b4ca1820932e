// Agents, obstacles and scene baking: walking to a destination, the agent's controls, the
// crowd, carving obstacles and re-planning, bakes on scene load with the per-scene cache, and
// destruction in awkward orders.
#include <engine/prefab.h>

#include <cmath>
#include <memory>

#include "engine/nav/nav_fixture.h"

namespace {

using engine::GameObject;
using engine::LogCapture;
using engine::LogLevel;
using engine::NavMeshAgent;
using engine::NavMeshObstacle;
using engine::NavMeshPath;
using engine::NavPathStatus;
using engine::Vec3;
using navtest::NavTest;
using navtest::PassesBeyond;

// Sets up small navigation meshes, then moves a world forward one fixed frame at a time and reads
// agent and route state back between frames. Destinations, obstacle switches and scene changes are
// made first, and the step that follows is what acts on them, so most checks come after a step.
// The agent and obstacle tests share the world and navigation of the NavTest fixture, while the
// scene and lifetime tests build their own to control what exists and when it goes. Routes are
// told apart by whether their corners reach past a z line in one lane or the other.
constexpr float kDt = 1.0f / 60.0f;

// Steps until `done` holds or `seconds` pass; false on time-out.
template <class F>
bool StepUntil(engine::World& world, float seconds, F done) {
  // The step comes before the check, so `done` never sees the starting state, and a time of zero
  // returns false without stepping. 20 seconds at 1/60 gives about 1200 frames.
  for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) {
    world.Step(1, kDt);
    if (done()) return true;
  }
  return false;
}

TEST_F(NavTest, AgentWalksThroughTheGapAndHaltsAtTheStoppingDistance) {
  UseMesh(navtest::WallAndGap());
  GameObject* o = Agent({2, 0, 2});
  auto* a = o->GetComponent<NavMeshAgent>();
  a->stoppingDistance = 0.5f;
  const Vec3 target{18, 0, 2};
  ASSERT_TRUE(a->SetDestination(target));
  EXPECT_TRUE(a->pathPending());
  // From x 2 to x 18 at the same z is 16 m, which ignores the wall because no route has been
  // searched yet.
  EXPECT_NEAR(a->remainingDistance(), 16, 0.1f);  // straight line while pending

  world.Step(1, kDt);
  EXPECT_FALSE(a->pathPending());
  EXPECT_TRUE(a->hasPath());
  EXPECT_EQ(a->pathStatus(), NavPathStatus::Complete);
  // Two legs from z 2 up to about z 7.3 at the wall are each hypot(8, 5.3), or 9.6 m, so the real
  // route is just over 19 m against 16 m straight.
  EXPECT_GT(a->remainingDistance(), 19);  // the way round through the gap
  EXPECT_TRUE(PassesBeyond(a->path(), 7, true));

  // `last` starts from the planned route's length, not the straight line. Taken before the first
  // step it would be 16, and the jump to over 19 would count as growing.
  float maxZ = 0, maxSpeed = 0, last = a->remainingDistance();
  bool shrinking = true;
  const bool arrived = StepUntil(world, 20, [&] {
    Vec3 p = o->transform().position();
    maxZ = std::max(maxZ, p.z);
    maxSpeed = std::max(maxSpeed, a->velocity().Length());
    // The comparison must run before `last` is overwritten on the next line. The millimetre of
    // slack absorbs rounding from frame to frame.
    shrinking = shrinking && a->remainingDistance() <= last + 1e-3f;
    last = a->remainingDistance();
    // Being within range is not enough: the agent must also have nearly stopped, or the end
    // position below would be read while it is still moving.
    return a->remainingDistance() <= a->stoppingDistance && a->velocity().Length() < 0.05f;
  });
  ASSERT_TRUE(arrived) << "stuck at " << o->transform().position().x << ", "
                       << o->transform().position().z;
  const Vec3 end = o->transform().position();
  // The wall ends at z 7, so a highest z near or above that shows the body went round it, not just
  // the planned path.
  EXPECT_GT(maxZ, 6.9f);  // it went through the gap
  EXPECT_LE(maxSpeed, a->speed + 0.05f);
  EXPECT_TRUE(shrinking);
  EXPECT_NEAR(Distance(end, target), 0.5f, 0.2f);  // halts at the stopping distance, not at it
  EXPECT_NEAR(end.y, 0, 0.15f);
  // Facing the way it walked in (east, toward the target).
  EXPECT_GT(o->transform().forward().x, 0.5f);
  EXPECT_FALSE(a->pathPending());
}

// The start and target share z 8.5, which lies in the gap, so the way is straight and progress can
// be read from x alone.
TEST_F(NavTest, AgentControlsStopWarpAndReset) {
  UseMesh(navtest::WallAndGap());
  GameObject* o = Agent({2, 0, 8.5f});
  auto* a = o->GetComponent<NavMeshAgent>();
  ASSERT_TRUE(a->SetDestination({18, 0, 8.5f}));
  world.Step(60, kDt);
  const float x1 = o->transform().position().x;
  EXPECT_GT(x1, 4);

  a->isStopped = true;
  // The first second gives the agent time to brake. Only then is x2 taken, so the 30 frames after
  // it must show no drift at all.
  world.Step(60, kDt);
  EXPECT_LT(a->velocity().Length(), 0.01f);
  const float x2 = o->transform().position().x;
  world.Step(30, kDt);
  EXPECT_NEAR(o->transform().position().x, x2, 1e-3f);
  EXPECT_TRUE(a->hasPath());  // stopped keeps its path

  a->isStopped = false;
  // No new destination is set here: clearing the flag is enough to carry on along the kept path.
  world.Step(30, kDt);
  EXPECT_GT(o->transform().position().x, x2 + 0.5f);
  // The velocity is read back with no step between, so the setter must take effect at once.
  a->SetVelocity({});
  EXPECT_EQ(a->velocity().Length(), 0);

  ASSERT_TRUE(a->Warp({4, 0, 2}));
  EXPECT_LT(Distance(o->transform().position(), {4, 0, 2}), 0.05f);
  EXPECT_FALSE(a->hasPath());
  // With no path the remaining distance is infinite, not zero, so an "arrived" test that compares
  // it with a stopping distance stays false.
  EXPECT_TRUE(std::isinf(a->remainingDistance()));
  world.Step(30, kDt);
  EXPECT_LT(Distance(o->transform().position(), {4, 0, 2}), 0.05f);  // no destination: stays

  ASSERT_TRUE(a->SetDestination({15, 0, 2}));
  // The path must exist before ResetPath is called, or the check after it would pass without the
  // reset having done anything.
  world.Step(1, kDt);
  EXPECT_TRUE(a->hasPath());
  a->ResetPath();
  EXPECT_FALSE(a->hasPath());
  world.Step(60, kDt);
  EXPECT_LT(a->velocity().Length(), 0.05f);

  struct Case {
    const char* name;
    Vec3 target;
    const char* warning;
  };
  const Case bad[] = {
      {"off the mesh", {60, 0, 60}, "not on the navmesh"},
      {"not a number", {NAN, 0, 0}, "not finite"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.name);
    // A fresh capture for each case keeps the first case's warning from satisfying the second.
    LogCapture log;
    EXPECT_FALSE(a->SetDestination(c.target));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, c.warning));
  }
}

TEST_F(NavTest, AgentOffTheMeshWaitsWithOneWarning) {
  UseMesh(navtest::WallAndGap());
  LogCapture log;
  // This point is outside both the floor, which ends at x 20, and the island at x 30 to 34.
  GameObject* o = Agent({50, 0, 50});
  auto* a = o->GetComponent<NavMeshAgent>();
  world.Step(30, kDt);
  EXPECT_FALSE(a->isOnNavMesh());
  // Thirty frames off the mesh must give one warning, not thirty. The count is read before the
  // refused SetDestination below, so nothing that call logs can be included.
  EXPECT_EQ(log.Count(LogLevel::Warning, "is not on the navmesh"), 1u);
  EXPECT_FALSE(a->SetDestination({5, 0, 5}));
  // Moved onto the mesh by other code, it is placed and walks.
  o->transform().SetPosition({3, 0, 3});
  // A step is needed between moving the transform and asking for a destination, since it is during
  // the step that the agent finds itself on the mesh.
  world.Step(1, kDt);
  EXPECT_TRUE(a->isOnNavMesh());
  EXPECT_TRUE(a->SetDestination({5, 0, 5}));
  EXPECT_TRUE(StepUntil(world, 5, [&] { return a->remainingDistance() < 0.05f; }));
}

TEST_F(NavTest, CrowdAgentsPassEachOtherWithoutOverlapping) {
  UseMesh(navtest::WallAndGap());
  std::vector<NavMeshAgent*> agents;
  // Even numbers start in the west and odd ones in the east, and i / 2 picks the row, so the pairs
  // 0-1, 2-3 and 4-5 face each other at z 7.5, 8.3 and 9.1, all within the gap's width.
  for (int i = 0; i < 6; ++i) {
    bool west = i % 2 == 0;
    GameObject* o = Agent({west ? 3.0f : 17.0f, 0, 7.5f + 0.8f * static_cast<float>(i / 2)});
    auto* a = o->GetComponent<NavMeshAgent>();
    ASSERT_TRUE(a->SetDestination({west ? 17.0f : 3.0f, 0, 8.5f}));
    // The three agents of a side share one target point. The wide stopping distance lets them
    // settle around it, where a small one would have them push each other for the same spot.
    a->stoppingDistance = 1.2f;
    agents.push_back(a);
  }
  float closest = 1e9f;
  const bool all = StepUntil(world, 30, [&] {
    // The distances of all 15 pairs are measured before the arrival check, because that check
    // returns early and would otherwise skip frames in which agents are still passing.
    for (size_t i = 0; i < agents.size(); ++i)
      for (size_t j = i + 1; j < agents.size(); ++j)
        closest = std::min(closest, Distance(agents[i]->transform().position(),
                                             agents[j]->transform().position()));
    for (auto* a : agents)
      if (a->remainingDistance() > a->stoppingDistance + 0.3f) return false;
    return true;
  });
  EXPECT_TRUE(all);
  EXPECT_GT(closest, 0.45f);  // two radii are 0.6
}

TEST_F(NavTest, ObstacleSwitchesTheRouteOnAndOff) {
  UseMesh(navtest::TwoLanes());
  // At z 5 the block's upper side (z 7) is 2 m away and its lower side (z 2) is 3 m away, which is
  // what makes the upper lane the shorter one.
  const Vec3 from{2, 0, 5}, to{18, 0, 5};
  NavMeshPath p;
  ASSERT_EQ(nav.CalculatePath(from, to, -1, p), NavPathStatus::Complete);
  ASSERT_TRUE(PassesBeyond(p, 7, true));  // the short way, above the block

  // Each shape shuts the upper lane (z 7..10) while it is on.
  struct Case {
    const char* name;
    engine::NavObstacleShape shape;
    float yaw;
    Vec3 size;
    float radius;
  };
  // Centred on z 8.5, each shape overlaps both rims of the lane: the box spans 6.8 to 10.2, the
  // turned box has a diagonal of 2.6 * 1.414 = 3.68 and spans about 6.7 to 10.3, and the capsule
  // spans 6.9 to 10.1. A narrower shape could leave a strip to walk through.
  const Case shapes[] = {
      {"box", engine::NavObstacleShape::Box, 0, {1, 2, 3.4f}, 0},
      {"turned box", engine::NavObstacleShape::Box, 45, {2.6f, 2, 2.6f}, 0},
      {"capsule", engine::NavObstacleShape::Capsule, 0, {}, 1.6f},
  };
  for (const Case& c : shapes) {
    SCOPED_TRACE(c.name);
    GameObject* o = world.CreateObject("post");
    o->transform().SetPosition({10, 1, 8.5f});
    o->transform().SetEulerAngles({0, c.yaw, 0});
    auto* ob = o->AddComponent<NavMeshObstacle>();
    ob->shape = c.shape;
    ob->size = c.size;
    ob->radius = c.radius;
    world.Step(1, kDt);
    ASSERT_EQ(nav.CalculatePath(from, to, -1, p), NavPathStatus::Complete);
    EXPECT_TRUE(PassesBeyond(p, 2, false));
    // Destroying the object must give the lane back after one step, which also leaves the mesh
    // whole for the next shape.
    world.DestroyImmediate(o);
    world.Step(1, kDt);
    nav.CalculatePath(from, to, -1, p);
    EXPECT_TRUE(PassesBeyond(p, 7, true));
  }

  GameObject* blocker = world.CreateObject("crate");
  blocker->transform().SetPosition({10, 1, 8.5f});
  auto* obstacle = blocker->AddComponent<NavMeshObstacle>();
  obstacle->size = {1, 2, 3.4f};
  // This applies the carving without a world step, so the query right after it already sees the
  // closed lane and no tile is left waiting.
  nav.UpdateObstaclesNow();
  EXPECT_EQ(nav.pendingTileRebuilds(), 0u);
  ASSERT_EQ(nav.CalculatePath(from, to, -1, p), NavPathStatus::Complete);
  EXPECT_TRUE(PassesBeyond(p, 2, false));  // the long way, below
  EXPECT_FALSE(PassesBeyond(p, 7, true));

  // Off and on again within a frame rebuilds nothing.
  const uint64_t rebuilt = nav.tileRebuildCount();
  obstacle->SetEnabled(false);
  obstacle->SetEnabled(true);
  world.Step(1, kDt);
  EXPECT_EQ(nav.tileRebuildCount(), rebuilt);

  obstacle->SetEnabled(false);
  world.Step(1, kDt);
  ASSERT_EQ(nav.CalculatePath(from, to, -1, p), NavPathStatus::Complete);
  EXPECT_TRUE(PassesBeyond(p, 7, true));

  // A newly enabled obstacle carves at once; moving, it leaves the mesh whole until it has
  // rested.
  blocker->transform().SetPosition({8, 1, 8.5f});
  obstacle->SetEnabled(true);
  world.Step(1, kDt);
  nav.CalculatePath(from, to, -1, p);
  EXPECT_TRUE(PassesBeyond(p, 2, false));
  // The crate slides from x 8.2 to 9.8, 0.2 m a frame. Already in the first moving frame the hole
  // it carved while standing must be gone.
  for (int i = 1; i < 10; ++i) {
    blocker->transform().SetPosition({8 + 0.2f * static_cast<float>(i), 1, 8.5f});
    world.Step(1, kDt);
    nav.CalculatePath(from, to, -1, p);
    EXPECT_TRUE(PassesBeyond(p, 7, true)) << "frame " << i;
  }
  // 40 frames are 0.67 s without movement, enough for the crate to be carved again at its new
  // place.
  world.Step(40, kDt);  // over the half second of rest
  nav.CalculatePath(from, to, -1, p);
  EXPECT_TRUE(PassesBeyond(p, 2, false));
}

TEST_F(NavTest, WalkingAgentReplansWhenAnObstacleBlocksItsWayFarAhead) {
  // Two 50 m lanes in small tiles, so the blocked stretch lies many polygons down the path.
  engine::NavMeshGeometry g;
  g.AddBox({0, -0.2f, 0}, {60, 0, 10});
  g.AddBox({5, 0, 2}, {55, 2, 7});
  engine::NavMeshBuildSettings small;
  small.tileSize = 16;
  UseMesh(g, small);
  GameObject* blocker = world.CreateObject("crate");
  blocker->transform().SetPosition({45, 1, 8.5f});
  auto* obstacle = blocker->AddComponent<NavMeshObstacle>();
  obstacle->size = {1, 2, 3.4f};
  // Switched off before the first step, so the agent plans its first route through an open upper
  // lane.
  obstacle->SetEnabled(false);

  GameObject* o = Agent({2, 0, 5});
  auto* a = o->GetComponent<NavMeshAgent>();
  ASSERT_TRUE(a->SetDestination({58, 0, 5}));
  // A third of a second leaves the agent near x 2 while the crate waits at x 45, so the blockage
  // is far from the part of the path it is walking.
  world.Step(20, kDt);
  ASSERT_TRUE(PassesBeyond(a->path(), 7, true));

  obstacle->SetEnabled(true);
  // No new SetDestination is made: within three frames the mesh must be carved and the agent must
  // have changed its path by itself.
  world.Step(3, kDt);
  EXPECT_TRUE(PassesBeyond(a->path(), 2, false));
  // Starts at the floor's far edge, so any position on the floor lowers it. The agent itself
  // starts at z 5, and only the lower lane can bring the value below 2.2.
  float minZ = 10;
  EXPECT_TRUE(StepUntil(world, 30, [&] {
    minZ = std::min(minZ, o->transform().position().z);
    return a->remainingDistance() < 0.1f;
  }));
  EXPECT_LT(minZ, 2.2f);
  EXPECT_GT(o->transform().position().x, 57.5f);
}

TEST_F(NavTest, AgentKeepsToTheAreasOfItsMask) {
  // The short lane above the block is area 3; an agent without area 3 takes the long way.
  engine::NavMeshGeometry g;
  g.AddBox({0, -0.2f, 0}, {20, 0, 7});
  g.AddBox({0, -0.2f, 7}, {20, 0, 10}, 3);
  g.AddBox({6, 0, 2}, {14, 2, 7});
  UseMesh(g);
  struct Case {
    const char* name;
    int mask;
    bool above;
  };
  // A mask holds one bit for each area: area n is 1 << n, so 1 allows area 0 alone, area 3 would
  // need 8, and -1 has every bit set.
  const Case cases[] = {{"every area", -1, true}, {"area 0 only", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* o = Agent({2, 0, 5});
    auto* a = o->GetComponent<NavMeshAgent>();
    // The mask is set before the destination so that the first search already obeys it.
    a->areaMask = c.mask;
    ASSERT_TRUE(a->SetDestination({18, 0, 5}));
    world.Step(2, kDt);
    EXPECT_EQ(PassesBeyond(a->path(), 7, true), c.above);
    EXPECT_EQ(PassesBeyond(a->path(), 2, false), !c.above);
    // Both cases start at the same point, so the first agent has to go before the second is made.
    world.DestroyImmediate(o);
  }
}

// ---------------------------------------------------------------- scenes and sources

float gStepHeight = 0.3f;

// Reads gStepHeight each time the scene loads, so changing that variable between loads changes the
// geometry that is baked.
void BuildYard(engine::World& world, const engine::Scene&) {
  GameObject* ground = world.CreateObject("ground");
  auto* plane = ground->AddComponent<engine::NavMeshSource>();
  plane->shape = engine::NavMeshSourceShape::Plane;
  plane->size = {20, 0, 20};
  ground->transform().SetPosition({10, 0, 10});
  // A step the agent climbs, turned 30 degrees, and a ledge it cannot.
  GameObject* step = world.CreateObject("step");
  // Boxes are centred on their object, so half the height puts the underside on the ground and the
  // top at gStepHeight. The ledge at 0.6 with height 1.2 works the same way.
  step->transform().SetPosition({5, gStepHeight / 2, 15});
  step->transform().SetEulerAngles({0, 30, 0});
  step->AddComponent<engine::NavMeshSource>()->size = {3, gStepHeight, 3};
  GameObject* ledge = world.CreateObject("ledge");
  ledge->transform().SetPosition({15, 0.6f, 15});
  ledge->AddComponent<engine::NavMeshSource>()->size = {3, 1.2f, 3};
  // Switched off: not baked.
  GameObject* off = world.CreateObject("off");
  off->transform().SetPosition({10, 0, 5});
  // If it were baked, this box would rise 2 m above the ground around (10, 5) and stand on the
  // point that a later query must reach.
  off->AddComponent<engine::NavMeshSource>()->size = {2, 4, 2};
  off->SetActive(false);
}

TEST(NavScene, BakesSourcesOnLoadAndKeepsTheBakePerScene) {
  engine::World world;
  engine::NavigationWorld nav(world);
  world.RegisterScene("Yard", BuildYard);
  world.RegisterScene("Empty", [](engine::World&, const engine::Scene&) {});
  // The test leaves the global at 0.35, so it is set again here for the case where the tests run
  // more than once in a process.
  gStepHeight = 0.3f;

  world.LoadSceneNow("Yard");
  ASSERT_TRUE(nav.HasNavMesh());
  EXPECT_EQ(nav.bakeCount(), 1u);
  NavMeshPath p;
  struct Case {
    const char* name;
    Vec3 to;
    NavPathStatus status;
  };
  const Case cases[] = {
      {"across the ground", {18, 0, 3}, NavPathStatus::Complete},
      {"onto the step", {5, gStepHeight, 15}, NavPathStatus::Complete},
      {"onto the ledge", {15, 1.2f, 15}, NavPathStatus::Partial},
      {"where the inactive box is", {10, 0, 5}, NavPathStatus::Complete},
  };
  // The ledge's top is 1.2 m up with no way to climb it, so that query gets only as near as the
  // ground allows, while the low step is reached in full.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(nav.CalculatePath({2, 0, 2}, c.to, -1, p), c.status);
  }

  world.LoadSceneNow("Yard");  // same geometry: the cached bake
  // Having a mesh while the bake count stays at 1 is what shows that the stored bake was used.
  EXPECT_TRUE(nav.HasNavMesh());
  EXPECT_EQ(nav.bakeCount(), 1u);
  EXPECT_TRUE(nav.BakeLoadedScenes(/*rebake=*/true));
  EXPECT_EQ(nav.bakeCount(), 2u);

  world.LoadSceneNow("Empty");
  EXPECT_FALSE(nav.HasNavMesh());
  gStepHeight = 0.35f;  // the layout changed: baked again
  world.LoadSceneNow("Yard");
  EXPECT_EQ(nav.bakeCount(), 3u);
  // Three bakes have run but only one is stored: the new Yard layout replaced the old one, and the
  // Empty scene added nothing.
  EXPECT_EQ(nav.cachedBakeCount(), 1u);
}

TEST(NavScene, SourcesAndObstaclesComeFromLayouts) {
  engine::World world;
  engine::NavigationWorld nav(world);
  // Must run before Instantiate, which looks up the component types by the names in the JSON.
  engine::RegisterNavigationComponents();
  LogCapture log;
  auto j = engine::json::Json::parse(R"({"name": "floor", "position": [0, 0, 0],
    "components": [{"type": "NavMeshSource", "shape": "Plane", "size": [10, 0, 10]},
                   {"type": "NavMeshSource", "shape": "Mesh",
                    "vertices": [0, 0, 0, 0, 0, 1, 1, 0, 0], "indices": [0, 1, 2]},
                   {"type": "NavMeshSource", "shape": "Dome"},
                   {"type": "NavMeshObstacle", "shape": "Capsule", "radius": 0.4}]})");
  GameObject* o = engine::Instantiate(world, j);
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "unknown shape 'Dome'"));
  auto sources = o->GetComponents<engine::NavMeshSource>();
  // The source with the unknown shape is still added after its warning, so there are three and not
  // two.
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[1]->meshVertices.size(), 3u);
  engine::NavMeshGeometry g = engine::CollectNavMeshSources(world);
  // The plane gives 2 triangles, the mesh 1, and the source with the unknown shape 12, the count
  // of a box.
  EXPECT_EQ(g.triangleCount(), 2u + 1u + 12u);
  auto* obstacle = o->GetComponent<NavMeshObstacle>();
  ASSERT_NE(obstacle, nullptr);
  EXPECT_EQ(obstacle->shape, engine::NavObstacleShape::Capsule);
  EXPECT_FLOAT_EQ(obstacle->radius, 0.4f);
}

TEST(NavLifecycle, DestroyingThingsInAwkwardOrdersIsSafe) {
  engine::World world;
  // Held by pointer so that it can be destroyed and made again while the world and its agents live
  // on.
  auto nav = std::make_unique<engine::NavigationWorld>(world);
  ASSERT_TRUE(nav->SetNavMesh(engine::BakeNavMesh(navtest::WallAndGap())));
  std::vector<GameObject*> walkers;
  for (int i = 0; i < 4; ++i) {
    GameObject* o = world.CreateObject("walker");
    o->transform().SetPosition({2, 0, 1.5f + static_cast<float>(i)});
    o->AddComponent<NavMeshAgent>()->SetDestination({18, 0, 2});
    GameObject* c = world.CreateObject("crate");
    c->transform().SetPosition({5, 1, 1.5f + static_cast<float>(i)});
    c->AddComponent<NavMeshObstacle>()->size = {0.5f, 2, 0.5f};
    walkers.push_back(o);
  }
  world.Step(10, kDt);
  // Debug lines cover the mesh, the agents, their paths and the carving crates.
  struct Recorder : engine::NavDebugDraw {
    size_t lines = 0;
    bool finite = true;
    void DrawLine(const Vec3& a, const Vec3& b, uint32_t) override {
      ++lines;
      finite = finite && a.IsFinite() && b.IsFinite();
    }
  };
  Recorder all, none;
  nav->DrawDebug(all, {});
  // With all four switches off nothing may be drawn, even though the same scene gave over a
  // hundred lines just before.
  nav->DrawDebug(none, {false, false, false, false});
  EXPECT_GT(all.lines, 100u);
  EXPECT_TRUE(all.finite);
  EXPECT_EQ(none.lines, 0u);
  world.Destroy(walkers[0]);  // mid-walk
  // From here on walkers 0 and 1 must not be touched through the vector. The rest of the test uses
  // only 2 and 3.
  world.DestroyImmediate(walkers[1]);
  world.Step(10, kDt);
  nav->ClearNavMesh();  // the mesh goes away under walking agents
  world.Step(5, kDt);
  EXPECT_FALSE(walkers[2]->GetComponent<NavMeshAgent>()->isOnNavMesh());
  // A navigation made after the agents exist takes them on.
  nav.reset();
  // These steps run with agents and obstacles alive and no navigation at all.
  world.Step(5, kDt);
  nav = std::make_unique<engine::NavigationWorld>(world);
  ASSERT_TRUE(nav->SetNavMesh(engine::BakeNavMesh(navtest::WallAndGap())));
  auto* a = walkers[3]->GetComponent<NavMeshAgent>();
  // The agent was created under the earlier navigation, and it must accept a destination from the
  // new one before any step has run.
  EXPECT_TRUE(a->SetDestination({8, 0, 8}));
  world.Step(60, kDt);
  EXPECT_TRUE(a->hasPath());
  nav.reset();  // before the world, with live agents and obstacles
}

}  // namespace
