#pragma once
// A world with navigation and the small layouts the navigation tests walk on.
#include <engine/log.h>
#include <engine/nav.h>
#include <engine/world.h>
#include <gtest/gtest.h>

namespace navtest {

// A 20 x 10 m floor split by a wall at x = 10 that leaves a gap for z in [7, 10], and a 4 m
// island at x 30..34 that nothing connects to.
inline engine::NavMeshGeometry WallAndGap() {
  engine::NavMeshGeometry g;
  g.AddBox({0, -0.2f, 0}, {20, 0, 10});
  g.AddBox({9.8f, 0, 0}, {10.2f, 2, 7});
  g.AddBox({30, -0.2f, 0}, {34, 0, 4});
  return g;
}

// A 20 x 10 m floor with a block in the middle (x 6..14, z 2..7): the lane above it (z 7..10) is
// the short way from west to east, the lane below (z 0..2) the long way.
inline engine::NavMeshGeometry TwoLanes() {
  engine::NavMeshGeometry g;
  g.AddBox({0, -0.2f, 0}, {20, 0, 10});
  g.AddBox({6, 0, 2}, {14, 2, 7});
  return g;
}

class NavTest : public ::testing::Test {
 protected:
  NavTest() { world.MakeCurrent(); }

  void UseMesh(const engine::NavMeshGeometry& g, const engine::NavMeshBuildSettings& s = {}) {
    engine::NavMeshData data = engine::BakeNavMesh(g, s);
    ASSERT_TRUE(data.ok()) << data.error;
    ASSERT_TRUE(nav.SetNavMesh(data));
  }

  engine::GameObject* Agent(const engine::Vec3& at, const char* name = "walker") {
    engine::GameObject* o = world.CreateObject(name);
    o->transform().SetPosition(at);
    o->AddComponent<engine::NavMeshAgent>();
    return o;
  }

  // Declared in this order so the navigation goes before the world.
  engine::World world;
  engine::NavigationWorld nav{world};
};

/// True when some corner of the path lies beyond z (above it when `above`).
inline bool PassesBeyond(const engine::NavMeshPath& p, float z, bool above) {
  for (const engine::Vec3& c : p.corners)
    if (above ? c.z > z : c.z < z) return true;
  return false;
}

}  // namespace navtest
