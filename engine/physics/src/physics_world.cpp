// The physics world: its attachment to a World, registration of components, the deferred
// structure pass (Flush) and the step with its transform sync.
#include <engine/world.h>
#include <engine/world_attachment.h>

#include <algorithm>
#include <cmath>

#include "physics_internal.h"

namespace engine {

using detail::BodyState;
using detail::ColliderState;
using detail::FromBt;
using detail::MakePose;
using detail::ProxyInfo;
using detail::StateOf;
using detail::ToBt;

// ---------------------------------------------------------------- attachment

PhysicsWorld& Physics(World& world) {
  // The second callback marks the instance once its world goes away. The destructor reads that
  // mark and then leaves the world pointer alone.
  return WorldAttachments<PhysicsWorld>::Get(
      world, [](World& w) { return std::unique_ptr<PhysicsWorld>(new PhysicsWorld(w)); },
      [](PhysicsWorld& gone) { detail::PhysicsAccess::ImplOf(gone).worldGone = true; });
}

PhysicsWorld* FindPhysics(const World& world) {
  return WorldAttachments<PhysicsWorld>::Find(world);
}

PhysicsWorld::PhysicsWorld(World& world) : world_(&world), impl_(std::make_unique<Impl>(*this)) {}

PhysicsWorld::~PhysicsWorld() {
  // The world is touched only while it still exists. After the worldGone mark, world_ would point
  // at a destroyed object.
  if (!impl_->worldGone) world_->RemoveSystem(this);
}

// ---------------------------------------------------------------- settings

void PhysicsWorld::SetGravity(const Vec3& g) {
  if (!g.IsFinite()) {
    LogWarning("PhysicsWorld: refused a gravity that is not finite");
    return;
  }
  gravity_ = g;
  impl_->dynamics.setGravity(ToBt(g));
  // Bullet's own setGravity hands the new value only to bodies that are awake, so bodies in the
  // solver get it again here, sleeping ones included. Bodies still waiting to be built pick it up
  // from gravity_ in BuildBody.
  for (Rigidbody* rb : impl_->bodies)
    if (StateOf(*rb).inWorld) impl_->ApplyBodySettings(*rb);
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
    LogWarning("PhysicsWorld::IgnoreLayerCollision: layers " + std::to_string(a) + " and " +
               std::to_string(b) + " must be within 0..31");
    return;
  }
  // The matrix is kept symmetric by writing both directions. Ignoring layers 2 and 5 clears bit 5
  // in row 2 and bit 2 in row 5. With a == b the same bit is simply written twice.
  auto set = [&](int x, int y) {
    if (ignore)
      impl_->layerCollides[x] &= ~(1u << y);
    else
      impl_->layerCollides[x] |= 1u << y;
  };
  set(a, b);
  set(b, a);
  // The touched layers pile up here until the next Flush, which re-examines their broadphase
  // proxies in one pass. For layers 2 and 5 this adds the bits 0x24.
  impl_->filterLayers |= (1u << a) | (1u << b);
  impl_->dirty = true;
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
  // A layer out of range reports "not ignored" without a warning, unlike the setter.
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return false;
  return ((impl_->layerCollides[a] >> b) & 1u) == 0;
}

void PhysicsWorld::IgnoreCollision(Collider& a, Collider& b, bool ignore) {
  if (&a == &b) return;
  uint64_t key = Impl::PairKey(a, b);
  auto& pairs = impl_->ignoredPairs;
  auto it = pairs.find(key);
  // Finding the key is not enough, because it is made from indices alone. The stored pair must
  // also be this very pair, or the entry is a leftover.
  bool present = it != pairs.end() && impl_->IsIgnoredEntry(it->second, a, b);
  if (ignore == present) return;
  if (ignore) {
    // An entry left by a collider destroyed before it ever woke is taken over.
    pairs[key] = {Handle<Collider>(&a), Handle<Collider>(&b)};
    // ignoreCount tells ForgetCollider whether the table needs a search at all, so it must change
    // together with the entry.
    ++StateOf(a).ignoreCount;
    ++StateOf(b).ignoreCount;
  } else {
    // The iterator is valid here: ignore is false and differs from present, so the entry was
    // found.
    pairs.erase(it);
    --StateOf(a).ignoreCount;
    --StateOf(b).ignoreCount;
  }
  // Pairs already found keep their contacts until the broadphase sees them again.
  impl_->RefreshProxy(impl_->ObjectOf(a));
  // A collider that is still pending has no solver object. ObjectOf then gives null and
  // RefreshProxy does nothing.
  impl_->RefreshProxy(impl_->ObjectOf(b));
}

bool PhysicsWorld::GetIgnoreCollision(const Collider& a, const Collider& b) const {
  auto it = impl_->ignoredPairs.find(Impl::PairKey(a, b));
  return it != impl_->ignoredPairs.end() && impl_->IsIgnoredEntry(it->second, a, b);
}

void PhysicsWorld::SyncTransforms() {
  // The first Flush puts waiting objects into the solver so that SyncIn can see them. SyncIn may
  // in turn queue colliders whose parent changed, and the second Flush places those. Passing false
  // leaves MovePosition and MoveRotation targets, and stored angular acceleration, for the next
  // real step.
  impl_->Flush();
  impl_->SyncIn(false, impl_->StepDt());
  impl_->Flush();
}

void PhysicsWorld::Simulate(float dt) {
  impl_->Step(dt);
}

void PhysicsWorld::FixedStep(World&, float dt) {
  impl_->Step(dt);
}

size_t PhysicsWorld::bodyCount() const {
  size_t n = 0;
  for (Rigidbody* rb : impl_->bodies)
    n += StateOf(*rb).inWorld ? 1 : 0;
  return n;
}

// ---------------------------------------------------------------- impl

PhysicsWorld::Impl::Impl(PhysicsWorld& owner)
    : self(owner),
      filter(detail::MakePairFilter()),
      dispatcher(&config),
      dynamics(&dispatcher, &broadphase, &solver, &config) {
  detail::InstallBulletHooks();
  for (auto& m : layerCollides)
    m = kAllLayers;
  dynamics.getPairCache()->setOverlapFilterCallback(filter.get());
  dynamics.setGravity(ToBt(owner.gravity_));
  // Static objects sleep and are moved by hand, so only awake ones need new bounds each step.
  dynamics.setForceUpdateAllAabbs(false);
}

PhysicsWorld::Impl::~Impl() {
  // Normally every component has left by now (the world destroyed its objects first); anything
  // still here is taken out so nothing points into the solver once it is gone.
  while (!bodies.empty())
    RemoveBody(*bodies.back());
  // Detach removes the collider from this list, which is what ends the loop. Colliders released by
  // RemoveBody above sit in pendingColliders instead, so the loop after this one clears their
  // world pointer.
  while (!standalone.empty()) {
    Collider* c = standalone.back();
    Detach(*c);
    StateOf(*c).world = nullptr;
  }
  for (auto& h : pendingColliders)
    if (Collider* c = h.Get(); c && StateOf(*c).world == &self) StateOf(*c).world = nullptr;
  for (auto& h : pendingJoints)
    if (Joint* j = h.Get(); j && StateOf(*j).world == &self) StateOf(*j).world = nullptr;
}

float PhysicsWorld::Impl::StepDt() const {
  // The result is positive in every branch, which ApplyBodySettings relies on when it divides by
  // it. Before the first step the world's fixed step stands in, then 0.02 s.
  if (lastDt > 0) return lastDt;
  float fixed = self.world_->time().fixedDeltaTime;
  return fixed > 0 ? fixed : 0.02f;
}

uint64_t PhysicsWorld::Impl::PairKey(const Collider& a, const Collider& b) {
  uint64_t x = a.ref().index, y = b.ref().index;
  // Sorting makes the key independent of argument order: indices 7 and 3 give (7 << 32) | 3 either
  // way.
  if (x > y) std::swap(x, y);
  return (y << 32) | x;
}

btCollisionObject* PhysicsWorld::Impl::ObjectOf(Collider& c) {
  auto& s = StateOf(c);
  // A collider is represented either by its own object or by the body whose shape contains it.
  // Null means it is in the solver in neither form, for instance while it waits for Flush.
  if (s.object) return s.object.get();
  if (s.inBodyShape && s.body && StateOf(*s.body).inWorld) return &StateOf(*s.body).body;
  return nullptr;
}

void PhysicsWorld::Impl::RefreshProxy(btCollisionObject* o) {
  // Accepts null, and skips objects that have no broadphase proxy yet.
  if (o && o->getBroadphaseHandle()) dynamics.refreshBroadphaseProxy(o);
}

void PhysicsWorld::Impl::RefreshProxies(uint32_t layers) {
  // Compounds are refreshed whatever their children's layers.
  auto& objects = dynamics.getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) {
    // A body built as a compound has no single collider in its info, and its children may be on
    // several layers, so the one layer stored there cannot decide.
    const ProxyInfo* info = detail::InfoOf(objects[i]);
    if (info && (!info->collider || ((layers >> info->layer) & 1u) != 0)) RefreshProxy(objects[i]);
  }
}

// ---------------------------------------------------------------- registration

void PhysicsWorld::Impl::AddCollider(Collider& c) {
  auto& s = StateOf(c);
  // Registering twice does nothing, so a collider has one world at a time. The solver object is
  // not made here but in the next Flush.
  if (s.world) return;
  s.world = &self;
  s.pending = true;
  s.receivers.built = false;
  pendingColliders.push_back(Handle<Collider>(&c));
  dirty = true;
}

void PhysicsWorld::Impl::RemoveCollider(Collider& c, bool deliverExits) {
  auto& s = StateOf(c);
  if (s.world != &self) return;
  std::vector<detail::ContactEvent> exits;
  // Exits are gathered while the collider is still attached and delivered last, after its state is
  // settled. A callback that adds or changes the collider therefore meets a consistent record.
  TakeExits(c, exits);
  Detach(c);
  // The handle may remain in pendingColliders. Flush skips it because both the world and the
  // pending mark are checked there.
  s.pending = false;
  s.world = nullptr;
  if (deliverExits)
    for (auto& e : exits)
      Deliver(e, {});
}

void PhysicsWorld::Impl::ColliderChanged(Collider& c, bool triggerChanged) {
  auto& s = StateOf(c);
  // Set before the world check, so a collider changed while unregistered still gets a new shape
  // when it is placed later.
  s.shapeDirty = true;
  if (s.world != &self) return;
  std::vector<detail::ContactEvent> exits;
  if (triggerChanged) TakeExits(c, exits);
  Detach(c);
  s.pending = true;
  // The collider may already be queued. A duplicate is harmless, since Place clears the pending
  // mark at the first entry and Flush skips the second.
  pendingColliders.push_back(Handle<Collider>(&c));
  dirty = true;
  for (auto& e : exits)
    Deliver(e, {});
}

void PhysicsWorld::Impl::ForgetCollider(Collider& c) {
  auto& s = StateOf(c);
  if (s.ignoreCount == 0) return;
  // Walks the whole table, as entries are not indexed by collider. The other side of a pair may
  // already be gone, in which case its handle gives null and only the survivor's count is lowered.
  for (auto it = ignoredPairs.begin(); it != ignoredPairs.end();) {
    Collider* a = it->second.first.Get();
    Collider* b = it->second.second.Get();
    if (a == &c || b == &c) {
      if (a) --StateOf(*a).ignoreCount;
      if (b) --StateOf(*b).ignoreCount;
      it = ignoredPairs.erase(it);
    } else {
      ++it;
    }
  }
}

void PhysicsWorld::Impl::AddBody(Rigidbody& rb) {
  auto& bs = StateOf(rb);
  if (bs.world) return;
  bs.world = &self;
  bs.pending = true;
  bs.shapeDirty = true;
  // The slot records the body's position in the list, so that RemoveBody can take it out without a
  // search.
  bs.slot = static_cast<int>(bodies.size());
  bodies.push_back(&rb);
  bodiesSorted = false;
  pendingBodies.push_back(Handle<Rigidbody>(&rb));
  dirty = true;
}

void PhysicsWorld::Impl::RemoveBody(Rigidbody& rb) {
  auto& bs = StateOf(rb);
  if (bs.world != &self) return;
  TakeBodyOut(rb);
  // Its colliders stay registered and are placed anew: static, or on a body further up.
  for (Collider* c : bs.colliders) {
    auto& cs = StateOf(*c);
    cs.body = nullptr;
    cs.inBodyShape = false;
    cs.receivers.built = false;
    if (!cs.pending) {
      cs.pending = true;
      pendingColliders.push_back(Handle<Collider>(c));
    }
  }
  bs.colliders.clear();
  // Detach erases the collider from bs.followers, so the loop walks a copy.
  auto followers = bs.followers;
  for (Collider* c : followers) {
    Detach(*c);
    auto& cs = StateOf(*c);
    if (!cs.pending) {
      cs.pending = true;
      pendingColliders.push_back(Handle<Collider>(c));
    }
  }
  bs.followers.clear();
  size_t slot = static_cast<size_t>(bs.slot);
  // The last body fills the gap. If rb is itself the last one, this briefly writes its own slot
  // again, which is why slot is set to -1 only afterwards.
  bodies[slot] = bodies.back();
  StateOf(*bodies[slot]).slot = static_cast<int>(slot);
  bodies.pop_back();
  bodiesSorted = false;
  bs.slot = -1;
  bs.world = nullptr;
  bs.pending = false;
  dirty = true;
}

void PhysicsWorld::Impl::BodyChanged(Rigidbody& rb) {
  auto& bs = StateOf(rb);
  if (bs.world != &self) return;
  // The body leaves the solver at once and returns in the next Flush, through the rebuild queue.
  // Its joints are broken and queued again by TakeBodyOut.
  TakeBodyOut(rb);
  bs.shapeDirty = true;
  rebuild.push_back(Handle<Rigidbody>(&rb));
  dirty = true;
}

void PhysicsWorld::Impl::AddJoint(Joint& j) {
  auto& js = StateOf(j);
  if (js.world) return;
  js.world = &self;
  js.pending = true;
  pendingJoints.push_back(Handle<Joint>(&j));
  dirty = true;
}

void PhysicsWorld::Impl::RemoveJoint(Joint& j) {
  auto& js = StateOf(j);
  if (js.world != &self) return;
  detail::BreakJoint(*this, j);
  js.pending = false;
  js.world = nullptr;
}

void PhysicsWorld::Impl::JointChanged(Joint& j) {
  auto& js = StateOf(j);
  if (js.world != &self) return;
  // The constraint is dropped now and formed anew by Flush. The pending check keeps a joint that
  // is already waiting from being queued twice.
  detail::BreakJoint(*this, j);
  if (!js.pending) {
    js.pending = true;
    pendingJoints.push_back(Handle<Joint>(&j));
  }
  dirty = true;
}

// ---------------------------------------------------------------- structure

Rigidbody* PhysicsWorld::Impl::BodyFor(const Collider& c) const {
  // The search starts at the collider's own object and climbs, so the nearest registered body
  // wins. Bodies that belong to no world, or to another one, are passed over.
  for (const GameObject* o = &c.gameObject(); o;) {
    for (auto& comp : o->components())
      if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && StateOf(*rb).world == &self)
        return rb;
    const Transform* parent = o->transform().parent();
    o = parent ? &parent->gameObject() : nullptr;
  }
  return nullptr;
}

void PhysicsWorld::Impl::ClaimColliders(Rigidbody& rb) {
  std::vector<Collider*> found;
  rb.gameObject().GetComponentsInChildren<Collider>(found, false);
  for (Collider* c : found) {
    auto& cs = StateOf(*c);
    // Pending colliders are skipped because Flush places them right after the bodies, and Place
    // looks up their body itself.
    if (cs.world != &self || cs.pending || cs.body == &rb) continue;
    // A collider below a nearer body stays with that body. One taken from a body further up goes
    // through Detach, which also queues that upper body for a rebuild.
    if (BodyFor(*c) != &rb) continue;
    Detach(*c);
    cs.pending = true;
    pendingColliders.push_back(Handle<Collider>(c));
  }
}

void PhysicsWorld::Impl::Flush() {
  if (!dirty) return;
  // Cleared first because the work below can set it again, through TakeBodyOut for example. The
  // next Flush then makes another pass.
  dirty = false;
  // New bodies first: each takes the colliders below it.
  for (size_t i = 0; i < pendingBodies.size(); ++i) {
    Rigidbody* rb = pendingBodies[i].Get();
    if (!rb) continue;
    auto& bs = StateOf(*rb);
    if (bs.world != &self || !bs.pending) continue;
    bs.pending = false;
    ClaimColliders(*rb);
    bs.shapeDirty = true;
    rebuild.push_back(Handle<Rigidbody>(rb));
  }
  pendingBodies.clear();
  // The order of the passes matters, as each feeds a later one: claiming queues colliders, placing
  // queues bodies for rebuild, and rebuilding takes out bodies whose joints then wait in
  // pendingJoints.
  for (size_t i = 0; i < pendingColliders.size(); ++i) {
    Collider* c = pendingColliders[i].Get();
    if (!c) continue;
    auto& cs = StateOf(*c);
    if (cs.world != &self || !cs.pending) continue;
    Place(*c);
  }
  pendingColliders.clear();
  for (size_t i = 0; i < rebuild.size(); ++i) {
    Rigidbody* rb = rebuild[i].Get();
    if (!rb) continue;
    auto& bs = StateOf(*rb);
    // A body that gains three colliders is queued at least three times. BuildBody clears
    // shapeDirty, so the first entry builds it and the others fall through.
    if (bs.world != &self || !bs.shapeDirty) continue;
    BuildBody(*rb);
  }
  rebuild.clear();
  if (filterLayers != 0) {
    RefreshProxies(filterLayers);
    filterLayers = 0;
  }
  // Joints wait until both of their bodies are in.
  size_t keep = 0;
  // Compacts the list in place. Joints that are gone or no longer pending fall out, and those that
  // cannot form yet move to the front and are tried again in a later Flush.
  for (size_t i = 0; i < pendingJoints.size(); ++i) {
    Joint* j = pendingJoints[i].Get();
    if (!j) continue;
    auto& js = StateOf(*j);
    if (js.world != &self || !js.pending) continue;
    if (detail::FormJoint(*this, *j))
      js.pending = false;
    else
      pendingJoints[keep++] = Handle<Joint>(j);
  }
  pendingJoints.resize(keep);
}

void PhysicsWorld::Impl::Place(Collider& c) {
  auto& s = StateOf(c);
  s.pending = false;
  s.receivers.built = false;
  s.layer = c.gameObject().layer();
  Rigidbody* rb = BodyFor(c);
  bool mesh = dynamic_cast<MeshCollider*>(&c) != nullptr;
  // Three outcomes follow. A solid collider under a body becomes part of that body's shape, a
  // trigger under a body gets its own kinematic object that follows it, and the rest, meshes
  // included, become static objects.
  if (rb && !c.isTrigger() && !mesh) {
    auto& bs = StateOf(*rb);
    s.body = rb;
    s.inBodyShape = true;
    bs.colliders.push_back(&c);
    // The body's current shape lacks the new part, so it leaves the solver until the rebuild pass.
    TakeBodyOut(*rb);
    bs.shapeDirty = true;
    rebuild.push_back(Handle<Rigidbody>(rb));
    return;
  }
  if (rb && mesh) {
    if (!s.warnedMeshOnBody)
      LogWarning("MeshCollider '" + c.name() +
                 "' is static: it does not move with the Rigidbody above it");
    s.warnedMeshOnBody = true;
    rb = nullptr;
  }
  Transform& t = c.transform();
  Vec3 scale = t.lossyScale();
  // The scale is built into the shape, so a different world scale needs a new one. An unchanged
  // shape is reused.
  if (s.shapeDirty || !s.shape || !(scale == s.builtScale)) detail::BuildShape(c, scale);
  // Without a shape the collider stays registered but has no solver object. It is no longer
  // pending, so a later change has to queue it again.
  if (!s.shape) return;
  auto object = std::make_unique<btCollisionObject>();
  object->setCollisionShape(s.shape.get());
  Vec3 p;
  Quat q;
  detail::ColliderPose(c, p, q);
  object->setWorldTransform(MakePose(p, q));
  object->setInterpolationWorldTransform(object->getWorldTransform());
  int flags = rb ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  if (c.isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  object->setCollisionFlags(flags);
  detail::ApplyMaterial(*object, c.material(), !detail::IsDefaultMaterial(c.material()));
  s.body = rb;
  s.inBodyShape = false;
  // The solver keeps a raw pointer to this record. It lives in the collider's state, and the
  // object is removed from the solver before it is destroyed.
  s.info = ProxyInfo{ProxyInfo::Kind::Collider, &self, rb, &c, s.layer, c.isTrigger(), false};
  object->setUserPointer(&s.info);
  object->setUserIndex(detail::kOurTag);
  dynamics.addCollisionObject(object.get(), btBroadphaseProxy::DefaultFilter,
                              btBroadphaseProxy::AllFilter);
  if (rb) {
    // A trigger riding a body must notice sleeping bodies it moves into.
    object->forceActivationState(DISABLE_DEACTIVATION);
    StateOf(*rb).followers.push_back(&c);
  } else {
    object->forceActivationState(ISLAND_SLEEPING);
  }
  s.object = std::move(object);
  s.parentSeen = t.parent();
  s.slot = static_cast<int>(standalone.size());
  standalone.push_back(&c);
  // Recording the version just used keeps SyncIn from treating the placement itself as a move.
  s.syncedVersion = t.version();
}

void PhysicsWorld::Impl::WakeTouching(const btCollisionObject* o) {
  // Looks through every contact manifold in the world, so the cost grows with the total number of
  // contacts. It must run before the object is removed, because removal drops the manifolds it
  // needs.
  int n = dispatcher.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const btCollisionObject* other = m->getBody0() == o   ? m->getBody1()
                                     : m->getBody1() == o ? m->getBody0()
                                                          : nullptr;
    if (other && !other->isStaticOrKinematicObject())
      const_cast<btCollisionObject*>(other)->activate(true);
  }
}

void PhysicsWorld::Impl::DropFromStandalone(Collider& c) {
  auto& s = StateOf(c);
  if (!s.object) return;
  // Bodies resting on it must notice it is gone.
  WakeTouching(s.object.get());
  // Bullet holds a raw pointer to the object, so it has to leave the world before the owner frees
  // it.
  dynamics.removeCollisionObject(s.object.get());
  s.object.reset();
  size_t slot = static_cast<size_t>(s.slot);
  standalone[slot] = standalone.back();
  StateOf(*standalone[slot]).slot = static_cast<int>(slot);
  standalone.pop_back();
  s.slot = -1;
}

void PhysicsWorld::Impl::Detach(Collider& c) {
  auto& s = StateOf(c);
  // Only a collider inside the body's shape forces a rebuild. A follower has its own object, so
  // dropping it leaves the body untouched. The world pointer and the pending mark are left to the
  // caller.
  if (s.body) {
    auto& bs = StateOf(*s.body);
    if (s.inBodyShape) {
      std::erase(bs.colliders, &c);
      // The body's shape refers to this collider's shape: out of the solver until rebuilt.
      TakeBodyOut(*s.body);
      bs.shapeDirty = true;
      rebuild.push_back(Handle<Rigidbody>(s.body));
      dirty = true;
    } else {
      std::erase(bs.followers, &c);
    }
  }
  DropFromStandalone(c);
  s.body = nullptr;
  s.inBodyShape = false;
  s.receivers.built = false;
}

void PhysicsWorld::Impl::TakeBodyOut(Rigidbody& rb) {
  auto& bs = StateOf(rb);
  if (!bs.inWorld) return;
  // A copy keeps the walk valid even if breaking a joint alters the body's list.
  auto joints = bs.joints;
  for (Joint* j : joints) {
    detail::BreakJoint(*this, *j);
    auto& js = StateOf(*j);
    if (js.world == &self && !js.pending) {
      js.pending = true;
      pendingJoints.push_back(Handle<Joint>(j));
    }
  }
  WakeTouching(&bs.body);
  dynamics.removeRigidBody(&bs.body);
  // The shape pointer is cleared before the compound that may own the shape is freed. The
  // btRigidBody itself stays, with its velocities, so a rebuilt body goes on moving as before.
  // Queueing that rebuild is up to the caller.
  bs.body.setCollisionShape(nullptr);
  bs.compound.reset();
  bs.inWorld = false;
  dirty = true;
}

namespace {
// Measures the box around the shape, not its true volume: a sphere of radius 0.5 counts as 1. It
// serves only as a weight for the centre of mass, and the lower bound keeps a flat shape from
// weighing nothing.
float ShapeVolume(const btCollisionShape& shape) {
  btVector3 lo, hi;
  btTransform identity;
  identity.setIdentity();
  shape.getAabb(identity, lo, hi);
  btVector3 d = hi - lo;
  return std::max(1e-6f, d.x() * d.y() * d.z());
}
}  // namespace

void PhysicsWorld::Impl::BuildBody(Rigidbody& rb) {
  auto& bs = StateOf(rb);
  TakeBodyOut(rb);
  Transform& t = rb.transform();
  Vec3 p = t.position();
  Quat q = t.rotation();
  Quat qi = q.Inverse();
  std::vector<Collider*> parts;
  parts.reserve(bs.colliders.size());
  bool customMaterial = false;
  for (Collider* c : bs.colliders) {
    auto& cs = StateOf(*c);
    Vec3 scale = c->transform().lossyScale();
    if (cs.shapeDirty || !cs.shape || !(scale == cs.builtScale)) detail::BuildShape(*c, scale);
    // Colliders whose shape could not be built stay listed on the body but add nothing to it.
    if (!cs.shape) continue;
    parts.push_back(c);
    customMaterial = customMaterial || !detail::IsDefaultMaterial(c->material());
  }
  btCollisionShape* shape = nullptr;
  bs.hasCompoundChildren = false;
  bs.info.collider = nullptr;
  if (parts.size() == 1 && &parts[0]->gameObject() == &rb.gameObject()) {
    // One collider on the body's own object: its shape directly, centred on the body.
    Collider* c = parts[0];
    // The offset is in the body's rotated but unscaled frame, so it is a real distance. With scale
    // 2 and a collider centre of (0, 1, 0), com is (0, 2, 0).
    bs.com = qi * (t.TransformPoint(c->center()) - p);
    shape = StateOf(*c).shape.get();
    bs.info.collider = c;
  } else {
    bs.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(parts.size()));
    std::vector<std::pair<Vec3, Quat>> local(parts.size());
    Vec3 weighted{};
    float total = 0;
    // The centre of mass is the average of the part positions weighted by box volume. A part of
    // weight 1 at x = 0 and one of weight 3 at x = 4 give com.x = 12 / 4 = 3, and the children
    // then sit at x = -3 and x = 1.
    for (size_t i = 0; i < parts.size(); ++i) {
      Vec3 cp;
      Quat cq;
      detail::ColliderPose(*parts[i], cp, cq);
      local[i] = {qi * (cp - p), qi * cq};
      float w = ShapeVolume(*StateOf(*parts[i]).shape);
      weighted += local[i].first * w;
      total += w;
    }
    bs.com = total > 0 ? weighted / total : Vec3{};
    for (size_t i = 0; i < parts.size(); ++i) {
      auto& cs = StateOf(*parts[i]);
      bs.compound->addChildShape(MakePose(local[i].first - bs.com, local[i].second),
                                 cs.shape.get());
      // Parts on other objects can move relative to the body. This flag makes SyncIn and WriteBack
      // track their transforms too.
      if (&parts[i]->gameObject() != &rb.gameObject()) bs.hasCompoundChildren = true;
      cs.syncedVersion = parts[i]->transform().version();
      cs.parentSeen = parts[i]->transform().parent();
      cs.layer = parts[i]->gameObject().layer();
    }
    shape = bs.compound.get();
  }
  bs.body.setCollisionShape(shape);
  bool kinematic = rb.isKinematic();
  btVector3 inertia(0, 0, 0);
  if (!kinematic) {
    // With no parts the compound is empty and has no extent to derive an inertia from. For a solid
    // ball of radius 0.5 the formula 0.4 * m * r * r gives 0.1 * m.
    if (parts.empty())
      inertia = btVector3(1, 1, 1) * (0.1f * rb.mass());  // a half-metre ball's
    else
      shape->calculateLocalInertia(rb.mass(), inertia);
  }
  bs.body.setMassProps(kinematic ? 0 : rb.mass(), inertia);
  // The flags are read after setMassProps, because that call sets the static flag for zero mass
  // and clears it otherwise.
  int flags = bs.body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
  if (kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  bs.body.setCollisionFlags(flags);
  detail::ApplyMaterial(bs.body, parts.empty() ? PhysicMaterial{} : parts[0]->material(),
                        customMaterial);
  // Bullet places a body by its centre of mass, while the Transform holds the object's origin. The
  // offset is added here and taken off again in WriteBack.
  detail::Teleport(bs.body, MakePose(p + q * bs.com, q));
  bs.body.updateInertiaTensor();
  ApplyBodySettings(rb);
  // Velocity survives a rebuild, so parts of it along axes that are now frozen are multiplied
  // away. This needs the factors that ApplyBodySettings has just set.
  bs.body.setLinearVelocity(bs.body.getLinearVelocity() * bs.body.getLinearFactor());
  bs.body.setAngularVelocity(bs.body.getAngularVelocity() * bs.body.getAngularFactor());
  if (kinematic)
    bs.body.forceActivationState(DISABLE_DEACTIVATION);
  else if (bs.body.getActivationState() == DISABLE_DEACTIVATION)
    bs.body.forceActivationState(ACTIVE_TAG);
  bs.body.activate(true);
  int layer = rb.gameObject().layer();
  if (bs.info.collider) StateOf(*bs.info.collider).layer = layer;
  bs.info =
      ProxyInfo{ProxyInfo::Kind::Body, &self, &rb, bs.info.collider, layer, false, !kinematic};
  bs.body.setUserPointer(&bs.info);
  bs.body.setUserIndex(detail::kOurTag);
  // Shape, mass and flags must be final by now. Bullet reads the static and kinematic flags here
  // to sort the body into its lists, and it does not add a body without a shape.
  dynamics.addRigidBody(&bs.body);
  bs.inWorld = true;
  bs.shapeDirty = false;
  bs.syncedVersion = t.version();
  bs.builtScale = t.lossyScale();
}

void PhysicsWorld::Impl::ApplyBodySettings(Rigidbody& rb) {
  auto& bs = StateOf(rb);
  bs.body.setLinearFactor(detail::LinearFactor(rb.constraints()));
  bs.body.setAngularFactor(detail::AngularFactor(rb.constraints()));
  // Drag takes v *= 1 - drag * dt each step; the solver damps by (1 - d)^dt.
  float dt = StepDt();
  // Converts drag to Bullet's damping for the current step length. Drag 2 at dt 0.02 gives keep =
  // 0.96 and damping 1 - 0.96^50, about 0.87, and the solver's (1 - 0.87)^0.02 is 0.96 again. When
  // drag * dt reaches 1, keep is 0 and the velocity is gone within one step.
  auto damping = [dt](float drag) {
    if (drag <= 0) return 0.0f;
    float keep = std::max(0.0f, 1.0f - drag * dt);
    return 1.0f - std::pow(keep, 1.0f / dt);
  };
  bs.body.setDamping(damping(rb.drag()), damping(rb.angularDrag()));
  int flags = bs.body.getFlags();
  if (rb.useGravity()) {
    bs.body.setFlags(flags & ~BT_DISABLE_WORLD_GRAVITY);
    bs.body.setGravity(ToBt(self.gravity_));
  } else {
    // The flag stops Bullet from writing world gravity into the body, and the zero removes what
    // was stored before. Both are needed.
    bs.body.setFlags(flags | BT_DISABLE_WORLD_GRAVITY);
    bs.body.setGravity(btVector3(0, 0, 0));
  }
}

// ---------------------------------------------------------------- step

void PhysicsWorld::Impl::Step(float dt) {
  // Event callbacks run inside DeliverEvents and could ask for another step. Starting one there
  // would change the contacts while they are being reported.
  if (stepping || delivering > 0) {
    LogWarning("PhysicsWorld: a step was asked for while one is running; skipped");
    return;
  }
  // Written as !(dt > 0) so that NaN is refused along with zero and negative values.
  if (!(dt > 0) || !std::isfinite(dt)) {
    LogWarning("PhysicsWorld: refused a step of " + std::to_string(dt) + " s");
    return;
  }
  Flush();
  SortBodies();
  if (dt != lastDt) {
    lastDt = dt;
    // Damping is derived from the step length, so a new dt needs new values on the bodies in the
    // solver.
    for (Rigidbody* rb : bodies)
      if (StateOf(*rb).inWorld) ApplyBodySettings(*rb);
  }
  SyncIn(true, dt);
  Flush();  // bodies rebuilt for a new scale bring their joints back
  stepping = true;
  // With zero substeps Bullet runs a single step of exactly dt, with no accumulator and no
  // interpolation between steps.
  dynamics.stepSimulation(dt, 0, dt);
  stepping = false;
  ++self.stepCount_;
  // Transforms are written before events go out, so callbacks see the poses this step produced.
  WriteBack();
  CollectContacts();
  DeliverEvents();
}

namespace {
// Index of a collider's shape among a compound's children, or -1.
int ChildIndex(const btCompoundShape& compound, const btCollisionShape* shape) {
  // Children are matched by shape pointer, which works because a collider owns its own shape.
  for (int i = 0; i < compound.getNumChildShapes(); ++i)
    if (compound.getChildShape(i) == shape) return i;
  return -1;
}
}  // namespace

void PhysicsWorld::Impl::SyncIn(bool applyMoves, float dt) {
  for (size_t i = 0; i < bodies.size(); ++i) {
    Rigidbody* rb = bodies[i];
    auto& bs = StateOf(*rb);
    if (!bs.inWorld) continue;
    Transform& t = rb->transform();
    int layer = rb->gameObject().layer();
    if (layer != bs.info.layer) {
      bs.info.layer = layer;
      for (Collider* c : bs.colliders)
        if (&c->gameObject() == &rb->gameObject()) StateOf(*c).layer = layer;
      RefreshProxy(&bs.body);
    }
    uint64_t v = t.version();
    // An unchanged version means nobody has written the transform since the last sync. WriteBack
    // records the version after its own writes, so those do not come back here as teleports.
    if (v != bs.syncedVersion) {
      if (t.parent() != bs.parentSeen) bodiesSorted = false;
      if (!(t.lossyScale() == bs.builtScale)) {
        BuildBody(*rb);  // placed anew from its transform
      } else {
        // Game code moved the object: a teleport, velocity kept.
        Quat q = t.rotation();
        detail::Teleport(bs.body, MakePose(t.position() + q * bs.com, q));
        bs.body.activate(true);
        dynamics.updateSingleAabb(&bs.body);
        bs.syncedVersion = v;
      }
    }
    bool kinematic = rb->isKinematic();
    if (applyMoves) {
      bs.movedThisStep = false;
      if (bs.hasMovePosition || bs.hasMoveRotation) {
        const btTransform& w = bs.body.getWorldTransform();
        Quat cq = FromBt(w.getRotation());
        // A missing half of the move is filled in from the current pose. If only a rotation was
        // given, the object's origin stays put and the centre of mass swings around it: with com
        // (0, 1, 0) and half a turn about z, the centre goes from y = 1 to y = -1.
        Vec3 np = bs.hasMovePosition ? bs.movePosition : FromBt(w.getOrigin()) - cq * bs.com;
        Quat nq = bs.hasMoveRotation ? bs.moveRotation : cq;
        btTransform target = MakePose(np + nq * bs.com, nq);
        // A kinematic body keeps its previous pose as the start of the move, so the solver
        // sees its velocity and pushes what it meets.
        if (kinematic)
          bs.body.setWorldTransform(target);
        else
          detail::Teleport(bs.body, target);
        bs.body.activate(true);
        bs.hasMovePosition = bs.hasMoveRotation = false;
        // WriteBack copies a kinematic body's pose to its transform only when this is set.
        bs.movedThisStep = true;
      }
      if (!kinematic) {
        // The stored acceleration is spent in one step: it is multiplied by dt, masked by the
        // frozen axes, then cleared.
        if (!(bs.pendingAngularAcceleration == Vec3{})) {
          btVector3 w = bs.body.getAngularVelocity() +
                        ToBt(bs.pendingAngularAcceleration * dt) * bs.body.getAngularFactor();
          bs.body.setAngularVelocity(w);
          bs.body.activate(true);
          bs.pendingAngularAcceleration = {};
        }
        // Taken just before the solver runs, so it holds the velocity that contacts have not yet
        // changed.
        bs.preStepVelocity = FromBt(bs.body.getLinearVelocity());
      }
    }
    if (bs.hasCompoundChildren && bs.compound) {
      Vec3 p = t.position();
      Quat qi = t.rotation().Inverse();
      for (Collider* c : bs.colliders) {
        if (&c->gameObject() == &rb->gameObject()) continue;
        auto& cs = StateOf(*c);
        int childLayer = c->gameObject().layer();
        if (childLayer != cs.layer) {
          cs.layer = childLayer;
          RefreshProxy(&bs.body);
        }
        uint64_t cv = c->transform().version();
        if (cv == cs.syncedVersion) continue;
        cs.syncedVersion = cv;
        if (c->transform().parent() != cs.parentSeen) {
          replace.push_back(Handle<Collider>(c));  // may belong to another body now
          continue;
        }
        int index = ChildIndex(*bs.compound, cs.shape.get());
        if (index < 0) continue;
        Vec3 cp;
        Quat cq;
        detail::ColliderPose(*c, cp, cq);
        // The child pose is relative to the centre of mass, as in BuildBody. bs.com itself is not
        // worked out again here.
        bs.compound->updateChildTransform(index, MakePose(qi * (cp - p) - bs.com, qi * cq));
      }
    }
  }
  // Triggers that follow a body are in this list too. They move because the body's transform
  // carries theirs along, which shows up here as a new version.
  for (size_t i = 0; i < standalone.size(); ++i) {
    Collider* c = standalone[i];
    auto& cs = StateOf(*c);
    Transform& t = c->transform();
    int layer = c->gameObject().layer();
    if (layer != cs.layer) {
      cs.layer = cs.info.layer = layer;
      RefreshProxy(cs.object.get());
    }
    uint64_t v = t.version();
    if (v == cs.syncedVersion) continue;
    cs.syncedVersion = v;
    if (t.parent() != cs.parentSeen) {
      replace.push_back(Handle<Collider>(c));  // may belong to a body now
      continue;
    }
    Vec3 scale = t.lossyScale();
    if (!(scale == cs.builtScale)) {
      detail::BuildShape(*c, scale);
      if (!cs.shape) {
        replace.push_back(Handle<Collider>(c));  // refused with a warning when placed again
        continue;
      }
      cs.object->setCollisionShape(cs.shape.get());
      RefreshProxy(cs.object.get());
    }
    Vec3 p;
    Quat q;
    detail::ColliderPose(*c, p, q);
    // A static collider moved by game code wakes what rests on it; triggers push nothing.
    if (!cs.body && !c->isTrigger()) WakeTouching(cs.object.get());
    cs.object->setWorldTransform(MakePose(p, q));
    cs.object->setInterpolationWorldTransform(cs.object->getWorldTransform());
    // Static objects are asleep and the world does not refresh their bounds on its own, so a move
    // has to update them by hand.
    dynamics.updateSingleAabb(cs.object.get());
  }
  // Placed again at the next flush; done here, after the lists above stop being walked.
  for (auto& h : replace)
    if (Collider* c = h.Get()) ColliderChanged(*c, false);
  replace.clear();
}

void PhysicsWorld::Impl::SortBodies() {
  if (bodiesSorted) return;
  bodiesSorted = true;
  hasNestedBodies = false;
  for (Rigidbody* rb : bodies) {
    // Depth counts all ancestors, with or without a body. Sorting by it puts a body before those
    // below it, and the stable sort keeps the order of equals.
    int depth = 0;
    for (const Transform* t = rb->transform().parent(); t; t = t->parent()) {
      ++depth;
      for (auto& comp : t->gameObject().components())
        if (auto* above = dynamic_cast<Rigidbody*>(comp.get());
            above && StateOf(*above).world == &self)
          hasNestedBodies = true;
    }
    StateOf(*rb).depth = depth;
    StateOf(*rb).parentSeen = rb->transform().parent();
  }
  std::stable_sort(bodies.begin(), bodies.end(), [](Rigidbody* a, Rigidbody* b) {
    return StateOf(*a).depth < StateOf(*b).depth;
  });
  // Sorting moved the bodies, and RemoveBody trusts these slots.
  for (size_t i = 0; i < bodies.size(); ++i)
    StateOf(*bodies[i]).slot = static_cast<int>(i);
}

void PhysicsWorld::Impl::WriteBack() {
  // Parents first: a body below another is written after the one above has carried it along.
  for (size_t i = 0; i < bodies.size(); ++i) {
    Rigidbody* rb = bodies[i];
    auto& bs = StateOf(*rb);
    if (!bs.inWorld) continue;
    bool kinematic = rb->isKinematic();
    Transform& t = rb->transform();
    if (kinematic ? !bs.movedThisStep : !bs.body.isActive()) {
      // Asleep, yet moved by a body above it: it stays where the simulation has it. A kinematic
      // body follows its transform instead.
      if (kinematic || !hasNestedBodies || t.version() == bs.syncedVersion) continue;
    }
    const btTransform& w = bs.body.getWorldTransform();
    Quat q = FromBt(w.getRotation());
    Vec3 p = FromBt(w.getOrigin()) - q * bs.com;
    // A broken pose must not reach the transform. The body goes back to the pose its transform
    // still holds, with velocities and forces cleared so that the bad values do not return in the
    // next step. The warning comes once per body.
    if (!p.IsFinite() || !q.IsFinite()) {
      if (!bs.warnedNonFinite)
        LogWarning("Rigidbody '" + rb->name() +
                   "': the simulation gave a pose that is not finite; put back where it was");
      bs.warnedNonFinite = true;
      Quat tq = t.rotation();
      detail::Teleport(bs.body, MakePose(t.position() + tq * bs.com, tq));
      bs.body.setLinearVelocity(btVector3(0, 0, 0));
      bs.body.setAngularVelocity(btVector3(0, 0, 0));
      bs.body.clearForces();
      continue;
    }
    t.SetPositionAndRotation(p, q);
    // Read after the write, so that SyncIn does not take this pose for a teleport. The children
    // below have moved along rigidly and are marked as seen for the same reason.
    bs.syncedVersion = t.version();
    if (bs.hasCompoundChildren)
      for (Collider* c : bs.colliders)
        StateOf(*c).syncedVersion = c->transform().version();
  }
  // With no body above another, the versions recorded in the loop above are already final.
  if (!hasNestedBodies) return;
  // Writes further down changed the versions of what lies below them.
  for (Rigidbody* rb : bodies) {
    auto& bs = StateOf(*rb);
    if (!bs.inWorld) continue;
    bs.syncedVersion = rb->transform().version();
    if (bs.hasCompoundChildren)
      for (Collider* c : bs.colliders)
        StateOf(*c).syncedVersion = c->transform().version();
  }
}

}  // namespace engine
