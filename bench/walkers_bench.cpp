// 100 NPC walkers patrolling waypoint routes on a baked navmesh: one World::Frame of 0.02 s per
// step (the walkers' path steering, the cores, their IK goals and the IK pass, the animator and
// one physics step), against the raw pieces underneath: the same 100 capsules in plain Bullet,
// steered corner to corner along paths from plain Detour queries on the same mesh, with no
// components at all.
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <btBulletDynamicsCommon.h>
#include <engine/log.h>
#include <engine/nav.h>
#include <engine/physics.h>
#include <engine/world.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "humanoid/npc/NpcBehaviour.h"
#include "humanoid/player/HumanoidCore.h"
#include "humanoid/player/HumanoidFactory.h"
#include "ratio_reporter.h"

namespace {

using engine::Vec3;

constexpr int kRoutesX = 5, kRoutesZ = 4;  // routes on a grid
constexpr int kWalkersPerRoute = 5;        // 100 walkers in all
constexpr int kPointsPerRoute = 8;         // more points than walkers, so every walker has one
constexpr float kSpacing = 11;             // metres between route centres
constexpr float kRouteRadius = 4;
constexpr float kDt = 0.02f;
constexpr float kWalkSpeed = 2.3f;  // the core's default walk speed
constexpr int kWarmUpFrames = 50;
constexpr float kRadius = 0.3f, kHeight = 1.8f, kMass = 70;

// Half the ground's extent: 11 * 5 * 0.5 = 27.5 m along x and, in HalfZ, 11 * 4 * 0.5 = 22 m along
// z.
float HalfX() {
  return kSpacing * kRoutesX * 0.5f;
}
float HalfZ() {
  return kSpacing * kRoutesZ * 0.5f;
}

// Routes are numbered along x first, and the added half puts each centre in the middle of its
// cell. Route 7 has ix 2 and iz 1, which gives x = -27.5 + 27.5 = 0 and z = -22 + 16.5 = -5.5.
Vec3 RouteCentre(int r) {
  const int ix = r % kRoutesX, iz = r / kRoutesX;
  return {-HalfX() + kSpacing * (static_cast<float>(ix) + 0.5f), 0,
          -HalfZ() + kSpacing * (static_cast<float>(iz) + 0.5f)};
}
// Points lie evenly on a circle, 45 degrees apart. Point 2 is at 90 degrees, 4 m along z from the
// centre and so behind the pillar. Neighbouring circles stay 11 - 2 * 4 = 3 m apart.
Vec3 RoutePoint(int r, int i) {
  const float a = 2 * engine::kPi * static_cast<float>(i) / kPointsPerRoute;
  return RouteCentre(r) + Vec3{kRouteRadius * std::cos(a), 0, kRouteRadius * std::sin(a)};
}
// The five walkers stand in a row along x at offsets -2 to 2, one metre apart, so capsules of
// radius 0.3 do not overlap; the row also stays clear of the pillar, which begins 1 m along z.
Vec3 WalkerStart(int r, int k) {
  return RouteCentre(r) + Vec3{static_cast<float>(k) - 2.0f, 0.02f, 0};
}
/// A pillar in every route's middle, so paths turn corners.
Vec3 PillarMin(int r) {
  return RouteCentre(r) + Vec3{-0.6f, 0, 1.0f};
}
Vec3 PillarMax(int r) {
  return RouteCentre(r) + Vec3{0.6f, 2, 2.2f};
}

// The source for both navmesh bakes. Its boxes must match the colliders built in Patrol and
// RawPatrol, or paths would lead through obstacles or around nothing; the ground here spans y from
// -1 to 0, as the physics boxes do.
engine::NavMeshGeometry Geometry() {
  engine::NavMeshGeometry g;
  g.AddBox({-HalfX(), -1, -HalfZ()}, {HalfX(), 0, HalfZ()});
  for (int r = 0; r < kRoutesX * kRoutesZ; ++r)
    g.AddBox(PillarMin(r), PillarMax(r));
  return g;
}

// ---------------------------------------------------------------- ours

class Patrol {
 public:
  Patrol() {
    engine::SetLogThreshold(engine::LogLevel::Error);
    world_.MakeCurrent();
    engine::NavMeshData data = engine::BakeNavMesh(Geometry());
    nav_.SetNavMesh(data);
    Box("Ground", {0, -0.5f, 0}, {HalfX() * 2, 1, HalfZ() * 2}, engine::layers::Ground);
    for (int r = 0; r < kRoutesX * kRoutesZ; ++r) {
      // Centre and size are derived from the same corners the navmesh uses, which gives a box of
      // 1.2 by 2 by 1.2 m.
      Box("Pillar", (PillarMin(r) + PillarMax(r)) * 0.5f, PillarMax(r) - PillarMin(r),
          engine::layers::Default);
      engine::GameObject* route = world_.CreateObject("Route");
      for (int i = 0; i < kPointsPerRoute; ++i)
        world_.CreateObject("WP" + std::to_string(i), route)
            ->transform()
            .SetPosition(RoutePoint(r, i));
      // Added after the waypoints, so the route's children already exist when the component
      // arrives.
      route->AddComponent<Zerezevo_Zezezo::Npc::WaypointGroup>();
      for (int k = 0; k < kWalkersPerRoute; ++k) {
        Zerezevo_Zezezo::Player::HumanoidDef def;
        def.name = "Npc";
        def.type = Zerezevo_Zezezo::Player::HumanoidCore::Type::Npc;
        def.layer = engine::layers::Humanoid;
        def.position = WalkerStart(r, k);
        def.withRagdoll = false;  // the baseline has no bones either
        def.withStrikers = false;
        Zerezevo_Zezezo::Player::HumanoidParts p =
            Zerezevo_Zezezo::Player::BuildHumanoidParts(world_, def);
        walkers_.push_back(p.root->AddComponent<Zerezevo_Zezezo::Npc::NpcBehaviour>());
      }
    }
    // One simulated second (50 * 0.02) for the bodies to settle and the walkers to set off before
    // anything is timed.
    for (int i = 0; i < kWarmUpFrames; ++i)
      world_.Frame(kDt);
  }
  void Frame() { world_.Frame(kDt); }
  // Counts walkers whose core is being told to move: a squared axis length above 0.5 means a
  // length above about 0.71. It reads the input and not the speed, so a blocked walker still
  // counts.
  size_t Walking() const {
    size_t n = 0;
    for (auto* w : walkers_)
      if (w->humanoidCore.Get() && w->humanoidCore.Get()->moveAxis.SqrLength() > 0.5f) ++n;
    return n;
  }
  const engine::NavigationWorld& nav() const { return nav_; }

 private:
  void Box(const char* name, Vec3 centre, Vec3 size, int layer) {
    engine::GameObject* o = world_.CreateObject(name);
    o->SetLayer(layer);
    o->transform().SetPosition(centre);
    o->AddComponent<engine::BoxCollider>()->SetSize(size);
  }

  // Declared before nav_, which is constructed from it and must be destroyed first.
  engine::World world_;
  engine::NavigationWorld nav_{world_};
  std::vector<Zerezevo_Zezezo::Npc::NpcBehaviour*> walkers_;
};

// Built on first use and then kept, so the bake and warm-up happen once, outside the timed loop,
// and repetitions continue the same simulation.
Patrol& SharedPatrol() {
  static Patrol p;
  return p;
}

// ---------------------------------------------------------------- raw

/// The same capsules in plain Bullet, each walking its route's points in turn along corners
/// from plain Detour queries on the same baked mesh.
class RawPatrol {
 public:
  // Bullet's capsule height is the distance between the cap centres, so the two radii are taken
  // off: 1.8 - 0.6 = 1.2.
  RawPatrol()
      : dispatcher_(&config_),
        world_(&dispatcher_, &broadphase_, &solver_, &config_),
        capsule_(kRadius, kHeight - 2 * kRadius),
        query_(dtAllocNavMeshQuery(), dtFreeNavMeshQuery) {
    nav_.SetNavMesh(engine::BakeNavMesh(Geometry()));
    // The query works on the mesh held by nav_, which is declared before query_ and so is
    // destroyed after it.
    query_->init(nav_.detourNavMesh(), nav_.def().maxSearchNodes);
    // One buffer is shared by all walkers, since Plan runs for one at a time; its size is also the
    // longest polygon path findPath may return.
    polys_.resize(static_cast<size_t>(nav_.def().maxPathPolygons));
    world_.setGravity(btVector3(0, -9.81f, 0));
    Static({0, -0.5f, 0}, {HalfX() * 2, 1, HalfZ() * 2});
    for (int r = 0; r < kRoutesX * kRoutesZ; ++r)
      Static((PillarMin(r) + PillarMax(r)) * 0.5f, PillarMax(r) - PillarMin(r));
    btVector3 inertia;
    capsule_.calculateLocalInertia(kMass, inertia);
    for (int r = 0; r < kRoutesX * kRoutesZ; ++r)
      for (int k = 0; k < kWalkersPerRoute; ++k) {
        Walker w;
        const Vec3 at = WalkerStart(r, k);
        w.body = std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(kMass, nullptr, &capsule_, inertia));
        // A body's origin is the middle of its capsule, so the feet position is raised by half the
        // height: 0.02 + 0.9 = 0.92. Feet undoes this offset.
        w.body->setWorldTransform(
            btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y + kHeight / 2, at.z)));
        // A zero angular factor keeps contacts from tipping the capsule over.
        w.body->setAngularFactor(btVector3(0, 0, 0));
        world_.addRigidBody(w.body.get());
        w.route = r;
        // Walkers of a route start towards different points, which spreads them around the circle.
        w.point = k;
        walkers_.push_back(std::move(w));
      }
    // Plan reads the body's position, so it can run only after the transforms have been set.
    for (Walker& w : walkers_)
      Plan(w);
    for (int i = 0; i < kWarmUpFrames; ++i)
      Step();
  }
  // The bodies are declared after world_ and would be destroyed before it, leaving the world with
  // dangling pointers; they are therefore taken out first.
  ~RawPatrol() {
    for (Walker& w : walkers_)
      world_.removeRigidBody(w.body.get());
    for (auto& s : statics_)
      world_.removeRigidBody(s.body.get());
  }

  // Moves each walker along its corners, then advances the physics once. A step covers 2.3 * 0.02
  // = 0.046 m, well inside the 0.2 m arrival distance, so a walker does not jump past a corner.
  void Step() {
    for (Walker& w : walkers_) {
      const Vec3 at = Feet(w);
      // True when the last corner has been passed and also when Plan found no path; in both cases
      // the walker goes on to the next point, with point 7 followed by 0.
      if (w.corner >= w.corners.size()) {
        w.point = (w.point + 1) % kPointsPerRoute;
        Plan(w);
      } else if (Distance(at, w.corners[w.corner]) <= 0.2f) {
        ++w.corner;
      }
      // Stays zero when no corner is left, so the walker stands still horizontally for that step
      // and plans again on the next.
      Vec3 v{};
      if (w.corner < w.corners.size()) {
        Vec3 to = w.corners[w.corner] - at;
        to.y = 0;
        if (to.SqrLength() > 1e-8f) v = to.Normalized() * kWalkSpeed;
      }
      // The vertical speed is kept, so gravity and ground contact still act on the body.
      w.body->setLinearVelocity(btVector3(v.x, w.body->getLinearVelocity().y(), v.z));
      // Bullet puts slow bodies to sleep, and setting a velocity does not wake them.
      w.body->activate(true);
    }
    // With zero substeps Bullet takes a single step of exactly kDt and does no interpolation.
    world_.stepSimulation(kDt, 0, kDt);
  }

 private:
  struct Walker {
    std::unique_ptr<btRigidBody> body;
    int route = 0, point = 0;
    std::vector<Vec3> corners;
    size_t corner = 0;
  };
  struct StaticBox {
    std::unique_ptr<btBoxShape> shape;
    std::unique_ptr<btRigidBody> body;
  };

  static Vec3 Feet(const Walker& w) {
    const btVector3& o = w.body->getWorldTransform().getOrigin();
    return {o.x(), o.y() - kHeight / 2, o.z()};
  }

  // Fills the walker's corners with the path from its feet to its current point. On failure the
  // list stays empty, which Step treats as having arrived.
  void Plan(Walker& w) {
    w.corners.clear();
    w.corner = 0;
    const Vec3 a = Feet(w), b = RoutePoint(w.route, w.point);
    // The search box reaches 1 m sideways and 2 m up or down from each end to find a polygon.
    const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z}, ext[3] = {1, 2, 1};
    dtPolyRef sref = 0, eref = 0;
    float spt[3], ept[3];
    query_->findNearestPoly(pa, ext, &filter_, &sref, spt);
    query_->findNearestPoly(pb, ext, &filter_, &eref, ept);
    // A zero reference means no polygon was found near that end.
    if (!sref || !eref) return;
    int np = 0, nc = 0;
    query_->findPath(sref, eref, spt, ept, &filter_, polys_.data(), &np,
                     static_cast<int>(polys_.size()));
    if (np == 0) return;
    // Room for 64 corners of three floats each; the same limit is passed to findStraightPath, so
    // nc cannot run past the arrays. The first corner is the start itself, which Step normally
    // ticks off at once.
    float straight[3 * 64];
    unsigned char flags[64];
    dtPolyRef refs[64];
    query_->findStraightPath(spt, ept, polys_.data(), np, straight, flags, refs, &nc, 64);
    for (int i = 0; i < nc; ++i)
      w.corners.push_back({straight[3 * i], straight[3 * i + 1], straight[3 * i + 2]});
  }

  void Static(const Vec3& at, const Vec3& size) {
    StaticBox s;
    s.shape = std::make_unique<btBoxShape>(btVector3(size.x, size.y, size.z) * 0.5f);
    // Mass 0 makes the body static. It only points to the shape, so StaticBox owns both and
    // declares the shape first, to be destroyed last.
    s.body = std::make_unique<btRigidBody>(
        btRigidBody::btRigidBodyConstructionInfo(0, nullptr, s.shape.get()));
    s.body->setWorldTransform(
        btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z)));
    world_.addRigidBody(s.body.get());
    statics_.push_back(std::move(s));
  }

  engine::World navWorld_;  // holds the navigation that bakes and keeps the same mesh
  engine::NavigationWorld nav_{navWorld_};
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_;
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld world_;
  btCapsuleShape capsule_;
  std::unique_ptr<dtNavMeshQuery, void (*)(dtNavMeshQuery*)> query_;
  dtQueryFilter filter_;
  std::vector<dtPolyRef> polys_;
  std::vector<StaticBox> statics_;
  std::vector<Walker> walkers_;
};

RawPatrol& SharedRaw() {
  static RawPatrol p;
  return p;
}

void BM_Walkers100Frame(benchmark::State& state) {
  Patrol& p = SharedPatrol();
  for (auto _ : state)
    p.Frame();
  // Sampled once after the timed loop, as a check that the walkers were still on the move.
  state.counters["walking"] = static_cast<double>(p.Walking());
}

void BM_RawDetourBullet100Step(benchmark::State& state) {
  RawPatrol& p = SharedRaw();
  for (auto _ : state)
    p.Step();
}

BENCHMARK(BM_Walkers100Frame)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->Repetitions(3);
BENCHMARK(BM_RawDetourBullet100Step)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv,
                                 {{"walkers100_frame_vs_raw_detour_bullet",
                                   {"BM_Walkers100Frame", "BM_RawDetourBullet100Step"}}});
}
