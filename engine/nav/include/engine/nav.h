#pragma once
// Navigation: navmeshes baked from scene geometry, path queries over them, agents that walk them
// and obstacles that carve holes in them.
//
// Baking voxelises triangles tile by tile and keeps the result as immutable tile data
// (NavMeshData). A NavigationWorld per World turns that data into the live mesh, answers queries
// and, after Update, moves every agent as one crowd (local avoidance between agents included)
// and writes their transforms. Obstacles carve by rebuilding the few tiles they touch, a bounded
// number per frame; agents whose corridor ran through a rebuilt tile plan again.
//
// Units: metres, seconds, degrees. Areas are 0..15 ("Walkable" 0, "Not Walkable" 1, "Jump" 2);
// an area mask has bit i set for area i, and -1 means every area.
//
// Sections: areas and settings · baking · scene sources · paths and hits · navigation world ·
// agents · obstacles · debug drawing · static facade.
#include <engine/handle.h>
#include <engine/math.h>
#include <engine/object.h>
#include <engine/world.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class dtNavMesh;
class dtNavMeshQuery;

namespace engine {

// ---------------------------------------------------------------- areas and settings

inline constexpr int kNavAreaCount = 16;
inline constexpr int kNavWalkableArea = 0;
inline constexpr int kNavNotWalkableArea = 1;  // geometry that blocks but is never walked on
inline constexpr int kNavJumpArea = 2;
inline constexpr int kNavAllAreas = -1;

/// Voxelisation and agent limits of a bake. Every field is checked; a bad one fails the bake
/// with NavBakeStatus::BadSettings and a message naming it.
struct NavMeshBuildSettings {
  float agentRadius = 0.3f;        // metres, [0, 5]; walls keep agent centres this far away
  float agentHeight = 1.8f;        // metres, (0, 10]; lower ceilings are not walkable
  float agentMaxClimb = 0.4f;      // metres, [0, agentHeight]; highest step walked up or down
  float agentMaxSlope = 45;        // degrees, [0, 90)
  float cellSize = 0.15f;          // metres, [0.01, 2]; horizontal voxel size
  float cellHeight = 0.1f;         // metres, [0.01, 2]; vertical voxel size
  int tileSize = 48;               // voxels per tile side, [8, 1024]; 0 bakes a single tile
  float minRegionArea = 1.5f;      // square metres; isolated patches smaller than this are dropped
  float mergeRegionArea = 9;       // square metres; smaller regions merge into neighbours
  float edgeMaxLength = 12;        // metres; longer border edges are split (0: never)
  float edgeMaxError = 1.3f;       // voxels; how far simplified borders may stray
  float detailSampleDistance = 6;  // voxels; height detail sample spacing (< 1: no detail)
  float detailSampleMaxError = 1;  // cell heights; how far the detail may stray from the voxels

  template <class V>
  void Fields(V& v) {
    v("agentRadius", agentRadius);
    v("agentHeight", agentHeight);
    v("agentMaxClimb", agentMaxClimb);
    v("agentMaxSlope", agentMaxSlope);
    v("cellSize", cellSize);
    v("cellHeight", cellHeight);
    v("tileSize", tileSize);
    v("minRegionArea", minRegionArea);
    v("mergeRegionArea", mergeRegionArea);
    v("edgeMaxLength", edgeMaxLength);
    v("edgeMaxError", edgeMaxError);
    v("detailSampleDistance", detailSampleDistance);
    v("detailSampleMaxError", detailSampleMaxError);
  }
};

// ---------------------------------------------------------------- baking

/// World-space triangles to bake. A triangle faces along (v1 - v0) x (v2 - v0); only faces
/// pointing up within the slope limit are walkable, every face blocks.
struct NavMeshGeometry {
  std::vector<Vec3> vertices;
  std::vector<int> indices;    // three per triangle
  std::vector<uint8_t> areas;  // one per triangle; empty means every triangle is area 0

  size_t triangleCount() const { return indices.size() / 3; }
  void AddTriangle(const Vec3& a, const Vec3& b, const Vec3& c, int area = kNavWalkableArea);
  /// A convex quad a-b-c-d; it faces along (b - a) x (c - a).
  void AddQuad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d,
               int area = kNavWalkableArea);
  /// An axis-aligned box with outward faces (its top is walkable).
  void AddBox(const Vec3& min, const Vec3& max, int area = kNavWalkableArea);
};

enum class NavBakeStatus : uint8_t {
  Ok,
  EmptyGeometry,  // nothing walkable came out (no triangles, or none usable)
  BadGeometry,    // indices out of range or not a whole number of triangles, non-finite values
  BadSettings,    // a setting out of its range
  TooLarge,       // more tiles or polygons than the mesh addressing allows
  Failed,         // the voxeliser gave up (out of memory)
};
const char* NavBakeStatusName(NavBakeStatus status);

namespace detail {
struct NavBuild;
}

/// The result of a bake: the tile data and everything needed to rebuild a tile with obstacles
/// carved in. Immutable and cheap to copy (the data is shared).
class NavMeshData {
 public:
  NavBakeStatus status = NavBakeStatus::Failed;
  std::string error;  // what went wrong; empty when ok

  bool ok() const { return status == NavBakeStatus::Ok; }
  const NavMeshBuildSettings& settings() const;
  Vec3 boundsMin() const;
  Vec3 boundsMax() const;
  int tilesX() const;
  int tilesZ() const;
  int polygonCount() const;
  /// Triangles left out of the bake because they were degenerate or not finite.
  size_t skippedTriangles() const;
  /// Identifies the geometry and settings the data was baked from.
  uint64_t sourceHash() const;

 private:
  friend NavMeshData BakeNavMesh(const NavMeshGeometry&, const NavMeshBuildSettings&);
  friend class NavigationWorld;
  std::shared_ptr<const detail::NavBuild> build_;
};

/// Bakes world-space triangles. Never throws; a failure is a status with a message (also logged
/// as a warning).
NavMeshData BakeNavMesh(const std::vector<Vec3>& vertices, const std::vector<int>& indices,
                        const NavMeshBuildSettings& settings = {});
NavMeshData BakeNavMesh(const NavMeshGeometry& geometry, const NavMeshBuildSettings& settings = {});
/// The hash BakeNavMesh records in sourceHash(), for cache checks.
uint64_t HashNavMeshSource(const NavMeshGeometry& geometry, const NavMeshBuildSettings& settings);

// ---------------------------------------------------------------- scene sources

enum class NavMeshSourceShape : uint8_t { Box, Plane, Mesh };

/// Marks static geometry for baking. Shapes are in the object's local space; the transform at
/// bake time places them. Costs nothing per frame.
class NavMeshSource : public Component {
 public:
  NavMeshSourceShape shape = NavMeshSourceShape::Box;
  Vec3 center{};
  Vec3 size{1, 1, 1};              // box size; a plane uses x and z and faces local up
  std::vector<Vec3> meshVertices;  // Mesh: local vertices
  std::vector<int> meshIndices;    // Mesh: three per triangle
  int area = kNavWalkableArea;     // 0..15

  /// Appends this source's triangles in world space; bad mesh data is skipped with a warning.
  void AppendTriangles(NavMeshGeometry& out) const;

  // Layout fields: "shape" ("Box", "Plane", "Mesh"), "center" and "size" as [x, y, z],
  // "vertices" as flat [x, y, z, ...], "indices", "area".
  template <class V>
  void Fields(V& v) {
    std::string s = shape == NavMeshSourceShape::Plane  ? "Plane"
                    : shape == NavMeshSourceShape::Mesh ? "Mesh"
                                                        : "Box";
    std::vector<float> c{center.x, center.y, center.z}, z{size.x, size.y, size.z}, verts;
    for (const Vec3& p : meshVertices)
      verts.insert(verts.end(), {p.x, p.y, p.z});
    v("shape", s);
    v("center", c);
    v("size", z);
    v("vertices", verts);
    v("indices", meshIndices);
    v("area", area);
    ApplyFields(s, c, z, verts);
  }

 private:
  void ApplyFields(const std::string& shapeName, const std::vector<float>& c,
                   const std::vector<float>& z, const std::vector<float>& verts);
};

/// The triangles of every live NavMeshSource in the world (scene 0) or in one scene.
NavMeshGeometry CollectNavMeshSources(const World& world, SceneId scene = 0);

/// Registers NavMeshSource, NavMeshAgent and NavMeshObstacle for scene layouts.
void RegisterNavigationComponents();

// ---------------------------------------------------------------- paths and hits

enum class NavPathStatus : uint8_t {
  Complete,  // reaches the target
  Partial,   // ends at the reachable point nearest the target (the target is on another island)
  Invalid,   // no path: no mesh, start or target off the mesh, bad input
};
const char* NavPathStatusName(NavPathStatus status);

struct NavMeshPath {
  NavPathStatus status = NavPathStatus::Invalid;
  std::vector<Vec3> corners;  // start, every turn, end; empty when invalid

  void Clear() {
    status = NavPathStatus::Invalid;
    corners.clear();
  }
  /// Sum of the segment lengths.
  float Length() const;
};

struct NavMeshHit {
  Vec3 position{};
  Vec3 normal{};
  float distance = std::numeric_limits<float>::infinity();
  int mask = 0;  // area bit of the polygon found
  bool hit = false;
};

// ---------------------------------------------------------------- navigation world

class NavMeshAgent;
class NavMeshObstacle;
class NavDebugDraw;

struct NavigationWorldDef {
  NavMeshBuildSettings bake;        // for scenes baked when they load
  bool bakeScenesOnLoad = true;     // bake (or take from the cache) after each scene load
  int maxAgents = 256;              // agents moving at once; more wait with a warning
  float maxAgentRadius = 2;         // metres; larger agent radii are clamped
  int maxSearchNodes = 4096;        // A* node pool of the path query
  int maxPathPolygons = 1024;       // longest polygon corridor of a path query
  int maxPathCorners = 256;         // most corners a path returns
  Vec3 pathEndExtents{1, 2, 1};     // half size of the box searched for the mesh at a path's ends
  int maxTileRebuildsPerFrame = 8;  // obstacle carving budget; the rest waits for later frames
};

/// The navigation of one World: the live mesh, queries, agents and obstacles. Create it after
/// the World and destroy it first (it unregisters itself from the World).
class NavigationWorld final : public WorldSystem {
 public:
  explicit NavigationWorld(World& world, const NavigationWorldDef& def = {});
  ~NavigationWorld() override;
  NavigationWorld(const NavigationWorld&) = delete;
  NavigationWorld& operator=(const NavigationWorld&) = delete;

  /// The navigation of a world, or null when it has none.
  static NavigationWorld* Of(const World& world);
  World& world() const { return *world_; }
  const NavigationWorldDef& def() const { return def_; }

  // Mesh.
  /// Makes baked data the live mesh (obstacles carve into it at once). False, with a warning,
  /// for data that did not bake; the previous mesh is then kept.
  bool SetNavMesh(const NavMeshData& data);
  void ClearNavMesh();
  bool HasNavMesh() const;
  /// The data behind the live mesh (status Failed when there is none).
  const NavMeshData& navMeshData() const { return data_; }
  /// Bakes the sources of every live object under `key` (by default the loaded scenes' names),
  /// reusing the cached bake for that key when the geometry and settings have not changed or
  /// baking again when `rebake`. Clears the mesh when there are no sources. False when there is
  /// no mesh afterwards.
  bool BakeLoadedScenes(bool rebake = false);
  bool Bake(const std::string& key, const NavMeshGeometry& geometry, bool rebake = false);
  /// Bakes kept per key (scene names); Clear forgets them.
  size_t cachedBakeCount() const { return cache_.size(); }
  uint64_t bakeCount() const { return bakes_; }  // bakes run (cache hits excluded)
  void ClearBakeCache() { cache_.clear(); }
  /// Cost of walking a metre of `area` (default 1, at least 1 for sound paths).
  void SetAreaCost(int area, float cost);
  float GetAreaCost(int area) const;

  // Queries. Each warns and returns "no path" / false for bad input, never crashes.
  /// Straight path (corners) from `from` to `to` over areas in `areaMask`.
  NavPathStatus CalculatePath(const Vec3& from, const Vec3& to, int areaMask,
                              NavMeshPath& out) const;
  /// The mesh point nearest `point` within `maxDistance`.
  bool SamplePosition(const Vec3& point, NavMeshHit& hit, float maxDistance, int areaMask) const;
  /// Walks the mesh surface from `from` toward `to`; true when an edge stops it first (`hit`
  /// is then where), false when `to` is reached unobstructed.
  bool Raycast(const Vec3& from, const Vec3& to, NavMeshHit& hit, int areaMask) const;

  // Obstacles.
  /// Applies every pending obstacle change and rebuilds all affected tiles now.
  void UpdateObstaclesNow();
  size_t pendingTileRebuilds() const;
  uint64_t tileRebuildCount() const { return tileRebuilds_; }

  /// Lines for the mesh's polygon edges, agents, their paths and carving obstacles.
  struct DebugOptions {
    bool meshEdges = true;
    bool agents = true;
    bool agentPaths = true;
    bool obstacles = true;
  };
  void DrawDebug(NavDebugDraw& draw, const DebugOptions& options) const;

  /// The live Detour mesh, for comparisons and tools; null without a mesh.
  const dtNavMesh* detourNavMesh() const;

  void PostUpdate(World& world) override;

  struct Impl;  // Detour objects and agent/obstacle tables (nav_internal.h)

 private:
  friend class NavMeshAgent;
  friend class NavMeshObstacle;
  void OnSceneLoaded();

  World* world_;
  NavigationWorldDef def_;
  NavMeshData data_;
  std::map<std::string, NavMeshData, std::less<>> cache_;
  std::unique_ptr<Impl> impl_;
  SubscriptionId loadedSub_ = 0, unloadedSub_ = 0;
  uint64_t tileRebuilds_ = 0;
  uint64_t bakes_ = 0;
};

// ---------------------------------------------------------------- agents

/// Walks its object over the mesh toward a destination. Settings are read every frame; state
/// is updated by the world's navigation after Update.
class NavMeshAgent : public Component {
 public:
  float speed = 3.5f;          // m/s, >= 0
  float acceleration = 8;      // m/s², > 0
  float angularSpeed = 120;    // degrees per second the object turns toward its velocity
  float stoppingDistance = 0;  // metres from the destination where the agent halts
  float radius = 0.3f;         // metres, for avoidance between agents
  float height = 1.8f;         // metres
  float baseOffset = 0;        // the object sits this far above the mesh surface
  bool autoBraking = true;     // slow down so the agent halts at the stopping distance
  bool isStopped = false;      // halts along the path (the path is kept)
  bool updatePosition = true;  // write the object's position
  bool updateRotation = true;  // turn the object toward its velocity
  int areaMask = kNavAllAreas;
  int avoidanceQuality = 2;  // 0 none, 1 low, 2 medium, 3 high

  /// Plans a path to the nearest mesh point of `target`; false (with a warning) when there is
  /// no mesh nearby or the agent is not on the mesh. The path is ready after the next update
  /// (pathPending until then).
  bool SetDestination(const Vec3& target);
  Vec3 destination() const { return destination_; }
  /// Drops the path; the agent slows to a halt.
  void ResetPath();
  /// Moves the agent (and its object) to the mesh point nearest `position`, dropping the path.
  bool Warp(const Vec3& position);

  Vec3 velocity() const { return velocity_; }
  /// Replaces the current velocity (zero stops the agent at once).
  void SetVelocity(const Vec3& v);
  Vec3 desiredVelocity() const { return desiredVelocity_; }
  /// Distance along the path to the destination; the straight-line distance while the path is
  /// pending; infinity without a destination.
  float remainingDistance() const;
  bool pathPending() const { return pathPending_; }
  bool hasPath() const { return hasPath_; }
  NavPathStatus pathStatus() const { return path_.status; }
  /// Placed on the mesh (from its first update, or its first SetDestination / Warp).
  bool isOnNavMesh() const { return onMesh_; }
  /// Corners from the agent's position to the destination (up to the world's corner limit).
  const NavMeshPath& path() const { return path_; }
  Vec3 steeringTarget() const { return path_.corners.size() > 1 ? path_.corners[1] : position_; }
  /// Where the agent stands on the mesh (the object may lag when updatePosition is off).
  Vec3 nextPosition() const { return position_; }

  void OnEnable() override;
  void OnDisable() override;

  template <class V>
  void Fields(V& v) {
    v("speed", speed);
    v("acceleration", acceleration);
    v("angularSpeed", angularSpeed);
    v("stoppingDistance", stoppingDistance);
    v("radius", radius);
    v("height", height);
    v("baseOffset", baseOffset);
    v("autoBraking", autoBraking);
    v("isStopped", isStopped);
    v("updatePosition", updatePosition);
    v("updateRotation", updateRotation);
    v("areaMask", areaMask);
    v("avoidanceQuality", avoidanceQuality);
  }

 private:
  friend class NavigationWorld;
  friend struct NavigationWorld::Impl;
  int slot_ = -1;  // entry in the navigation world's agent table
  bool warnedNoNavigation_ = false;
  Vec3 destination_{};
  Vec3 position_{};
  Vec3 velocity_{};
  Vec3 desiredVelocity_{};
  float remaining_ = std::numeric_limits<float>::infinity();
  bool hasDestination_ = false;
  bool pathPending_ = false;
  bool hasPath_ = false;
  bool onMesh_ = false;
  NavMeshPath path_;
};

// ---------------------------------------------------------------- obstacles

enum class NavObstacleShape : uint8_t { Box, Capsule };

/// Cuts a hole in the mesh while enabled on an active object (the hole grows by the agent
/// radius). With carveOnlyStationary a moving obstacle leaves the mesh whole and carves once it
/// has rested for carvingTimeToStationary, so walkers do not rebuild tiles every frame.
class NavMeshObstacle : public Component {
 public:
  NavObstacleShape shape = NavObstacleShape::Box;
  Vec3 center{};        // local
  Vec3 size{1, 1, 1};   // Box: local size
  float radius = 0.5f;  // Capsule: local radius (scaled by the larger of x and z)
  float height = 2;     // Capsule: local height
  bool carveOnlyStationary = true;
  float carvingMoveThreshold = 0.1f;     // metres of movement that count as moving
  float carvingTimeToStationary = 0.5f;  // seconds at rest before a moved obstacle carves

  void OnEnable() override;
  void OnDisable() override;

  template <class V>
  void Fields(V& v) {
    std::string s = shape == NavObstacleShape::Capsule ? "Capsule" : "Box";
    std::vector<float> c{center.x, center.y, center.z}, z{size.x, size.y, size.z};
    v("shape", s);
    v("center", c);
    v("size", z);
    v("radius", radius);
    v("height", height);
    v("carveOnlyStationary", carveOnlyStationary);
    v("carvingMoveThreshold", carvingMoveThreshold);
    v("carvingTimeToStationary", carvingTimeToStationary);
    shape = s == "Capsule" ? NavObstacleShape::Capsule : NavObstacleShape::Box;
    if (c.size() == 3) center = {c[0], c[1], c[2]};
    if (z.size() == 3) size = {z[0], z[1], z[2]};
  }

 private:
  friend class NavigationWorld;
  friend struct NavigationWorld::Impl;
  int slot_ = -1;
  bool warnedNoNavigation_ = false;
};

// ---------------------------------------------------------------- debug drawing

/// Receives debug lines; a renderer or a test implements it. Colours are 0xRRGGBBAA.
class NavDebugDraw {
 public:
  virtual ~NavDebugDraw() = default;
  virtual void DrawLine(const Vec3& a, const Vec3& b, uint32_t rgba) = 0;
};

void DrawNavPath(NavDebugDraw& draw, const NavMeshPath& path, uint32_t rgba = 0xFFD020FF);

// ---------------------------------------------------------------- static facade

/// Queries on the current world's navigation (World::Current()). Without one they warn once
/// and answer "no path".
class NavMesh {
 public:
  static constexpr int AllAreas = kNavAllAreas;
  /// True when a path was found (complete or partial); `path.status` tells which.
  static bool CalculatePath(const Vec3& from, const Vec3& to, int areaMask, NavMeshPath& path);
  static bool SamplePosition(const Vec3& point, NavMeshHit& hit, float maxDistance, int areaMask);
  static bool Raycast(const Vec3& from, const Vec3& to, NavMeshHit& hit, int areaMask);
  /// "Walkable" 0, "Not Walkable" 1, "Jump" 2; -1 (with a warning) for other names.
  static int GetAreaFromName(std::string_view name);
};

}  // namespace engine
