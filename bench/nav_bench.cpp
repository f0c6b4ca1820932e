// Navigation: 1 000 path queries on a prison-sized navmesh, our CalculatePath against raw Detour
// (nearest polygons, findPath, findStraightPath) on the same mesh and the same start/end pairs.
// Also the bake of that prison and a crowd of 100 agents walking it, for scale.
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <engine/nav.h>
#include <engine/world.h>

#include <memory>
#include <vector>

#include "engine/nav/prison_layout.h"
#include "ratio_reporter.h"

namespace {

// One timed iteration runs this many queries, so a result in milliseconds reads directly as
// microseconds per query. The crowd benchmark takes its first 100 starts and goals from the same
// pairs, so keep this at 100 or more.
constexpr int kPairs = 1000;

uint32_t gSeed = 1;
// Steps a 32-bit generator that wraps on overflow, then keeps the top 24 bits. A float holds those
// exactly, so the result stays in [0, 1) and never rounds up to 1. From seed 1 the state becomes
// 1015568748, shifted to 3967065, giving about 0.2365.
float NextRandom() {
  gSeed = gSeed * 1664525u + 1013904223u;
  return static_cast<float>(gSeed >> 8) / 16777216.0f;
}

// Member order matters: nav refers to world and raw reads nav's mesh, so destruction in reverse
// order releases each user before what it uses.
struct Prison {
  engine::World world;
  engine::NavigationWorld nav{world};
  std::unique_ptr<dtNavMeshQuery, void (*)(dtNavMeshQuery*)> raw{dtAllocNavMeshQuery(),
                                                                 dtFreeNavMeshQuery};
  std::vector<engine::Vec3> from, to;

  Prison() {
    engine::NavMeshData data = engine::BakeNavMesh(navtest::PrisonLayout());
    nav.SetNavMesh(data);
    // The query keeps a pointer to nav's mesh, so the mesh must be set first. Sharing the node
    // limit gives both sides the same search budget.
    raw->init(nav.detourNavMesh(), nav.def().maxSearchNodes);
    dtQueryFilter filter;
    // Reseeding here makes the pairs repeat from run to run.
    gSeed = 20240601u;
    for (int i = 0; i < kPairs; ++i) {
      dtPolyRef ra, rb;
      float a[3], b[3];
      raw->findRandomPoint(&filter, NextRandom, &ra, a);
      raw->findRandomPoint(&filter, NextRandom, &rb, b);
      from.push_back({a[0], a[1], a[2]});
      to.push_back({b[0], b[1], b[2]});
    }
  }
};

// Built on the first call, before the caller's timed loop, so the bake and the point picking stay
// out of the path timings.
Prison& Shared() {
  static Prison p;
  return p;
}

void BM_NavPath_Ours(benchmark::State& state) {
  Prison& p = Shared();
  engine::NavMeshPath path;
  size_t corners = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i) {
      p.nav.CalculatePath(p.from[static_cast<size_t>(i)], p.to[static_cast<size_t>(i)],
                          engine::kNavAllAreas, path);
      corners += path.corners.size();
    }
    benchmark::DoNotOptimize(corners);
  }
  state.counters["corners/query"] =
      static_cast<double>(corners) / static_cast<double>(state.iterations() * kPairs);
}
BENCHMARK(BM_NavPath_Ours)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);

void BM_NavPath_RawDetour(benchmark::State& state) {
  Prison& p = Shared();
  dtNavMeshQuery& q = *p.raw;
  dtQueryFilter filter;
  const float ext[3] = {1, 2, 1};
  // Buffers take their limits from nav's own settings and are allocated once, outside the timed
  // loop.
  std::vector<dtPolyRef> polys(static_cast<size_t>(p.nav.def().maxPathPolygons));
  std::vector<float> straight(static_cast<size_t>(p.nav.def().maxPathCorners) * 3);
  std::vector<unsigned char> flags(static_cast<size_t>(p.nav.def().maxPathCorners));
  std::vector<dtPolyRef> refs(static_cast<size_t>(p.nav.def().maxPathCorners));
  size_t corners = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i) {
      const engine::Vec3 &a = p.from[static_cast<size_t>(i)], &b = p.to[static_cast<size_t>(i)];
      const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
      dtPolyRef sref = 0, eref = 0;
      float spt[3], ept[3];
      q.findNearestPoly(pa, ext, &filter, &sref, spt);
      q.findNearestPoly(pb, ext, &filter, &eref, ept);
      // A reference left at 0 means no polygon lay within the search box. The pair adds no corners
      // but still counts in the corners/query divisor.
      if (!sref || !eref) continue;
      int np = 0, nc = 0;
      dtStatus st = q.findPath(sref, eref, spt, ept, &filter, polys.data(), &np,
                               static_cast<int>(polys.size()));
      if (np == 0) continue;
      float goal[3] = {ept[0], ept[1], ept[2]};
      // When the goal can't be reached, the corridor ends at some other polygon, so the goal is
      // pulled to the nearest point on that last one before the corners are computed.
      if (dtStatusDetail(st, DT_PARTIAL_RESULT) || polys[static_cast<size_t>(np - 1)] != eref)
        q.closestPointOnPoly(polys[static_cast<size_t>(np - 1)], ept, goal, nullptr);
      q.findStraightPath(spt, goal, polys.data(), np, straight.data(), flags.data(), refs.data(),
                         &nc, static_cast<int>(flags.size()));
      corners += static_cast<size_t>(nc);
    }
    benchmark::DoNotOptimize(corners);
  }
  state.counters["corners/query"] =
      static_cast<double>(corners) / static_cast<double>(state.iterations() * kPairs);
}
BENCHMARK(BM_NavPath_RawDetour)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);

void BM_NavBakePrison(benchmark::State& state) {
  engine::NavMeshGeometry g = navtest::PrisonLayout();
  int polys = 0;
  for (auto _ : state) {
    engine::NavMeshData d = engine::BakeNavMesh(g);
    polys = d.polygonCount();
    benchmark::DoNotOptimize(polys);
  }
  state.counters["polygons"] = polys;
  state.counters["triangles"] = static_cast<double>(g.triangleCount());
}
BENCHMARK(BM_NavBakePrison)->Unit(benchmark::kMillisecond)->Iterations(3);

// One frame of 100 agents walking between random points of the prison (crowd step, transforms).
void BM_NavCrowd100Frame(benchmark::State& state) {
  Prison& p = Shared();
  std::vector<engine::NavMeshAgent*> agents;
  for (int i = 0; i < 100; ++i) {
    engine::GameObject* o = p.world.CreateObject("walker");
    o->transform().SetPosition(p.from[static_cast<size_t>(i)]);
    auto* a = o->AddComponent<engine::NavMeshAgent>();
    a->SetDestination(p.to[static_cast<size_t>(i)]);
    agents.push_back(a);
  }
  // Counts frames for the half-second check and also shifts the new goals: at frame 990 walker 20
  // gets index 1010 % 1000 = 10.
  int frame = 0;
  for (auto _ : state) {
    p.world.Frame(1.0f / 60.0f);
    // Walkers that arrive set off again, so the crowd keeps moving.
    if (++frame % 30 == 0)
      for (size_t i = 0; i < agents.size(); ++i)
        if (agents[i]->remainingDistance() < 0.5f)
          agents[i]->SetDestination(p.to[(i + static_cast<size_t>(frame)) % p.to.size()]);
  }
  // The prison outlives this call, and the library may call the function several times while
  // settling the iteration count. Walkers left behind would add 100 more agents to each later run.
  for (auto* a : agents)
    p.world.DestroyImmediate(&a->gameObject());
}
BENCHMARK(BM_NavCrowd100Frame)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  // The short names match because the reporter also files timings without the run options. The
  // bake and the crowd have no baseline, so they print no ratio.
  return RunBenchmarksWithRatios(argc, argv,
                                 {{"nav_path_1000", {"BM_NavPath_Ours", "BM_NavPath_RawDetour"}}});
}
