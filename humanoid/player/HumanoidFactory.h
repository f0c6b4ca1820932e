#pragma once
// Builds a character body: the root with the core and its companions, the animator's object
// with the skeleton, rigid body and capsule.
#include <engine/math.h>
#include <engine/object.h>
#include <engine/physics_layers.h>
#include <engine/world.h>

#include <string>

#include "humanoid/player/HumanoidCore.h"
#include "humanoid/player/HumanoidHealth.h"
#include "humanoid/player/HumanoidRagdoll.h"
#include "humanoid/player/HumanoidStrikers.h"

namespace Zerezevo_Zezezo::Player {

struct HumanoidDef {
  std::string name = "Player";
  engine::Vec3 position{};
  float yawDegrees = 0;
  HumanoidCore::Type type = HumanoidCore::Type::Player;
  float height = 1.8f;  // metres, top of the head
  float radius = 0.3f;  // capsule radius, metres
  float mass = 70;      // kg
  std::string controller = "Humanoid";
  int layer = engine::layers::Player;
  uint32_t groundLayers = 1u << engine::layers::Ground;
  // Every character of the game carries both; code that stands in its own (a test's stand-in
  // health) turns them off.
  bool withRagdoll = true;  // bone bodies and joints on the skeleton, and a HumanoidRagdoll
  bool withHealth = true;   // a HumanoidHealth on the root
  // The player's fists and feet ("PunchCollider" triggers, on while attacking); an NPC has none.
  bool withStrikers = true;
};

/// The parts of a built character; the world owns them all.
struct HumanoidParts {
  engine::GameObject* root = nullptr;  // carries HumanoidCore and HumanoidInventory
  engine::GameObject* body = nullptr;  // the animator's object: Rigidbody, CapsuleCollider
  HumanoidCore* core = nullptr;
  HumanoidRagdoll* ragdoll = nullptr;         // with HumanoidDef::withRagdoll
  HumanoidHealth* health = nullptr;           // with HumanoidDef::withHealth
  HumanoidStrikers* strikers = nullptr;       // a player with HumanoidDef::withStrikers
  engine::Transform* cameraTarget = nullptr;  // what a follow camera tracks
};

/// The physical body of a character: a rigid body that does not tip over and an upright capsule
/// standing on the object's origin.
struct HumanoidBodyDef {
  float height = 1.8f;  // metres, top of the head
  float radius = 0.3f;  // metres
  float mass = 70;      // kg
  template <class V>
  void Fields(V& v) {
    v("height", height);
    v("radius", radius);
    v("mass", mass);
  }
};

/// Adds the rigid body and the capsule to `body`. Sizes that make no capsule (not finite, a
/// height under 0.5 or under twice the radius, a mass of 0 or less) fall back to the defaults
/// with a warning.
void AddHumanoidBody(engine::GameObject& body, HumanoidBodyDef def);

/// Creates the character in the world's active scene and wires the core's references. The
/// physics of the world is made when missing; the animation system attaches with the animator.
HumanoidParts BuildHumanoidParts(engine::World& world, const HumanoidDef& def);
engine::GameObject* BuildHumanoid(engine::World& world, const HumanoidDef& def);

/// Makes the character components available to scene layouts and prefabs by class name, and
/// "HumanoidBody" (a HumanoidBodyDef entry) for the rigid body and capsule of a body object.
void RegisterComponentTypes();

}  // namespace Zerezevo_Zezezo::Player
