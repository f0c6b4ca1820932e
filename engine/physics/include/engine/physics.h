#pragma once
// Rigid-body physics of a world: the fixed step, contacts and trigger reports, queries.
//
//   engine::PhysicsWorld& physics = engine::Physics(world);   // one per world, made on first use
//   engine::RaycastHit hit;
//   if (physics.Raycast(origin, Vec3{0, -1, 0}, hit, 2.5f, LayerMask::GetMask("Ground"))) ...
//
// Each of the world's fixed steps advances the simulation by exactly the fixed delta: before it,
// transforms changed by game code and kinematic moves are pushed into the simulation; after it,
// dynamic bodies write their pose to their transforms and contact reports are delivered to the
// components that derive from ContactReceiver. Queries see the simulation as of the last step
// (call SyncTransforms to push transform edits made since). Pointers in results and reports stay
// valid until the objects they name are destroyed; keep handles beyond the current frame.
#include <engine/math.h>
#include <engine/object.h>
#include <engine/physics_components.h>
#include <engine/physics_layers.h>
#include <engine/world.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace engine {

inline constexpr float kUnlimitedDistance = std::numeric_limits<float>::infinity();

/// Whether a query reports trigger colliders; UseGlobal follows PhysicsWorld::queriesHitTriggers.
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

struct RaycastHit {
  Vec3 point;
  Vec3 normal;  // of the surface hit, facing the query
  float distance = 0;
  Collider* collider = nullptr;
  int triangleIndex = -1;  // for mesh colliders

  Rigidbody* rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
  GameObject* gameObject() const { return collider ? &collider->gameObject() : nullptr; }
  Transform* transform() const;  // the rigidbody's when there is one, else the collider's
};

/// A count of results written to a caller's buffer; `truncated` when more were found.
struct QueryCount {
  size_t count = 0;
  bool truncated = false;
  operator size_t() const { return count; }
};

/// The cap that fixed-buffer queries of game code use.
inline constexpr size_t kQueryBufferSize = 50;

struct ContactPoint {
  Vec3 point;
  Vec3 normal;           // points from the other collider towards this one
  float separation = 0;  // negative while they overlap
  Collider* thisCollider = nullptr;
  Collider* otherCollider = nullptr;
};

/// A collision as seen from one side: everything here describes the other side.
struct Collision {
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;
  GameObject* gameObject = nullptr;
  Vec3 impulse;                            // total impulse of the step on this side, N·s
  Vec3 relativeVelocity;                   // other's velocity minus this one's, before the step
  std::span<const ContactPoint> contacts;  // empty in exit reports

  Transform* transform() const;
  size_t contactCount() const { return contacts.size(); }
  ContactPoint GetContact(size_t i) const {
    return i < contacts.size() ? contacts[i] : ContactPoint{};
  }
};

/// Mixed into a component that wants contact reports. Reports reach every enabled receiver on
/// the collider's object and, for a collider that moves with a body on another object, on the
/// body's object too. Exit reports also come when either collider is disabled or destroyed.
/// A receiver may destroy objects (its own included, with World::Destroy) while handling one.
class ContactReceiver {
 public:
  virtual ~ContactReceiver() = default;
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerStay(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}
  virtual void OnCollisionEnter(const Collision& /*collision*/) {}
  virtual void OnCollisionStay(const Collision& /*collision*/) {}
  virtual void OnCollisionExit(const Collision& /*collision*/) {}
};

/// Where debug lines go; the physics world knows nothing of the renderer.
class PhysicsDebugDraw {
 public:
  virtual ~PhysicsDebugDraw() = default;
  virtual void DrawLine(const Vec3& from, const Vec3& to, const Vec3& color) = 0;
};

enum class DebugDrawFlags : uint32_t {
  Shapes = 1u << 0,
  Bounds = 1u << 1,
  Contacts = 1u << 2,
  Joints = 1u << 3,
  All = 0xFu,
};
constexpr DebugDrawFlags operator|(DebugDrawFlags a, DebugDrawFlags b) {
  return static_cast<DebugDrawFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

class PhysicsWorld final : public WorldSystem {
 public:
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  Vec3 gravity() const { return gravity_; }
  void SetGravity(const Vec3& g);  // m/s², finite
  /// Whether queries with QueryTriggerInteraction::UseGlobal report triggers (default true).
  bool queriesHitTriggers() const { return queriesHitTriggers_; }
  void SetQueriesHitTriggers(bool on) { queriesHitTriggers_ = on; }

  // Who collides with whom.
  void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
  bool GetIgnoreLayerCollision(int layerA, int layerB) const;
  /// Ignored pairs last until either collider is destroyed.
  void IgnoreCollision(Collider& a, Collider& b, bool ignore = true);
  bool GetIgnoreCollision(const Collider& a, const Collider& b) const;

  // Queries. Directions need not be unit length; a zero direction finds nothing.
  bool Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit,
               float maxDistance = kUnlimitedDistance, uint32_t layerMask = kDefaultRaycastLayers,
               QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance = kUnlimitedDistance,
               uint32_t layerMask = kDefaultRaycastLayers,
               QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  /// Every collider along the ray once, nearest first, into `out` (cleared first).
  size_t RaycastAll(const Vec3& origin, const Vec3& direction, std::vector<RaycastHit>& out,
                    float maxDistance = kUnlimitedDistance,
                    uint32_t layerMask = kDefaultRaycastLayers,
                    QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  /// The nearest hits that fit in `out`, nearest first.
  QueryCount RaycastNonAlloc(const Vec3& origin, const Vec3& direction, std::span<RaycastHit> out,
                             float maxDistance = kUnlimitedDistance,
                             uint32_t layerMask = kDefaultRaycastLayers,
                             QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  /// Sweeps a sphere; colliders it already overlaps at the start are not reported.
  bool SphereCast(const Vec3& origin, float radius, const Vec3& direction, RaycastHit& hit,
                  float maxDistance = kUnlimitedDistance,
                  uint32_t layerMask = kDefaultRaycastLayers,
                  QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  /// True when something lies on the segment; `hit` (optional) gets the nearest.
  bool Linecast(const Vec3& start, const Vec3& end, RaycastHit* hit = nullptr,
                uint32_t layerMask = kDefaultRaycastLayers,
                QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  /// Colliders touching the sphere, each once, into `out` (cleared first).
  size_t OverlapSphere(const Vec3& centre, float radius, std::vector<Collider*>& out,
                       uint32_t layerMask = kAllLayers,
                       QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  QueryCount OverlapSphereNonAlloc(
      const Vec3& centre, float radius, std::span<Collider*> out, uint32_t layerMask = kAllLayers,
      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  size_t OverlapBox(const Vec3& centre, const Vec3& halfExtents, std::vector<Collider*>& out,
                    const Quat& orientation = Quat::Identity(), uint32_t layerMask = kAllLayers,
                    QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  QueryCount OverlapBoxNonAlloc(
      const Vec3& centre, const Vec3& halfExtents, std::span<Collider*> out,
      const Quat& orientation = Quat::Identity(), uint32_t layerMask = kAllLayers,
      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  bool CheckSphere(const Vec3& centre, float radius, uint32_t layerMask = kAllLayers,
                   QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

  /// Pushes transform edits made since the last step into the simulation now.
  void SyncTransforms();
  /// Steps by `dt` seconds outside the world's frame (tools and tests); FixedStep does this.
  void Simulate(float dt);
  void DebugDraw(PhysicsDebugDraw& out,
                 DebugDrawFlags flags = DebugDrawFlags::Shapes | DebugDrawFlags::Contacts);
  /// Steps taken so far.
  uint64_t stepCount() const { return stepCount_; }
  size_t bodyCount() const;
  World& world() const { return *world_; }

  void FixedStep(World& world, float dt) override;

 private:
  friend PhysicsWorld& Physics(World& world);
  friend class detail::PhysicsAccess;
  struct Impl;
  explicit PhysicsWorld(World& world);

  World* world_;
  Vec3 gravity_{0, -9.81f, 0};
  bool queriesHitTriggers_ = true;
  uint64_t stepCount_ = 0;
  std::unique_ptr<Impl> impl_;
};

/// The physics of `world`, made and attached to it on first use; it lives as long as the world.
PhysicsWorld& Physics(World& world);
/// The physics of `world` when it has been made, else null.
PhysicsWorld* FindPhysics(const World& world);

}  // namespace engine
