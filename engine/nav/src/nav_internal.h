#pragma once
// Shared between the navigation sources: the bake's retained inputs, the tile builder and the
// navigation world's Detour state.
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>
#include <engine/nav.h>

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine::detail {

/// Everything needed to build any tile again: the cleaned geometry, the tile grid and which
/// triangles reach each tile (border included).
struct NavBuild {
  NavMeshBuildSettings settings;
  rcConfig cfg{};  // tile config; bmin/bmax are filled per tile
  float bmin[3]{}, bmax[3]{};
  int tilesX = 0, tilesZ = 0;
  float tileWorldSize = 0;  // metres per tile side
  int tileBits = 0, polyBits = 0;
  std::vector<float> verts;                // x, y, z
  std::vector<int> tris;                   // three per triangle
  std::vector<unsigned char> triAreas;     // Recast area: our area + 1, or 0 (not walkable)
  std::vector<std::vector<int>> tileTris;  // per tile (z * tilesX + x): triangles reaching it
  std::vector<std::vector<unsigned char>> tiles;  // Detour tile data without obstacles
  size_t skippedTriangles = 0;
  int polygonCount = 0;
  uint64_t hash = 0;

  int TileIndex(int tx, int tz) const { return tz * tilesX + tx; }
  /// Tile bounds in x/z grown by the border the builder rasterises around each tile.
  void TileBounds(int tx, int tz, float* bmin, float* bmax) const;
};

/// A carved footprint: a convex polygon in x/z between two heights, or a cylinder.
struct NavCarve {
  bool cylinder = false;
  std::array<float, 8 * 3> hull{};  // polygon corners (x, y, z), y unused
  int hullCount = 0;
  float center[3]{};  // cylinder: bottom centre
  float radius = 0, height = 0;
  float ymin = 0, ymax = 0;
  float bmin[3]{}, bmax[3]{};  // bounds of the footprint
};

/// Builds one tile with `carves` cut out. `out` is empty when the tile has no polygons.
bool BuildNavTile(const NavBuild& build, int tx, int tz, std::span<const NavCarve> carves,
                  std::vector<unsigned char>& out, int* polygons, std::string& error);

/// Tiles whose grown bounds overlap [bmin, bmax], clamped to the grid.
void NavTileRange(const NavBuild& build, const float* bmin, const float* bmax, int& x0, int& z0,
                  int& x1, int& z1);

inline void ToRc(const Vec3& v, float* out) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}
inline Vec3 FromRc(const float* v) {
  return {v[0], v[1], v[2]};
}

/// Counts repeats of one kind of warning and logs the 1st, 10th, 100th... so a query made
/// every frame with bad input cannot flood the log.
class WarnLimiter {
 public:
  void Warn(const std::string& text);
  void Reset() { count_ = 0; }

 private:
  uint64_t count_ = 0;
};

struct DtMeshDeleter {
  void operator()(dtNavMesh* p) const { dtFreeNavMesh(p); }
};
struct DtQueryDeleter {
  void operator()(dtNavMeshQuery* p) const { dtFreeNavMeshQuery(p); }
};
struct DtCrowdDeleter {
  void operator()(dtCrowd* p) const { dtFreeCrowd(p); }
};

}  // namespace engine::detail

namespace engine {

struct NavigationWorld::Impl {
  explicit Impl(NavigationWorld& owner) : owner(&owner) {}

  struct AgentEntry {
    Handle<NavMeshAgent> agent;
    bool used = false;
    int crowd = -1;  // index in the crowd, -1 while not placed
    Vec3 lastWritten{};
    bool written = false;
    bool warnedPlacement = false;
    detail::WarnLimiter destinationWarn, pathWarn;  // per agent, so one agent cannot hide another
  };
  struct ObstacleEntry {
    Handle<NavMeshObstacle> obstacle;
    bool used = false;
    bool live = false;     // enabled on an active object
    bool carving = false;  // `applied` is cut into the mesh
    bool fresh = true;     // not yet seen by an update: its first footprint is its rest pose
    detail::NavCarve applied;
    float sampleMin[3]{}, sampleMax[3]{};  // footprint bounds when it last moved
    float stillTime = 0;
  };

  NavigationWorld* owner;
  std::unique_ptr<dtNavMesh, detail::DtMeshDeleter> mesh;
  std::unique_ptr<dtNavMeshQuery, detail::DtQueryDeleter> query;
  std::unique_ptr<dtCrowd, detail::DtCrowdDeleter> crowd;
  std::shared_ptr<const detail::NavBuild> build;
  std::array<float, kNavAreaCount> areaCost{};
  bool autoBaked = false;  // the live mesh came from BakeLoadedScenes

  // Query scratch; queries run on the main thread only.
  mutable dtQueryFilter filter;
  mutable std::vector<dtPolyRef> polys;
  mutable std::vector<float> straight;
  mutable std::vector<unsigned char> straightFlags;
  mutable std::vector<dtPolyRef> straightRefs;
  mutable detail::WarnLimiter noMeshWarn, badInputWarn, startWarn, endWarn, searchWarn;

  // Agents.
  std::vector<AgentEntry> agents;
  std::vector<int> freeAgents;
  std::array<int, DT_CROWD_MAX_QUERY_FILTER_TYPE> crowdMasks{};
  int crowdFilterCount = 0;
  detail::WarnLimiter crowdFullWarn, filterFullWarn;

  // Obstacles and carving.
  std::vector<ObstacleEntry> obstacles;
  std::vector<int> freeObstacles;
  std::vector<unsigned char> tileDirty;
  std::vector<int> dirtyTiles;  // in the order they became dirty

  // nav_world.cpp
  bool MakeMesh(const std::shared_ptr<const detail::NavBuild>& source);
  void DropMesh();
  const dtQueryFilter& Filter(int areaMask) const;
  dtPolyRef Nearest(const Vec3& p, const float* extents, const dtQueryFilter& f, float* out) const;

  // nav_crowd.cpp
  int AddAgent(NavMeshAgent& a);
  void RemoveAgent(NavMeshAgent& a);
  bool Place(AgentEntry& e, NavMeshAgent& a);
  void Unplace(AgentEntry& e);
  void ResetCrowd();  // after the mesh changed: every agent is placed again
  int FilterType(int areaMask);
  void FillParams(const NavMeshAgent& a, int filterType, dtCrowdAgentParams& p) const;
  bool SetDestination(NavMeshAgent& a, const Vec3& target);
  void ResetPath(NavMeshAgent& a);
  bool Warp(NavMeshAgent& a, const Vec3& position);
  void SetVelocity(NavMeshAgent& a, const Vec3& v);
  void UpdateAgents(float dt);
  void ReadBack(AgentEntry& e, NavMeshAgent& a, float dt);
  void ReplanBrokenPaths();

  // nav_obstacles.cpp
  int AddObstacle(NavMeshObstacle& o);
  void RemoveObstacle(NavMeshObstacle& o);
  bool Footprint(const NavMeshObstacle& o, detail::NavCarve& out) const;
  void MarkDirty(const detail::NavCarve& c);
  void UpdateObstacles(float dt);
  size_t RebuildTiles(size_t budget);
  void ReplaceTile(int tx, int tz, const std::vector<unsigned char>& data);
  void CarveAllNow();
};

}  // namespace engine
