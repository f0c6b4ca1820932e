// The ragdoll switch, the get-up blend and the bones a ragdoll is built from.
#include "humanoid/player/HumanoidRagdoll.h"

#include <engine/log.h>
#include <engine/physics.h>
#include <engine/world.h>

#include <algorithm>
#include <cmath>

#include "humanoid/player/HumanoidCore.h"
#include "humanoid/player/LayoutRefs.h"

namespace Zerezevo_Zezezo::Player {

using engine::HumanBodyBones;
using engine::Quat;
using engine::Vec3;

namespace {

enum WarnBit : uint32_t {
  kWarnNoCore = 1u << 0,
  kWarnNoRoot = 1u << 1,
  kWarnNoAnimator = 1u << 2,
  kWarnNoHips = 1u << 3,
  kWarnNoHead = 1u << 4,
  kWarnNoFeet = 1u << 5,
  kWarnBlendTime = 1u << 6,
  kWarnGetUpTime = 1u << 7,
};

Vec3 Flat(Vec3 v) {
  v.y = 0;
  return v.Length() > 1e-5f ? v.Normalized() : Vec3{};
}

// Normalized interpolation the short way round.
Quat Nlerp(const Quat& from, Quat to, float t) {
  if (from.x * to.x + from.y * to.y + from.z * to.z + from.w * to.w < 0)
    to = {-to.x, -to.y, -to.z, -to.w};
  Quat q{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t,
         from.w + (to.w - from.w) * t};
  return q.Normalized();
}

}  // namespace

void HumanoidRagdoll::WarnOnce(uint32_t bit, const std::string& what) {
  if (warned_ & bit) return;
  warned_ |= bit;
  engine::LogWarning("HumanoidRagdoll on '" + gameObject().name() + "': " + what);
}

void HumanoidRagdoll::SanitizeSettings() {
  float& blend = advancedSettings.ragdollBlendTime;
  if (!std::isfinite(blend) || blend < 0) {
    WarnOnce(kWarnBlendTime, "ragdollBlendTime must be 0 or more; using 0 (no blend)");
    blend = 0;
  }
  float& getUp = advancedSettings.ragdollGetUpTime;
  if (!std::isfinite(getUp) || getUp < 0) {
    WarnOnce(kWarnGetUpTime, "ragdollGetUpTime must be 0 or more; using 0");
    getUp = 0;
  }
}

void HumanoidRagdoll::Start() {
  SanitizeSettings();
  Init(false);
}

bool HumanoidRagdoll::Init(bool warn) {
  if (initialized_) return true;
  if (!humanoidCore) {
    if (engine::GameObject* o =
            FindBelow(gameObject(), humanoidCorePath, "HumanoidRagdoll", "humanoidCore"))
      humanoidCore = o->GetComponent<HumanoidCore>();
    if (!humanoidCore) humanoidCore = GetComponentInParent<HumanoidCore>();
  }
  HumanoidCore* core = humanoidCore.Get();
  if (!core) {
    if (warn) WarnOnce(kWarnNoCore, "no HumanoidCore on the character; the ragdoll does nothing");
    return false;
  }
  engine::GameObject* root = core->transformToRotate.Get();
  if (!root) root = core->body();
  if (!root) {
    // A laid-out core finds its references when it starts, maybe after this component.
    if (warn) WarnOnce(kWarnNoRoot, "the core has no transformToRotate; the ragdoll does nothing");
    return false;
  }
  initialized_ = true;
  if (!core->humanoidRagdoll) core->humanoidRagdoll = this;  // a layout need not name it twice
  ragdollObject = root;
  std::vector<engine::Rigidbody*> bodies;
  root->GetComponentsInChildren(bodies, true);
  rigidBodyComponents.assign(bodies.begin(), bodies.end());
  SetKinematic(true);
  components.clear();
  bodyParts.clear();
  // Depth first, parents before children, so a pass down the list is a pass down the tree.
  std::vector<engine::GameObject*> stack{root};
  while (!stack.empty()) {
    engine::GameObject* o = stack.back();
    stack.pop_back();
    components.emplace_back(o);
    if (o->GetComponent<engine::Rigidbody>()) bodyParts.push_back({o, {}, {}});
    const auto& kids = o->transform().children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
      stack.push_back(*it);
  }
  anim = root->GetComponent<engine::Animator>();
  if (!anim) WarnOnce(kWarnNoAnimator, "no Animator on '" + root->name() + "'; nothing to blend");

  // Bones are kinematic inside the body's capsule while animated, and the joints hold them when
  // simulated: neither should push the other.
  engine::PhysicsWorld& physics = engine::Physics(world());
  std::vector<engine::Collider*> boneColliders;
  for (const BodyPart& part : bodyParts) {
    engine::GameObject* o = part.transform.Get();
    if (!o || o == root) continue;
    for (engine::Collider* c : o->GetComponents<engine::Collider>())
      boneColliders.push_back(c);
  }
  if (engine::CapsuleCollider* capsule = root->GetComponent<engine::CapsuleCollider>())
    for (engine::Collider* c : boneColliders)
      physics.IgnoreCollision(*capsule, *c);
  for (size_t i = 0; i < boneColliders.size(); ++i)
    for (size_t j = i + 1; j < boneColliders.size(); ++j)
      physics.IgnoreCollision(*boneColliders[i], *boneColliders[j]);

  // A layout that names no bones for the core gets this skeleton's, hips first.
  if (core->boneRb.empty()) {
    engine::Animator* a = anim.Get();
    engine::Transform* hips = a ? a->GetBoneTransform(HumanBodyBones::Hips) : nullptr;
    auto* hipsBody = hips ? hips->gameObject().GetComponent<engine::Rigidbody>() : nullptr;
    if (hipsBody) {
      core->boneRb.emplace_back(hipsBody);
      for (auto& rb : rigidBodyComponents)
        if (engine::Rigidbody* r = rb.Get(); r && r != hipsBody && &r->gameObject() != root)
          core->boneRb.push_back(rb);
      if (!core->hipsParent && hips->parent()) core->hipsParent = &hips->parent()->gameObject();
    }
  }
  return true;
}

void HumanoidRagdoll::SetKinematic(bool newValue) {
  engine::GameObject* root = ragdollObject.Get();
  for (auto& h : rigidBodyComponents)
    if (engine::Rigidbody* r = h.Get(); r && &r->gameObject() != root) r->SetIsKinematic(newValue);
}

void HumanoidRagdoll::SetRagdolled(bool value) {
  if (!Init(true)) return;
  if (value) {
    if (state != RagdollState::Animated) return;
    if (HumanoidCore* core = humanoidCore.Get()) {
      // The aim helper may hang from the body rather than the torso; carry it with the torso
      // so its forward still says which way the chest faces when the fall ends.
      engine::Transform* helper = Tf(core->aimHelper);
      engine::Transform* spine = Tf(core->aimHelperSpine);
      carryAimHelper_ = helper && spine && !helper->IsChildOf(*spine);
      if (carryAimHelper_) aimHelperInSpine_ = spine->rotation().Inverse() * helper->rotation();
    }
    SetKinematic(false);
    if (engine::Animator* a = anim.Get()) a->SetEnabled(false);
    state = RagdollState::Ragdolled;
    return;
  }
  if (state != RagdollState::Ragdolled) return;
  SanitizeSettings();  // settings set from code since the start must not stall the blend
  SetKinematic(true);
  ragdollingEndTime = world().time().time;
  if (engine::Animator* a = anim.Get()) a->SetEnabled(true);
  state = RagdollState::BlendToAnim;
  StoreRagdollPose();
  HumanoidCore* core = humanoidCore.Get();
  if (core && !core->isSwimming) ChooseGetUp();
}

Vec3 HumanoidRagdoll::FeetMidpoint(bool& found) const {
  engine::Animator* a = anim.Get();
  engine::Transform* l = a ? a->GetBoneTransform(HumanBodyBones::LeftFoot) : nullptr;
  engine::Transform* r = a ? a->GetBoneTransform(HumanBodyBones::RightFoot) : nullptr;
  found = l && r;
  if (l && r) return (l->position() + r->position()) * 0.5f;
  if (l) return l->position();
  if (r) return r->position();
  engine::GameObject* root = ragdollObject.Get();
  return root ? root->transform().position() : Vec3{};
}

void HumanoidRagdoll::StoreRagdollPose() {
  for (BodyPart& part : bodyParts)
    if (engine::GameObject* o = part.transform.Get()) {
      part.storedPosition = o->transform().position();
      part.storedRotation = o->transform().rotation();
    }
  engine::Animator* a = anim.Get();
  engine::GameObject* root = ragdollObject.Get();
  const Vec3 fallback = root ? root->transform().position() : Vec3{};
  engine::Transform* hips = a ? a->GetBoneTransform(HumanBodyBones::Hips) : nullptr;
  engine::Transform* head = a ? a->GetBoneTransform(HumanBodyBones::Head) : nullptr;
  if (!hips) WarnOnce(kWarnNoHips, "the animator maps no hips bone; the root is not aligned");
  if (!head) WarnOnce(kWarnNoHead, "the animator maps no head bone; the root is not turned");
  bool feet = false;
  ragdolledFeetPosition = FeetMidpoint(feet);
  if (!feet) WarnOnce(kWarnNoFeet, "the animator maps fewer than two foot bones");
  ragdolledHeadPosition = head ? head->position() : fallback;
  ragdolledHipPosition = hips ? hips->position() : fallback;
}

uint32_t HumanoidRagdoll::OwnLayersMask() const {
  uint32_t own = 0;
  for (const auto& h : components)
    if (engine::GameObject* o = h.Get(); o && o->GetComponent<engine::Collider>())
      own |= 1u << o->layer();
  return own;
}

void HumanoidRagdoll::ChooseGetUp() {
  HumanoidCore* core = humanoidCore.Get();
  engine::Animator* a = anim.Get();
  engine::Transform* helper = core ? Tf(core->aimHelper) : nullptr;
  engine::Transform* spine = core ? Tf(core->aimHelperSpine) : nullptr;
  if (!a || !helper || !spine) return;
  const Quat facing = carryAimHelper_ ? spine->rotation() * aimHelperInSpine_ : helper->rotation();
  const Vec3 f = facing * Vec3::Forward();
  // The character's own colliders would always answer; only the world around it counts.
  const uint32_t mask = engine::kAllLayers & ~OwnLayersMask();
  engine::RaycastHit hit;
  const bool front =
      engine::Physics(world()).SphereCast(spine->position() - f, 0.5f, f - Vec3::Up() * 0.2f, hit,
                                          5.0f, mask, engine::QueryTriggerInteraction::Ignore);
  a->Play(front ? "Get Up Front" : "Get Up Back");
}

float HumanoidRagdoll::BlendWeight(double t) const {
  const double since = t - ragdollingEndTime - advancedSettings.ragdollGetUpTime;
  const float blend = advancedSettings.ragdollBlendTime;
  // A blend time of 0 (or a bad one) snaps to the animation once the get-up time is over.
  if (!(blend > 0)) return since > 0 ? 0.0f : 1.0f;
  return std::clamp(static_cast<float>(1.0 - since / blend), 0.0f, 1.0f);
}

bool HumanoidRagdoll::BelongsToCharacter(const engine::GameObject& o) const {
  engine::GameObject* root = ragdollObject.Get();
  HumanoidCore* core = humanoidCore.Get();
  const engine::Transform& t = o.transform();
  return (root && (&o == root || t.IsChildOf(root->transform()))) ||
         (core && t.IsChildOf(core->transform()));
}

void HumanoidRagdoll::AlignRoot() {
  engine::GameObject* rootObject = ragdollObject.Get();
  engine::Animator* a = anim.Get();
  if (!rootObject || !a) return;
  engine::Transform& root = rootObject->transform();
  engine::Transform* hips = a->GetBoneTransform(HumanBodyBones::Hips);
  engine::Transform* head = a->GetBoneTransform(HumanBodyBones::Head);
  if (!hips) return;

  // Turn first, then shift: turning about the root would carry the hips off again.
  if (head) {
    bool feet = false;
    const Vec3 animated = Flat(head->position() - FeetMidpoint(feet));
    const Vec3 fallen = Flat(ragdolledHeadPosition - ragdolledFeetPosition);
    if (!(animated == Vec3{}) && !(fallen == Vec3{})) {
      // Both lie flat, so the turn is about world up (from-to would flip at 180 degrees).
      const float angle =
          std::atan2(Dot(Cross(animated, fallen), Vec3::Up()), Dot(animated, fallen)) *
          engine::kRad2Deg;
      root.SetRotation(Quat::AngleAxis(angle, Vec3::Up()) * root.rotation());
    }
  }
  Vec3 shift = ragdolledHipPosition - hips->position();
  Vec3 p = root.position() + Vec3{shift.x, 0, shift.z};
  // The root stands on the highest surface under the fallen hips that is not the character.
  std::vector<engine::RaycastHit> hits;
  const Vec3 from{p.x, std::max(p.y, ragdolledHipPosition.y) + 0.1f, p.z};
  engine::Physics(world()).RaycastAll(from, -Vec3::Up(), hits, engine::kUnlimitedDistance,
                                      engine::kDefaultRaycastLayers,
                                      engine::QueryTriggerInteraction::Ignore);
  for (const engine::RaycastHit& h : hits) {
    engine::GameObject* o = h.gameObject();
    if (o && !BelongsToCharacter(*o)) {
      p.y = h.point.y;
      break;  // nearest first: the highest
    }
  }
  root.SetPosition(p);
}

void HumanoidRagdoll::BlendBones(float b) {
  engine::GameObject* root = ragdollObject.Get();
  engine::Animator* a = anim.Get();
  engine::Transform* hips = a ? a->GetBoneTransform(HumanBodyBones::Hips) : nullptr;
  // Read the whole animated pose before writing: a parent's write moves its children.
  animatedPositions_.resize(bodyParts.size());
  animatedRotations_.resize(bodyParts.size());
  for (size_t i = 0; i < bodyParts.size(); ++i)
    if (engine::GameObject* o = bodyParts[i].transform.Get()) {
      animatedPositions_[i] = o->transform().position();
      animatedRotations_[i] = o->transform().rotation();
    }
  for (size_t i = 0; i < bodyParts.size(); ++i) {
    engine::GameObject* o = bodyParts[i].transform.Get();
    if (!o || o == root) continue;
    engine::Transform& t = o->transform();
    const BodyPart& part = bodyParts[i];
    if (&t == hips)
      t.SetPosition(animatedPositions_[i] + (part.storedPosition - animatedPositions_[i]) * b);
    t.SetRotation(Nlerp(animatedRotations_[i], part.storedRotation, b));
  }
}

void HumanoidRagdoll::LateUpdate() {
  if (!initialized_) Init(true);  // every Start of the frame has run by now
  if (state != RagdollState::BlendToAnim) return;
  const double t = world().time().time;
  if (t <= ragdollingEndTime + advancedSettings.ragdollGetUpTime) AlignRoot();
  const float b = BlendWeight(t);
  if (b > 0) BlendBones(b);
  if (HumanoidCore* core = humanoidCore.Get())
    if (engine::Rigidbody* body = core->rb.Get()) {
      body->SetVelocity({});
      body->SetIsKinematic(false);
      body->SetUseGravity(true);
    }
  if (b <= 0) state = RagdollState::Animated;
}

// ---------------------------------------------------------------- building the bones

namespace {

enum class Shape { Box, Sphere, CapsuleX, CapsuleY };
enum class JointKind { None, Cone, Hinge };

struct BoneSpec {
  HumanBodyBones bone;
  Shape shape;
  Vec3 center;      // bone local, for a 1.8 m figure
  Vec3 size;        // box size; x is the radius and y the height of spheres and capsules
  float massShare;  // of the whole body
  JointKind joint;
  Vec3 axis;  // twist axis of a cone, turning axis of a hinge
  Vec3 swingAxis;
  float low, high;  // twist range of a cone, angle range of a hinge (degrees)
  float swing1, swing2;
};

using B = HumanBodyBones;
constexpr float L = -1, R = 1;  // sides, along x

// Elbows turn about up and knees about right; a hinge's range is the child's turn relative to
// its parent, so these bend forearms forward and shins back.
// clang-format off
constexpr BoneSpec kBones[] = {
    // bone              shape             centre              size                mass   joint             axis        swing axis  range      swing
    {B::Hips,          Shape::Box,      {0, 0.02f, 0},      {0.30f, 0.20f, 0.20f}, 0.15f,  JointKind::None,  {},         {},         0, 0,      0, 0},
    {B::Spine,         Shape::Box,      {0, 0.21f, 0},      {0.32f, 0.40f, 0.20f}, 0.25f,  JointKind::Cone,  {0, 1, 0},  {1, 0, 0},  -15, 15,   25, 15},
    {B::Head,          Shape::Sphere,   {0, 0.10f, 0},      {0.11f, 0, 0},         0.08f,  JointKind::Cone,  {0, 1, 0},  {1, 0, 0},  -40, 40,   30, 30},
    {B::LeftUpperArm,  Shape::CapsuleX, {L * 0.14f, 0, 0},  {0.05f, 0.28f, 0},     0.035f, JointKind::Cone,  {L, 0, 0},  {0, 0, 1},  -60, 40,   80, 60},
    {B::LeftLowerArm,  Shape::CapsuleX, {L * 0.17f, 0, 0},  {0.045f, 0.34f, 0},    0.03f,  JointKind::Hinge, {0, 1, 0},  {},         -5, 140,   0, 0},
    {B::RightUpperArm, Shape::CapsuleX, {R * 0.14f, 0, 0},  {0.05f, 0.28f, 0},     0.035f, JointKind::Cone,  {R, 0, 0},  {0, 0, 1},  -60, 40,   80, 60},
    {B::RightLowerArm, Shape::CapsuleX, {R * 0.17f, 0, 0},  {0.045f, 0.34f, 0},    0.03f,  JointKind::Hinge, {0, 1, 0},  {},         -140, 5,   0, 0},
    {B::LeftUpperLeg,  Shape::CapsuleY, {0, -0.21f, 0},     {0.075f, 0.42f, 0},    0.10f,  JointKind::Cone,  {0, -1, 0}, {1, 0, 0},  -20, 20,   70, 30},
    {B::LeftLowerLeg,  Shape::CapsuleY, {0, -0.23f, 0},     {0.06f, 0.50f, 0},     0.07f,  JointKind::Hinge, {1, 0, 0},  {},         -3, 130,   0, 0},
    {B::RightUpperLeg, Shape::CapsuleY, {0, -0.21f, 0},     {0.075f, 0.42f, 0},    0.10f,  JointKind::Cone,  {0, -1, 0}, {1, 0, 0},  -20, 20,   70, 30},
    {B::RightLowerLeg, Shape::CapsuleY, {0, -0.23f, 0},     {0.06f, 0.50f, 0},     0.07f,  JointKind::Hinge, {1, 0, 0},  {},         -3, 130,   0, 0},
};
// clang-format on

// The bone of the table each bone hangs from.
HumanBodyBones JointParent(HumanBodyBones b) {
  switch (b) {
    case B::Spine:
    case B::LeftUpperLeg:
    case B::RightUpperLeg:
      return B::Hips;
    case B::Head:
    case B::LeftUpperArm:
    case B::RightUpperArm:
      return B::Spine;
    case B::LeftLowerArm:
      return B::LeftUpperArm;
    case B::RightLowerArm:
      return B::RightUpperArm;
    case B::LeftLowerLeg:
      return B::LeftUpperLeg;
    case B::RightLowerLeg:
      return B::RightUpperLeg;
    default:
      return B::LastBone;
  }
}

}  // namespace

std::vector<engine::Rigidbody*> AddRagdollBones(engine::Animator& animator, RagdollBonesDef def) {
  engine::GameObject& owner = animator.gameObject();
  if (!(std::isfinite(def.mass) && def.mass > 0)) {
    engine::LogWarning("Ragdoll bones on '" + owner.name() + "': mass must be above 0; using 70");
    def.mass = 70;
  }
  if (def.layer < 0 || def.layer >= engine::kLayerCount) {
    engine::LogWarning("Ragdoll bones on '" + owner.name() + "': layer " +
                       std::to_string(def.layer) + " does not exist; using \"Humanoid\"");
    def.layer = engine::layers::Humanoid;
  }
  const float s = animator.avatar() ? animator.avatar()->scale() : 1.0f;
  engine::Rigidbody* made[engine::kHumanBoneCount] = {};
  std::vector<engine::Rigidbody*> out;
  for (const BoneSpec& spec : kBones) {
    engine::Transform* t = animator.GetBoneTransform(spec.bone);
    const std::string boneName(engine::HumanBoneName(spec.bone));
    if (!t) {
      engine::LogWarning("Ragdoll bones on '" + owner.name() + "': the skeleton has no bone '" +
                         boneName + "'; it is left out of the ragdoll");
      continue;
    }
    if (spec.bone != B::Hips && out.empty()) continue;  // no hips, no ragdoll: said below
    engine::GameObject& o = t->gameObject();
    if (o.GetComponent<engine::Rigidbody>()) {
      engine::LogWarning("Ragdoll bones on '" + owner.name() + "': bone '" + boneName +
                         "' already has a Rigidbody; kept as it is");
      continue;
    }
    o.SetLayer(def.layer);
    o.SetTag("Bone");
    auto* rb = o.AddComponent<engine::Rigidbody>();
    rb->SetMass(def.mass * spec.massShare);
    rb->SetIsKinematic(true);
    rb->SetDrag(0.05f);
    rb->SetAngularDrag(0.5f);
    switch (spec.shape) {
      case Shape::Box: {
        auto* c = o.AddComponent<engine::BoxCollider>();
        c->SetCenter(spec.center * s);
        c->SetSize(spec.size * s);
        break;
      }
      case Shape::Sphere: {
        auto* c = o.AddComponent<engine::SphereCollider>();
        c->SetCenter(spec.center * s);
        c->SetRadius(spec.size.x * s);
        break;
      }
      case Shape::CapsuleX:
      case Shape::CapsuleY: {
        auto* c = o.AddComponent<engine::CapsuleCollider>();
        c->SetCenter(spec.center * s);
        c->SetRadius(spec.size.x * s);
        c->SetHeight(spec.size.y * s);
        c->SetDirection(spec.shape == Shape::CapsuleX ? 0 : 1);
        break;
      }
    }
    made[engine::BoneIndex(spec.bone)] = rb;
    out.push_back(rb);
    if (spec.joint == JointKind::None) continue;
    // A missing bone in between: join the nearest one above that has a body.
    HumanBodyBones up = JointParent(spec.bone);
    while (up != B::LastBone && !made[engine::BoneIndex(up)])
      up = JointParent(up);
    engine::Rigidbody* parent = up == B::LastBone ? made[0] : made[engine::BoneIndex(up)];
    if (spec.joint == JointKind::Hinge) {
      auto* j = o.AddComponent<engine::HingeJoint>();
      j->SetAxis(spec.axis);
      j->SetUseLimits(true);
      j->SetLimits(spec.low, spec.high);
      j->SetConnectedBody(parent);
    } else {
      auto* j = o.AddComponent<engine::CharacterJoint>();
      j->SetAxis(spec.axis);
      j->SetSwingAxis(spec.swingAxis);
      j->SetTwistLimits(spec.low, spec.high);
      j->SetSwingLimits(spec.swing1, spec.swing2);
      j->SetConnectedBody(parent);
    }
  }
  if (out.empty())
    engine::LogWarning("Ragdoll bones on '" + owner.name() + "': no hips bone; no ragdoll built");
  return out;
}

}  // namespace Zerezevo_Zezezo::Player
