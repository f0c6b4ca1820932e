#pragma once
// Private state of the physics module: what each component keeps on the simulation side and the
// world that owns the solver.
//
// Ownership: a Rigidbody owns its btRigidBody, a Collider its shape and (when it stands alone,
// static or trigger) its collision object, a Joint its constraint. The world only lists them.
// Adding is deferred to Flush (before a step or a query), removal is immediate, so a component
// can go away at any moment outside the solver step without leaving anything behind.
#include <btBulletDynamicsCommon.h>
#include <engine/log.h>
#include <engine/physics.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine::detail {

inline btVector3 ToBt(const Vec3& v) {
  return {v.x, v.y, v.z};
}
inline Vec3 FromBt(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(const Quat& q) {
  return {q.x, q.y, q.z, q.w};
}
inline Quat FromBt(const btQuaternion& q) {
  return {q.x(), q.y(), q.z(), q.w()};
}
inline btTransform MakePose(const Vec3& p, const Quat& q) {
  return btTransform(ToBt(q), ToBt(p));
}
/// Places a body with no motion in between: a kinematic body would otherwise take the jump as
/// its velocity for the next step.
inline void Teleport(btRigidBody& body, const btTransform& pose) {
  body.setCenterOfMassTransform(pose);
  body.setInterpolationWorldTransform(pose);
}

inline btVector3 LinearFactor(RigidbodyConstraints c) {
  auto free = [c](RigidbodyConstraints bit) { return HasAny(c, bit) ? 0.0f : 1.0f; };
  return {free(RigidbodyConstraints::FreezePositionX), free(RigidbodyConstraints::FreezePositionY),
          free(RigidbodyConstraints::FreezePositionZ)};
}
inline btVector3 AngularFactor(RigidbodyConstraints c) {
  auto free = [c](RigidbodyConstraints bit) { return HasAny(c, bit) ? 0.0f : 1.0f; };
  return {free(RigidbodyConstraints::FreezeRotationX), free(RigidbodyConstraints::FreezeRotationY),
          free(RigidbodyConstraints::FreezeRotationZ)};
}

/// Hung on every collision object of ours (btCollisionObject user pointer).
struct ProxyInfo {
  enum class Kind : uint8_t { Body, Collider };
  Kind kind = Kind::Collider;
  PhysicsWorld* world = nullptr;
  Rigidbody* body = nullptr;     // the body itself, or the body a trigger follows
  Collider* collider = nullptr;  // the only collider of this object; null for a compound
  int layer = 0;                 // as last synced, for the pair filter
  bool trigger = false;
  bool dynamic = false;  // a body that forces move
};

// Marks our objects and shapes, so the process-wide hooks leave anything else alone.
inline constexpr int kOurTag = 0x50485953;

inline ProxyInfo* InfoOf(const btCollisionObject* o) {
  return o && o->getUserIndex() == kOurTag ? static_cast<ProxyInfo*>(o->getUserPointer()) : nullptr;
}
/// Our shapes carry their collider (compound children, direct shapes, meshes).
inline Collider* ColliderOfShape(const btCollisionShape* s) {
  return s && s->getUserIndex() == kOurTag ? static_cast<Collider*>(s->getUserPointer()) : nullptr;
}
inline Collider* ColliderOfWrapper(const btCollisionObjectWrapper* w) {
  if (Collider* c = ColliderOfShape(w->getCollisionShape())) return c;
  ProxyInfo* info = InfoOf(w->getCollisionObject());
  return info ? info->collider : nullptr;
}
/// The collider a contact or hit on `o` belongs to; `child` is the compound child index.
inline Collider* ColliderOfObject(const btCollisionObject* o, int child) {
  ProxyInfo* info = InfoOf(o);
  if (!info) return nullptr;
  if (info->collider) return info->collider;
  const btCollisionShape* shape = o->getCollisionShape();
  if (!shape || !shape->isCompound()) return nullptr;
  auto* compound = static_cast<const btCompoundShape*>(shape);
  if (child < 0 || child >= compound->getNumChildShapes()) return nullptr;
  return ColliderOfShape(compound->getChildShape(child));
}

/// The contact receivers of a collider's object (and of its body's object), cached until the
/// component lists change.
struct ReceiverCache {
  struct Entry {
    Handle<Component> component;
    ContactReceiver* receiver;
  };
  struct Snapshot {
    const GameObject* object = nullptr;
    size_t count = 0;
    const Component* last = nullptr;
  };
  std::vector<Entry> list;
  Snapshot seen[2];
  bool built = false;
};

struct ColliderState {
  explicit ColliderState(Collider& c) : owner(&c) {}
  Collider* owner;
  PhysicsWorld* world = nullptr;  // set while registered
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btTriangleIndexVertexArray> meshData;
  std::unique_ptr<btCollisionObject> object;  // its own object when static or a trigger
  ProxyInfo info;
  Rigidbody* body = nullptr;  // the body it moves with (solid part or following trigger)
  bool inBodyShape = false;
  bool shapeDirty = true;
  bool pending = false;
  bool warnedMeshOnBody = false;
  Vec3 builtScale{1, 1, 1};
  uint64_t syncedVersion = 0;
  const Transform* parentSeen = nullptr;  // parent when placed; a new one may mean a new body
  int layer = 0;
  int slot = -1;  // index in Impl::standalone
  int pairCount = 0;
  int ignoreCount = 0;
  uint64_t queryStamp = 0;
  uint64_t wantsStep = 0;  // contact step of the last listener check
  bool wants = false;
  ReceiverCache receivers;
};

struct BodyState {
  explicit BodyState(Rigidbody& rb);
  Rigidbody* owner;
  PhysicsWorld* world = nullptr;  // set while registered
  btRigidBody body;
  std::unique_ptr<btCompoundShape> compound;
  std::vector<Collider*> colliders;  // solid parts, in the body's shape
  std::vector<Collider*> followers;  // triggers moving with it
  std::vector<Joint*> joints;        // formed joints that use this body
  ProxyInfo info;
  Vec3 com;  // centre of mass from the pivot, in the object's axes (scale applied)
  Vec3 builtScale{1, 1, 1};
  Vec3 preStepVelocity;
  Vec3 pendingAngularAcceleration;
  Vec3 movePosition;
  Quat moveRotation;
  uint64_t syncedVersion = 0;
  int slot = -1;  // index in Impl::bodies
  int depth = 0;  // ancestors in the hierarchy, for the parents-first write-back
  const Transform* parentSeen = nullptr;  // parent when last sorted
  bool inWorld = false;
  bool shapeDirty = true;
  bool pending = false;
  bool hasMovePosition = false;
  bool hasMoveRotation = false;
  bool movedThisStep = false;
  bool warnedNonFinite = false;
  bool hasCompoundChildren = false;  // parts on other objects, whose local pose is watched
};

struct JointState {
  std::unique_ptr<btTypedConstraint> constraint;
  btTransform frameA, frameB;  // joint frame from each object's pivot, taken when first formed
  bool framesValid = false;
  PhysicsWorld* world = nullptr;  // set while registered
  Rigidbody* a = nullptr;
  Rigidbody* b = nullptr;
  bool pending = false;
  bool warned = false;
};

/// The one friend of the components and the world inside this module.
class PhysicsAccess {
 public:
  using Impl = PhysicsWorld::Impl;
  static BodyState& State(const Rigidbody& r) { return *r.state_; }
  static ColliderState& State(const Collider& c) { return *c.state_; }
  static JointState& State(const Joint& j) { return *j.state_; }
  static Impl& ImplOf(PhysicsWorld& w) { return *w.impl_; }
  static const Impl& ImplOf(const PhysicsWorld& w) { return *w.impl_; }
  static bool HadConnected(const Joint& j) { return j.hadConnected_; }
  static void ApplySettings(Rigidbody& r) { r.ApplySettings(); }
  static uint64_t& StepCount(PhysicsWorld& w) { return w.stepCount_; }
  static bool QueriesHitTriggers(const PhysicsWorld& w) { return w.queriesHitTriggers_; }
};

inline BodyState& StateOf(const Rigidbody& r) {
  return PhysicsAccess::State(r);
}
inline ColliderState& StateOf(const Collider& c) {
  return PhysicsAccess::State(c);
}
inline JointState& StateOf(const Joint& j) {
  return PhysicsAccess::State(j);
}

/// Touching, for contact reports: closer than this (metres).
inline constexpr float kTouchDistance = 0.01f;
/// Distance that stands for "no limit" in casts; far beyond any level.
inline constexpr float kFarDistance = 100000.0f;

enum class ContactKind : uint8_t { Enter, Stay, Exit };

struct ContactEvent {
  ContactKind kind = ContactKind::Enter;
  bool trigger = false;
  Handle<Collider> a, b;
  uint32_t pointStart = 0, pointCount = 0;
  Vec3 impulse;           // on a
  Vec3 relativeVelocity;  // b's minus a's
};

/// Builds (or rebuilds) the collider's shape for the given object scale; null when it has none.
void BuildShape(Collider& c, const Vec3& scale);
/// World pose of the collider's shape (object pose with the centre offset).
void ColliderPose(const Collider& c, Vec3& position, Quat& rotation);
bool IsDefaultMaterial(const PhysicMaterial& m);
float CombineMaterial(float a, float b, PhysicMaterialCombine ma, PhysicMaterialCombine mb);
/// Sets friction, bounciness and the material callback flag of a collision object.
void ApplyMaterial(btCollisionObject& o, const PhysicMaterial& m, bool custom);
/// Installs the process-wide Bullet hooks (they dispatch on our user pointers only).
void InstallBulletHooks();
std::unique_ptr<btOverlapFilterCallback> MakePairFilter();
/// Creates or drops the constraint of a joint (joints.cpp).
bool FormJoint(PhysicsAccess::Impl& impl, Joint& j);
void BreakJoint(PhysicsAccess::Impl& impl, Joint& j);

}  // namespace engine::detail

namespace engine {

struct PhysicsWorld::Impl {
  explicit Impl(PhysicsWorld& owner);
  ~Impl();

  // Registration from the components.
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c, bool deliverExits = true);
  void ColliderChanged(Collider& c, bool triggerChanged);
  void ForgetCollider(Collider& c);
  void AddBody(Rigidbody& rb);
  void RemoveBody(Rigidbody& rb);
  void BodyChanged(Rigidbody& rb);
  void AddJoint(Joint& j);
  void RemoveJoint(Joint& j);
  void JointChanged(Joint& j);

  // Structure.
  void Flush();
  void ClaimColliders(Rigidbody& rb);
  Rigidbody* BodyFor(const Collider& c) const;
  void Place(Collider& c);
  void Detach(Collider& c);
  void BuildBody(Rigidbody& rb);
  void TakeBodyOut(Rigidbody& rb);
  void DropFromStandalone(Collider& c);
  void WakeTouching(const btCollisionObject* o);
  btCollisionObject* ObjectOf(Collider& c);
  void RefreshProxy(btCollisionObject* o);
  void RefreshProxies(uint32_t layers);  // of the objects on these layers
  void ApplyBodySettings(Rigidbody& rb);
  float StepDt() const;

  // Step.
  void Step(float dt);
  void SyncIn(bool applyMoves, float dt);
  void SortBodies();
  void WriteBack();
  void CollectContacts();
  void DeliverEvents();
  void Deliver(const detail::ContactEvent& e, std::span<const ContactPoint> points);
  void TakeExits(Collider& c, std::vector<detail::ContactEvent>& out);
  const detail::ReceiverCache& Receivers(Collider& c);
  /// Whether anyone listens to this collider's reports; checked once per step.
  bool Wants(Collider& c);
  Vec3 PreStepVelocity(const Collider& c) const;

  // Filtering.
  bool PairAllowed(const detail::ProxyInfo& a, const detail::ProxyInfo& b) const;
  bool CollidersAllowed(const Collider& a, const Collider& b) const;
  static uint64_t PairKey(const Collider& a, const Collider& b);
  static bool IsIgnoredEntry(const std::pair<Handle<Collider>, Handle<Collider>>& entry,
                             const Collider& a, const Collider& b);

  PhysicsWorld& self;
  std::unique_ptr<btOverlapFilterCallback> filter;  // outlives the dynamics world below
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics;
  bool worldGone = false;  // the owning World is being torn down

  std::vector<Rigidbody*> bodies;     // registered
  std::vector<Collider*> standalone;  // colliders with their own collision object
  std::vector<Handle<Collider>> pendingColliders;
  std::vector<Handle<Rigidbody>> pendingBodies;
  std::vector<Handle<Rigidbody>> rebuild;
  std::vector<Handle<Collider>> replace;
  std::vector<Handle<Joint>> pendingJoints;
  bool dirty = false;
  uint32_t filterLayers = 0;  // layers whose pairs changed in the matrix
  bool bodiesSorted = true;
  bool hasNestedBodies = false;  // some body lies below another
  float lastDt = 0;

  uint32_t layerCollides[kLayerCount];
  std::unordered_map<uint64_t, std::pair<Handle<Collider>, Handle<Collider>>> ignoredPairs;

  struct PairState {
    Handle<Collider> a, b;
    uint64_t seenStep = 0;
    bool trigger = false;
  };
  std::unordered_map<uint64_t, PairState> pairs;
  std::vector<detail::ContactEvent> events;
  std::vector<ContactPoint> points;
  std::vector<ContactPoint> flipped;
  uint64_t contactStep = 0;
  bool stepping = false;
  int delivering = 0;

  uint64_t queryStamp = 0;
  std::vector<RaycastHit> hitScratch;
};

}  // namespace engine
