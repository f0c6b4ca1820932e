// The walker, the route and the climb mover built from a scene layout by class name.
#include <engine/prefab.h>

#include "humanoid/player/TransformPathMaker.h"
#include "npc_fixture.h"

namespace npctest {
namespace {

using engine::json::Json;

TEST_F(NpcTest, LayoutsBuildTheWalkerTheRouteAndTheClimbMover) {
  // Must run before the first Instantiate, which looks up components by their type string.
  Zerezevo_Zezezo::Player::RegisterComponentTypes();
  engine::GameObject* route = engine::Instantiate(world, Json::parse(R"({
    "name": "Route", "components": [{"type": "WaypointGroup"}],
    "children": [{"name": "P1", "position": [2, 0, 0]}, {"name": "P2", "position": [2, 0, 2]}]})"));
  // Sets one field inside targetingAi. The checks below expect 7 for it and the default 13 for its
  // neighbour, so a partial object must not reset the rest.
  engine::GameObject* npc = engine::Instantiate(world, Json::parse(R"({
    "name": "Npc", "components": [{"type": "NpcBehaviour", "aiType": 0, "agentRotationSpeed": 8,
                                   "targetingAi": {"distanceToShoot": 7}}]})"));
  ASSERT_NE(route, nullptr);
  ASSERT_NE(npc, nullptr);
  auto* walker = npc->GetComponent<NpcBehaviour>();
  ASSERT_NE(walker, nullptr);
  EXPECT_EQ(walker->aiType, AITarget::Idle);
  EXPECT_EQ(walker->agentRotationSpeed, 8);
  EXPECT_EQ(walker->targetingAi.distanceToShoot, 7);
  EXPECT_EQ(walker->targetingAi.wasShootingLostDistance, 13);  // kept
  // The group collects its children when it starts, not when it is built, so the count is read
  // after one step.
  world.Step(1, kDt);
  // Children without a Waypoint get one.
  EXPECT_EQ(route->GetComponent<WaypointGroup>()->waypoints.size(), 2u);

  struct Case {
    const char* name;
    const char* entry;
    bool applied;
  };
  // Points are a flat list of x, y, z: nine numbers make three points, the last being (0, 3, 1).
  // The second row has six numbers, so only two points, though its pointsTime is complete.
  const Case cases[] = {
      {"three points and rates",
       R"({"type": "TransformPathMaker", "points": [0,1,0, 0,2,1, 0,3,1], "pointsTime": [4,5,6]})",
       true},
      {"a point short", R"({"type": "TransformPathMaker", "points": [0,1,0, 0,2,1],
                           "pointsTime": [4,5,6]})",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::LogCapture log;
    Json body = Json::parse(R"({"name": "Body", "components": []})");
    // The mover is the only component on a bare object, so the entry is read without a character
    // around it.
    body["components"].push_back(Json::parse(c.entry));
    engine::GameObject* o = engine::Instantiate(world, body);
    ASSERT_NE(o, nullptr);
    auto* mover = o->GetComponent<TransformPathMaker>();
    ASSERT_NE(mover, nullptr);
    // In the short case pointsTime is dropped too, although it has all three values: the entry
    // applies as a whole or leaves the defaults.
    EXPECT_EQ(mover->pointsTime[2] == 6, c.applied);
    EXPECT_EQ(mover->points[2].y == 3, c.applied);
    // No step runs after Instantiate, so the warning has to come from reading the entry, and a
    // complete entry must not raise it.
    EXPECT_EQ(log.Contains(engine::LogLevel::Warning, "points need 3 entries"), !c.applied);
  }
}

}  // namespace
}  // namespace npctest
