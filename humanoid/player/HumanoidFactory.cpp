#include "humanoid/player/HumanoidFactory.h"

#include <engine/anim.h>
#include <engine/physics.h>

#include <cmath>

#include "humanoid/core/Helpers.h"

namespace Zerezevo_Zezezo::Player {

HumanoidParts BuildHumanoidParts(engine::World& world, const HumanoidDef& def) {
  engine::Physics(world);
  HumanoidParts parts;
  parts.root = world.CreateObject(def.name);
  parts.root->transform().SetPosition(def.position.IsFinite() ? def.position : engine::Vec3{});
  parts.root->AddComponent<Core::Helpers::HumanoidController>();
  auto* inventory = parts.root->AddComponent<HumanoidInventory>();

  parts.body = world.CreateObject("Body", parts.root);
  parts.body->SetLayer(def.layer);
  const float yaw = std::isfinite(def.yawDegrees) ? def.yawDegrees : 0.0f;
  parts.body->transform().SetRotation(engine::Quat::Euler(0, yaw, 0));
  const float height = def.height > 0.5f && std::isfinite(def.height) ? def.height : 1.8f;

  auto* animator = parts.body->AddComponent<engine::Animator>();
  auto avatar = engine::Avatar::Humanoid(height);
  animator->SetAvatar(avatar);
  engine::BuildHumanoidSkeleton(*parts.body, *avatar);
  animator->SetRuntimeAnimatorController(engine::AnimatorController::Load(def.controller));

  auto* rb = parts.body->AddComponent<engine::Rigidbody>();
  rb->SetMass(def.mass);
  rb->SetFreezeRotation(true);
  auto* capsule = parts.body->AddComponent<engine::CapsuleCollider>();
  capsule->SetRadius(def.radius);
  capsule->SetHeight(height);
  capsule->SetCenter({0, height * 0.5f, 0});
  capsule->SetMaterial(engine::PhysicMaterial{});
  auto* ik = parts.body->AddComponent<IKControl>();

  engine::GameObject* aimHelper = world.CreateObject("AimHelper", parts.body);
  aimHelper->transform().SetLocalPosition({0, height * 0.78f, 0});
  engine::GameObject* cameraTarget = world.CreateObject("CameraTarget", parts.body);
  cameraTarget->transform().SetLocalPosition({0, height * 0.83f, 0});
  parts.cameraTarget = &cameraTarget->transform();

  auto* core = parts.root->AddComponent<HumanoidCore>();
  core->humanoidType = def.type;
  core->groundLayers = def.groundLayers;
  core->detectableLayers = def.groundLayers | (1u << engine::layers::Water);
  core->upwardsSensorLayerMask = engine::kDefaultRaycastLayers;
  core->playerAnimator = animator;
  core->humanoidInventory = inventory;
  core->ikControl = ik;
  core->transformToRotate = parts.body;
  core->aimHelper = aimHelper;
  if (engine::Transform* spine = animator->GetBoneTransform(engine::HumanBodyBones::Spine))
    core->aimHelperSpine = &spine->gameObject();
  if (engine::Transform* head = animator->GetBoneTransform(engine::HumanBodyBones::Head))
    ik->head = &head->gameObject();
  core->rotationAux = parts.body->transform().rotation();
  parts.core = core;
  return parts;
}

engine::GameObject* BuildHumanoid(engine::World& world, const HumanoidDef& def) {
  return BuildHumanoidParts(world, def).root;
}

}  // namespace Zerezevo_Zezezo::Player
