// Ray casts, sphere casts and overlap tests against the simulation as of the last step.
#include <algorithm>
#include <cmath>

#include "physics_internal.h"

namespace engine {

using detail::ColliderOfWrapper;
using detail::FromBt;
using detail::InfoOf;
using detail::MakePose;
using detail::StateOf;
using detail::ToBt;

namespace {

struct Filter {
  uint32_t mask;
  bool triggers;

  bool AcceptsObject(const btCollisionObject* o) const {
    detail::ProxyInfo* info = InfoOf(o);
    if (!info) return false;
    return info->collider ? Accepts(*info->collider) : true;  // compound: per child
  }
  bool Accepts(const Collider& c) const {
    if (!triggers && c.isTrigger()) return false;
    return ((mask >> c.gameObject().layer()) & 1u) != 0;
  }
};

Filter MakeFilter(const PhysicsWorld& w, uint32_t mask, QueryTriggerInteraction q) {
  bool triggers = q == QueryTriggerInteraction::Collide ||
                  (q == QueryTriggerInteraction::UseGlobal && w.queriesHitTriggers());
  return {mask, triggers};
}

Collider* HitCollider(const btCollisionObject* o, const btCollisionWorld::LocalShapeInfo* shape,
                      int& triangle) {
  triangle = -1;
  detail::ProxyInfo* info = InfoOf(o);
  if (!info) return nullptr;
  if (info->collider) {
    if (shape && o->getCollisionShape()->isConcave()) triangle = shape->m_triangleIndex;
    return info->collider;
  }
  // Hits on a compound name the child in the triangle index.
  return shape ? detail::ColliderOfObject(o, shape->m_triangleIndex) : nullptr;
}

Vec3 WorldNormal(const btCollisionObject* o, const btVector3& n, bool inWorld) {
  btVector3 w = inWorld ? n : o->getWorldTransform().getBasis() * n;
  float len = w.length();
  return len > 1e-9f ? FromBt(w / len) : Vec3{};
}

// A ray from origin along direction; false (with a warning for bad numbers) when there is none.
bool MakeRay(const char* what, const Vec3& origin, const Vec3& direction, float maxDistance,
             btVector3& from, btVector3& to, float& length) {
  if (!origin.IsFinite() || !direction.IsFinite() || std::isnan(maxDistance)) {
    LogWarning(std::string("PhysicsWorld::") + what + ": refused a query that is not finite");
    return false;
  }
  Vec3 d = direction.Normalized();
  if (d == Vec3{} || !(maxDistance > 0)) return false;
  length = std::min(maxDistance, detail::kFarDistance);
  from = ToBt(origin);
  to = ToBt(origin + d * length);
  return true;
}

class ClosestRay final : public btCollisionWorld::RayResultCallback {
 public:
  ClosestRay(Filter f, const btVector3& from, const btVector3& to, float length)
      : filter_(f), from_(from), to_(to), length_(length) {}
  bool needsCollision(btBroadphaseProxy* p) const override {
    return filter_.AcceptsObject(static_cast<btCollisionObject*>(p->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    int triangle;
    Collider* c = HitCollider(r.m_collisionObject, r.m_localShapeInfo, triangle);
    if (!c || !filter_.Accepts(*c) || r.m_hitFraction >= m_closestHitFraction)
      return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    hit.point = FromBt(from_.lerp(to_, r.m_hitFraction));
    hit.normal = WorldNormal(r.m_collisionObject, r.m_hitNormalLocal, normalInWorld);
    hit.distance = r.m_hitFraction * length_;
    hit.collider = c;
    hit.triangleIndex = triangle;
    return r.m_hitFraction;
  }
  RaycastHit hit;

 private:
  Filter filter_;
  btVector3 from_, to_;
  float length_;
};

class AllRay final : public btCollisionWorld::RayResultCallback {
 public:
  AllRay(Filter f, const btVector3& from, const btVector3& to, float length,
         std::vector<RaycastHit>& out)
      : filter_(f), from_(from), to_(to), length_(length), out_(out) {}
  bool needsCollision(btBroadphaseProxy* p) const override {
    return filter_.AcceptsObject(static_cast<btCollisionObject*>(p->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    int triangle;
    Collider* c = HitCollider(r.m_collisionObject, r.m_localShapeInfo, triangle);
    if (!c || !filter_.Accepts(*c)) return m_closestHitFraction;
    m_collisionObject = r.m_collisionObject;
    RaycastHit h;
    h.point = FromBt(from_.lerp(to_, r.m_hitFraction));
    h.normal = WorldNormal(r.m_collisionObject, r.m_hitNormalLocal, normalInWorld);
    h.distance = r.m_hitFraction * length_;
    h.collider = c;
    h.triangleIndex = triangle;
    out_.push_back(h);
    return m_closestHitFraction;  // keep the whole ray
  }

 private:
  Filter filter_;
  btVector3 from_, to_;
  float length_;
  std::vector<RaycastHit>& out_;
};

class ClosestSweep final : public btCollisionWorld::ConvexResultCallback {
 public:
  ClosestSweep(Filter f, float length) : filter_(f), length_(length) {}
  bool needsCollision(btBroadphaseProxy* p) const override {
    return filter_.AcceptsObject(static_cast<btCollisionObject*>(p->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
    int triangle;
    Collider* c = HitCollider(r.m_hitCollisionObject, r.m_localShapeInfo, triangle);
    if (!c || !filter_.Accepts(*c) || r.m_hitFraction >= m_closestHitFraction)
      return m_closestHitFraction;
    // Touching at the very start means the sphere began inside: not a hit.
    if (r.m_hitFraction * length_ < 1e-5f) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    hit.point = FromBt(r.m_hitPointLocal);  // world space for sweeps
    hit.normal = WorldNormal(r.m_hitCollisionObject, r.m_hitNormalLocal, normalInWorld);
    hit.distance = r.m_hitFraction * length_;
    hit.collider = c;
    hit.triangleIndex = triangle;
    found = true;
    return r.m_hitFraction;
  }
  RaycastHit hit;
  bool found = false;

 private:
  Filter filter_;
  float length_;
};

class OverlapCollector final : public btCollisionWorld::ContactResultCallback {
 public:
  OverlapCollector(Filter f, const btCollisionObject* probe, uint64_t stamp)
      : filter_(f), probe_(probe), stamp_(stamp) {}
  bool needsCollision(btBroadphaseProxy* p) const override {
    auto* o = static_cast<btCollisionObject*>(p->m_clientObject);
    return o != probe_ && filter_.AcceptsObject(o);
  }
  btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    const btCollisionObjectWrapper* other = w0->getCollisionObject() == probe_ ? w1 : w0;
    Collider* c = ColliderOfWrapper(other);
    if (!c || !filter_.Accepts(*c)) return 0;
    auto& s = StateOf(*c);
    if (s.queryStamp == stamp_) return 0;  // each collider once
    s.queryStamp = stamp_;
    if (list) {
      list->push_back(c);
    } else if (count < buffer.size()) {
      buffer[count++] = c;
    } else {
      truncated = true;
    }
    return 0;
  }
  std::vector<Collider*>* list = nullptr;
  std::span<Collider*> buffer;
  size_t count = 0;
  bool truncated = false;

 private:
  Filter filter_;
  const btCollisionObject* probe_;
  uint64_t stamp_;
};

void SortAndMerge(std::vector<RaycastHit>& hits) {
  std::sort(hits.begin(), hits.end(),
            [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  // One hit per collider (a mesh can report several triangles): the nearest stays.
  size_t kept = 0;
  for (size_t i = 0; i < hits.size(); ++i) {
    bool seen = false;
    for (size_t j = 0; j < kept && !seen; ++j)
      seen = hits[j].collider == hits[i].collider;
    if (!seen) hits[kept++] = hits[i];
  }
  hits.resize(kept);
}

}  // namespace

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit,
                           float maxDistance, uint32_t layerMask, QueryTriggerInteraction q) {
  btVector3 from, to;
  float length;
  if (!MakeRay("Raycast", origin, direction, maxDistance, from, to, length)) return false;
  impl_->Flush();
  ClosestRay cb(MakeFilter(*this, layerMask, q), from, to, length);
  impl_->dynamics.rayTest(from, to, cb);
  if (!cb.hasHit()) return false;
  hit = cb.hit;
  return true;
}

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                           uint32_t layerMask, QueryTriggerInteraction q) {
  RaycastHit ignored;
  return Raycast(origin, direction, ignored, maxDistance, layerMask, q);
}

size_t PhysicsWorld::RaycastAll(const Vec3& origin, const Vec3& direction,
                                std::vector<RaycastHit>& out, float maxDistance, uint32_t layerMask,
                                QueryTriggerInteraction q) {
  out.clear();
  btVector3 from, to;
  float length;
  if (!MakeRay("RaycastAll", origin, direction, maxDistance, from, to, length)) return 0;
  impl_->Flush();
  AllRay cb(MakeFilter(*this, layerMask, q), from, to, length, out);
  impl_->dynamics.rayTest(from, to, cb);
  SortAndMerge(out);
  return out.size();
}

QueryCount PhysicsWorld::RaycastNonAlloc(const Vec3& origin, const Vec3& direction,
                                         std::span<RaycastHit> out, float maxDistance,
                                         uint32_t layerMask, QueryTriggerInteraction q) {
  // The scratch list keeps its capacity, so repeated calls do not allocate.
  std::vector<RaycastHit>& all = impl_->hitScratch;
  RaycastAll(origin, direction, all, maxDistance, layerMask, q);
  QueryCount result;
  result.count = std::min(all.size(), out.size());
  result.truncated = all.size() > out.size();
  std::copy_n(all.begin(), result.count, out.begin());
  return result;
}

bool PhysicsWorld::SphereCast(const Vec3& origin, float radius, const Vec3& direction,
                              RaycastHit& hit, float maxDistance, uint32_t layerMask,
                              QueryTriggerInteraction q) {
  if (!std::isfinite(radius) || radius < 0) {
    LogWarning("PhysicsWorld::SphereCast: refused a radius that is negative or not finite");
    return false;
  }
  btVector3 from, to;
  float length;
  if (!MakeRay("SphereCast", origin, direction, maxDistance, from, to, length)) return false;
  impl_->Flush();
  btSphereShape sphere(std::max(radius, 1e-4f));
  btTransform start(btQuaternion::getIdentity(), from), end(btQuaternion::getIdentity(), to);
  ClosestSweep cb(MakeFilter(*this, layerMask, q), length);
  impl_->dynamics.convexSweepTest(&sphere, start, end, cb, 0);
  if (!cb.found) return false;
  hit = cb.hit;
  return true;
}

bool PhysicsWorld::Linecast(const Vec3& start, const Vec3& end, RaycastHit* hit, uint32_t layerMask,
                            QueryTriggerInteraction q) {
  Vec3 d = end - start;
  RaycastHit h;
  if (!Raycast(start, d, h, d.Length(), layerMask, q)) return false;
  if (hit) *hit = h;
  return true;
}

namespace {

bool ValidSphere(const char* what, const Vec3& centre, float radius) {
  if (centre.IsFinite() && std::isfinite(radius) && radius >= 0) return true;
  LogWarning(std::string("PhysicsWorld::") + what +
             ": refused a sphere that is not finite or has a negative radius");
  return false;
}

bool ValidBox(const char* what, const Vec3& centre, const Vec3& half, const Quat& q) {
  if (centre.IsFinite() && half.IsFinite() && q.IsFinite() && half.x >= 0 && half.y >= 0 &&
      half.z >= 0)
    return true;
  LogWarning(std::string("PhysicsWorld::") + what +
             ": refused a box that is not finite or has a negative size");
  return false;
}

void RunOverlap(detail::PhysicsAccess::Impl& impl, btCollisionShape& shape, const btTransform& pose,
                OverlapCollector& collector, btCollisionObject& probe) {
  probe.setCollisionShape(&shape);
  probe.setWorldTransform(pose);
  impl.dynamics.contactTest(&probe, collector);
}

}  // namespace

size_t PhysicsWorld::OverlapSphere(const Vec3& centre, float radius, std::vector<Collider*>& out,
                                   uint32_t layerMask, QueryTriggerInteraction q) {
  out.clear();
  if (!ValidSphere("OverlapSphere", centre, radius)) return 0;
  impl_->Flush();
  btSphereShape sphere(std::max(radius, 1e-4f));
  btCollisionObject probe;
  OverlapCollector c(MakeFilter(*this, layerMask, q), &probe, ++impl_->queryStamp);
  c.list = &out;
  RunOverlap(*impl_, sphere, MakePose(centre, Quat{}), c, probe);
  return out.size();
}

QueryCount PhysicsWorld::OverlapSphereNonAlloc(const Vec3& centre, float radius,
                                               std::span<Collider*> out, uint32_t layerMask,
                                               QueryTriggerInteraction q) {
  if (!ValidSphere("OverlapSphereNonAlloc", centre, radius)) return {};
  impl_->Flush();
  btSphereShape sphere(std::max(radius, 1e-4f));
  btCollisionObject probe;
  OverlapCollector c(MakeFilter(*this, layerMask, q), &probe, ++impl_->queryStamp);
  c.buffer = out;
  RunOverlap(*impl_, sphere, MakePose(centre, Quat{}), c, probe);
  return {c.count, c.truncated};
}

size_t PhysicsWorld::OverlapBox(const Vec3& centre, const Vec3& halfExtents,
                                std::vector<Collider*>& out, const Quat& orientation,
                                uint32_t layerMask, QueryTriggerInteraction q) {
  out.clear();
  if (!ValidBox("OverlapBox", centre, halfExtents, orientation)) return 0;
  impl_->Flush();
  btBoxShape box(ToBt(halfExtents));
  box.setMargin(0);
  btCollisionObject probe;
  OverlapCollector c(MakeFilter(*this, layerMask, q), &probe, ++impl_->queryStamp);
  c.list = &out;
  RunOverlap(*impl_, box, MakePose(centre, orientation.Normalized()), c, probe);
  return out.size();
}

QueryCount PhysicsWorld::OverlapBoxNonAlloc(const Vec3& centre, const Vec3& halfExtents,
                                            std::span<Collider*> out, const Quat& orientation,
                                            uint32_t layerMask, QueryTriggerInteraction q) {
  if (!ValidBox("OverlapBoxNonAlloc", centre, halfExtents, orientation)) return {};
  impl_->Flush();
  btBoxShape box(ToBt(halfExtents));
  box.setMargin(0);
  btCollisionObject probe;
  OverlapCollector c(MakeFilter(*this, layerMask, q), &probe, ++impl_->queryStamp);
  c.buffer = out;
  RunOverlap(*impl_, box, MakePose(centre, orientation.Normalized()), c, probe);
  return {c.count, c.truncated};
}

bool PhysicsWorld::CheckSphere(const Vec3& centre, float radius, uint32_t layerMask,
                               QueryTriggerInteraction q) {
  Collider* one[1];
  QueryCount n = OverlapSphereNonAlloc(centre, radius, one, layerMask, q);
  return n.count > 0;
}

Transform* RaycastHit::transform() const {
  if (!collider) return nullptr;
  if (Rigidbody* rb = collider->attachedRigidbody()) return &rb->transform();
  return &collider->transform();
}

Transform* Collision::transform() const {
  if (rigidbody) return &rigidbody->transform();
  return gameObject ? &gameObject->transform() : nullptr;
}

}  // namespace engine
