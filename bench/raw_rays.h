#pragma once
// Raw Bullet ray tests for the gun benchmarks: the yard's boxes and the bodies' upright capsules
// as static objects in a plain collision world, and the same rays the guns cast.
#include <btBulletCollisionCommon.h>
#include <engine/math.h>

#include <memory>
#include <utility>
#include <vector>

#include "raw_yard.h"

namespace rawrays {

struct Ray {
  engine::Vec3 from, to;
};

class RawRays {
 public:
  /// `capsuleCentres` are the middles of the bodies' capsules (rawyard's radius and height).
  RawRays(const std::vector<rawyard::Yard::Box>& boxes,
          const std::vector<engine::Vec3>& capsuleCentres, const std::vector<Ray>& rays)
      : dispatcher_(&config_),
        world_(&dispatcher_, &broadphase_, &config_),
        capsule_(rawyard::kRadius, rawyard::kHeight - 2 * rawyard::kRadius) {
    for (const rawyard::Yard::Box& b : boxes) {
      boxShapes_.push_back(
          std::make_unique<btBoxShape>(btVector3(b.size.x, b.size.y, b.size.z) * 0.5f));
      Add(boxShapes_.back().get(), b.centre);
    }
    for (const engine::Vec3& c : capsuleCentres)
      Add(&capsule_, c);
    world_.updateAabbs();
    SetRays(rays);
  }
  ~RawRays() {
    for (auto& o : objects_)
      world_.removeCollisionObject(o.get());
  }
  RawRays(const RawRays&) = delete;
  RawRays& operator=(const RawRays&) = delete;

  void SetRays(const std::vector<Ray>& rays) {
    rays_.clear();
    for (const Ray& r : rays)
      rays_.push_back({btVector3(r.from.x, r.from.y, r.from.z), btVector3(r.to.x, r.to.y, r.to.z)});
  }

  /// Every ray once, closest hit; returns how many hit.
  int CastAll() {
    int hits = 0;
    for (const auto& [from, to] : rays_) {
      btCollisionWorld::ClosestRayResultCallback cb(from, to);
      world_.rayTest(from, to, cb);
      hits += cb.hasHit() ? 1 : 0;
    }
    return hits;
  }

 private:
  void Add(btCollisionShape* shape, const engine::Vec3& at) {
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(shape);
    o->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z)));
    world_.addCollisionObject(o.get());
    objects_.push_back(std::move(o));
  }

  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_;
  btDbvtBroadphase broadphase_;
  btCollisionWorld world_;
  btCapsuleShape capsule_;
  std::vector<std::unique_ptr<btBoxShape>> boxShapes_;
  std::vector<std::unique_ptr<btCollisionObject>> objects_;
  std::vector<std::pair<btVector3, btVector3>> rays_;
};

}  // namespace rawrays
