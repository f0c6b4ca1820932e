// The IK pass: receivers set goals on the posed skeleton, then look-at and two-bone limb
// solving adjust the bones. Every step guards against zero lengths and parallel vectors, so
// degenerate goals leave the pose as it was rather than producing NaN.
#include <engine/log.h>

#include <cmath>

#include "anim_math.h"
#include "animator_internal.h"

namespace engine {

using B = HumanBodyBones;

namespace anim {

void WritePose(Animator::Runtime& rt);  // animator_eval.cpp

namespace {

// One limb as the two bones that turn and the end bone that has to reach the goal. SolveLimb
// treats lower as the joint between them.
struct Limb {
  B upper, lower, end;
};
// A goal's integer value picks its row here, so the order must match AvatarIKGoal. RunIKPass also
// takes the first two rows as legs when it chooses the bend hint.
constexpr Limb kLimbs[4] = {
    {B::LeftUpperLeg, B::LeftLowerLeg, B::LeftFoot},
    {B::RightUpperLeg, B::RightLowerLeg, B::RightFoot},
    {B::LeftUpperArm, B::LeftLowerArm, B::LeftHand},
    {B::RightUpperArm, B::RightLowerArm, B::RightHand},
};

// Closer than this to the head, a look-at target is ignored.
constexpr float kMinLookDistance = 0.05f;

// A plain cast with no range check. The setters and getters call GoalOk first, so the index stays
// within the four-entry goal arrays.
int Goal(AvatarIKGoal g) {
  return static_cast<int>(g);
}

// World pose of every bone from the local pose and the hips' parent.
void ForwardKinematics(Animator::Runtime& rt) {
  // Parents must come before their children in enum order, because each bone reads its parent's
  // world slot, which has to be filled earlier in this same loop.
  IKData& ik = rt.ik;
  for (int b = 0; b < kHumanBoneCount; ++b) {
    B parent = HumanBoneParent(static_cast<B>(b));
    Vec3 pp = ik.rootPosition;
    Quat pr = ik.rootRotation;
    float s = ik.rootScale;
    if (parent != B::LastBone) {
      pp = ik.worldPosition[BoneIndex(parent)];
      pr = ik.worldRotation[BoneIndex(parent)];
    }
    // Local positions are in the hips' parent's units, so the root scale turns each offset into
    // world length: an offset of 0.3 under scale 2 lands 0.6 away.
    ik.worldPosition[b] = pp + pr * (rt.pose[b].position * s);
    ik.worldRotation[b] = (pr * rt.pose[b].rotation).Normalized();
  }
}

// World pose of `bone` and the bones below it. In enum order a bone's subtree is the run of
// bones after it whose parents lie inside that run, so one turn re-poses only what it moves.
void ForwardKinematicsBelow(Animator::Runtime& rt, B bone) {
  IKData& ik = rt.ik;
  const int first = BoneIndex(bone);
  for (int b = first; b < kHumanBoneCount; ++b) {
    B parent = HumanBoneParent(static_cast<B>(b));
    // The starting bone's own parent also lies before it, so the test applies only from the second
    // bone on. Without that, the loop would stop before posing anything.
    if (b > first && (parent == B::LastBone || BoneIndex(parent) < first)) break;
    Vec3 pp = ik.rootPosition;
    Quat pr = ik.rootRotation;
    if (parent != B::LastBone) {
      pp = ik.worldPosition[BoneIndex(parent)];
      pr = ik.worldRotation[BoneIndex(parent)];
    }
    ik.worldPosition[b] = pp + pr * (rt.pose[b].position * ik.rootScale);
    ik.worldRotation[b] = (pr * rt.pose[b].rotation).Normalized();
  }
}

Quat ParentWorldRotation(const Animator::Runtime& rt, B bone) {
  B parent = HumanBoneParent(bone);
  return parent == B::LastBone ? rt.ik.rootRotation : rt.ik.worldRotation[BoneIndex(parent)];
}

// Turns a bone by a world-space rotation about its own pivot.
void RotateWorld(Animator::Runtime& rt, B bone, const Quat& r) {
  // Both finite checks come before the pose is written, so a bad rotation leaves the bone and its
  // subtree as they were.
  if (!r.IsFinite()) return;
  int b = BoneIndex(bone);
  Quat world = (r * rt.ik.worldRotation[b]).Normalized();
  // A bone's world rotation is its parent's world rotation times its local one, so the new local
  // rotation is the parent's inverse times the new world rotation.
  Quat local = (ParentWorldRotation(rt, bone).Inverse() * world).Normalized();
  if (!local.IsFinite()) return;
  rt.pose[b].rotation = local;
  // Refreshes the world arrays at once, so the next solving step reads positions that already
  // include this turn.
  ForwardKinematicsBelow(rt, bone);
}

float AngleBetween(const Vec3& a, const Vec3& b) {
  float la = a.Length(), lb = b.Length();
  if (la < 1e-6f || lb < 1e-6f) return 0;
  // Rounding can push the cosine of parallel vectors slightly past 1, where acos gives NaN, hence
  // the clamp.
  return std::acos(std::clamp(Dot(a, b) / (la * lb), -1.0f, 1.0f));
}

Quat AngleAxisRadians(float radians, const Vec3& axis) {
  return Quat::AngleAxis(radians * kRad2Deg, axis);
}

// Any unit vector perpendicular to v.
Vec3 Perpendicular(const Vec3& v) {
  // The cross product vanishes when v runs along the right axis, so up takes over. For v = (2, 0,
  // 0) the first product is zero and the second gives (0, 0, 1).
  Vec3 p = Cross(v, Vec3::Right());
  if (p.SqrLength() < 1e-8f) p = Cross(v, Vec3::Up());
  return p.Normalized();
}

// Solves a two-bone limb with the law of cosines: find the angles at a and b that put the end at
// the target's distance, turn both bones to them, then swing the limb onto the target. Only
// rotations change, so the bone lengths hold.
void SolveLimb(Animator::Runtime& rt, const Limb& limb, const Vec3& goal, float weight,
               const Vec3& bendHint) {
  IKData& ik = rt.ik;
  int ia = BoneIndex(limb.upper), ib = BoneIndex(limb.lower), ic = BoneIndex(limb.end);
  // Copies of the positions before any turn. RotateWorld rewrites the arrays in ik, so the angles
  // and the axis below must come from these values.
  Vec3 a = ik.worldPosition[ia], b = ik.worldPosition[ib], c = ik.worldPosition[ic];
  // The weight moves the target and not the resulting angles: at 0.5 the limb solves fully for the
  // point halfway between the posed end and the goal.
  Vec3 target = Lerp(c, goal, weight);
  float lab = (b - a).Length(), lcb = (c - b).Length();
  if (lab < 1e-5f || lcb < 1e-5f) return;
  float reach = std::max(lab + lcb - 1e-4f, 1e-4f);
  // Keeps the distance to what the two bones can span. With bones of 0.4 and 0.4, a goal 2 away
  // becomes 0.7999, so the limb stops just short of straight and keeps a bend plane for later.
  float lat =
      std::clamp((target - a).Length(), std::max(std::fabs(lab - lcb) + 1e-4f, 1e-4f), reach);
  // Bend in the limb's current plane; a straight limb bends toward the hint.
  Vec3 ac = c - a;
  Vec3 axis = Cross(ac, b - a);
  if (axis.SqrLength() < 1e-10f) axis = Cross(ac, bendHint);
  if (axis.SqrLength() < 1e-10f) axis = Perpendicular(ac);
  axis = axis.Normalized();
  // A normalised axis has a squared length near 1, so a value below one half means no direction
  // was found, and the limb stays as posed.
  if (axis.SqrLength() < 0.5f) return;

  // The current angles at a and b. The turns below are differences from these, so a limb already
  // at the right distance gets no bend.
  float acAb0 = AngleBetween(ac, b - a);
  float baBc0 = AngleBetween(a - b, c - b);
  // The wanted angle at a, from the three side lengths. With both bones 0.4 and the target 0.4
  // away, the cosine is -0.16 / -0.32 = 0.5, so this angle and the one at b both come to 60
  // degrees.
  float acAb1 =
      std::acos(std::clamp((lcb * lcb - lab * lab - lat * lat) / (-2 * lab * lat), -1.0f, 1.0f));
  float baBc1 =
      std::acos(std::clamp((lat * lat - lab * lab - lcb * lcb) / (-2 * lab * lcb), -1.0f, 1.0f));
  // A positive turn about the axis moves b away from the line a-c and opens the joint at b, so
  // both bones turn by the change of their angle.
  RotateWorld(rt, limb.upper, AngleAxisRadians(acAb1 - acAb0, axis));
  // The turn of the upper bone carried the lower one along rigidly and left the angle at b
  // unchanged, so the difference measured beforehand still applies.
  RotateWorld(rt, limb.lower, AngleAxisRadians(baBc1 - baBc0, axis));
  // Then swing the whole limb so its end points at the target.
  Vec3 endNow = ik.worldPosition[ic] - ik.worldPosition[ia];
  Vec3 toTarget = target - ik.worldPosition[ia];
  if (endNow.SqrLength() > 1e-10f && toTarget.SqrLength() > 1e-10f)
    RotateWorld(rt, limb.upper, Quat::FromToRotation(endNow, toTarget));
}

// Turns the spine and chest by the body's share of the look rotation, then the neck and head by
// whatever is still missing from the head's share.
void SolveLookAt(Animator::Runtime& rt, const Avatar& avatar) {
  IKData& ik = rt.ik;
  if (ik.lookWeight <= 0 || !ik.lookAt.IsFinite()) return;
  // The head's facing in its own space, from the bind pose where it faces the character's +z.
  const Vec3 headForward = avatar.bindModel(B::Head).rotation.Inverse() * Vec3::Forward();
  const int h = BoneIndex(B::Head);
  auto facing = [&] { return ik.worldRotation[h] * headForward; };
  // Measured once, from where the head is before the body turns. The shift of the head caused by
  // the spine is not fed back into the direction.
  Vec3 dir = ik.lookAt - ik.worldPosition[h];
  // A target inside the head gives no usable direction.
  if (dir.SqrLength() < kMinLookDistance * kMinLookDistance) return;
  // The whole turn, limited once by the clamp; the body takes its share, the head the rest.
  const Vec3 start = facing();
  // The limit runs from half a turn at clampWeight 0 down to none at 1. The default of 0.5 allows
  // 90 degrees.
  const Quat turn =
      animmath::ClampAngle(Quat::FromToRotation(start, dir), (1 - ik.clampWeight) * kPi);
  // Gives each bone half of a world-space turn. The second bone must hang below the first: it is
  // carried by the first half and adds its own, so the two add up to the whole.
  auto split = [&](const Quat& r, B first, B second) {
    Quat half = animmath::Partial(r, 0.5f);
    RotateWorld(rt, first, half);
    RotateWorld(rt, second, half);
  };
  float body = ik.lookWeight * ik.bodyWeight;
  if (body > 0) split(animmath::Partial(turn, body), B::Spine, B::Chest);
  // The head's total share is at least the body's, because the body's turn already carries the
  // head. With weights 1, body 0.3 and head 0.8, the spine and chest supply 0.3 and the neck and
  // head make up the rest to 0.8.
  float head = ik.lookWeight * std::max(ik.headWeight, ik.bodyWeight);
  if (head > body) {
    Vec3 want = animmath::Partial(turn, head) * start;
    // Starts from the facing after the body has turned, so the neck and head add only the
    // remaining part.
    split(Quat::FromToRotation(facing(), want), B::Neck, B::Head);
  }
}

}  // namespace

// Takes the evaluated local pose, lets the receivers set goals on it, then solves body, look-at
// and limbs in that order and writes the bones back. It does nothing unless a layer has its IK
// pass on and an enabled receiver sits on the same object.
void RunIKPass(Animator& animator, Animator::Runtime& rt) {
  const auto& layers = rt.controller->layers();
  bool anyLayer = false;
  for (const auto& l : layers)
    anyLayer = anyLayer || l.ikPass;
  if (!anyLayer) return;
  GameObject& owner = animator.gameObject();
  bool anyReceiver = false;
  for (const auto& c : owner.components())
    if (c->enabled() && dynamic_cast<IKReceiver*>(c.get())) anyReceiver = true;
  if (!anyReceiver) return;

  // World pose of the animated skeleton.
  IKData& ik = rt.ik;
  GameObject* hips = rt.bones[BoneIndex(B::Hips)].Get();
  // Bone poses are relative to the parent of the hips, which need not be the animator's own
  // object. Without bound hips, the animator's transform serves instead.
  Transform* base = hips ? hips->transform().parent() : &animator.transform();
  ik.rootPosition = base ? base->position() : Vec3{};
  ik.rootRotation = base ? base->rotation() : Quat{};
  ik.rootScale = base ? base->lossyScale().x : 1.0f;
  // Written as a negated comparison so that NaN is caught as well as zero. The scale is divided by
  // when the body is moved, so it must not be near zero.
  if (!(std::fabs(ik.rootScale) > 1e-6f) || !std::isfinite(ik.rootScale)) ik.rootScale = 1;
  ForwardKinematics(rt);
  // Goals start at the animated hands and feet with weight 0, and this happens on every pass, so
  // receivers must set their weights again each time. A weight without a position holds the limb
  // end where the animation put it.
  for (int g = 0; g < 4; ++g) {
    int end = BoneIndex(kLimbs[g].end);
    ik.goalPosition[g] = ik.worldPosition[end];
    // Goal rotations leave out the bone's bind rotation, so an identity goal means the bind
    // orientation. The solver multiplies it back in.
    ik.goalRotation[g] =
        ik.worldRotation[end] * animator.avatar()->bindModel(kLimbs[g].end).rotation.Inverse();
    ik.positionWeight[g] = ik.rotationWeight[g] = 0;
  }
  ik.lookAt = ik.worldPosition[BoneIndex(B::Head)] + ik.rootRotation * Vec3::Forward();
  ik.lookWeight = ik.bodyWeight = ik.eyesWeight = 0;
  ik.headWeight = 1;
  ik.clampWeight = 0.5f;
  ik.bodyPosition = ik.worldPosition[BoneIndex(B::Hips)];
  ik.bodySet = false;

  // A receiver may destroy this animator, and rt with it. The handle tells, so nothing in rt is
  // touched afterwards.
  Handle<Animator> alive(&animator);
  ik.inPass = true;
  for (size_t li = 0; li < layers.size(); ++li) {
    if (!layers[li].ikPass) continue;
    const auto& comps = owner.components();
    // Walks by index and asks for the size each time, because a receiver may add components and
    // make the vector reallocate.
    for (size_t i = 0; i < comps.size(); ++i) {
      Component* c = comps[i].get();
      if (!c->enabled()) continue;
      if (auto* r = dynamic_cast<IKReceiver*>(c)) r->OnAnimatorIK(static_cast<int>(li));
      if (!alive) return;
    }
    if (!rt.controller || &rt.controller->layers() != &layers) break;  // swapped meanwhile
  }
  ik.inPass = false;
  // A receiver may have switched the animator off. The goals are then dropped and the bones are
  // not written.
  if (!animator.isActiveAndEnabled()) return;

  bool changed = false;
  if (ik.bodySet) {
    Vec3 delta = ik.bodyPosition - ik.worldPosition[BoneIndex(B::Hips)];
    // Brings the world-space shift into the space of the hips' parent: under a root scale of 2,
    // moving the body by 0.1 adds 0.05 to the local position.
    rt.pose[BoneIndex(B::Hips)].position += ik.rootRotation.Inverse() * (delta / ik.rootScale);
    ForwardKinematics(rt);
    changed = true;
  }
  // Look-at comes before the limbs because turning the spine carries the arms along. The hands are
  // then solved last against their world-space goals.
  if (ik.lookWeight > 0) {
    SolveLookAt(rt, *animator.avatar());
    changed = true;
  }
  Vec3 forward = ik.rootRotation * Vec3::Forward();
  Vec3 up = ik.rootRotation * Vec3::Up();
  for (int g = 0; g < 4; ++g) {
    bool leg = g < 2;
    // Knees bend forward, elbows back and down.
    Vec3 hint = leg ? forward : (forward * -1.0f - up * 0.5f);
    if (ik.positionWeight[g] > 0) {
      SolveLimb(rt, kLimbs[g], ik.goalPosition[g], ik.positionWeight[g], hint);
      changed = true;
    }
    // Runs after the position solve, which turns the end bone together with the limb. In the
    // reverse order that solve would spoil the orientation set here.
    if (ik.rotationWeight[g] > 0) {
      B end = kLimbs[g].end;
      int e = BoneIndex(end);
      Quat want = ik.goalRotation[g] * animator.avatar()->bindModel(end).rotation;
      Quat world = animmath::Nlerp(ik.worldRotation[e], want, ik.rotationWeight[g]);
      RotateWorld(rt, end, world * ik.worldRotation[e].Inverse());
      changed = true;
    }
  }
  if (changed) WritePose(rt);
}

}  // namespace anim

// ---------------------------------------------------------------- IK setters

namespace {

// Gate for the setters, open only while RunIKPass is calling receivers. The warning key contains
// the operation, so each setter warns once per animator.
bool InPass(const Animator& a, Animator::Runtime& rt, const char* op) {
  if (rt.ik.inPass) return true;
  rt.WarnOnce(std::string("ik:") + op,
              "Animator on '" + a.name() + "': " + op + " outside OnAnimatorIK is ignored");
  return false;
}

bool GoalOk(const Animator& a, Animator::Runtime& rt, AvatarIKGoal g, const char* op) {
  int i = static_cast<int>(g);
  if (i >= 0 && i < 4) return true;
  rt.WarnOnce(std::string("goal:") + op,
              "Animator on '" + a.name() + "': " + op + " with an unknown IK goal is ignored");
  return false;
}

// Takes the result of the check and not the value, so one helper serves both vectors and
// quaternions. A refused value leaves the earlier one in place.
bool Finite(const Animator& a, Animator::Runtime& rt, bool finite, const char* op) {
  if (finite) return true;
  rt.WarnOnce(std::string("nan:") + op,
              "Animator on '" + a.name() + "': " + op + " refused a value that is not finite");
  return false;
}

}  // namespace

void Animator::SetLookAtPosition(const Vec3& position) {
  if (InPass(*this, *rt_, "SetLookAtPosition") &&
      Finite(*this, *rt_, position.IsFinite(), "SetLookAtPosition"))
    rt_->ik.lookAt = position;
}

void Animator::SetLookAtWeight(float weight, float body, float head, float eyes, float clamp) {
  if (!InPass(*this, *rt_, "SetLookAtWeight")) return;
  anim::IKData& ik = rt_->ik;
  ik.lookWeight = animmath::Clamp01(weight);
  ik.bodyWeight = animmath::Clamp01(body);
  ik.headWeight = animmath::Clamp01(head);
  ik.eyesWeight = animmath::Clamp01(eyes);  // kept for callers; the skeleton has no eye bones
  ik.clampWeight = animmath::Clamp01(clamp);
}

void Animator::SetIKPosition(AvatarIKGoal goal, const Vec3& position) {
  if (InPass(*this, *rt_, "SetIKPosition") && GoalOk(*this, *rt_, goal, "SetIKPosition") &&
      Finite(*this, *rt_, position.IsFinite(), "SetIKPosition"))
    rt_->ik.goalPosition[anim::Goal(goal)] = position;
}

void Animator::SetIKRotation(AvatarIKGoal goal, const Quat& rotation) {
  if (InPass(*this, *rt_, "SetIKRotation") && GoalOk(*this, *rt_, goal, "SetIKRotation") &&
      Finite(*this, *rt_, rotation.IsFinite(), "SetIKRotation"))
    rt_->ik.goalRotation[anim::Goal(goal)] = rotation.Normalized();
}

void Animator::SetIKPositionWeight(AvatarIKGoal goal, float weight) {
  if (InPass(*this, *rt_, "SetIKPositionWeight") &&
      GoalOk(*this, *rt_, goal, "SetIKPositionWeight"))
    rt_->ik.positionWeight[anim::Goal(goal)] = animmath::Clamp01(weight);
}

void Animator::SetIKRotationWeight(AvatarIKGoal goal, float weight) {
  if (InPass(*this, *rt_, "SetIKRotationWeight") &&
      GoalOk(*this, *rt_, goal, "SetIKRotationWeight"))
    rt_->ik.rotationWeight[anim::Goal(goal)] = animmath::Clamp01(weight);
}

// During the pass this is the goal itself, outside it the bone's actual position. If the bone has
// no transform, the animator's own position is returned.
Vec3 Animator::GetIKPosition(AvatarIKGoal goal) const {
  if (!GoalOk(*this, *rt_, goal, "GetIKPosition")) return {};
  if (rt_->ik.inPass) return rt_->ik.goalPosition[anim::Goal(goal)];
  Transform* t = GetBoneTransform(anim::kLimbs[anim::Goal(goal)].end);
  return t ? t->position() : transform().position();
}

Quat Animator::GetIKRotation(AvatarIKGoal goal) const {
  if (!GoalOk(*this, *rt_, goal, "GetIKRotation")) return {};
  if (rt_->ik.inPass) return rt_->ik.goalRotation[anim::Goal(goal)];
  B end = anim::kLimbs[anim::Goal(goal)].end;
  Transform* t = GetBoneTransform(end);
  // Strips the bind rotation just as the pass does, so a rotation read here can be given to
  // SetIKRotation unchanged.
  return t ? t->rotation() * avatar_->bindModel(end).rotation.Inverse() : transform().rotation();
}

// Has no branch for calls outside the pass: it then returns what the last pass left, since weights
// are reset only when the next one starts.
float Animator::GetIKPositionWeight(AvatarIKGoal goal) const {
  return GoalOk(*this, *rt_, goal, "GetIKPositionWeight") ? rt_->ik.positionWeight[anim::Goal(goal)]
                                                          : 0.0f;
}

float Animator::GetIKRotationWeight(AvatarIKGoal goal) const {
  return GoalOk(*this, *rt_, goal, "GetIKRotationWeight") ? rt_->ik.rotationWeight[anim::Goal(goal)]
                                                          : 0.0f;
}

Vec3 Animator::bodyPosition() const {
  if (rt_->ik.inPass) return rt_->ik.bodyPosition;
  Transform* t = GetBoneTransform(B::Hips);
  return t ? t->position() : transform().position();
}

void Animator::SetBodyPosition(const Vec3& position) {
  if (InPass(*this, *rt_, "SetBodyPosition") &&
      Finite(*this, *rt_, position.IsFinite(), "SetBodyPosition")) {
    rt_->ik.bodyPosition = position;
    // Without this flag the pass leaves the hips alone, so reading bodyPosition never causes a
    // shift.
    rt_->ik.bodySet = true;
  }
}

Quat Animator::bodyRotation() const {
  if (rt_->ik.inPass) return rt_->ik.worldRotation[BoneIndex(B::Hips)];
  Transform* t = GetBoneTransform(B::Hips);
  return t ? t->rotation() : transform().rotation();
}

}  // namespace engine
