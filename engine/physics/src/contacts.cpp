// Who collides with whom (layers, ignored pairs, static pairs), material mixing, and the contact
// and trigger reports collected after a step and delivered once the solver is done.
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include <algorithm>

#include "physics_internal.h"

namespace engine {

using detail::ColliderOfShape;
using detail::ColliderOfWrapper;
using detail::ContactEvent;
using detail::ContactKind;
using detail::FromBt;
using detail::InfoOf;
using detail::ProxyInfo;
using detail::StateOf;

namespace detail {
namespace {

// Works on whole collision objects, before any contact is computed. For a compound only the
// body-level rules can be settled here; its children are filtered later by ChildPairAllowed.
class PairFilter final : public btOverlapFilterCallback {
 public:
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    ProxyInfo* a = InfoOf(static_cast<btCollisionObject*>(p0->m_clientObject));
    ProxyInfo* b = InfoOf(static_cast<btCollisionObject*>(p1->m_clientObject));
    // An object without our tag has no ProxyInfo and is let through.
    if (!a || !b || !a->world) return true;
    return PhysicsAccess::ImplOf(*a->world).PairAllowed(*a, *b);
  }
};

// Compound children are filtered one pair of colliders at a time.
bool ChildPairAllowed(const btCollisionShape* s0, const btCollisionShape* s1) {
  Collider* a = ColliderOfShape(s0);
  Collider* b = ColliderOfShape(s1);
  if (!a || !b) return true;
  PhysicsWorld* world = StateOf(*a).world;
  if (!world) return true;
  return PhysicsAccess::ImplOf(*world).CollidersAllowed(*a, *b);
}

// Bullet calls this for a contact point when either object has CF_CUSTOM_MATERIAL_CALLBACK, after
// it has filled in its own combined values. Those stay in force when a collider cannot be found.
// The wrappers lead to the child shape, so each part of a compound uses its own material.
bool MixMaterials(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                  const btCollisionObjectWrapper* w1, int, int) {
  Collider* a = ColliderOfWrapper(w0);
  Collider* b = ColliderOfWrapper(w1);
  if (!a || !b) return false;
  const PhysicMaterial& ma = a->material();
  const PhysicMaterial& mb = b->material();
  cp.m_combinedFriction = CombineMaterial(ma.dynamicFriction, mb.dynamicFriction,
                                          ma.frictionCombine, mb.frictionCombine);
  cp.m_combinedRestitution =
      CombineMaterial(ma.bounciness, mb.bounciness, ma.bounceCombine, mb.bounceCombine);
  return true;
}

}  // namespace

std::unique_ptr<btOverlapFilterCallback> MakePairFilter() {
  return std::make_unique<PairFilter>();
}

void InstallBulletHooks() {
  gContactAddedCallback = &MixMaterials;
  gCompoundChildShapePairCallback = &ChildPairAllowed;
  gCompoundCompoundChildShapePairCallback = &ChildPairAllowed;
}

bool IsDefaultMaterial(const PhysicMaterial& m) {
  return m == PhysicMaterial{};
}

float CombineMaterial(float a, float b, PhysicMaterialCombine ma, PhysicMaterialCombine mb) {
  // When the two modes differ, the one with the greater enum value wins, so the declaration order
  // of PhysicMaterialCombine is the priority. With values 0.2 and 0.8, Average gives 0.5, Minimum
  // 0.2, Multiply 0.16 and Maximum 0.8.
  switch (std::max(ma, mb)) {
    case PhysicMaterialCombine::Average:
      return (a + b) * 0.5f;
    case PhysicMaterialCombine::Minimum:
      return std::min(a, b);
    case PhysicMaterialCombine::Multiply:
      return a * b;
    case PhysicMaterialCombine::Maximum:
      return std::max(a, b);
  }
  return (a + b) * 0.5f;
}

void ApplyMaterial(btCollisionObject& o, const PhysicMaterial& m, bool custom) {
  int flags = o.getCollisionFlags();
  if (custom) {
    o.setCollisionFlags(flags | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    // MixMaterials normally overrides these per contact; Bullet's own mix of them only stands
    // where it finds no collider.
    o.setFriction(m.dynamicFriction);
    o.setRestitution(m.bounciness);
  } else {
    // Without the callback the solver multiplies the two frictions; for two default materials
    // the square roots multiply back to the average, with no per-contact call.
    o.setCollisionFlags(flags & ~btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    o.setFriction(std::sqrt(m.dynamicFriction));
    // Bullet multiplies restitutions too, so a zero here means no bounce. If the other object has
    // the callback flag, MixMaterials still runs for the pair and reads both materials.
    o.setRestitution(0);
  }
}

}  // namespace detail

// ---------------------------------------------------------------- filtering

bool PhysicsWorld::Impl::PairAllowed(const ProxyInfo& a, const ProxyInfo& b) const {
  if (!a.body && !b.body) return false;          // static against static
  if (a.body && a.body == b.body) return false;  // parts of one body
  // A trigger only reports and needs no force-driven partner, so a kinematic body still meets a
  // static trigger.
  bool trigger = a.trigger || b.trigger;
  if (!trigger && !a.dynamic && !b.dynamic) return false;  // nothing here moves by force
  // Both objects hold a single collider, so layers and ignored pairs can be settled now and a
  // refused pair never reaches the narrow phase.
  if (a.collider && b.collider) return CollidersAllowed(*a.collider, *b.collider);
  return true;  // a compound decides per child
}

bool PhysicsWorld::Impl::CollidersAllowed(const Collider& a, const Collider& b) const {
  const auto& sa = StateOf(a);
  const auto& sb = StateOf(b);
  // Each layer has a row of 32 bits: for layers 8 and 4 this reads bit 4 of row 8. Only the row of
  // `a` is read, so the matrix must be symmetric for the answer not to depend on argument order.
  if (((layerCollides[sa.layer] >> sb.layer) & 1u) == 0) return false;
  // The counts spare the hash lookup for colliders that are in no ignored pair; both must be above
  // zero for a match to exist.
  if (sa.ignoreCount > 0 && sb.ignoreCount > 0) {
    auto it = ignoredPairs.find(PairKey(a, b));
    if (it != ignoredPairs.end() && IsIgnoredEntry(it->second, a, b)) return false;
  }
  return true;
}

bool PhysicsWorld::Impl::IsIgnoredEntry(const std::pair<Handle<Collider>, Handle<Collider>>& entry,
                                        const Collider& a, const Collider& b) {
  // Slots are reused: the entry counts only while both of its colliders are these two.
  const Collider* x = entry.first.Get();
  const Collider* y = entry.second.Get();
  return (x == &a && y == &b) || (x == &b && y == &a);
}

// ---------------------------------------------------------------- receivers

const detail::ReceiverCache& PhysicsWorld::Impl::Receivers(Collider& c) {
  // Rebuilds the list only when a snapshot of either object differs from the one stored with the
  // cache. The returned reference is to the cache itself, so a later call for the same collider
  // may change the list behind it.
  auto& cache = StateOf(c).receivers;
  const GameObject* objects[2] = {&c.gameObject(), nullptr};
  // The body's object is added only when it is a different one; otherwise its receivers would be
  // listed, and called, twice.
  if (Rigidbody* rb = StateOf(c).body; rb && &rb->gameObject() != objects[0])
    objects[1] = &rb->gameObject();
  // The object, its component count and its last component stand in for the whole list, so
  // checking the cache needs no walk and no dynamic_cast.
  auto snapshot = [](const GameObject* o) {
    detail::ReceiverCache::Snapshot s;
    s.object = o;
    if (o) {
      s.count = o->components().size();
      s.last = s.count ? o->components().back().get() : nullptr;
    }
    return s;
  };
  bool valid = cache.built;
  detail::ReceiverCache::Snapshot now[2] = {snapshot(objects[0]), snapshot(objects[1])};
  for (int i = 0; i < 2 && valid; ++i)
    valid = now[i].object == cache.seen[i].object && now[i].count == cache.seen[i].count &&
            now[i].last == cache.seen[i].last;
  if (valid) return cache;
  cache.list.clear();
  // Receivers on the collider's own object come before those on the body's object, which fixes the
  // order of the calls.
  for (const GameObject* o : objects) {
    if (!o) continue;
    for (auto& comp : o->components())
      if (auto* r = dynamic_cast<ContactReceiver*>(comp.get()))
        cache.list.push_back({Handle<Component>(comp.get()), r});
  }
  cache.seen[0] = now[0];
  cache.seen[1] = now[1];
  cache.built = true;
  return cache;
}

bool PhysicsWorld::Impl::Wants(Collider& c) {
  auto& s = StateOf(c);
  // The answer holds for one contact step, however many manifolds the collider has.
  // CollectContacts raises contactStep before asking, so the initial wantsStep of 0 never passes
  // for a current answer.
  if (s.wantsStep != contactStep) {
    s.wantsStep = contactStep;
    s.wants = !Receivers(c).list.empty();
  }
  return s.wants;
}

Vec3 PhysicsWorld::Impl::PreStepVelocity(const Collider& c) const {
  Rigidbody* rb = StateOf(c).body;
  if (!rb) return {};
  const auto& bs = StateOf(*rb);
  if (!bs.inWorld) return {};
  // By the time contacts are collected the solver has already changed a dynamic body's velocity,
  // so the one saved before the step is used. A kinematic body is not moved by the solver and its
  // current velocity serves.
  return rb->isKinematic() ? FromBt(bs.body.getLinearVelocity()) : bs.preStepVelocity;
}

// ---------------------------------------------------------------- collection

namespace {
// Points, impulse and relative velocity keep their defaults, so Exit and trigger events carry an
// empty point range.
ContactEvent MakeEvent(ContactKind kind, bool trigger, Handle<Collider> a, Handle<Collider> b) {
  ContactEvent e;
  e.kind = kind;
  e.trigger = trigger;
  e.a = a;
  e.b = b;
  return e;
}
}  // namespace

// Marks every reported pair with the current step number, then sweeps out the pairs left unmarked.
// A pair touching in steps 5 and 6 but not in 7 gives Enter, Stay and Exit. Events are only queued
// here; no receiver runs until DeliverEvents, so the manifolds and `pairs` cannot change during
// the walk.
void PhysicsWorld::Impl::CollectContacts() {
  ++contactStep;
  events.clear();
  points.clear();
  int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    int n = m->getNumContacts();
    if (n == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    if (!InfoOf(o0) || !InfoOf(o1)) continue;
    // Bullet keeps points that are still slightly apart. With kTouchDistance at 0.01, a gap of
    // 0.008 counts as touching and one of 0.02 does not. The first touching point also names the
    // two colliders for the whole manifold.
    int touching = -1;
    for (int k = 0; k < n && touching < 0; ++k)
      if (m->getContactPoint(k).getDistance() <= detail::kTouchDistance) touching = k;
    if (touching < 0) continue;
    const btManifoldPoint& first = m->getContactPoint(touching);
    Collider* a = detail::ColliderOfObject(o0, first.m_index0);
    Collider* b = detail::ColliderOfObject(o1, first.m_index1);
    if (!a || !b) continue;
    // A pair without listeners is never recorded. If the listeners of a recorded pair go away, it
    // is no longer marked and the sweep below ends it with an Exit.
    if (!Wants(*a) && !Wants(*b)) continue;
    // Pairs are kept in a fixed order, so `a` is the same collider every step.
    bool swapped = a->ref().index > b->ref().index;
    if (swapped) std::swap(a, b);
    bool trigger = a->isTrigger() || b->isTrigger();
    auto [it, inserted] = pairs.try_emplace(PairKey(*a, *b));
    PairState& pair = it->second;
    // Two colliders can share several manifolds. The first touching one makes the event for this
    // step; later ones add neither an event nor points.
    if (!inserted && pair.seenStep == contactStep) continue;
    if (inserted) {
      pair.a = Handle<Collider>(a);
      pair.b = Handle<Collider>(b);
      // Kept for the Exit event, which may be made when the colliders can no longer be asked.
      pair.trigger = trigger;
      // These counts must match the entries in `pairs`: TakeExits trusts a zero and skips its
      // search. Each erase below and there takes them down again.
      ++StateOf(*a).pairCount;
      ++StateOf(*b).pairCount;
    }
    pair.seenStep = contactStep;
    ContactEvent e =
        MakeEvent(inserted ? ContactKind::Enter : ContactKind::Stay, trigger, pair.a, pair.b);
    if (!trigger) {
      // An index rather than a pointer, since `points` may reallocate while later manifolds are
      // added.
      e.pointStart = static_cast<uint32_t>(points.size());
      Vec3 impulse{};
      for (int k = 0; k < n; ++k) {
        const btManifoldPoint& cp = m->getContactPoint(k);
        if (cp.getDistance() > detail::kTouchDistance) continue;
        // The manifold's normal points from its second object towards its first.
        Vec3 normal = FromBt(cp.m_normalWorldOnB);
        // After the swap `a` is the manifold's second object, so the normal is turned to keep
        // running from `b` towards `a`.
        if (swapped) normal = -normal;
        Vec3 at = (FromBt(cp.getPositionWorldOnA()) + FromBt(cp.getPositionWorldOnB())) * 0.5f;
        points.push_back({at, normal, cp.getDistance(), a, b});
        // Sums the normal impulses only, friction left out. Two points with normal (0,1,0) and
        // impulses 2 and 3 give (0,5,0) on `a`.
        impulse += normal * cp.getAppliedImpulse();
      }
      e.pointCount = static_cast<uint32_t>(points.size()) - e.pointStart;
      e.impulse = impulse;
      e.relativeVelocity = PreStepVelocity(*b) - PreStepVelocity(*a);
    }
    events.push_back(e);
  }
  for (auto it = pairs.begin(); it != pairs.end();) {
    PairState& pair = it->second;
    if (pair.seenStep == contactStep) {
      ++it;
      continue;
    }
    events.push_back(MakeEvent(ContactKind::Exit, pair.trigger, pair.a, pair.b));
    // A destroyed collider gives null here, and its count went with it.
    if (Collider* a = pair.a.Get()) --StateOf(*a).pairCount;
    if (Collider* b = pair.b.Get()) --StateOf(*b).pairCount;
    it = pairs.erase(it);
  }
}

// Ends all pairs of one collider outside the regular sweep and hands their Exit events to the
// caller. Erasing the pairs here keeps the next CollectContacts from reporting the same Exit
// again.
void PhysicsWorld::Impl::TakeExits(Collider& c, std::vector<ContactEvent>& out) {
  if (StateOf(c).pairCount == 0) return;
  for (auto it = pairs.begin(); it != pairs.end();) {
    Collider* a = it->second.a.Get();
    Collider* b = it->second.b.Get();
    if (a != &c && b != &c) {
      ++it;
      continue;
    }
    out.push_back(MakeEvent(ContactKind::Exit, it->second.trigger, it->second.a, it->second.b));
    if (a) --StateOf(*a).pairCount;
    if (b) --StateOf(*b).pairCount;
    it = pairs.erase(it);
  }
}

// ---------------------------------------------------------------- delivery

namespace {

// Calls `fn` for each enabled receiver of `self` while `fn` says to go on. Every call may
// destroy anything: the collider and the receiver are looked up again by handle each time,
// and the list by index, since a nested report may rebuild it.
template <class F>
void Notify(Handle<Collider> self, detail::PhysicsAccess::Impl& impl, F&& fn) {
  for (size_t k = 0;; ++k) {
    Collider* c = self.Get();
    if (!c) return;
    const auto& list = impl.Receivers(*c).list;
    if (k >= list.size()) return;
    detail::ReceiverCache::Entry entry = list[k];
    // The handle must be checked before entry.receiver is used, as that is a raw pointer into the
    // same component.
    Component* comp = entry.component.Get();
    if (!comp || !comp->enabled()) continue;
    if (!fn(*entry.receiver)) return;
  }
}

}  // namespace

void PhysicsWorld::Impl::DeliverEvents() {
  for (size_t i = 0; i < events.size(); ++i) {
    // A copy, so the event stays valid for the whole delivery whatever receivers do.
    ContactEvent e = events[i];
    Deliver(e, std::span<const ContactPoint>(points.data() + e.pointStart, e.pointCount));
  }
}

void PhysicsWorld::Impl::Deliver(const ContactEvent& e, std::span<const ContactPoint> contacts) {
  // If either collider is already gone, neither side is told, not even of an Exit.
  if (!e.a.Get() || !e.b.Get()) return;
  // A depth rather than a flag, since a receiver's action can lead to another Deliver inside this
  // one.
  ++delivering;
  if (e.trigger) {
    auto send = [&](Handle<Collider> self, Handle<Collider> other) {
      Notify(self, *this, [&](ContactReceiver& r) {
        Collider* o = other.Get();
        // An earlier receiver may have destroyed the other collider; false then ends the round for
        // this side.
        if (!o) return false;
        switch (e.kind) {
          case ContactKind::Enter:
            r.OnTriggerEnter(*o);
            break;
          case ContactKind::Stay:
            r.OnTriggerStay(*o);
            break;
          case ContactKind::Exit:
            r.OnTriggerExit(*o);
            break;
        }
        return true;
      });
    };
    send(e.a, e.b);
    send(e.b, e.a);
  } else {
    auto send = [&](Handle<Collider> self, Handle<Collider> other, Vec3 impulse, Vec3 relative,
                    std::span<const ContactPoint> seen) {
      Notify(self, *this, [&](ContactReceiver& r) {
        Collider* o = other.Get();
        if (!o) return false;
        Collision collision;
        collision.collider = o;
        collision.rigidbody = o->attachedRigidbody();
        collision.gameObject = &o->gameObject();
        collision.impulse = impulse;
        collision.relativeVelocity = relative;
        // The span views a shared buffer that later reports overwrite, so a receiver that wants to
        // keep the points must copy them.
        collision.contacts = seen;
        switch (e.kind) {
          case ContactKind::Enter:
            r.OnCollisionEnter(collision);
            break;
          case ContactKind::Stay:
            r.OnCollisionStay(collision);
            break;
          case ContactKind::Exit:
            r.OnCollisionExit(collision);
            break;
        }
        return true;
      });
    };
    send(e.a, e.b, e.impulse, e.relativeVelocity, contacts);
    std::span<const ContactPoint> mirrored;
    // Only step reports carry points, and steps do not nest, so the mirror buffer is free.
    if (!contacts.empty()) {
      flipped.assign(contacts.begin(), contacts.end());
      for (ContactPoint& p : flipped) {
        p.normal = -p.normal;
        std::swap(p.thisCollider, p.otherCollider);
      }
      mirrored = flipped;
    }
    // The second side sees everything reversed: an impulse of (0,5,0) on `a` reaches `b` as
    // (0,-5,0), and the relative velocity changes sign as well.
    send(e.b, e.a, -e.impulse, -e.relativeVelocity, mirrored);
  }
  --delivering;
}

}  // namespace engine
