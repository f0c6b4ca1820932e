/*
 * Assembles a whole character in code and gives layouts and prefabs the same pieces by name. The
 * code path makes a root for the logic and a child body for the animator, skeleton and capsule,
 * then hands the core its references and adds the optional ragdoll, health and strikers. Each
 * stage uses what the one before it made: the skeleton comes before the bone lookups, and the core
 * before the companions that point to it. The registered factories reach the same body and bone
 * helpers from JSON entries, which therefore depend on the order of their entries.
 */
#include "humanoid/player/HumanoidFactory.h"

#include <engine/anim.h>
#include <engine/log.h>
#include <engine/physics.h>
#include <engine/prefab.h>

#include <cmath>
#include <string>

#include "humanoid/camera/CameraCore.h"
#include "humanoid/core/Helpers.h"
#include "humanoid/npc/NpcBehaviour.h"
#include "humanoid/player/ThirdPersonControls.h"

namespace Zerezevo_Zezezo::Player {

// Works on its own copy of the def, so corrections never reach the caller. Height and radius are
// replaced together because the test relates them: height 1.0 with radius 0.6 would need at least
// 1.2, so both become 1.8 and 0.3. Mass is judged separately and leaves the sizes alone.
void AddHumanoidBody(engine::GameObject& body, HumanoidBodyDef def) {
  const HumanoidBodyDef fallback;
  const bool sized = std::isfinite(def.height) && std::isfinite(def.radius) && def.height >= 0.5f &&
                     def.radius > 0 && def.height >= 2 * def.radius;
  if (!sized) {
    engine::LogWarning("HumanoidBody on '" + body.name() +
                       "': height and radius make no upright capsule; using 1.8 and 0.3");
    def.height = fallback.height;
    def.radius = fallback.radius;
  }
  if (!(std::isfinite(def.mass) && def.mass > 0)) {
    engine::LogWarning("HumanoidBody on '" + body.name() + "': mass must be above 0; using 70");
    def.mass = fallback.mass;
  }
  auto* rb = body.AddComponent<engine::Rigidbody>();
  rb->SetMass(def.mass);
  rb->SetFreezeRotation(true);
  auto* capsule = body.AddComponent<engine::CapsuleCollider>();
  capsule->SetRadius(def.radius);
  capsule->SetHeight(def.height);
  // The centre sits half the height above the origin: a height of 1.8 puts it at 0.9, so the
  // capsule runs from 0 to 1.8.
  capsule->SetCenter({0, def.height * 0.5f, 0});
  capsule->SetMaterial(engine::PhysicMaterial{});
}

// Optional parts that are switched off stay null in the result. The core is added only after the
// body, animator and helper objects exist, and its fields are filled in here rather than left for
// a later search.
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
  // Checked here as well as in AddHumanoidBody, because the avatar, the skeleton and both helper
  // objects are sized from it. NaN fails the comparison and infinity the finite test, so either
  // gives 1.8.
  const float height = def.height > 0.5f && std::isfinite(def.height) ? def.height : 1.8f;

  auto* animator = parts.body->AddComponent<engine::Animator>();
  auto avatar = engine::Avatar::Humanoid(height);
  animator->SetAvatar(avatar);
  engine::BuildHumanoidSkeleton(*parts.body, *avatar);
  animator->SetRuntimeAnimatorController(engine::AnimatorController::Load(def.controller));

  AddHumanoidBody(*parts.body, {height, def.radius, def.mass});
  auto* ik = parts.body->AddComponent<IKControl>();

  engine::GameObject* aimHelper = world.CreateObject("AimHelper", parts.body);
  // Both helpers scale with the body: at height 1.8 the aim helper sits about 1.40 up and the
  // camera target about 1.49.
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
  // A bone the animator cannot supply leaves its reference unset instead of being dereferenced.
  if (engine::Transform* spine = animator->GetBoneTransform(engine::HumanBodyBones::Spine))
    core->aimHelperSpine = &spine->gameObject();
  if (engine::Transform* head = animator->GetBoneTransform(engine::HumanBodyBones::Head))
    ik->head = &head->gameObject();
  // Starts from the body's rotation with the yaw already applied, so it agrees with the facing the
  // def asked for.
  core->rotationAux = parts.body->transform().rotation();
  parts.core = core;

  if (def.withRagdoll) {
    // Only the mass comes from the character's def; the other bone settings keep their defaults.
    RagdollBonesDef bones;
    bones.mass = def.mass;
    for (engine::Rigidbody* bone : AddRagdollBones(*animator, bones))
      core->boneRb.emplace_back(bone);
    core->hipsParent = parts.body;
    parts.ragdoll = parts.root->AddComponent<HumanoidRagdoll>();
    parts.ragdoll->humanoidCore = core;
    core->humanoidRagdoll = parts.ragdoll;
  }
  if (def.withHealth) {
    parts.health = parts.root->AddComponent<HumanoidHealth>();
    parts.health->humanoidCore = core;
  }
  // After the bones, so the fists are kept off them.
  if (def.withStrikers && def.type == HumanoidCore::Type::Player) {
    parts.strikers = parts.root->AddComponent<HumanoidStrikers>();
    parts.strikers->humanoidCore = core;
    parts.strikers->Build();
  }
  return parts;
}

engine::GameObject* BuildHumanoid(engine::World& world, const HumanoidDef& def) {
  return BuildHumanoidParts(world, def).root;
}

// Most names map straight to a component class. The two factories stand for setup that is more
// than one component, and report failure by returning false with the reason in err.
void RegisterComponentTypes() {
  using engine::ComponentTypes;
  ComponentTypes::Register<HumanoidCore>("HumanoidCore");
  ComponentTypes::Register<HumanoidInventory>("HumanoidInventory");
  ComponentTypes::Register<IKControl>("IKControl");
  ComponentTypes::Register<TransformPathMaker>("TransformPathMaker");
  ComponentTypes::Register<HumanoidRagdoll>("HumanoidRagdoll");
  ComponentTypes::Register<HumanoidHealth>("HumanoidHealth");
  ComponentTypes::Register<HumanoidStrikers>("HumanoidStrikers");
  ComponentTypes::Register<ThirdPersonControls>("ThirdPersonControls");
  ComponentTypes::Register<Camera::CameraCore>("CameraCore");
  RegisterInventoryComponentTypes();
  Npc::RegisterNpcComponentTypes();
  ComponentTypes::RegisterFactory(
      "HumanoidBody", [](engine::GameObject& o, const engine::json::Json& entry, std::string& err) {
        HumanoidBodyDef def;
        if (auto r = engine::json::FromJsonInPlace(entry, def); !r) {
          err = r.error;
          return false;
        }
        AddHumanoidBody(o, def);
        return true;
      });
  // The ragdoll's bones on the skeleton of the entry's object, made now so the core and the
  // ragdoll find them when they start.
  ComponentTypes::RegisterFactory(
      "HumanoidRagdollBones",
      [](engine::GameObject& o, const engine::json::Json& entry, std::string& err) {
        RagdollBonesDef def;
        if (auto r = engine::json::FromJsonInPlace(entry, def); !r) {
          err = r.error;
          return false;
        }
        // The animator has to be on the object already, so its entry must precede this one.
        auto* animator = o.GetComponent<engine::Animator>();
        if (!animator) {
          err = "needs an Animator entry before it";
          return false;
        }
        // The ragdoll bodies go on the skeleton's bones, so a skeleton the animator is still
        // flagged to build is made before they are added.
        if (animator->buildSkeleton) engine::BuildHumanoidSkeleton(o, *animator->avatar());
        AddRagdollBones(*animator, def);
        return true;
      });
}

}  // namespace Zerezevo_Zezezo::Player
