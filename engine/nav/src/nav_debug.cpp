// Debug lines: polygon edges, agents with their paths, and carving obstacles.
#include <cmath>

#include "nav_internal.h"

namespace engine {
namespace {

// Turns the live navigation state into DrawLine calls without changing it. DrawDebug walks the
// Detour tiles, then the agent entries, then the obstacle entries, with an option for each kind of
// line, and passes agent paths to DrawNavPath. Mesh edges, agents and paths are raised by kLift,
// while carved shapes are drawn at their top height.
constexpr uint32_t kInnerEdge = 0x3080C0FF;
constexpr uint32_t kBorderEdge = 0x1040A0FF;
constexpr uint32_t kAgent = 0x20E040FF;
constexpr uint32_t kObstacle = 0xE04020FF;
constexpr float kLift = 0.05f;  // lines sit just above the surface

void Circle(NavDebugDraw& draw, const Vec3& c, float r, uint32_t rgba) {
  constexpr int kSegments = 12;
  for (int i = 0; i < kSegments; ++i) {
    float a0 = 2 * kPi * static_cast<float>(i) / kSegments;
    float a1 = 2 * kPi * static_cast<float>(i + 1) / kSegments;
    draw.DrawLine(c + Vec3{std::cos(a0) * r, 0, std::sin(a0) * r},
                  c + Vec3{std::cos(a1) * r, 0, std::sin(a1) * r}, rgba);
  }
}

}  // namespace

void DrawNavPath(NavDebugDraw& draw, const NavMeshPath& path, uint32_t rgba) {
  // Starting at 1 means a path with no corners or a single one draws nothing.
  for (size_t i = 1; i < path.corners.size(); ++i)
    draw.DrawLine(path.corners[i - 1] + Vec3{0, kLift, 0}, path.corners[i] + Vec3{0, kLift, 0},
                  rgba);
}

void NavigationWorld::DrawDebug(NavDebugDraw& draw, const DebugOptions& options) const {
  const Impl& m = *impl_;
  if (options.meshEdges && m.mesh) {
    const dtNavMesh& mesh = *m.mesh;
    for (int t = 0; t < mesh.getMaxTiles(); ++t) {
      const dtMeshTile* tile = mesh.getTile(t);
      // getTile goes by storage slot, and a slot without a loaded tile has no header.
      if (!tile || !tile->header) continue;
      for (int p = 0; p < tile->header->polyCount; ++p) {
        const dtPoly& poly = tile->polys[p];
        // An off-mesh connection is a link between two points, not a surface with edges.
        if (poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION) continue;
        for (int j = 0; j < poly.vertCount; ++j) {
          const float* a = &tile->verts[poly.verts[j] * 3];
          // The modulo closes the outline: with 5 vertices, vertex 4 joins vertex 0.
          const float* b = &tile->verts[poly.verts[(j + 1) % poly.vertCount] * 3];
          // A neighbour value of 0 means nothing adjoins the edge. Edges into another tile are
          // nonzero and count as inner.
          draw.DrawLine(detail::FromRc(a) + Vec3{0, kLift, 0},
                        detail::FromRc(b) + Vec3{0, kLift, 0},
                        poly.neis[j] == 0 ? kBorderEdge : kInnerEdge);
        }
      }
    }
  }
  for (const Impl::AgentEntry& e : m.agents) {
    const NavMeshAgent* a = e.used ? e.agent.Get() : nullptr;
    if (!a) continue;
    if (options.agents) {
      Vec3 p = a->nextPosition() + Vec3{0, kLift, 0};
      Circle(draw, p, a->radius, kAgent);
      // The line reaches where the agent would be after one second at this velocity.
      draw.DrawLine(p, p + a->velocity(), kAgent);
    }
    if (options.agentPaths) DrawNavPath(draw, a->path());
  }
  if (options.obstacles) {
    for (const Impl::ObstacleEntry& e : m.obstacles) {
      if (!e.used || !e.carving) continue;
      // This is the footprint cut into the mesh, which can differ from where the obstacle is now.
      const detail::NavCarve& c = e.applied;
      if (c.cylinder) {
        Circle(draw, {c.center[0], c.ymax, c.center[2]}, c.radius, kObstacle);
        continue;
      }
      for (int i = 0; i < c.hullCount; ++i) {
        const float* a = &c.hull[static_cast<size_t>(i) * 3];
        const float* b = &c.hull[static_cast<size_t>((i + 1) % c.hullCount) * 3];
        draw.DrawLine({a[0], c.ymax, a[2]}, {b[0], c.ymax, b[2]}, kObstacle);
      }
    }
  }
}

}  // namespace engine
