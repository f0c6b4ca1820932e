// The navigation world: the live Detour mesh made from baked data, the per-scene bake cache,
// path and surface queries, the frame step, and the static facade over the current world.
#include <DetourCommon.h>
#include <engine/log.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "nav_internal.h"

namespace engine {
namespace {

// Maps a world to its navigation system without owning either. The static is created on first use,
// so it does not depend on initialization order between source files. Access is not locked.
std::vector<std::pair<const World*, NavigationWorld*>>& Registry() {
  static std::vector<std::pair<const World*, NavigationWorld*>> r;
  return r;
}

std::string Format(const Vec3& v) {
  // snprintf cuts the text at 95 characters, so huge coordinates are shortened and do not overrun
  // the buffer.
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
  return buf;
}

}  // namespace

namespace detail {
void WarnLimiter::Warn(const std::string& text) {
  ++count_;
  // 1, 10, 100, ...: enough to notice, never a flood.
  uint64_t n = count_;
  // Dividing out the tens leaves 1 only for powers of ten: 100 becomes 1 and is logged, 20 becomes
  // 2 and is not. The count is raised first, because zero would keep this loop running forever.
  while (n % 10 == 0)
    n /= 10;
  if (n != 1) return;
  LogWarning(count_ == 1 ? text : text + " (" + std::to_string(count_) + " times)");
}
}  // namespace detail

// ---------------------------------------------------------------- lifecycle

NavigationWorld::NavigationWorld(World& world, const NavigationWorldDef& def)
    : world_(&world), def_(def), impl_(std::make_unique<Impl>(*this)) {
  // The limits are corrected before the buffers below are sized from them and before MakeMesh
  // passes them to Detour.
  def_.maxAgents = std::clamp(def_.maxAgents, 1, 4096);
  def_.maxAgentRadius = std::isfinite(def_.maxAgentRadius) && def_.maxAgentRadius > 0.05f
                            ? def_.maxAgentRadius
                            : 2.0f;
  def_.maxSearchNodes = std::clamp(def_.maxSearchNodes, 64, 65535);
  def_.maxPathPolygons = std::clamp(def_.maxPathPolygons, 8, 65536);
  def_.maxPathCorners = std::clamp(def_.maxPathCorners, 2, 65536);
  def_.maxTileRebuildsPerFrame = std::max(def_.maxTileRebuildsPerFrame, 1);
  if (!def_.pathEndExtents.IsFinite() || def_.pathEndExtents.x <= 0 || def_.pathEndExtents.y <= 0 ||
      def_.pathEndExtents.z <= 0)
    def_.pathEndExtents = {1, 2, 1};
  // The costs must be set before the first bake, as MakeMesh copies them into the query filter.
  impl_->areaCost.fill(1.0f);
  impl_->polys.resize(static_cast<size_t>(def_.maxPathPolygons));
  // Three floats per corner, while the flags and references have one entry per corner.
  impl_->straight.resize(static_cast<size_t>(def_.maxPathCorners) * 3);
  impl_->straightFlags.resize(static_cast<size_t>(def_.maxPathCorners));
  impl_->straightRefs.resize(static_cast<size_t>(def_.maxPathCorners));

  auto& r = Registry();
  // A world has one entry, and a newer system takes it over. The destructor erases by system, so
  // destroying the replaced one leaves the newer entry alone.
  auto it = std::find_if(r.begin(), r.end(), [&](auto& e) { return e.first == &world; });
  if (it != r.end()) {
    LogWarning("A second NavigationWorld for the same world; the newest one is used");
    it->second = this;
  } else {
    r.push_back({&world, this});
  }
  world.AddSystem(this);
  // The handlers capture this, so the destructor has to unsubscribe them with the stored ids.
  loadedSub_ = world.sceneLoaded.Subscribe([this](const Scene&, LoadSceneMode) {
    if (def_.bakeScenesOnLoad) BakeLoadedScenes();
  });
  unloadedSub_ = world.sceneUnloaded.Subscribe([this](const Scene&) {
    if (def_.bakeScenesOnLoad) BakeLoadedScenes();
  });

  // Agents and obstacles that went live before this system existed.
  for (NavMeshAgent* a : world.FindObjectsOfType<NavMeshAgent>())
    if (a->isActiveAndEnabled() && a->slot_ < 0) a->slot_ = impl_->AddAgent(*a);
  // Obstacles get their slots before the bake below, so the first mesh is already carved around
  // them. The slot_ test keeps a registered component from getting a second entry.
  for (NavMeshObstacle* o : world.FindObjectsOfType<NavMeshObstacle>())
    if (o->isActiveAndEnabled() && o->slot_ < 0) o->slot_ = impl_->AddObstacle(*o);
  if (def_.bakeScenesOnLoad && !world.LoadedScenes().empty()) BakeLoadedScenes();
}

NavigationWorld::~NavigationWorld() {
  // Events and updates are cut off first, so none of them can reach the tables while they are
  // taken apart.
  world_->sceneLoaded.Unsubscribe(loadedSub_);
  world_->sceneUnloaded.Unsubscribe(unloadedSub_);
  world_->RemoveSystem(this);
  // Components outlive this system; they must not keep slots in its tables.
  for (auto& e : impl_->agents)
    if (NavMeshAgent* a = e.agent.Get()) {
      // With -1 the component counts as unregistered, and a navigation system created later for
      // the same world can give it a new slot.
      a->slot_ = -1;
      a->onMesh_ = false;
    }
  for (auto& e : impl_->obstacles)
    if (NavMeshObstacle* o = e.obstacle.Get()) o->slot_ = -1;
  impl_->DropMesh();
  auto& r = Registry();
  std::erase_if(r, [this](auto& e) { return e.second == this; });
}

NavigationWorld* NavigationWorld::Of(const World& world) {
  for (auto& e : Registry())
    if (e.first == &world) return e.second;
  return nullptr;
}

// ---------------------------------------------------------------- mesh

bool NavigationWorld::Impl::MakeMesh(const std::shared_ptr<const detail::NavBuild>& source) {
  const detail::NavBuild& b = *source;
  dtNavMeshParams params{};
  rcVcopy(params.orig, b.bmin);
  params.tileWidth = b.tileWorldSize;
  params.tileHeight = b.tileWorldSize;
  // Detour wants counts here, not bits: 7 tile bits give 1 << 7 = 128 tiles.
  params.maxTiles = 1 << b.tileBits;
  params.maxPolys = 1 << b.polyBits;
  std::unique_ptr<dtNavMesh, detail::DtMeshDeleter> m(dtAllocNavMesh());
  if (!m || dtStatusFailed(m->init(&params))) {
    LogWarning("Navmesh: could not set up the tile grid");
    return false;
  }
  std::unique_ptr<dtNavMeshQuery, detail::DtQueryDeleter> q(dtAllocNavMeshQuery());
  if (!q || dtStatusFailed(q->init(m.get(), owner->def_.maxSearchNodes))) {
    LogWarning("Navmesh: could not set up the path query");
    return false;
  }
  std::unique_ptr<dtCrowd, detail::DtCrowdDeleter> c(dtAllocCrowd());
  if (!c || !c->init(owner->def_.maxAgents, owner->def_.maxAgentRadius, m.get())) {
    LogWarning("Navmesh: could not set up the agent crowd");
    return false;
  }
  // Avoidance qualities 1..3 of the agents: low, medium, high.
  dtObstacleAvoidanceParams ap;
  // Starts from the values Detour's init filled in, so fields not set below keep their defaults.
  // ap carries over between the calls: index 1 differs from index 0 only in its depth of 2.
  std::memcpy(&ap, c->getObstacleAvoidanceParams(0), sizeof ap);
  ap.velBias = 0.5f;
  ap.adaptiveDivs = 5;
  ap.adaptiveRings = 2;
  ap.adaptiveDepth = 1;
  c->setObstacleAvoidanceParams(0, &ap);
  ap.adaptiveDepth = 2;
  c->setObstacleAvoidanceParams(1, &ap);
  ap.adaptiveDivs = 7;
  ap.adaptiveRings = 3;
  ap.adaptiveDepth = 3;
  c->setObstacleAvoidanceParams(2, &ap);

  // The old crowd refers to the old mesh, so it goes first.
  ResetCrowd();
  crowd.reset();
  // The query also holds a plain pointer to the mesh and must be gone before the assignment below
  // destroys the old one.
  query.reset();
  // Moving the owners does not move the objects, so the pointers that q and c took from m stay
  // valid.
  mesh = std::move(m);
  query = std::move(q);
  crowd = std::move(c);
  // Sharing the build keeps the baked tiles alive, since RebuildTiles restores and recarves from
  // them.
  build = source;
  for (int z = 0; z < b.tilesZ; ++z)
    for (int x = 0; x < b.tilesX; ++x)
      ReplaceTile(x, z, b.tiles[static_cast<size_t>(b.TileIndex(x, z))]);
  // The new crowd has no filters set up yet, so the count restarts. SetAreaCost relies on it to
  // know how many crowd filters to change.
  crowdFilterCount = 0;
  for (int i = 0; i < kNavAreaCount; ++i)
    filter.setAreaCost(i, areaCost[static_cast<size_t>(i)]);
  // MarkDirty indexes this array by tile, so it must match the new grid before CarveAllNow runs.
  // Requests queued for the old grid are dropped with it.
  tileDirty.assign(b.tiles.size(), 0);
  dirtyTiles.clear();
  noMeshWarn.Reset();
  CarveAllNow();
  return true;
}

// Releases the users of the mesh before the mesh itself. The obstacle entries stay registered with
// their carve flag cleared, so the next MakeMesh can cut them again.
void NavigationWorld::Impl::DropMesh() {
  ResetCrowd();
  crowd.reset();
  query.reset();
  mesh.reset();
  build.reset();
  tileDirty.clear();
  dirtyTiles.clear();
  for (auto& e : obstacles)
    e.carving = false;
}

bool NavigationWorld::SetNavMesh(const NavMeshData& data) {
  if (!data.ok() || !data.build_) {
    LogWarning("SetNavMesh: the data did not bake (" + std::string(NavBakeStatusName(data.status)) +
               (data.error.empty() ? "" : ": " + data.error) + "); the current mesh stays");
    return false;
  }
  // data_ changes only after the mesh was built, so the two stay in step when MakeMesh fails.
  if (!impl_->MakeMesh(data.build_)) return false;
  data_ = data;
  // Marks the mesh as set by hand. BakeLoadedScenes also passes through here and turns the flag
  // back on afterwards.
  impl_->autoBaked = false;
  return true;
}

void NavigationWorld::ClearNavMesh() {
  impl_->DropMesh();
  data_ = NavMeshData{};
  impl_->autoBaked = false;
}

bool NavigationWorld::HasNavMesh() const {
  return impl_->mesh != nullptr;
}

const dtNavMesh* NavigationWorld::detourNavMesh() const {
  return impl_->mesh.get();
}

bool NavigationWorld::BakeLoadedScenes(bool rebake) {
  std::string key;
  // The key joins the scene names in load order, such as "A+B". The same scenes loaded the other
  // way round give "B+A" and get their own cache entry.
  for (const Scene& s : world_->LoadedScenes())
    key += (key.empty() ? "" : "+") + s.name;
  NavMeshGeometry g = CollectNavMeshSources(*world_);
  if (g.triangleCount() == 0) {
    // A mesh set by hand stays; one baked for scenes that are gone does not.
    if (impl_->autoBaked) ClearNavMesh();
    // True here means that a mesh set by hand is still in place, not that anything was baked.
    return HasNavMesh();
  }
  if (!Bake(key, g, rebake)) {
    // Agents must not walk the previous scenes' mesh after a failed bake.
    if (impl_->autoBaked) ClearNavMesh();
    return false;
  }
  // Has to follow Bake, because SetNavMesh clears the flag.
  impl_->autoBaked = true;
  return true;
}

bool NavigationWorld::Bake(const std::string& key, const NavMeshGeometry& geometry, bool rebake) {
  // The hash covers geometry and bake settings, so a cached result under the same key is reused
  // only while neither has changed.
  uint64_t hash = HashNavMeshSource(geometry, def_.bake);
  auto it = cache_.find(key);
  if (!rebake && it != cache_.end() && it->second.sourceHash() == hash)
    return SetNavMesh(it->second);
  NavMeshData data = BakeNavMesh(geometry, def_.bake);
  // Counts real bakes, including failed ones; a cache hit returns before this.
  ++bakes_;
  if (!data.ok()) return false;  // BakeNavMesh said why
  // Failed bakes are not stored, so the next request tries again. A new result replaces the older
  // one under the same key.
  cache_[key] = data;
  return SetNavMesh(data);
}

void NavigationWorld::SetAreaCost(int area, float cost) {
  // Detour's search estimates the remaining cost from straight distance, so costs below 1 could
  // make it miss the cheapest path. NaN needs the isfinite test because it would pass cost < 1.
  if (area < 0 || area >= kNavAreaCount || !std::isfinite(cost) || cost < 1) {
    LogWarning("SetAreaCost: area " + std::to_string(area) + " cost " + std::to_string(cost) +
               " ignored (areas 0..15, costs of at least 1)");
    return;
  }
  // The cost is kept in three places: this table outlives mesh changes, the filter serves queries,
  // and the crowd has filters of its own for the agents.
  impl_->areaCost[static_cast<size_t>(area)] = cost;
  impl_->filter.setAreaCost(area, cost);
  if (impl_->crowd)
    for (int i = 0; i < impl_->crowdFilterCount; ++i)
      impl_->crowd->getEditableFilter(i)->setAreaCost(area, cost);
}

float NavigationWorld::GetAreaCost(int area) const {
  // Zero marks an invalid area, as SetAreaCost does not accept costs below 1.
  if (area < 0 || area >= kNavAreaCount) return 0;
  return impl_->areaCost[static_cast<size_t>(area)];
}

// ---------------------------------------------------------------- queries

const dtQueryFilter& NavigationWorld::Impl::Filter(int areaMask) const {
  // The filter is shared and changed in place, so the returned reference holds this mask only
  // until the next call. A mask of -1 becomes 0xffff, all 16 areas.
  filter.setIncludeFlags(static_cast<unsigned short>(areaMask & 0xffff));
  return filter;
}

dtPolyRef NavigationWorld::Impl::Nearest(const Vec3& p, const float* extents,
                                         const dtQueryFilter& f, float* out) const {
  float pos[3];
  detail::ToRc(p, pos);
  dtPolyRef ref = 0;
  // Detour reports success even when nothing lies in the box and leaves the reference at 0, so
  // callers test for 0 and read `out` only when it is not.
  if (dtStatusFailed(query->findNearestPoly(pos, extents, &f, &ref, out))) return 0;
  return ref;
}

// Snaps both ends to the mesh, searches a polygon corridor, then pulls it straight into corners.
// Although const, it writes to buffers and a filter shared with Raycast, so calls must not
// overlap.
NavPathStatus NavigationWorld::CalculatePath(const Vec3& from, const Vec3& to, int areaMask,
                                             NavMeshPath& out) const {
  Impl& m = *impl_;
  // Cleared first, so every early return leaves an Invalid path without corners from an earlier
  // call.
  out.status = NavPathStatus::Invalid;
  out.corners.clear();
  if (!m.mesh) {
    m.noMeshWarn.Warn("CalculatePath: this world has no navmesh; no path");
    return out.status;
  }
  // Only the low 16 bits select areas, so a mask such as 0x10000 counts as empty.
  if (!from.IsFinite() || !to.IsFinite() || (areaMask & 0xffff) == 0) {
    m.badInputWarn.Warn("CalculatePath from " + Format(from) + " to " + Format(to) +
                        " with area mask " + std::to_string(areaMask) + ": bad input; no path");
    return out.status;
  }
  const dtQueryFilter& f = m.Filter(areaMask);
  float ext[3], startPt[3], endPt[3];
  // The extents reach in both directions: {1, 2, 1} searches 1 to either side and 2 up and down.
  detail::ToRc(def_.pathEndExtents, ext);
  dtPolyRef startRef = m.Nearest(from, ext, f, startPt);
  if (!startRef) {
    m.startWarn.Warn("CalculatePath: start " + Format(from) + " is not on the navmesh; no path");
    return out.status;
  }
  dtPolyRef endRef = m.Nearest(to, ext, f, endPt);
  if (!endRef) {
    m.endWarn.Warn("CalculatePath: target " + Format(to) + " is not on the navmesh; no path");
    return out.status;
  }
  int npolys = 0;
  dtStatus st = m.query->findPath(startRef, endRef, startPt, endPt, &f, m.polys.data(), &npolys,
                                  static_cast<int>(m.polys.size()));
  if (dtStatusFailed(st) || npolys == 0) {
    m.searchWarn.Warn("CalculatePath: the search from " + Format(from) + " to " + Format(to) +
                      " failed; no path");
    return out.status;
  }
  // The second test also catches a corridor cut off by the polygon buffer, whose last polygon is
  // not the target's.
  const bool partial = dtStatusDetail(st, DT_PARTIAL_RESULT) || m.polys[npolys - 1] != endRef;
  float goal[3];
  rcVcopy(goal, endPt);
  // A partial path ends at the reachable point nearest the target.
  if (partial) m.query->closestPointOnPoly(m.polys[npolys - 1], endPt, goal, nullptr);
  int ncorners = 0;
  st = m.query->findStraightPath(startPt, goal, m.polys.data(), npolys, m.straight.data(),
                                 m.straightFlags.data(), m.straightRefs.data(), &ncorners,
                                 static_cast<int>(m.straightFlags.size()));
  if (dtStatusFailed(st) || ncorners == 0) {
    m.searchWarn.Warn("CalculatePath: no corners from " + Format(from) + " to " + Format(to));
    return out.status;
  }
  out.corners.resize(static_cast<size_t>(ncorners));
  for (int i = 0; i < ncorners; ++i)
    out.corners[static_cast<size_t>(i)] = detail::FromRc(&m.straight[static_cast<size_t>(i) * 3]);
  // Corners cut short by the corner limit do not reach the target either.
  const bool truncated = dtStatusDetail(st, DT_BUFFER_TOO_SMALL);
  out.status = partial || truncated ? NavPathStatus::Partial : NavPathStatus::Complete;
  return out.status;
}

bool NavigationWorld::SamplePosition(const Vec3& point, NavMeshHit& hit, float maxDistance,
                                     int areaMask) const {
  Impl& m = *impl_;
  hit = NavMeshHit{};
  if (!m.mesh) {
    m.noMeshWarn.Warn("SamplePosition: this world has no navmesh");
    return false;
  }
  if (!point.IsFinite() || !std::isfinite(maxDistance) || maxDistance <= 0) {
    m.badInputWarn.Warn("SamplePosition at " + Format(point) + " within " +
                        std::to_string(maxDistance) + ": bad input");
    return false;
  }
  // From here on a false return is an ordinary miss and is not logged.
  const dtQueryFilter& f = m.Filter(areaMask);
  float ext[3] = {maxDistance, maxDistance, maxDistance}, pt[3];
  dtPolyRef ref = m.Nearest(point, ext, f, pt);
  if (!ref) return false;
  Vec3 p = detail::FromRc(pt);
  float d = Distance(p, point);
  // The search area is a box, so its corners lie beyond maxDistance: with a limit of 1, a point
  // off by 0.9 in both x and z is about 1.27 away and is rejected.
  if (d > maxDistance) return false;
  const dtMeshTile* tile = nullptr;
  const dtPoly* poly = nullptr;
  // The variant without checks is enough, because the reference has just come from a query on this
  // mesh.
  m.mesh->getTileAndPolyByRefUnsafe(ref, &tile, &poly);
  hit.position = p;
  hit.normal = Vec3::Up();
  hit.distance = d;
  // One bit per area, the same form as areaMask: area 3 gives 8.
  hit.mask = 1 << poly->getArea();
  hit.hit = true;
  return true;
}

bool NavigationWorld::Raycast(const Vec3& from, const Vec3& to, NavMeshHit& hit,
                              int areaMask) const {
  Impl& m = *impl_;
  hit = NavMeshHit{};
  // Set before the checks, so a cast that cannot run reports a hit at its own start. A caller
  // testing for a clear line then sees it as blocked.
  hit.position = from;
  if (!m.mesh) {
    m.noMeshWarn.Warn("Raycast: this world has no navmesh");
    hit.hit = true;
    return true;
  }
  if (!from.IsFinite() || !to.IsFinite()) {
    m.badInputWarn.Warn("Raycast from " + Format(from) + " to " + Format(to) + ": bad input");
    hit.hit = true;
    return true;
  }
  const dtQueryFilter& f = m.Filter(areaMask);
  float ext[3], startPt[3], endPt[3], t = 0, normal[3] = {0, 0, 0};
  detail::ToRc(def_.pathEndExtents, ext);
  dtPolyRef startRef = m.Nearest(from, ext, f, startPt);
  if (!startRef) {
    m.startWarn.Warn("Raycast: start " + Format(from) + " is not on the navmesh");
    hit.hit = true;
    return true;
  }
  // The target is not snapped to the mesh; it only gives the ray its direction and length.
  detail::ToRc(to, endPt);
  int npath = 0;
  dtStatus st = m.query->raycast(startRef, startPt, endPt, &f, &t, normal, m.polys.data(), &npath,
                                 static_cast<int>(m.polys.size()));
  if (dtStatusFailed(st)) {
    hit.hit = true;
    return true;
  }
  // Detour returns a huge t when the ray reaches its end without meeting a wall. With t = 0.25 on
  // a ray from x = 0 to x = 8 the hit is at x = 2.
  const bool blocked = t <= 1.0f;
  float pos[3];
  dtVlerp(pos, startPt, endPt, blocked ? t : 1.0f);
  if (npath > 0) {
    float h = pos[1];
    // The ray runs in x/z, so the interpolated height can be off the surface. The last polygon
    // visited supplies the real one; if that fails, the interpolated value stays.
    if (dtStatusSucceed(m.query->getPolyHeight(m.polys[npath - 1], pos, &h))) pos[1] = h;
  }
  hit.position = detail::FromRc(pos);
  hit.normal = detail::FromRc(normal);
  // Measured from the snapped start, not from `from`, so the snapping distance is not included.
  hit.distance = Distance(hit.position, detail::FromRc(startPt));
  if (npath > 0) {
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    m.mesh->getTileAndPolyByRefUnsafe(m.polys[npath - 1], &tile, &poly);
    hit.mask = 1 << poly->getArea();
  }
  hit.hit = blocked;
  return blocked;
}

// ---------------------------------------------------------------- frame step

void NavigationWorld::PostUpdate(World& world) {
  const float dt = world.time().deltaTime;
  if (impl_->mesh) {
    // Obstacles queue tiles, the budget limits how many are rebuilt, and broken paths are
    // replanned before the agents move, so agents do not step along references to replaced tiles.
    impl_->UpdateObstacles(dt);
    if (impl_->RebuildTiles(static_cast<size_t>(def_.maxTileRebuildsPerFrame)) > 0)
      impl_->ReplanBrokenPaths();
  }
  impl_->UpdateAgents(dt);
}

void NavigationWorld::UpdateObstaclesNow() {
  if (!impl_->mesh) return;
  // A step of 0 adds no rest time: an obstacle still waiting to settle stays uncarved, while other
  // changes take effect at once and without the frame budget.
  impl_->UpdateObstacles(0);
  if (impl_->RebuildTiles(impl_->dirtyTiles.size()) > 0) impl_->ReplanBrokenPaths();
}

size_t NavigationWorld::pendingTileRebuilds() const {
  return impl_->dirtyTiles.size();
}

// ---------------------------------------------------------------- paths, names, facade

float NavMeshPath::Length() const {
  float total = 0;
  // Starting at 1 makes a path with no corner or one corner 0 long. Corners (0,0,0), (3,0,0),
  // (3,0,4) give 3 + 4 = 7.
  for (size_t i = 1; i < corners.size(); ++i)
    total += Distance(corners[i - 1], corners[i]);
  return total;
}

const char* NavPathStatusName(NavPathStatus status) {
  switch (status) {
    case NavPathStatus::Complete:
      return "Complete";
    case NavPathStatus::Partial:
      return "Partial";
    case NavPathStatus::Invalid:
      return "Invalid";
  }
  // Reached only by a value outside the enum, such as one made by a cast.
  return "?";
}

namespace {
NavigationWorld* CurrentNavigation(const char* what) {
  World* w = World::Current();
  NavigationWorld* n = w ? NavigationWorld::Of(*w) : nullptr;
  // One limiter serves all the facade calls, so their failures are counted together, whichever
  // function `what` names.
  static detail::WarnLimiter warn;
  if (!n) {
    warn.Warn(std::string("NavMesh::") + what + ": the current world has no navigation");
  } else {
    warn.Reset();
  }
  return n;
}
}  // namespace

bool NavMesh::CalculatePath(const Vec3& from, const Vec3& to, int areaMask, NavMeshPath& path) {
  NavigationWorld* n = CurrentNavigation("CalculatePath");
  if (!n) {
    path.Clear();
    return false;
  }
  // A partial path also returns true, so callers that must reach the target have to check
  // path.status.
  return n->CalculatePath(from, to, areaMask, path) != NavPathStatus::Invalid;
}

bool NavMesh::SamplePosition(const Vec3& point, NavMeshHit& hit, float maxDistance, int areaMask) {
  NavigationWorld* n = CurrentNavigation("SamplePosition");
  if (!n) {
    hit = NavMeshHit{};
    return false;
  }
  return n->SamplePosition(point, hit, maxDistance, areaMask);
}

bool NavMesh::Raycast(const Vec3& from, const Vec3& to, NavMeshHit& hit, int areaMask) {
  NavigationWorld* n = CurrentNavigation("Raycast");
  if (!n) {
    hit = NavMeshHit{};
    hit.position = from;
    // Without navigation the line counts as blocked, matching how the world's own Raycast answers
    // when it has no mesh.
    hit.hit = true;
    return true;
  }
  return n->Raycast(from, to, hit, areaMask);
}

int NavMesh::GetAreaFromName(std::string_view name) {
  // Names must match exactly, including case and the space in "Not Walkable".
  if (name == "Walkable") return kNavWalkableArea;
  if (name == "Not Walkable") return kNavNotWalkableArea;
  if (name == "Jump") return kNavJumpArea;
  LogWarning("NavMesh::GetAreaFromName: no area named '" + std::string(name) + "'");
  // -1 is not a valid area and must be checked before it is used to build a mask; SetAreaCost
  // rejects it.
  return -1;
}

}  // namespace engine
