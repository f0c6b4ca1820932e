// Joints between rigid bodies: a hinge and a cone-twist ball joint for ragdolls.
#include <cmath>

#include "physics_internal.h"

namespace engine {

using detail::MakePose;
using detail::StateOf;
using detail::ToBt;

namespace {

bool ValidAngle(float a, float lo, float hi) {
  return std::isfinite(a) && a >= lo && a <= hi;
}

// Expects a unit axis. Up is the helper unless the axis lies within about 26 degrees of vertical
// (|y| of 0.9 or more), where the cross product would shrink towards zero.
Vec3 AnyPerpendicular(const Vec3& axis) {
  Vec3 p = Cross(axis, std::fabs(axis.y) < 0.9f ? Vec3::Up() : Vec3::Right());
  return p.Normalized();
}

// The btMatrix3x3 constructor takes its elements row by row, hence the transposed order.
btMatrix3x3 FromColumns(const Vec3& x, const Vec3& y, const Vec3& z) {
  return btMatrix3x3(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
}

// The joint frame in world space: for a hinge its Z is the axis; for a cone-twist its X is the
// twist axis and its Z the first swing axis.
btTransform JointFrame(const Joint& j, const Transform& t) {
  Quat q = t.rotation();
  Vec3 axis = (q * j.axis()).Normalized();
  Vec3 second;
  if (auto* cj = dynamic_cast<const CharacterJoint*>(&j)) {
    Vec3 s = q * cj->swingAxis();
    // Removes the part of the swing axis that lies along the twist axis, so the two are
    // perpendicular: axis (1,0,0) with swing (1,1,0) leaves (0,1,0).
    second = (s - axis * Dot(s, axis)).Normalized();
  }
  // A hinge has no second axis, and its frame only needs some direction perpendicular to the
  // first.
  if (second == Vec3{}) second = AnyPerpendicular(axis);
  // The operand order of each cross product keeps the basis right-handed; swapping it would give a
  // mirror image instead of a rotation.
  btMatrix3x3 basis = dynamic_cast<const CharacterJoint*>(&j)
                          ? FromColumns(axis, Cross(second, axis), second)
                          : FromColumns(second, Cross(axis, second), axis);
  return btTransform(basis, ToBt(t.TransformPoint(j.anchor())));
}

// Scale is left out: joint frames are rigid transforms.
btTransform PivotPose(const Transform& t) {
  return MakePose(t.position(), t.rotation());
}

}  // namespace

namespace detail {

// Returns true only if the constraint exists on return. Every check comes before the state is
// linked, so a false leaves no constraint and no entry in a body's joint list.
bool FormJoint(PhysicsAccess::Impl& impl, Joint& j) {
  auto& js = StateOf(j);
  if (js.constraint) return true;
  Rigidbody* a = j.GetComponent<Rigidbody>();
  if (!a) {
    // Warns once per joint, however often forming is tried; SetConnectedBody re-arms the warning.
    if (!js.warned) LogWarning("Joint '" + j.name() + "' needs a Rigidbody on its object");
    js.warned = true;
    return false;
  }
  Rigidbody* b = j.connectedBody();
  if (b == a) {
    if (!js.warned) LogWarning("Joint '" + j.name() + "' cannot connect a body to itself");
    js.warned = true;
    return false;
  }
  // A connected body that was destroyed leaves the joint idle, not pinned to the world.
  if (!b && PhysicsAccess::HadConnected(j)) return false;
  if (!StateOf(*a).inWorld || (b && !StateOf(*b).inWorld)) return false;
  // Frames are taken from the poses at the first forming and survive BreakJoint. A joint formed
  // again therefore restores the original relation of the bodies instead of adopting wherever they
  // have drifted. FrameChanged forces a new capture.
  if (!js.framesValid) {
    btTransform world = JointFrame(j, a->transform());
    js.frameA = PivotPose(a->transform()).inverse() * world;
    // With no connected body the joint is fixed to the world, so the second frame is the world
    // frame itself.
    js.frameB = b ? PivotPose(b->transform()).inverse() * world : world;
    js.framesValid = true;
  }
  auto& ba = StateOf(*a);
  // Bullet measures frames from the centre of mass, ours start at the pivot. With com at (0,1,0),
  // an anchor on the pivot becomes (0,-1,0).
  btTransform fa = MakePose(-ba.com, Quat{}) * js.frameA;
  btTransform fb = js.frameB;
  if (b) fb = MakePose(-StateOf(*b).com, Quat{}) * fb;
  std::unique_ptr<btTypedConstraint> c;
  if (auto* hinge = dynamic_cast<HingeJoint*>(&j)) {
    std::unique_ptr<btHingeConstraint> h =
        b ? std::make_unique<btHingeConstraint>(ba.body, StateOf(*b).body, fa, fb)
          : std::make_unique<btHingeConstraint>(ba.body, fa);
    if (hinge->useLimits()) h->setLimit(hinge->minAngle() * kDeg2Rad, hinge->maxAngle() * kDeg2Rad);
    c = std::move(h);
  } else if (auto* cj = dynamic_cast<CharacterJoint*>(&j)) {
    // The twist range is centred by turning A's frame about the twist axis.
    float mid = 0.5f * (cj->lowTwistLimit() + cj->highTwistLimit()) * kDeg2Rad;
    // The constraint takes one symmetric twist span. Limits of -20 and 70 degrees become a middle
    // of 25 and a span of 45 to either side.
    float span = 0.5f * (cj->highTwistLimit() - cj->lowTwistLimit()) * kDeg2Rad;
    fa = fa * btTransform(btQuaternion(btVector3(1, 0, 0), mid));
    std::unique_ptr<btConeTwistConstraint> ct =
        b ? std::make_unique<btConeTwistConstraint>(ba.body, StateOf(*b).body, fa, fb)
          : std::make_unique<btConeTwistConstraint>(ba.body, fa);
    // Limits of exactly zero make the solver jitter; a hundredth of a radian is rigid enough.
    auto limit = [](float degrees) { return std::max(0.01f, degrees * kDeg2Rad); };
    ct->setLimit(limit(cj->swing1Limit()), limit(cj->swing2Limit()), std::max(0.01f, span));
    c = std::move(ct);
  } else {
    return false;
  }
  c->setDbgDrawSize(0.25f);
  // Bullet's flag disables collisions between the linked bodies, hence the negation.
  impl.dynamics.addConstraint(c.get(), !j.enableCollision());
  js.constraint = std::move(c);
  // Remembered so that BreakJoint unlists the joint from the bodies it was formed with, even if
  // connectedBody has changed since.
  js.a = a;
  js.b = b;
  ba.joints.push_back(&j);
  if (b) StateOf(*b).joints.push_back(&j);
  return true;
}

void BreakJoint(PhysicsAccess::Impl& impl, Joint& j) {
  auto& js = StateOf(j);
  if (!js.constraint) return;
  // The world holds only a raw pointer, so the constraint leaves it before reset frees it.
  impl.dynamics.removeConstraint(js.constraint.get());
  if (js.a) std::erase(StateOf(*js.a).joints, &j);
  if (js.b) std::erase(StateOf(*js.b).joints, &j);
  js.constraint.reset();
  js.a = js.b = nullptr;
}

}  // namespace detail

// ---------------------------------------------------------------- Joint

Joint::Joint() : state_(std::make_unique<detail::JointState>()) {}

Joint::~Joint() {
  if (PhysicsWorld* w = state_->world) detail::PhysicsAccess::ImplOf(*w).RemoveJoint(*this);
}

void Joint::OnEnable() {
  detail::PhysicsAccess::ImplOf(Physics(world())).AddJoint(*this);
}

void Joint::OnDisable() {
  if (PhysicsWorld* w = state_->world) detail::PhysicsAccess::ImplOf(*w).RemoveJoint(*this);
}

void Joint::Changed() {
  // While unregistered there is nothing to update; FormJoint reads the current values later.
  if (PhysicsWorld* w = state_->world) detail::PhysicsAccess::ImplOf(*w).JointChanged(*this);
}

void Joint::FrameChanged() {
  state_->framesValid = false;
  Changed();
}

bool Joint::IsFormed() const {
  return state_->constraint != nullptr;
}

void Joint::SetConnectedBody(Rigidbody* body) {
  connected_ = Handle<Rigidbody>(body);
  // Tells a joint meant for the world (null passed) from one whose body was destroyed later, when
  // the handle reads null too.
  hadConnected_ = body != nullptr;
  state_->warned = false;
  FrameChanged();
}

void Joint::SetAnchor(const Vec3& a) {
  if (!a.IsFinite()) {
    LogWarning("Joint '" + name() + "': refused an anchor that is not finite");
    return;
  }
  anchor_ = a;
  FrameChanged();
}

void Joint::SetAxis(const Vec3& a) {
  // The limit is on the squared length, so axes shorter than about 1e-6 are refused.
  if (!a.IsFinite() || a.SqrLength() < 1e-12f) {
    LogWarning("Joint '" + name() + "': refused an axis that is zero or not finite");
    return;
  }
  axis_ = a;
  FrameChanged();
}

void Joint::SetEnableCollision(bool on) {
  if (on == enableCollision_) return;
  enableCollision_ = on;
  Changed();
}

void HingeJoint::SetUseLimits(bool on) {
  if (on == useLimits_) return;
  useLimits_ = on;
  Changed();
}

void HingeJoint::SetLimits(float lo, float hi) {
  if (!ValidAngle(lo, -180, 180) || !ValidAngle(hi, -180, 180) || lo > hi) {
    LogWarning("HingeJoint '" + name() + "': limits must lie within -180..180 with min <= max");
    return;
  }
  minAngle_ = lo;
  maxAngle_ = hi;
  Changed();
}

void CharacterJoint::SetSwingAxis(const Vec3& a) {
  Vec3 n = a.Normalized();
  // A dot product above 0.999 means within about 2.6 degrees of the twist axis, either way round,
  // too close to give a stable second direction.
  if (!a.IsFinite() || n == Vec3{} || std::fabs(Dot(n, axis().Normalized())) > 0.999f) {
    LogWarning("CharacterJoint '" + name() +
               "': refused a swing axis that is zero, not finite or along the twist axis");
    return;
  }
  swingAxis_ = a;
  FrameChanged();
}

void CharacterJoint::SetTwistLimits(float lo, float hi) {
  if (!ValidAngle(lo, -180, 180) || !ValidAngle(hi, -180, 180) || lo > hi) {
    LogWarning("CharacterJoint '" + name() +
               "': twist limits must lie within -180..180 with low <= high");
    return;
  }
  lowTwist_ = lo;
  highTwist_ = hi;
  Changed();
}

void CharacterJoint::SetSwingLimits(float s1, float s2) {
  if (!ValidAngle(s1, 0, 180) || !ValidAngle(s2, 0, 180)) {
    LogWarning("CharacterJoint '" + name() + "': swing limits must lie within 0..180");
    return;
  }
  swing1_ = s1;
  swing2_ = s2;
  Changed();
}

}  // namespace engine
