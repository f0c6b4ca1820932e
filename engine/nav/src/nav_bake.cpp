// Baking: checks the settings and triangles, lays out the tile grid and voxelises each tile into
// Detour tile data. The same tile builder later rebuilds tiles with obstacles carved in.
#include <DetourNavMeshBuilder.h>
#include <engine/log.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "nav_internal.h"

namespace engine {
namespace detail {
namespace {

// Routes the voxeliser's own complaints to our log; its timers stay off.
class RecastLog final : public rcContext {
 public:
  RecastLog() : rcContext(true) { enableTimer(false); }

 protected:
  void doLog(const rcLogCategory category, const char* msg, const int len) override {
    // Progress chatter is dropped, while warnings and errors alike reach our log as warnings. A
    // negative length is raised to 0 below, because casting it straight to size_t would ask the
    // string for a huge range.
    if (category == RC_LOG_PROGRESS) return;
    LogWarning("Navmesh bake: " + std::string(msg, static_cast<size_t>(std::max(len, 0))));
  }
};

// These five deleters hand each Recast object back to Recast's matching free function. Held in
// unique_ptr, the working data of BuildNavTile is released on whichever early return is taken.
struct HeightfieldDeleter {
  void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct CompactDeleter {
  void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct ContourDeleter {
  void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
};
struct PolyMeshDeleter {
  void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
};
struct DetailDeleter {
  void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};

// 64-bit FNV-1a over raw bytes.
struct Hasher {
  uint64_t h = 1469598103934665603ull;
  void Bytes(const void* data, size_t n) {
    auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= 1099511628211ull;
    }
  }
  template <class T>
  void Value(const T& v) {
    // Hashes the object's raw bytes, so T should have no padding. Equal values with different
    // bits, such as 0.0f and -0.0f, give different hashes.
    Bytes(&v, sizeof v);
  }
};

// Returns an empty string when the settings are usable, otherwise a message about the first one
// that is not. BakeNavMesh runs it before anything else because it later divides by cellSize and
// cellHeight.
std::string CheckSettings(const NavMeshBuildSettings& s) {
  auto bad = [](const char* name, float value, const char* range) {
    return std::string("setting ") + name + " = " + std::to_string(value) + " is outside " + range;
  };
  // Both ends are inclusive, and NaN or infinity is refused. That is why agentHeight below needs
  // its own test to exclude 0.
  auto in = [](float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; };
  if (!in(s.agentRadius, 0, 5)) return bad("agentRadius", s.agentRadius, "[0, 5]");
  if (!in(s.agentHeight, 0, 10) || s.agentHeight <= 0)
    return bad("agentHeight", s.agentHeight, "(0, 10]");
  // The upper limit is agentHeight itself, so this has to follow the check on agentHeight.
  if (!in(s.agentMaxClimb, 0, s.agentHeight))
    return bad("agentMaxClimb", s.agentMaxClimb, "[0, agentHeight]");
  if (!in(s.agentMaxSlope, 0, 89.99f)) return bad("agentMaxSlope", s.agentMaxSlope, "[0, 90)");
  if (!in(s.cellSize, 0.01f, 2)) return bad("cellSize", s.cellSize, "[0.01, 2]");
  if (!in(s.cellHeight, 0.01f, 2)) return bad("cellHeight", s.cellHeight, "[0.01, 2]");
  // Zero is a special value here: BakeNavMesh then makes one tile that covers the whole grid.
  if (s.tileSize != 0 && (s.tileSize < 8 || s.tileSize > 1024))
    return "setting tileSize = " + std::to_string(s.tileSize) + " is neither 0 nor in [8, 1024]";
  if (!in(s.minRegionArea, 0, 1e6f)) return bad("minRegionArea", s.minRegionArea, "[0, 1e6]");
  if (!in(s.mergeRegionArea, 0, 1e6f)) return bad("mergeRegionArea", s.mergeRegionArea, "[0, 1e6]");
  if (!in(s.edgeMaxLength, 0, 1e4f)) return bad("edgeMaxLength", s.edgeMaxLength, "[0, 1e4]");
  if (!in(s.edgeMaxError, 0.1f, 100)) return bad("edgeMaxError", s.edgeMaxError, "[0.1, 100]");
  if (!in(s.detailSampleDistance, 0, 1000))
    return bad("detailSampleDistance", s.detailSampleDistance, "[0, 1000]");
  if (!in(s.detailSampleMaxError, 0, 1000))
    return bad("detailSampleMaxError", s.detailSampleMaxError, "[0, 1000]");
  // Recast needs at least three cells of headroom. With cellHeight 0.2, a height of 0.5 rounds up
  // to 3 cells and passes, while 0.4 gives 2 and is refused. The rounding matches the one used for
  // cfg.walkableHeight.
  if (std::ceil(s.agentHeight / s.cellHeight) < 3)
    return "agentHeight " + std::to_string(s.agentHeight) +
           " is under three cell heights; lower cellHeight";
  return {};
}

// Finds the smallest number of bits that can number v items: 1 gives 0, 5 gives 3 and 16384 gives
// 14.
int Log2Ceil(unsigned v) {
  int bits = 0;
  while ((1u << bits) < v)
    ++bits;
  return bits;
}

// Logs the failure and returns a result without a build, so its accessors fall back to their
// defaults. The message has been moved from by the time it is logged, hence the use of d.error.
NavMeshData Fail(NavBakeStatus status, std::string message) {
  NavMeshData d;
  d.status = status;
  d.error = std::move(message);
  LogWarning("Navmesh bake failed (" + std::string(NavBakeStatusName(status)) + "): " + d.error);
  return d;
}

}  // namespace

// Gives the area to voxelise, which is the tile plus a border on x and z; y spans the full height
// of the mesh. With cells of 0.25, 32-cell tiles and a 5-cell border, tile 1 runs from 6.75 to
// 17.25 past bmin. That is 42 cells, the same as cfg.width.
void NavBuild::TileBounds(int tx, int tz, float* tmin, float* tmax) const {
  const float border = static_cast<float>(cfg.borderSize) * cfg.cs;
  tmin[0] = bmin[0] + static_cast<float>(tx) * tileWorldSize - border;
  tmin[1] = bmin[1];
  tmin[2] = bmin[2] + static_cast<float>(tz) * tileWorldSize - border;
  tmax[0] = bmin[0] + static_cast<float>(tx + 1) * tileWorldSize + border;
  tmax[1] = bmax[1];
  tmax[2] = bmin[2] + static_cast<float>(tz + 1) * tileWorldSize + border;
}

// Yields an inclusive range of the tiles whose bordered area the box may touch. For no tiles it
// yields 0 to -1, so callers looping with <= do nothing. It reads b.bmax, which must already have
// been grown to whole tiles.
void NavTileRange(const NavBuild& b, const float* qmin, const float* qmax, int& x0, int& z0,
                  int& x1, int& z1) {
  const float border = static_cast<float>(b.cfg.borderSize) * b.cfg.cs;
  auto cell = [&](float v, float origin) {
    return static_cast<int>(std::floor((v - origin) / b.tileWorldSize));
  };
  // The query is widened by the border because neighbouring tiles voxelise past their own edges.
  // With 8 m tiles, a 1.25 m border and origin 0, a box from x = 7 to 7.5 becomes 5.75 to 8.75 and
  // selects tiles 0 and 1. Clamping keeps a box at the rim on existing tiles.
  x0 = std::clamp(cell(qmin[0] - border, b.bmin[0]), 0, b.tilesX - 1);
  x1 = std::clamp(cell(qmax[0] + border, b.bmin[0]), 0, b.tilesX - 1);
  z0 = std::clamp(cell(qmin[2] - border, b.bmin[2]), 0, b.tilesZ - 1);
  z1 = std::clamp(cell(qmax[2] + border, b.bmin[2]), 0, b.tilesZ - 1);
  // A query wholly outside the grid selects nothing.
  if (qmax[0] + border < b.bmin[0] || qmin[0] - border > b.bmax[0] ||
      qmax[2] + border < b.bmin[2] || qmin[2] - border > b.bmax[2]) {
    x0 = z0 = 0;
    x1 = z1 = -1;
  }
}

// Runs one tile through the Recast stages and packs the result for Detour. True with an empty out
// means the tile has nothing to walk on, which is not an error; false comes with a message in
// error. The build is only read, so several workers can share it, each with its own out. The
// polygons pointer may be null.
bool BuildNavTile(const NavBuild& b, int tx, int tz, std::span<const NavCarve> carves,
                  std::vector<unsigned char>& out, int* polygons, std::string& error) {
  out.clear();
  if (polygons) *polygons = 0;
  const std::vector<int>& list = b.tileTris[static_cast<size_t>(b.TileIndex(tx, tz))];
  if (list.empty()) return true;

  RecastLog ctx;
  // The shared config is copied because the bounds differ for each tile.
  rcConfig cfg = b.cfg;
  b.TileBounds(tx, tz, cfg.bmin, cfg.bmax);

  std::vector<int> tris(list.size() * 3);
  std::vector<unsigned char> areas(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const size_t t = static_cast<size_t>(list[i]);
    // The copied triangles still hold indices into the full vertex array, which is why all of
    // b.verts goes to the rasteriser below.
    std::memcpy(&tris[i * 3], &b.tris[t * 3], 3 * sizeof(int));
    areas[i] = b.triAreas[t];
  }

  std::unique_ptr<rcHeightfield, HeightfieldDeleter> solid(rcAllocHeightfield());
  if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax,
                                     cfg.cs, cfg.ch)) {
    error = "out of memory for a tile heightfield";
    return false;
  }
  const int nverts = static_cast<int>(b.verts.size() / 3);
  if (!rcRasterizeTriangles(&ctx, b.verts.data(), nverts, tris.data(), areas.data(),
                            static_cast<int>(list.size()), *solid, cfg.walkableClimb)) {
    error = "could not rasterise the triangles of a tile";
    return false;
  }
  // The order matters. The first filter makes low obstacles within climbing height walkable again
  // and would undo the ledge filter if run after it. The last one clears spans with too little
  // headroom above them.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

  std::unique_ptr<rcCompactHeightfield, CompactDeleter> chf(rcAllocCompactHeightfield());
  if (!chf ||
      !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf)) {
    error = "out of memory for a compact heightfield";
    return false;
  }
  // The compact field holds what the later stages need, so the larger one is freed now. This
  // matters because several tiles may be in memory at once.
  solid.reset();

  // Carving before erosion, so the hole grows by the agent radius like a wall would.
  for (const NavCarve& c : carves) {
    if (c.cylinder) {
      rcMarkCylinderArea(&ctx, c.center, c.radius, c.height, RC_NULL_AREA, *chf);
    } else {
      rcMarkConvexPolyArea(&ctx, c.hull.data(), c.hullCount, c.ymin, c.ymax, RC_NULL_AREA, *chf);
    }
  }
  // Each step feeds the next: erosion shrinks the walkable area by the agent radius, the distance
  // field measures what is left, and the regions grow from that field. Border cells are kept out
  // of the regions, so polygons stop at the tile edge.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf) || !rcBuildDistanceField(&ctx, *chf) ||
      !rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) {
    error = "could not partition a tile into regions";
    return false;
  }

  std::unique_ptr<rcContourSet, ContourDeleter> cset(rcAllocContourSet());
  if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset)) {
    error = "could not trace the contours of a tile";
    return false;
  }
  // Nothing walkable survived, for example because all of it was eroded or carved away. The tile
  // succeeds with out still empty.
  if (cset->nconts == 0) return true;

  std::unique_ptr<rcPolyMesh, PolyMeshDeleter> pmesh(rcAllocPolyMesh());
  if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) {
    error = "could not build the polygons of a tile";
    return false;
  }
  std::unique_ptr<rcPolyMeshDetail, DetailDeleter> dmesh(rcAllocPolyMeshDetail());
  if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist,
                                       cfg.detailSampleMaxError, *dmesh)) {
    error = "could not build the height detail of a tile";
    return false;
  }
  // The height detail samples the compact field, so it cannot be released before that stage is
  // done.
  chf.reset();
  cset.reset();
  if (pmesh->npolys == 0) return true;
  // Vertex indices are 16 bits wide and 0xffff is reserved as the null index. BakeNavMesh looks
  // for the word "vertices" here, and "polygons" in the next message, to report TooLarge, so
  // rewording them changes the status.
  if (pmesh->nverts >= 0xffff) {
    error = "a tile has too many vertices; lower tileSize";
    return false;
  }
  // The polygon number has to fit the bits left over by the tile number. A grid of 100 tiles takes
  // 7 bits and leaves 15, so each tile may hold 32768 polygons.
  if (pmesh->npolys > (1 << b.polyBits)) {
    error = "a tile has " + std::to_string(pmesh->npolys) + " polygons, more than the " +
            std::to_string(1 << b.polyBits) + " the mesh can address; lower tileSize";
    return false;
  }

  // The voxeliser's areas are ours + 1 (0 means "not walkable"); polygons carry our area and
  // its bit as the flags the area mask filters on.
  for (int i = 0; i < pmesh->npolys; ++i) {
    // Area 5 was stored as 6, so it returns to 5 here and gets flag 32. Flags have 16 bits, which
    // is why areas must stay within 0 to 15.
    int area = pmesh->areas[i] > 0 ? pmesh->areas[i] - 1 : 0;
    pmesh->areas[i] = static_cast<unsigned char>(area);
    pmesh->flags[i] = static_cast<unsigned short>(1u << area);
  }

  dtNavMeshCreateParams params{};
  params.verts = pmesh->verts;
  params.vertCount = pmesh->nverts;
  params.polys = pmesh->polys;
  params.polyAreas = pmesh->areas;
  params.polyFlags = pmesh->flags;
  params.polyCount = pmesh->npolys;
  params.nvp = pmesh->nvp;
  params.detailMeshes = dmesh->meshes;
  params.detailVerts = dmesh->verts;
  params.detailVertsCount = dmesh->nverts;
  params.detailTris = dmesh->tris;
  params.detailTriCount = dmesh->ntris;
  // Detour takes the agent's size in world units, unlike the cell counts held in cfg.
  params.walkableHeight = b.settings.agentHeight;
  params.walkableRadius = b.settings.agentRadius;
  params.walkableClimb = b.settings.agentMaxClimb;
  // Detour's tile y is our z, since the grid lies in the horizontal plane.
  params.tileX = tx;
  params.tileY = tz;
  params.tileLayer = 0;
  // These bounds come from the polygon mesh rather than cfg because Recast has already trimmed the
  // border from them. The bordered bounds would shift the tile.
  rcVcopy(params.bmin, pmesh->bmin);
  rcVcopy(params.bmax, pmesh->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;

  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &data, &size)) {
    error = "could not pack a tile";
    return false;
  }
  // Detour allocated the buffer, so it is copied into the vector and then returned through dtFree.
  out.assign(data, data + size);
  dtFree(data);
  if (polygons) *polygons = pmesh->npolys;
  return true;
}

}  // namespace detail

// ---------------------------------------------------------------- geometry helpers

void NavMeshGeometry::AddTriangle(const Vec3& a, const Vec3& b, const Vec3& c, int area) {
  // Per-triangle areas start when the first non-default area appears.
  if (area != kNavWalkableArea && areas.size() < triangleCount())
    areas.resize(triangleCount(), kNavWalkableArea);
  // Each triangle brings its own three vertices; none are shared with earlier ones.
  int base = static_cast<int>(vertices.size());
  vertices.insert(vertices.end(), {a, b, c});
  indices.insert(indices.end(), {base, base + 1, base + 2});
  // Once the list exists, default triangles add an entry too, since BakeNavMesh demands one area
  // per triangle. If two default triangles are followed by one of area 5, two entries are filled
  // in first and the list ends with three. Clamping only makes the value fit a byte; areas too
  // high for the mesh are refused at bake time.
  if (area != kNavWalkableArea || !areas.empty())
    areas.push_back(static_cast<uint8_t>(std::clamp(area, 0, 255)));
}

// Splits along the diagonal from a to c. Both halves keep the corner order, so they face the same
// way.
void NavMeshGeometry::AddQuad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d,
                              int area) {
  AddTriangle(a, b, c, area);
  AddTriangle(a, c, d, area);
}

void NavMeshGeometry::AddBox(const Vec3& mn, const Vec3& mx, int area) {
  // Corners 0 to 3 circle the bottom, and 4 to 7 lie directly above them. The outward facing
  // described below needs mn to be less than mx on each axis. It matters because the slope test
  // clears triangles that do not face upwards, which would include an inverted top.
  const Vec3 p[8] = {{mn.x, mn.y, mn.z}, {mx.x, mn.y, mn.z}, {mx.x, mn.y, mx.z},
                     {mn.x, mn.y, mx.z}, {mn.x, mx.y, mn.z}, {mx.x, mx.y, mn.z},
                     {mx.x, mx.y, mx.z}, {mn.x, mx.y, mx.z}};
  // Each face's corners run so that (b - a) x (c - a) points out of the box.
  AddQuad(p[4], p[7], p[6], p[5], area);  // top
  AddQuad(p[0], p[1], p[2], p[3], area);  // bottom
  AddQuad(p[0], p[4], p[5], p[1], area);  // -z
  AddQuad(p[2], p[6], p[7], p[3], area);  // +z
  AddQuad(p[3], p[7], p[4], p[0], area);  // -x
  AddQuad(p[1], p[5], p[6], p[2], area);  // +x
}

// ---------------------------------------------------------------- NavMeshData

namespace {
// settings() returns a reference, so it needs an object that outlives the call when there is no
// build.
const NavMeshBuildSettings kDefaultSettings{};
}

const NavMeshBuildSettings& NavMeshData::settings() const {
  return build_ ? build_->settings : kDefaultSettings;
}
Vec3 NavMeshData::boundsMin() const {
  return build_ ? detail::FromRc(build_->bmin) : Vec3{};
}
// After a bake, x and z reach the end of the last whole tile, so this can lie beyond the geometry.
Vec3 NavMeshData::boundsMax() const {
  return build_ ? detail::FromRc(build_->bmax) : Vec3{};
}
int NavMeshData::tilesX() const {
  return build_ ? build_->tilesX : 0;
}
int NavMeshData::tilesZ() const {
  return build_ ? build_->tilesZ : 0;
}
int NavMeshData::polygonCount() const {
  return build_ ? build_->polygonCount : 0;
}
size_t NavMeshData::skippedTriangles() const {
  return build_ ? build_->skippedTriangles : 0;
}
uint64_t NavMeshData::sourceHash() const {
  return build_ ? build_->hash : 0;
}

const char* NavBakeStatusName(NavBakeStatus status) {
  switch (status) {
    case NavBakeStatus::Ok:
      return "Ok";
    case NavBakeStatus::EmptyGeometry:
      return "EmptyGeometry";
    case NavBakeStatus::BadGeometry:
      return "BadGeometry";
    case NavBakeStatus::BadSettings:
      return "BadSettings";
    case NavBakeStatus::TooLarge:
      return "TooLarge";
    case NavBakeStatus::Failed:
      return "Failed";
  }
  // Reached only by a value outside the enumerators listed above.
  return "?";
}

// Hashes the source exactly as given, before any triangle is dropped. An empty area list and one
// spelling out the default area bake alike but can hash differently.
uint64_t HashNavMeshSource(const NavMeshGeometry& g, const NavMeshBuildSettings& s) {
  detail::Hasher h;
  h.Bytes(g.vertices.data(), g.vertices.size() * sizeof(Vec3));
  h.Bytes(g.indices.data(), g.indices.size() * sizeof(int));
  h.Bytes(g.areas.data(), g.areas.size());
  // Setting names are ignored, so the order in which fields are visited affects the result. A
  // setting that is neither float nor int needs another overload.
  struct Visitor {
    detail::Hasher* h;
    void operator()(const char*, float& f) { h->Value(f); }
    void operator()(const char*, int& i) { h->Value(i); }
  } v{&h};
  // The visitor takes mutable references, hence the cast. It only reads through them, so the
  // settings stay unchanged.
  const_cast<NavMeshBuildSettings&>(s).Fields(v);
  return h.h;
}

NavMeshData BakeNavMesh(const std::vector<Vec3>& vertices, const std::vector<int>& indices,
                        const NavMeshBuildSettings& settings) {
  NavMeshGeometry g;
  g.vertices = vertices;
  g.indices = indices;
  return BakeNavMesh(g, settings);
}

// Works in stages: validate, drop unusable triangles, size the grid, convert settings to cells,
// sort triangles into tiles, then bake. Each failure goes through Fail, and the build is attached
// to the result only at the very end.
NavMeshData BakeNavMesh(const NavMeshGeometry& g, const NavMeshBuildSettings& s) {
  using detail::NavBuild;
  if (std::string why = detail::CheckSettings(s); !why.empty())
    return detail::Fail(NavBakeStatus::BadSettings, why);
  if (g.indices.size() % 3 != 0)
    return detail::Fail(
        NavBakeStatus::BadGeometry,
        std::to_string(g.indices.size()) + " indices are not a whole number of triangles");
  const size_t ntris = g.indices.size() / 3;
  if (!g.areas.empty() && g.areas.size() != ntris)
    return detail::Fail(NavBakeStatus::BadGeometry, std::to_string(g.areas.size()) + " areas for " +
                                                        std::to_string(ntris) + " triangles");

  auto build = std::make_shared<NavBuild>();
  NavBuild& b = *build;
  b.settings = s;
  b.hash = HashNavMeshSource(g, s);
  // All vertices are copied, even unused ones, so the original indices stay valid. Bounds come
  // from kept triangles alone, so a stray vertex cannot enlarge the grid.
  b.verts.reserve(g.vertices.size() * 3);
  for (const Vec3& v : g.vertices)
    b.verts.insert(b.verts.end(), {v.x, v.y, v.z});

  b.tris.reserve(g.indices.size());
  b.triAreas.reserve(ntris);
  bool any = false;
  for (size_t t = 0; t < ntris; ++t) {
    const int* idx = &g.indices[t * 3];
    for (int k = 0; k < 3; ++k)
      if (idx[k] < 0 || static_cast<size_t>(idx[k]) >= g.vertices.size())
        return detail::Fail(NavBakeStatus::BadGeometry, "triangle " + std::to_string(t) +
                                                            " uses vertex " +
                                                            std::to_string(idx[k]) + " of " +
                                                            std::to_string(g.vertices.size()));
    int area = g.areas.empty() ? kNavWalkableArea : g.areas[t];
    if (area >= kNavAreaCount)
      return detail::Fail(NavBakeStatus::BadGeometry, "triangle " + std::to_string(t) +
                                                          " has area " + std::to_string(area) +
                                                          "; areas are 0..15");
    const Vec3 &a = g.vertices[static_cast<size_t>(idx[0])],
               &c1 = g.vertices[static_cast<size_t>(idx[1])],
               &c2 = g.vertices[static_cast<size_t>(idx[2])];
    // The cross product's length is twice the area, so the squared limit of 1e-12 drops triangles
    // under about 5e-7 square units.
    if (!a.IsFinite() || !c1.IsFinite() || !c2.IsFinite() ||
        Cross(c1 - a, c2 - a).SqrLength() < 1e-12f) {
      ++b.skippedTriangles;
      continue;
    }
    b.tris.insert(b.tris.end(), idx, idx + 3);
    // Shifting by one frees 0, which Recast reads as unwalkable; a walkable area 3 is stored as 4.
    // Unwalkable triangles are still kept, because they block space when voxelised.
    b.triAreas.push_back(area == kNavNotWalkableArea ? RC_NULL_AREA
                                                     : static_cast<unsigned char>(area + 1));
    if (!any) {
      rcVcopy(b.bmin, &b.verts[static_cast<size_t>(idx[0]) * 3]);
      rcVcopy(b.bmax, b.bmin);
      any = true;
    }
    for (int k = 0; k < 3; ++k) {
      const float* p = &b.verts[static_cast<size_t>(idx[k]) * 3];
      rcVmin(b.bmin, p);
      rcVmax(b.bmax, p);
    }
  }
  if (b.skippedTriangles)
    LogWarning("Navmesh bake: skipped " + std::to_string(b.skippedTriangles) +
               " degenerate or non-finite triangles");
  if (!any) return detail::Fail(NavBakeStatus::EmptyGeometry, "no usable triangles");

  const float cs = s.cellSize, ch = s.cellHeight;
  // Surfaces snap up to the next cell height; an origin just under a whole number of cells
  // below keeps floors at round heights exact instead of a cell too high.
  b.bmin[1] -= 0.99f * ch;
  // Recast stores span heights in 13 bits, up to 8191. At a cellHeight of 0.2 that allows about
  // 1638 m.
  if ((b.bmax[1] - b.bmin[1]) / ch >= RC_SPAN_MAX_HEIGHT)
    return detail::Fail(NavBakeStatus::TooLarge,
                        "the geometry is " + std::to_string(b.bmax[1] - b.bmin[1]) +
                            " m tall, too many cell heights; raise cellHeight");
  // Steep faces are never walked on.
  detail::RecastLog ctx;
  // Clears the area of steep triangles and leaves the others' areas alone. The steep ones remain
  // in the list, so they still act as walls.
  rcClearUnwalkableTriangles(&ctx, s.agentMaxSlope, b.verts.data(),
                             static_cast<int>(g.vertices.size()), b.tris.data(),
                             static_cast<int>(b.triAreas.size()), b.triAreas.data());

  int gw = 0, gh = 0;
  rcCalcGridSize(b.bmin, b.bmax, cs, &gw, &gh);
  // The grid size is rounded to the nearest cell, so a strip 0.1 wide with 0.3 cells comes out as
  // 0. At least one cell is needed to get a tile.
  gw = std::max(gw, 1);
  gh = std::max(gh, 1);
  int ts = s.tileSize;
  if (ts == 0) {
    ts = std::max(gw, gh);
    if (ts > 2048)
      return detail::Fail(NavBakeStatus::TooLarge,
                          "a single tile of " + std::to_string(gw) + " x " + std::to_string(gh) +
                              " voxels is too large; use tiles or a larger cellSize");
  }
  // Rounds up so that a partial tile counts: 100 cells in tiles of 32 give (100 + 31) / 32 = 4.
  b.tilesX = (gw + ts - 1) / ts;
  b.tilesZ = (gh + ts - 1) / ts;
  b.tileWorldSize = static_cast<float>(ts) * cs;
  const int tileCount = b.tilesX * b.tilesZ;
  b.tileBits = detail::Log2Ceil(static_cast<unsigned>(tileCount));
  if (b.tileBits > 14)
    return detail::Fail(NavBakeStatus::TooLarge, std::to_string(tileCount) +
                                                     " tiles exceed the 16384 the mesh can " +
                                                     "address; raise tileSize or cellSize");
  // Tile and polygon numbers share 22 bits, which in Detour's 32-bit references leaves ten for the
  // salt, the fewest it accepts. At the limit of 14 tile bits, 8 remain, or 256 polygons per tile.
  b.polyBits = 22 - b.tileBits;
  // The tile grid covers whole tiles, so the bounds grow to match.
  b.bmax[0] = b.bmin[0] + static_cast<float>(b.tilesX) * b.tileWorldSize;
  b.bmax[2] = b.bmin[2] + static_cast<float>(b.tilesZ) * b.tileWorldSize;

  rcConfig& cfg = b.cfg;
  cfg.cs = cs;
  cfg.ch = ch;
  cfg.walkableSlopeAngle = s.agentMaxSlope;
  // Height and radius round up and climb rounds down, so the voxel agent is not smaller or more
  // agile than the one asked for.
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / ch));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / ch));
  // The small slack absorbs float error: a quotient of 3.00001 gives 3 cells instead of 4.
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cs - 1e-4f));
  cfg.maxEdgeLen = static_cast<int>(s.edgeMaxLength / cs);
  cfg.maxSimplificationError = s.edgeMaxError;
  // Region areas are given in square world units and become cell counts: 2 square units with 0.5
  // cells is 2 / 0.25 = 8.
  cfg.minRegionArea = static_cast<int>(s.minRegionArea / (cs * cs));
  cfg.mergeRegionArea = static_cast<int>(s.mergeRegionArea / (cs * cs));
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  cfg.tileSize = ts;
  // The border lets erosion and region building see the geometry just past the tile edge, so
  // neighbouring tiles agree there. A radius of 2 cells gives a border of 5, and a 32-cell tile is
  // voxelised at 42.
  cfg.borderSize = cfg.walkableRadius + 3;
  cfg.width = ts + cfg.borderSize * 2;
  cfg.height = ts + cfg.borderSize * 2;
  // Recast accepts a sample distance of 0 or at least 0.9 cells, so smaller values turn the
  // interior sampling off.
  cfg.detailSampleDist = s.detailSampleDistance < 0.9f ? 0 : cs * s.detailSampleDistance;
  cfg.detailSampleMaxError = ch * s.detailSampleMaxError;

  // Which triangles reach each tile (its border included).
  b.tileTris.assign(static_cast<size_t>(tileCount), {});
  const size_t kept = b.triAreas.size();
  // Here t numbers the kept triangles, not those of the input. Selection uses the bounding box, so
  // a tile may list a triangle that does not actually cross it.
  for (size_t t = 0; t < kept; ++t) {
    float tmin[3], tmax[3];
    const float* p0 = &b.verts[static_cast<size_t>(b.tris[t * 3]) * 3];
    rcVcopy(tmin, p0);
    rcVcopy(tmax, p0);
    for (int k = 1; k < 3; ++k) {
      const float* p = &b.verts[static_cast<size_t>(b.tris[t * 3 + k]) * 3];
      rcVmin(tmin, p);
      rcVmax(tmax, p);
    }
    int x0, z0, x1, z1;
    detail::NavTileRange(b, tmin, tmax, x0, z0, x1, z1);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x)
        b.tileTris[static_cast<size_t>(b.TileIndex(x, z))].push_back(static_cast<int>(t));
  }

  // Tiles are independent, so they bake in parallel.
  b.tiles.assign(static_cast<size_t>(tileCount), {});
  std::vector<int> polys(static_cast<size_t>(tileCount), 0);
  std::atomic<int> next{0};
  std::mutex errorMutex;
  std::string firstError;
  auto work = [&] {
    // The atomic counter gives each tile to one worker. With 4 tiles across, number 6 is x = 2, z
    // = 1, which must agree with TileIndex. A failed tile does not stop the rest, and when several
    // fail, the message kept depends on thread timing.
    for (int i = next++; i < tileCount; i = next++) {
      std::string err;
      if (!detail::BuildNavTile(b, i % b.tilesX, i / b.tilesX, {}, b.tiles[static_cast<size_t>(i)],
                                &polys[static_cast<size_t>(i)], err)) {
        std::lock_guard lock(errorMutex);
        if (firstError.empty()) firstError = err;
      }
    }
  };
  // The hardware count may be reported as 0, hence the minimum of 1. The next line allows one
  // thread per four tiles: up to 4 tiles run on the calling thread, 5 use two threads, and 29 or
  // more can use all eight.
  unsigned threads = std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()), 8);
  threads = std::min<unsigned>(threads, static_cast<unsigned>((tileCount + 3) / 4));
  if (threads <= 1) {
    work();
  } else {
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i)
      pool.emplace_back(work);
    // Joining must come before firstError and polys are read, since the workers write to both.
    for (auto& t : pool)
      t.join();
  }
  // The status is chosen from the wording of the message, so the texts in BuildNavTile and this
  // search have to change together.
  if (!firstError.empty())
    return detail::Fail(firstError.find("polygons") != std::string::npos ||
                                firstError.find("vertices") != std::string::npos
                            ? NavBakeStatus::TooLarge
                            : NavBakeStatus::Failed,
                        firstError);
  for (int p : polys)
    b.polygonCount += p;
  // Single empty tiles are fine; the bake fails only when the whole grid has no polygon.
  if (b.polygonCount == 0)
    return detail::Fail(NavBakeStatus::EmptyGeometry,
                        "no walkable surface is large enough for the agent");

  NavMeshData d;
  d.status = NavBakeStatus::Ok;
  d.build_ = std::move(build);
  return d;
}

}  // namespace engine
