// Baking and queries: bake statuses, paths around walls and through gaps, area masks, islands,
// the "no path" cases, surface sampling, navmesh raycasts and a sweep against raw Detour.
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cmath>
#include <functional>
#include <memory>

#include "engine/nav/nav_fixture.h"
#include "engine/nav/prison_layout.h"

namespace {

using engine::LogCapture;
using engine::LogLevel;
using engine::NavBakeStatus;
using engine::NavMeshBuildSettings;
using engine::NavMeshGeometry;
using engine::NavMeshHit;
using engine::NavMeshPath;
using engine::NavPathStatus;
using engine::Vec3;
using navtest::NavTest;

// Bakes small box layouts and puts path, sampling and raycast queries to the result, checking both
// the answers and the warnings logged on the way. Most tests run a table of cases, and where
// warnings matter a log capture is opened just before the calls under test so that it holds only
// their messages. Expected positions follow from the layouts: walkable edges lie the agent radius,
// 0.3 m, inside rims and walls. The last test runs the same searches directly on Detour and
// compares the results corner by corner.
TEST(NavBake, ReportsWhatIsWrong) {
  auto floor = [] {
    NavMeshGeometry g;
    g.AddBox({0, -0.2f, 0}, {10, 0, 10});
    return g;
  };
  struct Case {
    const char* name;
    // Each case gets a good floor and default settings and spoils just one thing, so the reported
    // status can be traced to that edit.
    std::function<void(NavMeshGeometry&, NavMeshBuildSettings&)> edit;
    NavBakeStatus status;
    const char* message;  // in the warning and the error
  };
  const Case cases[] = {
      {"floor", [](auto&, auto&) {}, NavBakeStatus::Ok, ""},
      {"single tile", [](auto&, auto& s) { s.tileSize = 0; }, NavBakeStatus::Ok, ""},
      {"no triangles", [](auto& g, auto&) { g = {}; }, NavBakeStatus::EmptyGeometry, "no usable"},
      {"ragged indices", [](auto& g, auto&) { g.indices.pop_back(); }, NavBakeStatus::BadGeometry,
       "whole number"},
      {"index out of range", [](auto& g, auto&) { g.indices[4] = 999; }, NavBakeStatus::BadGeometry,
       "uses vertex 999"},
      {"area out of range", [](auto& g, auto&) { g.areas.assign(g.triangleCount(), 40); },
       NavBakeStatus::BadGeometry, "has area 40"},
      {"only steep faces",
       [](auto& g, auto& s) {
         s.agentMaxSlope = 0;
         // Drops the floor first, since its flat top would still bake. What remains is one upright
         // face in the plane x = 0.
         g = {};
         g.AddQuad({0, 0, 0}, {0, 5, 0}, {0, 5, 5}, {0, 0, 5});
       },
       NavBakeStatus::EmptyGeometry, ""},
      {"negative radius", [](auto&, auto& s) { s.agentRadius = -1; }, NavBakeStatus::BadSettings,
       "agentRadius"},
      {"vertical slope", [](auto&, auto& s) { s.agentMaxSlope = 90; }, NavBakeStatus::BadSettings,
       "agentMaxSlope"},
      {"zero cells", [](auto&, auto& s) { s.cellSize = 0; }, NavBakeStatus::BadSettings,
       "cellSize"},
      {"NaN height", [](auto&, auto& s) { s.agentHeight = NAN; }, NavBakeStatus::BadSettings,
       "agentHeight"},
      {"tiny tiles", [](auto&, auto& s) { s.tileSize = 3; }, NavBakeStatus::BadSettings,
       "tileSize"},
      {"too many tiles",
       [](auto& g, auto& s) {
         // The settings are acceptable in themselves here. It is the 3000 m extent divided into
         // such small tiles that makes the bake too large.
         g.AddBox({0, -1, 0}, {3000, 0, 3000});
         s.tileSize = 8;
         s.cellSize = 0.1f;
       },
       NavBakeStatus::TooLarge, "tiles"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The floor is built anew for every case, because the edits change the geometry in place.
    NavMeshGeometry g = floor();
    NavMeshBuildSettings s;
    c.edit(g, s);
    LogCapture log;
    engine::NavMeshData d = engine::BakeNavMesh(g, s);
    EXPECT_EQ(d.status, c.status) << d.error;
    if (c.status == NavBakeStatus::Ok) {
      EXPECT_GT(d.polygonCount(), 0);
      // A good bake must be silent as well as successful.
      EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
    } else {
      // The same text has to reach the caller in the data and the reader of the log.
      EXPECT_NE(d.error.find(c.message), std::string::npos) << d.error;
      EXPECT_TRUE(log.Contains(LogLevel::Warning, c.message));
    }
  }
}

TEST(NavBake, SkipsDegenerateTrianglesAndKeepsTheRest) {
  NavMeshGeometry g;
  g.AddBox({0, -0.2f, 0}, {10, 0, 10});
  // Two of the corners are the same point, so the triangle collapses into a line.
  g.AddTriangle({1, 0, 1}, {1, 0, 1}, {2, 0, 2});    // no area
  g.AddTriangle({1, NAN, 1}, {1, 0, 2}, {2, 0, 2});  // not finite
  LogCapture log;
  engine::NavMeshData d = engine::BakeNavMesh(g);
  ASSERT_TRUE(d.ok()) << d.error;
  // Bad triangles are dropped and counted while the bake succeeds, unlike a bad index, which fails
  // the whole bake.
  EXPECT_EQ(d.skippedTriangles(), 2u);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "skipped 2"));
}

TEST_F(NavTest, PathGoesAroundTheWallThroughTheGap) {
  UseMesh(navtest::WallAndGap());
  const Vec3 from{5, 0, 2}, to{15, 0, 2};
  NavMeshPath p;
  ASSERT_EQ(nav.CalculatePath(from, to, engine::kNavAllAreas, p), NavPathStatus::Complete);
  ASSERT_GE(p.corners.size(), 4u);  // start, both ends of the wall, target
  EXPECT_LT(Distance(p.corners.front(), from), 0.05f);
  EXPECT_LT(Distance(p.corners.back(), to), 0.05f);
  // Every segment that crosses the wall's line does so in the gap, clear of the wall's end.
  for (size_t i = 1; i < p.corners.size(); ++i) {
    const Vec3 a = p.corners[i - 1], b = p.corners[i];
    // A product of zero or more means both ends are on the same side of x = 10 or one touches it.
    // Skipping those also keeps b.x - a.x away from zero in the division below.
    if ((a.x - 10) * (b.x - 10) >= 0) continue;
    // The fraction along the segment where x reaches 10. From (9.5, 7.3) to (10.5, 7.3) it is 0.5
    // and the crossing lies at z 7.3, above the limit of 7.2.
    float t = (10 - a.x) / (b.x - a.x);
    EXPECT_GT(a.z + (b.z - a.z) * t, 7.2f) << "segment " << i << " cuts through the wall";
  }
  for (const Vec3& c : p.corners)
    EXPECT_NEAR(c.y, 0, 0.15f);
  // It hugs the wall's end (radius 0.3) rather than wandering.
  EXPECT_LT(p.Length(), 2 * std::hypot(5.0f, 5.3f) + 0.5f);
}

TEST_F(NavTest, AreaMaskDecidesWhetherTheGapCanBeUsed) {
  // The floor of the gap (z 7..10) is area 3; the rest is area 0.
  NavMeshGeometry g;
  g.AddBox({0, -0.2f, 0}, {20, 0, 7});
  g.AddBox({9.8f, 0, 0}, {10.2f, 2, 7});
  // Taken before the area 3 box is added, so before - 1 is the last triangle that got the default
  // area.
  const size_t before = g.triangleCount();
  g.AddBox({0, -0.2f, 7}, {20, 0, 10}, 3);
  // There must be one area for each triangle, also for those added without naming one.
  ASSERT_EQ(g.areas.size(), g.triangleCount());
  EXPECT_EQ(g.areas[before - 1], 0);
  UseMesh(g);
  struct Case {
    const char* name;
    int mask;
    NavPathStatus status;
  };
  // The gap needs bit 3, value 8. The mask 0b1001 has it, while 5 is 0b0101 and allows areas 0 and
  // 2 only, so the route stops short of the wall.
  const Case cases[] = {
      {"every area", engine::kNavAllAreas, NavPathStatus::Complete},
      {"areas 0 and 3", 0b1001, NavPathStatus::Complete},
      {"area 0 only", 0b0001, NavPathStatus::Partial},
      {"areas 0 and 2 (the game's mask 5)", 5, NavPathStatus::Partial},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavMeshPath p;
    EXPECT_EQ(nav.CalculatePath({5, 0, 2}, {15, 0, 2}, c.mask, p), c.status);
    if (c.status == NavPathStatus::Partial) {
      // A partial path must end on the starting side. One that ended beyond x 10 would have
      // crossed ground the mask forbids.
      EXPECT_LT(p.corners.back().x, 10);
    }
  }
}

TEST_F(NavTest, AreaCostsSteerWithoutForbidding) {
  // The short lane above the block is area 3.
  NavMeshGeometry g;
  g.AddBox({0, -0.2f, 0}, {20, 0, 7});
  g.AddBox({0, -0.2f, 7}, {20, 0, 10}, 3);
  g.AddBox({6, 0, 2}, {14, 2, 7});
  UseMesh(g);
  NavMeshPath p;
  nav.CalculatePath({2, 0, 5}, {18, 0, 5}, engine::kNavAllAreas, p);
  EXPECT_TRUE(navtest::PassesBeyond(p, 7, true));
  // The upper route is about 17 m and the lower about 18 m. With a cost of 5, the 8 m along the
  // block count as 40 by themselves, so the lower route wins although the upper one is still
  // allowed.
  nav.SetAreaCost(3, 5);
  EXPECT_EQ(nav.GetAreaCost(3), 5);
  EXPECT_EQ(nav.CalculatePath({2, 0, 5}, {18, 0, 5}, engine::kNavAllAreas, p),
            NavPathStatus::Complete);
  EXPECT_TRUE(navtest::PassesBeyond(p, 2, false));
  LogCapture log;
  nav.SetAreaCost(3, 0.5f);  // below 1 would let A* overshoot
  // The refused value must leave the earlier cost of 5 in place, not reset it.
  EXPECT_EQ(nav.GetAreaCost(3), 5);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "SetAreaCost"));
}

TEST_F(NavTest, UnreachableIslandGivesAPartialPathToTheNearestPoint) {
  UseMesh(navtest::WallAndGap());
  NavMeshPath p;
  LogCapture log;
  EXPECT_EQ(nav.CalculatePath({2, 0, 2}, {32, 0, 2}, engine::kNavAllAreas, p),
            NavPathStatus::Partial);
  ASSERT_FALSE(p.corners.empty());
  // It ends at the east edge of the main floor, as near the island as the floor reaches.
  EXPECT_NEAR(p.corners.back().x, 19.7f, 0.25f);
  EXPECT_NEAR(p.corners.back().z, 2, 0.5f);
  // An unreachable target on the mesh is an ordinary answer and logs nothing, unlike a target off
  // the mesh.
  EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
  // The static call returns true for a partial path too, so callers who need to arrive must look
  // at the path's status. It finds this navigation through the world that the fixture made
  // current.
  EXPECT_TRUE(engine::NavMesh::CalculatePath({2, 0, 2}, {32, 0, 2}, -1, p));
}

TEST(NavNoPath, EachCaseIsInvalidWithAWarning) {
  struct Case {
    const char* name;
    bool withMesh;
    Vec3 from, to;
    int mask;
    const char* warning;
  };
  // The start at y 8 is directly over the floor, so it fails on height alone. The mask 0 allows no
  // area and is refused as input before any route is looked for.
  const Case cases[] = {
      {"no navmesh", false, {5, 0, 2}, {15, 0, 2}, -1, "no navmesh"},
      {"start off the mesh", true, {5, 0, 40}, {15, 0, 2}, -1, "start"},
      {"start high above", true, {5, 8, 2}, {15, 0, 2}, -1, "start"},
      {"target off the mesh", true, {5, 0, 2}, {60, 0, 60}, -1, "target"},
      {"not a number", true, {NAN, 0, 2}, {15, 0, 2}, -1, "bad input"},
      {"empty area mask", true, {5, 0, 2}, {15, 0, 2}, 0, "bad input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own world instead of the fixture's, because the first one must run with no
    // mesh set.
    engine::World world;
    engine::NavigationWorld nav(world);
    if (c.withMesh) {
      ASSERT_TRUE(nav.SetNavMesh(engine::BakeNavMesh(navtest::WallAndGap())));
    }
    LogCapture log;
    NavMeshPath p;
    // Filled with a stale corner so that the check below proves the failed query cleared the path.
    p.corners = {{1, 1, 1}};
    EXPECT_EQ(nav.CalculatePath(c.from, c.to, c.mask, p), NavPathStatus::Invalid);
    EXPECT_TRUE(p.corners.empty());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, c.warning));
  }
}

TEST(NavNoPath, RepeatedBadQueriesDoNotFloodTheLog) {
  engine::World world;
  engine::NavigationWorld nav(world);
  LogCapture log;
  NavMeshPath p;
  // All 250 calls fail for the same reason, and those after the 100th add no further line.
  for (int i = 0; i < 250; ++i)
    nav.CalculatePath({0, 0, 0}, {1, 0, 1}, -1, p);
  EXPECT_EQ(log.Count(LogLevel::Warning, "no navmesh"), 3u);  // the 1st, 10th and 100th
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "(100 times)"));
}

TEST(NavNoPath, StaticFacadeWithoutNavigationSaysSo) {
  engine::World world;
  // The static calls go through the current world. Here there is one, but no navigation was made
  // for it.
  world.MakeCurrent();
  LogCapture log;
  NavMeshPath p;
  EXPECT_FALSE(engine::NavMesh::CalculatePath({0, 0, 0}, {1, 0, 1}, -1, p));
  EXPECT_EQ(p.status, NavPathStatus::Invalid);
  NavMeshHit hit;
  EXPECT_FALSE(engine::NavMesh::SamplePosition({0, 0, 0}, hit, 1, -1));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "no navigation"));
  // Area names can be looked up without any navigation, and an unknown name gives -1, not an area
  // that could be used.
  EXPECT_EQ(engine::NavMesh::GetAreaFromName("Jump"), 2);
  EXPECT_EQ(engine::NavMesh::GetAreaFromName("Lava"), -1);
}

TEST_F(NavTest, SamplePositionFindsTheNearestSurfacePoint) {
  UseMesh(navtest::WallAndGap());
  struct Case {
    const char* name;
    Vec3 point;
    float maxDistance;
    bool found;
    Vec3 expected;
  };
  // The wall reaches 0.2 m either side of x 10 and the agent radius adds 0.3, so the nearest
  // points are x 9.5 and 10.5. Beside the floor the edge is at 0.3, which is 0.8 m from x -0.5 and
  // within the 1.5 allowed.
  const Case cases[] = {
      {"above the floor", {4, 0.5f, 4}, 1, true, {4, 0, 4}},
      {"inside the wall", {10, 0, 3}, 1, true, {9.5f, 0, 3}},
      {"beside the floor", {-0.5f, 0, 5}, 1.5f, true, {0.3f, 0, 5}},
      {"too far below", {4, -3, 4}, 1, false, {}},
      {"far away", {50, 0, 50}, 5, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavMeshHit hit;
    ASSERT_EQ(nav.SamplePosition(c.point, hit, c.maxDistance, -1), c.found);
    EXPECT_EQ(hit.hit, c.found);
    // Without a find only the flag is checked, and the other fields of the hit are not compared.
    if (!c.found) continue;
    // Edges sit the agent radius in from walls and rims, give or take a voxel and the outline
    // simplification. Inside the wall either side is as near.
    if (c.point.x == 10) {
      EXPECT_NEAR(std::fabs(hit.position.x - 10), 0.5f, 0.2f);
    } else {
      EXPECT_NEAR(hit.position.x, c.expected.x, 0.2f);
    }
    EXPECT_NEAR(hit.position.z, c.expected.z, 0.12f);
    EXPECT_NEAR(hit.position.y, 0, 0.15f);
    // The reported distance is measured from the query point to the returned position, so it must
    // agree with the two.
    EXPECT_NEAR(hit.distance, Distance(hit.position, c.point), 1e-4f);
    // The hit reports its area as a mask bit, so area 0 reads as 1 << 0 = 1.
    EXPECT_EQ(hit.mask, 1);
  }
}

TEST_F(NavTest, RaycastStopsAtTheEdgeOfTheMesh) {
  UseMesh(navtest::WallAndGap());
  struct Case {
    const char* name;
    Vec3 from, to;
    bool blocked;
    float stopX;
  };
  // The stops are the wall's face less the radius, 9.8 - 0.3 = 9.5, and the floor's rim less the
  // radius, 20 - 0.3 = 19.7. The free ray ends at its own target, x 15.
  const Case cases[] = {
      {"into the wall", {5, 0, 2}, {15, 0, 2}, true, 9.5f},
      {"through the gap", {5, 0, 8.5f}, {15, 0, 8.5f}, false, 15},
      {"off the floor", {15, 0, 5}, {25, 0, 5}, true, 19.7f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavMeshHit hit;
    // True means that something was in the way, so a clear line returns false.
    EXPECT_EQ(nav.Raycast(c.from, c.to, hit, -1), c.blocked);
    EXPECT_EQ(hit.hit, c.blocked);
    EXPECT_NEAR(hit.position.x, c.stopX, 0.2f);
    if (c.blocked) {
      // Both edges that are hit run along z, so the normal points along x. Its sign is left open.
      EXPECT_NEAR(std::fabs(hit.normal.x), 1, 0.05f);
    }
  }
}

// Our query and raw Detour on the very same mesh, pair by pair: identical corners.
TEST_F(NavTest, PathsMatchRawDetourOnAPrison) {
  UseMesh(navtest::PrisonLayout());
  const dtNavMesh* mesh = nav.detourNavMesh();
  ASSERT_NE(mesh, nullptr);
  std::unique_ptr<dtNavMeshQuery, void (*)(dtNavMeshQuery*)> q(dtAllocNavMeshQuery(),
                                                               dtFreeNavMeshQuery);
  // The node limit comes from the same definition that our query uses, since a different limit
  // could end a long search at another polygon.
  ASSERT_TRUE(dtStatusSucceed(q->init(mesh, nav.def().maxSearchNodes)));
  dtQueryFilter filter;
  const float ext[3] = {1, 2, 1};
  // Static so that the lambda can use it without a capture. Detour takes a plain function pointer,
  // and a lambda that captures does not convert to one.
  static uint32_t seed = 12345;
  // The initialiser above runs only once in a process, so this line gives a repeated run the same
  // pairs.
  seed = 12345;
  auto frand = []() -> float {
    seed = seed * 1664525u + 1013904223u;
    // Dropping 8 bits leaves a 24-bit number, which a float holds exactly, and dividing by 2^24
    // gives a value from 0 up to but not including 1.
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  // Both buffers follow the limits in the navigation's definition, so a long path would be cut at
  // the same length on both sides.
  std::vector<dtPolyRef> polys(static_cast<size_t>(nav.def().maxPathPolygons));
  std::vector<float> straight(static_cast<size_t>(nav.def().maxPathCorners) * 3);
  int complete = 0;
  for (int i = 0; i < 300; ++i) {
    float a[3], b[3];
    dtPolyRef ra, rb;
    ASSERT_TRUE(dtStatusSucceed(q->findRandomPoint(&filter, frand, &ra, a)));
    ASSERT_TRUE(dtStatusSucceed(q->findRandomPoint(&filter, frand, &rb, b)));
    // Raw Detour, the textbook way.
    dtPolyRef sref, eref;
    float spt[3], ept[3];
    q->findNearestPoly(a, ext, &filter, &sref, spt);
    q->findNearestPoly(b, ext, &filter, &eref, ept);
    int np = 0, nc = 0;
    dtStatus st = q->findPath(sref, eref, spt, ept, &filter, polys.data(), &np,
                              static_cast<int>(polys.size()));
    // A path is also partial when its last polygon is not the target's, so both signs are checked.
    const bool partial = dtStatusDetail(st, DT_PARTIAL_RESULT) || polys[np - 1] != eref;
    float goal[3] = {ept[0], ept[1], ept[2]};
    // The goal is moved to the nearest point of the last polygon reached. Otherwise the straight
    // path would be asked to end outside its corridor.
    if (partial) q->closestPointOnPoly(polys[np - 1], ept, goal, nullptr);
    q->findStraightPath(spt, goal, polys.data(), np, straight.data(), nullptr, nullptr, &nc,
                        nav.def().maxPathCorners);

    NavMeshPath ours;
    NavPathStatus s = nav.CalculatePath({a[0], a[1], a[2]}, {b[0], b[1], b[2]}, -1, ours);
    SCOPED_TRACE("pair " + std::to_string(i));
    ASSERT_EQ(s, partial ? NavPathStatus::Partial : NavPathStatus::Complete);
    // Must stop the test on a mismatch, because the loop below indexes both lists up to nc.
    ASSERT_EQ(ours.corners.size(), static_cast<size_t>(nc));
    for (int k = 0; k < nc; ++k) {
      // Compared for exact equality: the same steps on the same mesh give the same floats, so any
      // difference means that the two searches diverged.
      EXPECT_EQ(ours.corners[static_cast<size_t>(k)].x, straight[static_cast<size_t>(k) * 3]);
      EXPECT_EQ(ours.corners[static_cast<size_t>(k)].y, straight[static_cast<size_t>(k) * 3 + 1]);
      EXPECT_EQ(ours.corners[static_cast<size_t>(k)].z, straight[static_cast<size_t>(k) * 3 + 2]);
    }
    complete += !partial;
  }
  // The prison is one connected surface, so nearly every pair is reachable.
  EXPECT_GT(complete, 280);
}

}  // namespace
