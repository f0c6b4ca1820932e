// Obstacles: footprints in world space, the rest-before-carving rule, and the time-sliced
// rebuild of the tiles a footprint touches.
#include <DetourCommon.h>
#include <engine/log.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "nav_internal.h"

namespace engine {
namespace {

using detail::NavCarve;

// Convex hull of points in x/z (monotone chain); writes x, 0, z triples, returns the count.
int HullXZ(const Vec3* pts, int n, float* out) {
  // The work arrays are fixed, so n must not exceed 8; h has room for the lower and upper chains
  // together.
  Vec3 p[8];
  std::copy(pts, pts + n, p);
  // Breaking ties on z puts points with the same x and z next to each other, such as the top and
  // bottom corners of an upright box, so the loops below can drop the duplicates.
  std::sort(p, p + n,
            [](const Vec3& a, const Vec3& b) { return a.x < b.x || (a.x == b.x && a.z < b.z); });
  auto cross = [](const Vec3& o, const Vec3& a, const Vec3& b) {
    return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x);
  };
  Vec3 h[16];
  int k = 0;
  for (int i = 0; i < n; ++i) {
    // A zero cross product pops as well, which removes duplicates and points along a straight
    // edge: the 8 corners of an upright box come out as 4.
    while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0)
      --k;
    h[k++] = p[i];
  }
  // The walk back adds the other side of the hull. The limit t keeps its pops from eating into the
  // finished first chain.
  for (int i = n - 2, t = k + 1; i >= 0; --i) {
    while (k >= t && cross(h[k - 2], h[k - 1], p[i]) <= 0)
      --k;
    h[k++] = p[i];
  }
  // The second chain ends on the starting point again, hence k - 1. Points that all lie on one
  // line end with k = 3 and a count of 2, which Footprint refuses.
  const int count = std::min(k - 1, 8);
  for (int i = 0; i < count; ++i) {
    out[i * 3 + 0] = h[i].x;
    out[i * 3 + 1] = 0;
    out[i * 3 + 2] = h[i].z;
  }
  return count;
}

// Compares x and z only, since a tile is replaced over its whole height. Bounds that merely touch
// count as overlapping.
bool Overlaps(const float* amin, const float* amax, const float* bmin, const float* bmax) {
  return amin[0] <= bmax[0] && amax[0] >= bmin[0] && amin[2] <= bmax[2] && amax[2] >= bmin[2];
}

}  // namespace

using Impl = NavigationWorld::Impl;

// ---------------------------------------------------------------- component

void NavMeshObstacle::OnEnable() {
  NavigationWorld* n = NavigationWorld::Of(world());
  if (!n) {
    if (!warnedNoNavigation_)
      LogWarning("NavMeshObstacle on '" + name() +
                 "': this world has no NavigationWorld; it carves nothing");
    warnedNoNavigation_ = true;
    return;
  }
  auto& table = n->impl_->obstacles;
  // Switched off and on again before the next update: the entry (and its carve) stays.
  if (slot_ >= 0 && static_cast<size_t>(slot_) < table.size() &&
      table[static_cast<size_t>(slot_)].obstacle == this) {
    // RemoveObstacle only cleared this flag, so setting it again before UpdateObstacles frees the
    // entry cancels the removal without dirtying a tile.
    table[static_cast<size_t>(slot_)].live = true;
    return;
  }
  slot_ = n->impl_->AddObstacle(*this);
}

void NavMeshObstacle::OnDisable() {
  NavigationWorld* n = NavigationWorld::Of(world());
  // slot_ keeps its value here. UpdateObstacles sets it to -1 when it frees the entry, and until
  // then OnEnable can find the entry again.
  if (n && slot_ >= 0) n->impl_->RemoveObstacle(*this);
}

// ---------------------------------------------------------------- tables

int Impl::AddObstacle(NavMeshObstacle& o) {
  int slot;
  if (!freeObstacles.empty()) {
    slot = freeObstacles.back();
    freeObstacles.pop_back();
  } else {
    slot = static_cast<int>(obstacles.size());
    obstacles.emplace_back();
  }
  ObstacleEntry& e = obstacles[static_cast<size_t>(slot)];
  // A reused slot still has to start from defaults, so that no carve or movement sample of an
  // earlier owner carries over.
  e = ObstacleEntry{};
  e.obstacle = &o;
  e.used = true;
  e.live = true;
  // A newly enabled obstacle has not been seen moving, so it carves on the next update (its
  // shape may still be set up after it was added).
  e.stillTime = std::max(o.carvingTimeToStationary, 0.0f);
  return slot;
}

void Impl::RemoveObstacle(NavMeshObstacle& o) {
  if (o.slot_ < 0 || static_cast<size_t>(o.slot_) >= obstacles.size()) return;
  // Removal (and uncarving) happens in the next update, so off-and-on in one frame costs nothing.
  obstacles[static_cast<size_t>(o.slot_)].live = false;
}

// Fills `out` with the world-space volume to cut and returns false if there is none to use: a
// non-finite transform or size, or a box whose outline has no area. On false the contents of `out`
// must not be used.
bool Impl::Footprint(const NavMeshObstacle& o, NavCarve& out) const {
  const Transform& t = o.transform();
  const float climb = build ? build->settings.agentMaxClimb : 0.4f;
  out = NavCarve{};
  if (o.shape == NavObstacleShape::Capsule) {
    const Vec3 c = t.TransformPoint(o.center);
    const Vec3 s = t.lossyScale();
    // The capsule is cut as an upright cylinder. Rotation only moves its centre, and the larger of
    // the two horizontal scales is taken so that an uneven scale does not make the cut too narrow.
    const float r = std::fabs(o.radius) * std::max(std::fabs(s.x), std::fabs(s.z));
    const float h = std::fabs(o.height) * std::fabs(s.y);
    if (!c.IsFinite() || !std::isfinite(r) || !std::isfinite(h)) return false;
    out.cylinder = true;
    // Reaching a step below its base, so the floor it stands on is cut.
    out.center[0] = c.x;
    // For a centre at y = 1, height 2 and climb 0.4 the base is 1 - 1 - 0.4 = -0.4; with the
    // height raised to 2.4 the top stays at 2.
    out.center[1] = c.y - h * 0.5f - climb;
    out.center[2] = c.z;
    out.radius = r;
    out.height = h + climb;
    out.ymin = out.center[1];
    out.ymax = out.center[1] + out.height;
    out.bmin[0] = c.x - r;
    out.bmin[2] = c.z - r;
    out.bmax[0] = c.x + r;
    out.bmax[2] = c.z + r;
  } else {
    const Vec3 h = o.size * 0.5f;
    Vec3 p[8];
    for (int i = 0; i < 8; ++i) {
      // The bits of i pick the corner: 1 for +x, 2 for +y, 4 for +z, so i = 5 is the corner at +x,
      // -y, +z.
      p[i] = t.TransformPoint(
          o.center + Vec3{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z});
      if (!p[i].IsFinite()) return false;
    }
    out.hullCount = HullXZ(p, 8, out.hull.data());
    if (out.hullCount < 3) return false;
    out.ymin = p[0].y;
    out.ymax = p[0].y;
    out.bmin[0] = out.bmax[0] = p[0].x;
    out.bmin[2] = out.bmax[2] = p[0].z;
    for (const Vec3& q : p) {
      out.ymin = std::min(out.ymin, q.y);
      out.ymax = std::max(out.ymax, q.y);
      out.bmin[0] = std::min(out.bmin[0], q.x);
      out.bmax[0] = std::max(out.bmax[0], q.x);
      out.bmin[2] = std::min(out.bmin[2], q.z);
      out.bmax[2] = std::max(out.bmax[2], q.z);
    }
    // Lowered by one climb for the same reason as the capsule base. It has to come before bmin[1]
    // is copied from ymin below.
    out.ymin -= climb;
  }
  out.bmin[1] = out.ymin;
  out.bmax[1] = out.ymax;
  return true;
}

// Queues the tiles under a carve for RebuildTiles. tileDirty is 1 exactly while a tile waits in
// dirtyTiles, so overlapping obstacles queue it once.
void Impl::MarkDirty(const NavCarve& c) {
  if (!build) return;
  int x0, z0, x1, z1;
  detail::NavTileRange(*build, c.bmin, c.bmax, x0, z0, x1, z1);
  for (int z = z0; z <= z1; ++z)
    for (int x = x0; x <= x1; ++x) {
      const int i = build->TileIndex(x, z);
      if (tileDirty[static_cast<size_t>(i)]) continue;
      tileDirty[static_cast<size_t>(i)] = 1;
      dirtyTiles.push_back(i);
    }
}

// ---------------------------------------------------------------- frame step

void Impl::UpdateObstacles(float dt) {
  // Each entry goes through release, footprint, movement test and then the carve decision. Nothing
  // is rebuilt here; the loop only queues tiles and records in `applied` what RebuildTiles should
  // cut.
  for (size_t i = 0; i < obstacles.size(); ++i) {
    ObstacleEntry& e = obstacles[i];
    if (!e.used) continue;
    NavMeshObstacle* o = e.obstacle.Get();
    if (!o || !e.live) {
      // The tiles to restore come from `applied`, the volume that was really cut, and it must be
      // read before the entry is reset.
      if (e.carving) MarkDirty(e.applied);
      if (o) o->slot_ = -1;
      e = ObstacleEntry{};
      freeObstacles.push_back(static_cast<int>(i));
      continue;
    }
    NavCarve now;
    if (!Footprint(*o, now)) {
      // An obstacle without a usable footprint gives up its hole but keeps its slot, and carves
      // again once the footprint is valid.
      if (e.carving) MarkDirty(e.applied);
      e.carving = false;
      continue;
    }
    const float threshold = std::max(o->carvingMoveThreshold, 0.0f);
    // The first update takes the current bounds as the sample, so `moved` is false and the
    // starting stillTime set by AddObstacle survives.
    if (e.fresh) {
      rcVcopy(e.sampleMin, now.bmin);
      rcVcopy(e.sampleMax, now.bmax);
      e.fresh = false;
    }
    bool moved = false;
    // The bounds are compared with the last sample, not the last frame, so slow drift adds up: at
    // a threshold of 0.1 and 0.04 per update, the third update counts as a move. Turning and
    // scaling count too when they change the bounds.
    for (int k = 0; k < 3; ++k)
      moved = moved || std::fabs(now.bmin[k] - e.sampleMin[k]) > threshold ||
              std::fabs(now.bmax[k] - e.sampleMax[k]) > threshold;
    if (moved) {
      rcVcopy(e.sampleMin, now.bmin);
      rcVcopy(e.sampleMax, now.bmax);
      e.stillTime = 0;
    } else {
      e.stillTime += dt;
    }
    // With a rest time of 0.5 and steps of 0.25, an obstacle that stops is carved on the second
    // update without movement.
    const bool want = !o->carveOnlyStationary || e.stillTime >= o->carvingTimeToStationary;
    // The old hole is released before a new one is recorded. An obstacle that carves while moving
    // passes through both blocks in one update, which queues the tiles at the old and the new
    // place.
    if (e.carving && (!want || moved)) {
      MarkDirty(e.applied);
      e.carving = false;
    }
    if (!e.carving && want) {
      e.applied = now;
      e.carving = true;
      MarkDirty(now);
    }
  }
}

size_t Impl::RebuildTiles(size_t budget) {
  if (!build) return 0;
  // The oldest requests go first, and what exceeds the budget waits for a later call.
  const size_t n = std::min(budget, dirtyTiles.size());
  std::vector<NavCarve> carves;
  std::vector<unsigned char> data;
  for (size_t k = 0; k < n; ++k) {
    const int i = dirtyTiles[k];
    // The flag is cleared together with the tile's turn, so a later change can queue the same tile
    // again.
    tileDirty[static_cast<size_t>(i)] = 0;
    const int tx = i % build->tilesX, tz = i / build->tilesX;
    float tmin[3], tmax[3];
    build->TileBounds(tx, tz, tmin, tmax);
    carves.clear();
    // A tile is rebuilt from the baked input, so it needs the carves of all obstacles that touch
    // it, not just the one that changed.
    for (const ObstacleEntry& e : obstacles)
      if (e.used && e.carving && Overlaps(e.applied.bmin, e.applied.bmax, tmin, tmax))
        carves.push_back(e.applied);
    if (carves.empty()) {
      // With no carve left the baked bytes go back in, and no rebuild is needed.
      ReplaceTile(tx, tz, build->tiles[static_cast<size_t>(i)]);
    } else {
      std::string error;
      if (detail::BuildNavTile(*build, tx, tz, carves, data, nullptr, error)) {
        ReplaceTile(tx, tz, data);
      } else {
        LogWarning("Navmesh: carving tile " + std::to_string(tx) + "," + std::to_string(tz) +
                   " failed (" + error + "); the tile is left uncarved");
        ReplaceTile(tx, tz, build->tiles[static_cast<size_t>(i)]);
      }
    }
    ++owner->tileRebuilds_;
  }
  dirtyTiles.erase(dirtyTiles.begin(), dirtyTiles.begin() + static_cast<long>(n));
  return n;
}

void Impl::ReplaceTile(int tx, int tz, const std::vector<unsigned char>& data) {
  // Detour refuses a tile where one already stands, so the old one goes first. Its polygon
  // references become invalid, which is why callers replan paths after a rebuild.
  if (dtTileRef ref = mesh->getTileRefAt(tx, tz, 0)) mesh->removeTile(ref, nullptr, nullptr);
  if (data.empty()) return;
  // The mesh gets its own copy: DT_TILE_FREE_DATA makes Detour free the buffer, and Detour writes
  // links into it, while the baked bytes must stay unchanged for later restores.
  auto* copy = static_cast<unsigned char*>(dtAlloc(data.size(), DT_ALLOC_PERM));
  if (!copy) {
    LogWarning("Navmesh: out of memory for a tile");
    return;
  }
  std::memcpy(copy, data.data(), data.size());
  if (dtStatusFailed(
          mesh->addTile(copy, static_cast<int>(data.size()), DT_TILE_FREE_DATA, 0, nullptr))) {
    // Ownership passes to the mesh only when addTile succeeds, so after a failure the copy is
    // freed here.
    dtFree(copy);
    LogWarning("Navmesh: tile " + std::to_string(tx) + "," + std::to_string(tz) +
               " could not be added");
  }
}

void Impl::CarveAllNow() {
  for (ObstacleEntry& e : obstacles) {
    // MakeMesh has just put in uncarved tiles, so old carves are forgotten without marking their
    // tiles dirty.
    e.carving = false;
    NavMeshObstacle* o = e.used && e.live ? e.obstacle.Get() : nullptr;
    NavCarve now;
    if (!o || !Footprint(*o, now)) continue;
    rcVcopy(e.sampleMin, now.bmin);
    rcVcopy(e.sampleMax, now.bmax);
    e.fresh = false;
    // stillTime is kept across a mesh change, so an obstacle still waiting to come to rest stays
    // uncarved here and UpdateObstacles picks it up later.
    if (!o->carveOnlyStationary || e.stillTime >= o->carvingTimeToStationary) {
      e.applied = now;
      e.carving = true;
      MarkDirty(now);
    }
  }
  // The whole queue is worked off with no frame budget, so the new mesh has its holes before
  // anyone queries it.
  RebuildTiles(dirtyTiles.size());
}

}  // namespace engine
