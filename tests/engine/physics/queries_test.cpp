// Ray casts, sphere casts and overlaps: layer masks, triggers, ordering and fixed buffers.
#include <algorithm>
#include <cmath>

#include "engine/physics/physics_fixture.h"

namespace physicstest {
namespace {

using engine::Collider;
using engine::GameObject;
using engine::LayerMask;
using engine::QueryTriggerInteraction;
using engine::RaycastHit;
namespace layers = engine::layers;

// Sends rays, swept spheres, overlap shapes and line segments through a small row of boxes and
// checks which colliders answer, at what distance and in what order. QueryTest's constructor
// builds the row afresh for each test, and the tables then vary mask, reach and trigger handling
// against it. The boxes have no mass and so no Rigidbody: nothing moves, and those tests query
// without stepping the world. The mesh test uses the bare PhysicsTest fixture instead, because it
// needs an otherwise empty world and does step it.
constexpr QueryTriggerInteraction kGlobal = QueryTriggerInteraction::UseGlobal;
constexpr QueryTriggerInteraction kIgnore = QueryTriggerInteraction::Ignore;
constexpr QueryTriggerInteraction kCollide = QueryTriggerInteraction::Collide;

// Along +x at y 0.5: Hidden (Ignore Raycast) face at 1.25, Zone (trigger) at 2.5, Crate at
// 4.5, Barrel (Water) at 7.5; the ground's top is at y 0.
class QueryTest : public PhysicsTest {
 protected:
  // A near face is the centre less half the size: 5 - 0.5 = 4.5 for Crate, 1.5 - 0.25 = 1.25 for
  // Hidden. Moving or resizing a box changes the distances expected throughout the tests below.
  QueryTest() {
    Ground()->SetLayer(layers::Ground);
    Box("Hidden", {1.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f})->SetLayer(layers::IgnoreRaycast);
    Box("Zone", {3, 0.5f, 0}, {1, 1, 1})->GetComponent<Collider>()->SetIsTrigger(true);
    Box("Crate", {5, 0.5f, 0}, {1, 1, 1});
    Box("Barrel", {8, 0.5f, 0}, {1, 1, 1})->SetLayer(layers::Water);
  }
  // Sorted so that the comparison does not depend on the order in which an overlap reports
  // colliders; expected lists must therefore be alphabetical. Duplicates are kept, so a collider
  // listed twice would fail.
  static std::vector<std::string> Names(const std::vector<Collider*>& found) {
    std::vector<std::string> names;
    for (Collider* c : found)
      names.push_back(c->gameObject().name());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Starting at x 0 makes a hit's x coordinate equal to its distance along the ray.
  static constexpr Vec3 kFrom{0, 0.5f, 0};
  static constexpr Vec3 kAlongX{1, 0, 0};
};

TEST_F(QueryTest, RaycastFindsTheNearestColliderItMayHit) {
  struct Case {
    const char* name;
    float maxDistance;
    uint32_t mask;
    QueryTriggerInteraction triggers;
    // Matters only where triggers is kGlobal. With this off, kGlobal passes Zone and finds Crate,
    // while kCollide still finds Zone.
    bool globalTriggers;
    const char* expected;  // null: no hit
    float distance;
  };
  // In the "too short" case Hidden's face at 1.25 is within the reach of 2, but the default layers
  // leave it out, and Zone begins only at 2.5.
  const Case cases[] = {
      {"defaults see triggers", engine::kUnlimitedDistance, engine::kDefaultRaycastLayers, kGlobal,
       true, "Zone", 2.5f},
      {"triggers ignored", engine::kUnlimitedDistance, engine::kDefaultRaycastLayers, kIgnore, true,
       "Crate", 4.5f},
      {"triggers off globally", engine::kUnlimitedDistance, engine::kDefaultRaycastLayers, kGlobal,
       false, "Crate", 4.5f},
      {"asked for triggers though off globally", 100, engine::kDefaultRaycastLayers, kCollide,
       false, "Zone", 2.5f},
      {"every layer includes Ignore Raycast", 100, engine::kAllLayers, kIgnore, true, "Hidden",
       1.25f},
      {"only water", 100, LayerMask::GetMask("Water"), kGlobal, true, "Barrel", 7.5f},
      {"too short", 2, engine::kDefaultRaycastLayers, kGlobal, true, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The setting stays with the physics world, so every case sets it again.
    physics().SetQueriesHitTriggers(c.globalTriggers);
    RaycastHit hit;
    // The direction is 3 long on purpose: distances must still come out in world units, 2.5 for
    // Zone and not a third of that.
    bool found = physics().Raycast(kFrom, kAlongX * 3, hit, c.maxDistance, c.mask, c.triggers);
    ASSERT_EQ(found, c.expected != nullptr);
    // The overload without a hit record must agree, here given the unit direction.
    EXPECT_EQ(physics().Raycast(kFrom, kAlongX, c.maxDistance, c.mask, c.triggers), found);
    if (!found) continue;
    EXPECT_EQ(hit.gameObject()->name(), c.expected);
    EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
    EXPECT_NEAR(hit.point.x, c.distance, 1e-3f);
    EXPECT_NEAR(hit.normal.x, -1, 1e-3f);
    EXPECT_EQ(hit.rigidbody(), nullptr);
  }
}

TEST_F(QueryTest, RaycastAllListsEachColliderOnceNearestFirst) {
  std::vector<RaycastHit> hits;
  ASSERT_EQ(
      physics().RaycastAll(kFrom, kAlongX, hits, 100, engine::kDefaultRaycastLayers, kCollide), 3u);
  EXPECT_EQ(hits[0].gameObject()->name(), "Zone");
  EXPECT_EQ(hits[1].gameObject()->name(), "Crate");
  EXPECT_EQ(hits[2].gameObject()->name(), "Barrel");
  // Ignoring triggers drops Zone and a reach of 6 stops short of Barrel at 7.5, which leaves
  // Crate.
  EXPECT_EQ(physics().RaycastAll(kFrom, kAlongX, hits, 6, engine::kDefaultRaycastLayers, kIgnore),
            1u);
  // A buffer too small keeps the nearest and says so.
  RaycastHit buffer[2];
  // Three colliders lie on this ray and two fit, so Barrel, the farthest, is the one dropped.
  engine::QueryCount n = physics().RaycastNonAlloc(kFrom, kAlongX, buffer);
  EXPECT_EQ(n.count, 2u);
  EXPECT_TRUE(n.truncated);
  EXPECT_EQ(buffer[0].gameObject()->name(), "Zone");
  EXPECT_EQ(buffer[1].gameObject()->name(), "Crate");
}

TEST_F(QueryTest, SphereCastStopsWhereTheSphereTouches) {
  struct Case {
    const char* name;
    Vec3 from;
    uint32_t mask;
    const char* expected;
    float distance;
  };
  // The distance is how far the centre travels, so the radius of 0.3 comes off. From y 3 to the
  // crate's top at 1 is 3 - 1 - 0.3 = 1.7, and to the ground at 0 it is 2.7. In the last case the
  // sphere starts inside the crate, which does not count as a hit, and the mask keeps the ground
  // below from being found instead.
  const Case cases[] = {
      {"onto the crate", {5, 3, 0}, engine::kDefaultRaycastLayers, "Crate", 1.7f},
      {"crate masked out", {5, 3, 0}, LayerMask::GetMask("Ground"), "Ground", 2.7f},
      {"starting inside the crate", {5, 0.5f, 0}, LayerMask::GetMask("Default"), nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RaycastHit hit;
    bool found = physics().SphereCast(c.from, 0.3f, {0, -1, 0}, hit, 10, c.mask);
    ASSERT_EQ(found, c.expected != nullptr);
    if (!found) continue;
    EXPECT_EQ(hit.gameObject()->name(), c.expected);
    EXPECT_NEAR(hit.distance, c.distance, 0.02f);
    EXPECT_NEAR(hit.normal.y, 1, 1e-3f);
  }
}

TEST_F(QueryTest, OverlapsFindWhatTouchesTheShape) {
  struct Case {
    const char* name;
    std::function<size_t(engine::PhysicsWorld&, std::vector<Collider*>&)> query;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"sphere on the crate, every layer",
       [](engine::PhysicsWorld& p, std::vector<Collider*>& out) {
         // The sphere reaches down to y -0.3, below the ground's top, so the ground is found too.
         return p.OverlapSphere({5, 0.5f, 0}, 0.8f, out);
       },
       {"Crate", "Ground"}},
      {"sphere on the crate, ground masked out",
       [](engine::PhysicsWorld& p, std::vector<Collider*>& out) {
         return p.OverlapSphere({5, 0.5f, 0}, 0.8f, out, ~LayerMask::GetMask("Ground"));
       },
       {"Crate"}},
      {"sphere in the zone with triggers",
       [](engine::PhysicsWorld& p, std::vector<Collider*>& out) {
         // The lowest point is at y 0.9, just under the zone's top at 1 and well clear of the
         // ground.
         return p.OverlapSphere({3, 1.5f, 0}, 0.6f, out, engine::kAllLayers, kCollide);
       },
       {"Zone"}},
      {"sphere in the zone without triggers",
       [](engine::PhysicsWorld& p, std::vector<Collider*>& out) {
         return p.OverlapSphere({3, 1.5f, 0}, 0.6f, out, engine::kAllLayers, kIgnore);
       },
       {}},
      {"box across zone and crate",
       [](engine::PhysicsWorld& p, std::vector<Collider*>& out) {
         // The second argument holds half extents: x runs from 2.8 to 5.2, into both boxes, and y
         // from 0.3 to 0.7, above the ground.
         return p.OverlapBox({4, 0.5f, 0}, {1.2f, 0.2f, 0.2f}, out);
       },
       {"Crate", "Zone"}},
      {"turned box reaching only the crate",
       [](engine::PhysicsWorld& p, std::vector<Collider*>& out) {
         // The quarter turn about Y lays the long side along z, from 0.3 to 2.7, which reaches the
         // crate's side at 0.5. Unturned, the box would start at z 1.3 and miss it.
         return p.OverlapBox({5, 0.5f, 1.5f}, {1.2f, 0.2f, 0.2f}, out,
                             engine::Quat::Euler(0, 90, 0));
       },
       {"Crate"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Collider*> found;
    EXPECT_EQ(c.query(physics(), found), c.expected.size());
    EXPECT_EQ(Names(found), c.expected);
  }
  // The fixed-buffer form counts what fits and says when more were there.
  Collider* buffer[engine::kQueryBufferSize];
  engine::QueryCount n = physics().OverlapSphereNonAlloc({5, 0.5f, 0}, 0.8f, buffer);
  EXPECT_EQ(n.count, 2u);
  EXPECT_FALSE(n.truncated);
  // Crate and Ground both match, but the span has room for one.
  n = physics().OverlapSphereNonAlloc({5, 0.5f, 0}, 0.8f, std::span<Collider*>(buffer, 1));
  EXPECT_EQ(n.count, 1u);
  EXPECT_TRUE(n.truncated);
  EXPECT_TRUE(physics().CheckSphere({8, 0.5f, 0}, 0.1f, LayerMask::GetMask("Water")));
  EXPECT_FALSE(physics().CheckSphere({8, 3, 0}, 0.1f));
}

TEST_F(QueryTest, LinecastAndLiveLayers) {
  RaycastHit hit;
  // The segment ends at x 2, before Zone, and the default mask passes Hidden at 1.25.
  EXPECT_FALSE(physics().Linecast(kFrom, {2, 0.5f, 0}));
  ASSERT_TRUE(
      physics().Linecast(kFrom, {6, 0.5f, 0}, &hit, engine::kDefaultRaycastLayers, kIgnore));
  EXPECT_EQ(hit.gameObject()->name(), "Crate");
  // Queries see a layer change at once, and a collider made this frame.
  world.Find("Crate")->SetLayer(layers::Water);
  // Barrel is on the Water layer as well; the crate wins because it is nearer, 4.5 against 7.5.
  ASSERT_TRUE(physics().Raycast(kFrom, kAlongX, hit, 100, LayerMask::GetMask("Water")));
  EXPECT_EQ(hit.gameObject()->name(), "Crate");
  // Its near face is at x 0.5, ahead of the whole row, and no step runs before the next ray.
  Box("New", {0.6f, 0.5f, 0}, {0.2f, 0.2f, 0.2f});
  ASSERT_TRUE(physics().Raycast(kFrom, kAlongX, hit));
  EXPECT_EQ(hit.gameObject()->name(), "New");
}

TEST_F(QueryTest, BadQueriesFindNothing) {
  const float nan = std::nanf("");
  RaycastHit hit;
  engine::LogCapture log;
  EXPECT_FALSE(physics().Raycast({nan, 0, 0}, kAlongX, hit));
  EXPECT_FALSE(physics().SphereCast(kFrom, -1, kAlongX, hit));
  std::vector<Collider*> found;
  EXPECT_EQ(physics().OverlapSphere({0, nan, 0}, 1, found), 0u);
  // One warning for each malformed query: a NaN origin, a negative radius and a NaN centre.
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 3u);
  // A zero direction is not an error, it just points nowhere.
  EXPECT_FALSE(physics().Raycast(kFrom, {}, hit));
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 3u);
}

TEST_F(PhysicsTest, MeshCollidersAreHitOnEitherFace) {
  GameObject* floor = world.CreateObject("Floor");
  floor->transform().SetPosition({0, 2, 0});
  const Vec3 vertices[] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
  // By the right-hand rule both triangles wind to face up, so the upward ray in the table below
  // meets their back.
  const uint32_t indices[] = {0, 2, 1, 0, 3, 2};
  auto* mesh = floor->AddComponent<engine::MeshCollider>();
  ASSERT_TRUE(mesh->SetMesh(vertices, indices));
  struct Case {
    Vec3 from, dir;
    float normalY;
  };
  const Case cases[] = {{{0.5f, 5, 0.2f}, {0, -1, 0}, 1}, {{0.5f, 0, 0.2f}, {0, 1, 0}, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.normalY);
    RaycastHit hit;
    ASSERT_TRUE(physics().Raycast(c.from, c.dir, hit));
    EXPECT_EQ(hit.collider, mesh);
    EXPECT_NEAR(hit.point.y, 2, 1e-3f);
    // The normal points back towards the ray's side: up for the ray from above, down for the one
    // from below.
    EXPECT_NEAR(hit.normal.y, c.normalY, 1e-3f);
    // Either triangle is accepted, so the test does not depend on how the square is split or
    // numbered.
    EXPECT_TRUE(hit.triangleIndex == 0 || hit.triangleIndex == 1);
  }
  // A ball lands on it.
  GameObject* ball = Ball("Ball", {0, 3, 0}, 0.25f);
  Steps(100);
  // The floor is at 2 and the ball's radius is 0.25, so its centre rests at 2.25.
  EXPECT_NEAR(ball->transform().position().y, 2.25f, 0.03f);
  engine::LogCapture log;
  // Four vertices allow indices 0 to 3, so the 9 makes the whole mesh refused.
  const uint32_t bad[] = {0, 1, 9};
  EXPECT_FALSE(mesh->SetMesh(vertices, bad));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "out of range"));
  mesh->SetIsTrigger(true);
  // A mesh collider refuses to become a trigger from code as it does from a layout, and the flag
  // stays false.
  EXPECT_FALSE(mesh->isTrigger());
}

}  // namespace
}  // namespace physicstest
