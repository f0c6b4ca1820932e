#pragma once
// A prison-sized walking surface for navigation tests and benchmarks: a 120 x 80 m ground with
// a perimeter wall, two cell blocks (rows of cells with doorways off a central hall), an admin
// building with rooms, and a yard with a fence line and scattered crates.
#include <engine/nav.h>

namespace navtest {

inline void AddWall(engine::NavMeshGeometry& g, float x0, float z0, float x1, float z1,
                    float height = 3.0f) {
  g.AddBox({x0, 0, z0}, {x1, height, z1});
}

/// A wall along x from x0 to x1 at z, with doorways [x, x + width) listed in `doors`.
inline void AddWallX(engine::NavMeshGeometry& g, float x0, float x1, float z,
                     std::initializer_list<std::pair<float, float>> doors, float t = 0.3f) {
  float x = x0;
  for (auto [dx, w] : doors) {
    if (dx > x) AddWall(g, x, z - t / 2, dx, z + t / 2);
    x = dx + w;
  }
  if (x1 > x) AddWall(g, x, z - t / 2, x1, z + t / 2);
}

/// A wall along z from z0 to z1 at x, with doorways [z, z + width).
inline void AddWallZ(engine::NavMeshGeometry& g, float z0, float z1, float x,
                     std::initializer_list<std::pair<float, float>> doors, float t = 0.3f) {
  float z = z0;
  for (auto [dz, w] : doors) {
    if (dz > z) AddWall(g, x - t / 2, z, x + t / 2, dz);
    z = dz + w;
  }
  if (z1 > z) AddWall(g, x - t / 2, z, x + t / 2, z1);
}

inline engine::NavMeshGeometry PrisonLayout() {
  engine::NavMeshGeometry g;
  g.AddBox({0, -0.3f, 0}, {120, 0, 80});
  // Perimeter.
  AddWallX(g, 0, 120, 0.25f, {});
  AddWallX(g, 0, 120, 79.75f, {});
  AddWallZ(g, 0, 80, 0.25f, {});
  AddWallZ(g, 0, 80, 119.75f, {});

  // Two cell blocks, each 45 x 28 m: cells along both long walls off a 6 m hall.
  for (int b = 0; b < 2; ++b) {
    const float x0 = 8 + 56.0f * static_cast<float>(b), x1 = x0 + 45, z0 = 46, z1 = 74;
    const float mid = (x0 + x1) / 2;
    AddWallX(g, x0, x1, z0, {{mid - 1.5f, 3}});  // main doors to the yard side
    AddWallX(g, x0, x1, z1, {{mid - 1, 2}});
    AddWallZ(g, z0, z1, x0, {{59, 2}});
    AddWallZ(g, z0, z1, x1, {{59, 2}});
    // Cells: 4.5 m wide, 8 m deep, each with a 1.2 m door onto the hall.
    const float hallLow = 57, hallHigh = 63;
    for (int c = 0; c < 10; ++c) {
      const float cx = x0 + 4.5f * static_cast<float>(c);
      const float door = cx + 1.6f;
      AddWallX(g, cx, cx + 4.5f, hallLow, {{door, 1.2f}});
      AddWallX(g, cx, cx + 4.5f, hallHigh, {{door, 1.2f}});
      if (c > 0) {
        AddWallZ(g, z0, hallLow, cx, {});
        AddWallZ(g, hallHigh, z1, cx, {});
      }
    }
  }

  // Admin building: 30 x 22 m with four rooms off a corridor.
  {
    const float x0 = 82, x1 = 112, z0 = 6, z1 = 28;
    AddWallX(g, x0, x1, z0, {{95, 2}});
    AddWallX(g, x0, x1, z1, {{86, 2}});
    AddWallZ(g, z0, z1, x0, {{16, 2}});
    AddWallZ(g, z0, z1, x1, {});
    AddWallX(g, x0, x1, 15, {{85, 1.5f}, {92, 1.5f}, {101, 1.5f}, {108, 1.5f}});
    AddWallX(g, x0, x1, 19, {{84, 1.5f}, {93, 1.5f}, {100, 1.5f}, {107, 1.5f}});
    AddWallZ(g, z0, 15, 97, {});
    AddWallZ(g, 19, z1, 97, {});
  }

  // Yard: a fence with gaps between the yard and the blocks, crates and benches.
  AddWallX(g, 4, 78, 40, {{12, 3}, {30, 3}, {52, 3}, {70, 3}}, 0.2f);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) {
      const float x = 10 + 8.0f * static_cast<float>(i) + (j % 2 ? 2.0f : 0.0f);
      const float z = 8 + 7.0f * static_cast<float>(j);
      g.AddBox({x, 0, z}, {x + 1.2f, 1.1f, z + 1.2f});
    }
  for (int i = 0; i < 5; ++i)
    g.AddBox({14 + 12.0f * static_cast<float>(i), 0, 36},
             {17 + 12.0f * static_cast<float>(i), 0.5f, 36.6f});
  return g;
}

}  // namespace navtest
