// The Rigidbody component: settings, velocities, forces and moves.
#include <cmath>

#include "physics_internal.h"

namespace engine {

using detail::FromBt;
using detail::MakePose;
using detail::StateOf;
using detail::ToBt;

namespace detail {
// Built with mass 1, no motion state and no shape. The non-zero mass gives the body a finite
// inverse mass, so velocities and impulses already take effect before it joins a world.
BodyState::BodyState(Rigidbody& rb)
    : owner(&rb),
      body(btRigidBody::btRigidBodyConstructionInfo(1, nullptr, nullptr, btVector3(1, 1, 1))) {}
}  // namespace detail

namespace {

bool Finite(const Rigidbody& rb, const char* what, const Vec3& v) {
  if (v.IsFinite()) return true;
  LogWarning("Rigidbody '" + rb.name() + "': refused " + what + " that is not finite");
  return false;
}

// Multiplies component by component: a factor of 0 clears that axis and 1 keeps it.
btVector3 Masked(const btVector3& v, const btVector3& factor) {
  return v * factor;
}

}  // namespace

Rigidbody::Rigidbody() : state_(std::make_unique<detail::BodyState>(*this)) {}

Rigidbody::~Rigidbody() {
  if (PhysicsWorld* w = state_->world) detail::PhysicsAccess::ImplOf(*w).RemoveBody(*this);
}

void Rigidbody::OnEnable() {
  detail::PhysicsAccess::ImplOf(Physics(world())).AddBody(*this);
}

void Rigidbody::OnDisable() {
  if (PhysicsWorld* w = state_->world) detail::PhysicsAccess::ImplOf(*w).RemoveBody(*this);
}

void Rigidbody::ApplySettings() {
  auto& s = *state_;
  // Mass is kept current even before the body joins, so early impulses use it.
  if (!kinematic_) {
    btVector3 inertia = btVector3(1, 1, 1) * (0.1f * mass_);
    bool hasParts = s.info.collider || (s.compound && s.compound->getNumChildShapes() > 0);
    if (s.inWorld && s.body.getCollisionShape() && hasParts)
      s.body.getCollisionShape()->calculateLocalInertia(mass_, inertia);
    s.body.setMassProps(mass_, inertia);
    // setMassProps changes only the local inertia; this rebuilds the world-space tensor that
    // torque impulses use.
    s.body.updateInertiaTensor();
  }
  if (s.world) {
    detail::PhysicsAccess::ImplOf(*s.world).ApplyBodySettings(*this);
  } else {
    // Outside a world the factors are set here directly, so velocities given early still respect
    // frozen axes.
    s.body.setLinearFactor(detail::LinearFactor(constraints_));
    s.body.setAngularFactor(detail::AngularFactor(constraints_));
  }
}

void Rigidbody::SetMass(float kg) {
  // The finite test is needed because NaN <= 0 is false. Zero is refused because Bullet treats a
  // body of mass 0 as static.
  if (!std::isfinite(kg) || kg <= 0) {
    LogWarning("Rigidbody '" + name() + "': mass must be a finite number above 0, not " +
               std::to_string(kg));
    return;
  }
  mass_ = kg;
  ApplySettings();
}

void Rigidbody::SetDrag(float d) {
  if (!std::isfinite(d) || d < 0) {
    LogWarning("Rigidbody '" + name() + "': drag must be a finite number of 0 or more");
    return;
  }
  drag_ = d;
  ApplySettings();
}

void Rigidbody::SetAngularDrag(float d) {
  if (!std::isfinite(d) || d < 0) {
    LogWarning("Rigidbody '" + name() + "': angular drag must be a finite number of 0 or more");
    return;
  }
  angularDrag_ = d;
  ApplySettings();
}

void Rigidbody::SetUseGravity(bool on) {
  useGravity_ = on;
  ApplySettings();
  // Bullet does not integrate a sleeping body, so without this one resting in mid-air would not
  // start to fall when gravity comes on.
  if (state_->inWorld) state_->body.activate(true);
}

void Rigidbody::SetIsKinematic(bool on) {
  if (on == kinematic_) return;
  // Stored before BodyChanged, which is handed this object and must find the new value.
  kinematic_ = on;
  if (PhysicsWorld* w = state_->world) detail::PhysicsAccess::ImplOf(*w).BodyChanged(*this);
}

void Rigidbody::SetConstraints(RigidbodyConstraints c) {
  constraints_ = c & RigidbodyConstraints::FreezeAll;
  // Must run before the masking below, which reads the factors back from the body. With a linear
  // factor of (0, 1, 1), a velocity of (3, 0, 4) becomes (0, 0, 4), so a newly frozen axis does
  // not keep drifting.
  ApplySettings();
  auto& b = state_->body;
  b.setLinearVelocity(Masked(b.getLinearVelocity(), b.getLinearFactor()));
  b.setAngularVelocity(Masked(b.getAngularVelocity(), b.getAngularFactor()));
}

bool Rigidbody::freezeRotation() const {
  // Compares with the whole mask, so freezing only some of the rotation axes gives false.
  return (constraints_ & RigidbodyConstraints::FreezeRotation) ==
         RigidbodyConstraints::FreezeRotation;
}

void Rigidbody::SetFreezeRotation(bool on) {
  SetConstraints(on ? constraints_ | RigidbodyConstraints::FreezeRotation
                    : constraints_ & ~RigidbodyConstraints::FreezeRotation);
}

// ---------------------------------------------------------------- velocity and pose

Vec3 Rigidbody::velocity() const {
  return FromBt(state_->body.getLinearVelocity());
}

void Rigidbody::SetVelocity(const Vec3& v) {
  if (!Finite(*this, "a velocity", v)) return;
  auto& b = state_->body;
  b.setLinearVelocity(Masked(ToBt(v), b.getLinearFactor()));
  // A zero velocity does not wake the body, so clearing it each frame lets a sleeper rest.
  if (state_->inWorld && !(v == Vec3{})) b.activate(true);
}

Vec3 Rigidbody::angularVelocity() const {
  return FromBt(state_->body.getAngularVelocity());
}

void Rigidbody::SetAngularVelocity(const Vec3& w) {
  if (!Finite(*this, "an angular velocity", w)) return;
  auto& b = state_->body;
  b.setAngularVelocity(Masked(ToBt(w), b.getAngularFactor()));
  if (state_->inWorld && !(w == Vec3{})) b.activate(true);
}

// Linear velocity plus spin crossed with the offset from the centre of mass. Spinning at (0, 2,
// 0), a point 1 m along x adds (0, 0, -2). A point that is not finite gives the plain velocity,
// without a warning.
Vec3 Rigidbody::GetPointVelocity(const Vec3& p) const {
  if (!p.IsFinite()) return velocity();
  const auto& b = state_->body;
  return FromBt(b.getVelocityInLocalPoint(ToBt(p) - b.getCenterOfMassPosition()));
}

// Bullet keeps the body's pose at its centre of mass, so the rotated offset com is taken off to
// get the object's origin. Unrotated with com (0, 1, 0), a body at (5, 3, 0) gives (5, 2, 0).
Vec3 Rigidbody::position() const {
  const auto& s = *state_;
  if (!s.inWorld) return transform().position();
  const btTransform& w = s.body.getWorldTransform();
  return FromBt(w.getOrigin()) - FromBt(w.getRotation()) * s.com;
}

Quat Rigidbody::rotation() const {
  const auto& s = *state_;
  if (!s.inWorld) return transform().rotation();
  return FromBt(s.body.getWorldTransform().getRotation());
}

Vec3 Rigidbody::worldCenterOfMass() const {
  const auto& s = *state_;
  if (!s.inWorld) return transform().TransformPoint(Vec3{});
  return FromBt(s.body.getCenterOfMassPosition());
}

void Rigidbody::SetPosition(const Vec3& p) {
  if (!Finite(*this, "a position", p)) return;
  auto& s = *state_;
  transform().SetPosition(p);
  if (!s.inWorld) return;
  Quat q = rotation();
  // The reverse of position(): the object's origin plus the rotated offset is where Bullet's
  // centre goes.
  detail::Teleport(s.body, MakePose(p + q * s.com, q));
  s.body.activate(true);
  // Read after the transform is written, so the recorded version is the one that already matches
  // the body.
  s.syncedVersion = transform().version();
}

void Rigidbody::SetRotation(const Quat& q) {
  if (!q.IsFinite()) {
    LogWarning("Rigidbody '" + name() + "': refused a rotation that is not finite");
    return;
  }
  auto& s = *state_;
  Quat n = q.Normalized();
  // Read before the teleport, so the object turns about its own origin and the centre of mass
  // swings round it.
  Vec3 p = position();
  transform().SetRotation(n);
  if (!s.inWorld) return;
  detail::Teleport(s.body, MakePose(p + n * s.com, n));
  s.body.activate(true);
  s.syncedVersion = transform().version();
}

// Only stores the target; body and transform stay put here. A second call before it is used
// replaces the first.
void Rigidbody::MovePosition(const Vec3& p) {
  if (!Finite(*this, "a move to a position", p)) return;
  state_->movePosition = p;
  state_->hasMovePosition = true;
}

void Rigidbody::MoveRotation(const Quat& q) {
  if (!q.IsFinite()) {
    LogWarning("Rigidbody '" + name() + "': refused a move to a rotation that is not finite");
    return;
  }
  state_->moveRotation = q.Normalized();
  state_->hasMoveRotation = true;
}

// ---------------------------------------------------------------- forces

void Rigidbody::AddForce(const Vec3& force, ForceMode mode) {
  if (!Finite(*this, "a force", force) || kinematic_) return;
  auto& b = state_->body;
  btVector3 f = ToBt(force);
  switch (mode) {
    case ForceMode::Force:
      b.applyCentralForce(f);
      break;
    case ForceMode::Acceleration:
      // Bullet divides force by mass, so multiplying first cancels it: 3 on a 4 kg body becomes a
      // force of 12 and accelerates it by 3.
      b.applyCentralForce(f * mass_);
      break;
    case ForceMode::Impulse:
      b.applyCentralImpulse(f);
      break;
    case ForceMode::VelocityChange:
      // Setting a velocity bypasses Bullet's linear factor, so frozen axes are masked by hand.
      b.setLinearVelocity(b.getLinearVelocity() + f * b.getLinearFactor());
      break;
  }
  if (state_->inWorld && !(force == Vec3{})) b.activate(true);
}

void Rigidbody::AddRelativeForce(const Vec3& force, ForceMode mode) {
  // Checked before rotating, so a bad force is warned about once and never reaches AddForce.
  if (!Finite(*this, "a force", force)) return;
  AddForce(rotation() * force, mode);
}

void Rigidbody::AddTorque(const Vec3& torque, ForceMode mode) {
  if (!Finite(*this, "a torque", torque) || kinematic_) return;
  auto& b = state_->body;
  btVector3 t = ToBt(torque);
  switch (mode) {
    case ForceMode::Force:
      b.applyTorque(t);
      break;
    case ForceMode::Acceleration:
      // Inertia differs by axis, so no single factor turns this into a torque as mass does for
      // forces. Repeated calls add up.
      state_->pendingAngularAcceleration += torque;  // applied over the next step
      break;
    case ForceMode::Impulse:
      b.applyTorqueImpulse(t);
      break;
    case ForceMode::VelocityChange:
      b.setAngularVelocity(b.getAngularVelocity() + t * b.getAngularFactor());
      break;
  }
  if (state_->inWorld && !(torque == Vec3{})) b.activate(true);
}

void Rigidbody::AddRelativeTorque(const Vec3& torque, ForceMode mode) {
  if (!Finite(*this, "a torque", torque)) return;
  AddTorque(rotation() * torque, mode);
}

void Rigidbody::AddForceAtPosition(const Vec3& force, const Vec3& point, ForceMode mode) {
  if (!Finite(*this, "a force", force) || !Finite(*this, "a force position", point) || kinematic_)
    return;
  auto& b = state_->body;
  // Bullet takes the offset from the centre of mass, not from the object's origin; it sets how
  // much spin the push gives.
  btVector3 rel = ToBt(point - worldCenterOfMass());
  btVector3 f = ToBt(force);
  switch (mode) {
    case ForceMode::Force:
      b.applyForce(f, rel);
      break;
    case ForceMode::Acceleration:
      b.applyForce(f * mass_, rel);
      break;
    case ForceMode::Impulse:
      b.applyImpulse(f, rel);
      break;
    case ForceMode::VelocityChange:
      // The centre gains exactly f on unfrozen axes, while the spin gained still depends on the
      // inertia.
      b.applyImpulse(f * mass_, rel);
      break;
  }
  if (state_->inWorld && !(force == Vec3{})) b.activate(true);
}

void Rigidbody::AddExplosionForce(float force, const Vec3& centre, float radius,
                                  float upwardsModifier, ForceMode mode) {
  if (!std::isfinite(force) || !std::isfinite(radius) || !std::isfinite(upwardsModifier) ||
      !centre.IsFinite()) {
    LogWarning("Rigidbody '" + name() + "': refused an explosion with values that are not finite");
    return;
  }
  if (radius < 0) {
    LogWarning("Rigidbody '" + name() + "': refused an explosion with a negative radius");
    return;
  }
  Vec3 at = worldCenterOfMass();
  float distance = Distance(at, centre);
  if (radius > 0 && distance > radius) return;
  // Radius 0: no falloff at all, the full force wherever the body is.
  float share = radius > 0 ? 1.0f - distance / radius : 1.0f;
  // Lowering the centre tilts only the direction; falloff keeps the true distance. With force 100,
  // radius 10 and a body 4 m to the side, the share is 0.6; a modifier of 3 gives direction (0.8,
  // 0.6, 0) and a push of (48, 36, 0).
  Vec3 from = centre - Vec3::Up() * upwardsModifier;
  Vec3 dir = (at - from).Normalized();
  // A body exactly at the lowered centre has no direction away from it, so it goes straight up.
  if (dir == Vec3{}) dir = Vec3::Up();
  // Applied at the centre of mass, so an explosion adds no spin.
  AddForceAtPosition(dir * (force * share), at, mode);
}

// ---------------------------------------------------------------- sleep

void Rigidbody::Sleep() {
  auto& s = *state_;
  if (!s.inWorld || kinematic_) return;
  // Velocities are cleared first, or the body would resume its old motion on waking.
  s.body.setLinearVelocity(btVector3(0, 0, 0));
  s.body.setAngularVelocity(btVector3(0, 0, 0));
  s.body.setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
  if (state_->inWorld) state_->body.activate(true);
}

bool Rigidbody::IsSleeping() const {
  return state_->inWorld && !kinematic_ && state_->body.getActivationState() == ISLAND_SLEEPING;
}

}  // namespace engine
