/*
 * Builds four trigger boxes on the hand and foot bones and switches them together with the core's
 * attack state. Start builds them if none exist yet, and LateUpdate then compares Striking with
 * the last state each frame. Set passes a change on to the boxes, and on_ remembers that state so
 * an unchanged frame touches no collider.
 */
#include "humanoid/player/HumanoidStrikers.h"

#include <engine/log.h>
#include <engine/physics.h>
#include <engine/world.h>

#include <vector>

#include "humanoid/player/HumanoidCore.h"

namespace Zerezevo_Zezezo::Player {

namespace {

struct StrikerShape {
  engine::HumanBodyBones bone;
  engine::Vec3 size;    // metres
  engine::Vec3 centre;  // from the bone, in its axes
};

// A fist just past the hand bone, a foot box along the sole.
constexpr std::array<StrikerShape, 4> kShapes{{
    {engine::HumanBodyBones::RightHand, {0.14f, 0.14f, 0.14f}, {0, -0.06f, 0}},
    {engine::HumanBodyBones::LeftHand, {0.14f, 0.14f, 0.14f}, {0, -0.06f, 0}},
    {engine::HumanBodyBones::RightFoot, {0.12f, 0.12f, 0.26f}, {0, -0.04f, 0.06f}},
    {engine::HumanBodyBones::LeftFoot, {0.12f, 0.12f, 0.26f}, {0, -0.04f, 0.06f}},
}};

}  // namespace

void HumanoidStrikers::Build() {
  HumanoidCore* core = humanoidCore.Get();
  if (!core) core = GetComponent<HumanoidCore>();
  engine::Animator* animator = core ? core->playerAnimator.Get() : nullptr;
  if (!animator) {
    engine::LogWarning("HumanoidStrikers on '" + gameObject().name() +
                       "': no HumanoidCore with an animator; the body has no striking colliders");
    return;
  }
  humanoidCore = core;
  const int layer = animator->gameObject().layer();
  for (size_t i = 0; i < kShapes.size(); ++i) {
    // A striker that still exists is kept, so a repeated call fills in just the missing ones.
    if (strikers[i]) continue;
    engine::Transform* bone = animator->GetBoneTransform(kShapes[i].bone);
    if (!bone) {
      engine::LogWarning("HumanoidStrikers on '" + gameObject().name() + "': no bone for " +
                         kNames[i] + "; that striker is left out");
      continue;
    }
    engine::GameObject* o = world().CreateObject(kNames[i], &bone->gameObject());
    o->SetTag(kTag);
    o->SetLayer(layer);
    auto* box = o->AddComponent<engine::BoxCollider>();
    box->SetIsTrigger(true);
    box->SetSize(kShapes[i].size);
    box->SetCenter(kShapes[i].centre);
    // Starts off, so a box made in the middle of a frame cannot strike before Set allows it.
    box->SetEnabled(false);
    strikers[i] = box;
  }
  // The body's own capsule and bones would otherwise meet its fists at every swing.
  std::vector<engine::Collider*> own;
  // Gathered after the boxes are made, so the list can hold the strikers too; the c != s test
  // keeps a box from being paired with itself.
  gameObject().GetComponentsInChildren<engine::Collider>(own, true);
  engine::PhysicsWorld& physics = engine::Physics(world());
  for (const auto& h : strikers)
    if (engine::BoxCollider* s = h.Get())
      for (engine::Collider* c : own)
        if (c != s) physics.IgnoreCollision(*s, *c);
  // Set returns early when the state is unchanged. Claiming "on" first forces the pass through, so
  // a kept box that was enabled goes off as well.
  on_ = true;
  Set(false);
}

// BlendToAnim also fails the last test, so a body getting up strikes nothing until its blend has
// ended.
bool HumanoidStrikers::Striking() const {
  const HumanoidCore* core = humanoidCore.Get();
  return core && core->isAttacking && core->humanoidStatus != HumanoidCore::Status::Dead &&
         core->ragdollState() == HumanoidRagdoll::RagdollState::Animated;
}

void HumanoidStrikers::Start() {
  bool any = false;
  for (const auto& h : strikers)
    any = any || static_cast<bool>(h);
  if (!any) Build();
  Set(Striking());
}

void HumanoidStrikers::LateUpdate() {
  Set(Striking());
}

void HumanoidStrikers::Set(bool on) {
  if (on == on_) return;
  on_ = on;
  for (const auto& h : strikers)
    if (engine::BoxCollider* c = h.Get()) c->SetEnabled(on);
}

}  // namespace Zerezevo_Zezezo::Player
