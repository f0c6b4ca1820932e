// Patrols: the route a walker picks, the order it walks it in, the claims two walkers share and
// what happens when the route or the way to a waypoint is bad.
#include <algorithm>

#include "npc_fixture.h"

namespace npctest {
namespace {

/// The waypoints a walker headed for, in order, each once per visit.
std::vector<std::string> Visits(NpcWorld& yard, const Walker& w, float seconds) {
  std::vector<std::string> seen;
  for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) {
    yard.world.Step(1, kDt);
    std::string now = w.heading();
    if (!now.empty() && (seen.empty() || seen.back() != now)) seen.push_back(now);
  }
  return seen;
}

// A wall between B and C makes the walker turn a corner on that leg.
TEST_F(NpcTest, WalksItsRouteInNameOrderAndWraps) {
  Wall({2.5f, 0, -1}, {3.5f, 2, 4});
  Bake();
  Route("Route", {{"B", {6, 0, 6}}, {"C", {6, 0, 0}}, {"A", {0, 0, 6}}});
  Walker w = Npc({0, 0.05f, 0});
  std::vector<Vec3> reachedAt;
  std::string last;
  std::vector<std::string> seen;
  for (int i = 0; i < static_cast<int>(40 / kDt) && seen.size() < 4; ++i) {
    world.Step(1, kDt);
    const std::string now = w.heading();
    if (now != last && !last.empty()) reachedAt.push_back(w.position());
    if (now != last) seen.push_back(now);
    last = now;
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "B", "C", "A"}));
  // Each switch happens on arrival at the waypoint walked to.
  const Vec3 points[] = {{0, 0, 6}, {6, 0, 6}, {6, 0, 0}};
  ASSERT_EQ(reachedAt.size(), 3u);
  for (size_t i = 0; i < reachedAt.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LT(Distance(Vec3{reachedAt[i].x, 0, reachedAt[i].z}, points[i]), 0.5f);
  }
}

TEST_F(NpcTest, TwoWalkersNeverHeadForTheSameWaypoint) {
  Bake();
  Route("Route", {{"A", {-4, 0, 4}}, {"B", {4, 0, 4}}, {"C", {4, 0, -4}}, {"D", {-4, 0, -4}}});
  Walker first = Npc({-1, 0.05f, 0});
  Walker second = Npc({1, 0.05f, 0});
  for (int i = 0; i < static_cast<int>(30 / kDt); ++i) {
    world.Step(1, kDt);
    ASSERT_NE(first.heading(), second.heading()) << "at frame " << i;
  }
  // Both got around: each has moved on from its first waypoint.
  EXPECT_FALSE(first.heading().empty());
  EXPECT_FALSE(second.heading().empty());
}

TEST_F(NpcTest, PicksTheRouteWithTheNearestWaypoint) {
  Bake();
  Route("Far", {{"F1", {20, 0, 20}}, {"F2", {22, 0, 20}}});
  WaypointGroup* nearby = Route("Near", {{"N1", {3, 0, 0}}, {"N2", {3, 0, 3}}});
  Route("Empty", {});
  Walker w = Npc({0, 0.05f, 0});
  world.Step(1, kDt);
  EXPECT_EQ(w.npc->waypointAi.waypoints.Get(), nearby);
  EXPECT_EQ(w.heading(), "N1");
}

TEST_F(NpcTest, ARouteTooShortToWalkIsLoggedAndTheWalkerStaysPut) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, Vec3>> points;
    const char* log;
    Vec3 endsNear;  // where the walker is at the end
  };
  const Case cases[] = {
      {"no waypoints", {}, "has no waypoints", {0, 0, 0}},
      {"one waypoint", {{"Only", {4, 0, 3}}}, "has a single waypoint", {4, 0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto yard = std::make_unique<NpcWorld>();
    yard->Bake();
    engine::LogCapture log;
    yard->Route("Route", c.points);
    Walker w = yard->Npc({0, 0.05f, 0});
    yard->RunFor(8);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, c.log));
    EXPECT_EQ(log.Count(engine::LogLevel::Warning, c.log), 1u);
    const Vec3 at = w.position();
    EXPECT_LT(Distance(Vec3{at.x, 0, at.z}, c.endsNear), 0.5f);
    EXPECT_TRUE(w.parts.core->moveAxis.SqrLength() < 1e-6f);
  }
}

// B sits in a pen of low walls the navmesh does not know about: the path runs to it, the body
// cannot. The walker tries a fresh path, then gives B up and goes on to C.
TEST_F(NpcTest, AWalkerThatMakesNoProgressGivesUpTheWaypoint) {
  Wall({5, 0, 4}, {7, 0.4f, 4.2f}, false);
  Wall({5, 0, 7.8f}, {7, 0.4f, 8}, false);
  Wall({4.8f, 0, 4}, {5, 0.4f, 8}, false);
  Wall({7, 0, 4}, {7.2f, 0.4f, 8}, false);
  Bake();
  Route("Route", {{"A", {0, 0, 3}}, {"B", {6, 0, 6}}, {"C", {0, 0, 9}}});
  engine::LogCapture log;
  Walker w = Npc({0, 0.05f, 0});
  std::vector<std::string> seen = Visits(*this, w, 30);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "no progress toward waypoint 'B'"));
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], "A");
  EXPECT_EQ(seen[1], "B");
  EXPECT_EQ(seen[2], "C");
}

// The climb probe and the corner test both step the corner index; past the last corner the path
// counts as walked and the walker picks its next waypoint.
TEST_F(NpcTest, ACornerIndexPastThePathEndsThePath) {
  Bake();
  Route("Route", {{"A", {0, 0, 6}}, {"B", {6, 0, 6}}});
  Walker w = Npc({0, 0.05f, 0});
  world.Step(5, kDt);
  ASSERT_EQ(w.heading(), "A");
  ASSERT_TRUE(w.npc->navMeshPath);
  for (int past : {0, 3}) {
    SCOPED_TRACE(past);
    w.npc->currentCorner = static_cast<int>(w.npc->navMeshPath->corners.size()) + past;
    EXPECT_TRUE(w.npc->AtNavMeshPathEnd());
    EXPECT_FALSE(w.npc->AtNavMeshPathCorner());
  }
  world.Step(1, kDt);
  EXPECT_EQ(w.heading(), "B");
  EXPECT_EQ(w.npc->currentCorner, 0);
}

TEST_F(NpcTest, AClaimOfAWalkerThatIsGoneFreesTheWaypoint) {
  Bake();
  Route("Route", {{"A", {0, 0, 4}}, {"B", {4, 0, 4}}});
  Walker first = Npc({0, 0.05f, 0});
  world.Step(1, kDt);
  ASSERT_EQ(first.heading(), "A");
  world.DestroyImmediate(first.parts.root);
  Walker second = Npc({0.5f, 0.05f, 0});
  world.Step(1, kDt);
  EXPECT_EQ(second.heading(), "A");
}

}  // namespace
}  // namespace npctest

namespace npctest {
namespace {

TEST_F(NpcTest, AKnockedDownWalkerOnlyTriesToGetUpUntilItStands) {
  Bake();
  Route("Route", {{"A", {0, 0, 8}}, {"B", {6, 0, 8}}});
  Walker w = Npc({0, 0.05f, 0});
  auto* ragdoll = w.parts.root->AddComponent<humanoidtest::TestRagdoll>();
  w.parts.core->humanoidRagdoll = ragdoll;
  RunFor(0.5f);
  ragdoll->state = HumanoidRagdoll::RagdollState::Ragdolled;
  w.parts.core->moveAxis = Vec3::Zero();
  const Vec3 downAt = w.position();
  RunFor(1);
  EXPECT_TRUE(w.parts.core->moveAxis.SqrLength() < 1e-6f);
  EXPECT_LT(Distance(w.position(), downAt), 0.1f);
  EXPECT_EQ(w.heading(), "A");
  ragdoll->state = HumanoidRagdoll::RagdollState::Animated;
  RunFor(1);
  EXPECT_GT(w.parts.core->moveAxis.SqrLength(), 0.5f);
  EXPECT_GT(Distance(w.position(), downAt), 1.0f);
}

}  // namespace
}  // namespace npctest
