/*
 * Builds a walled test scene from box colliders on the Ground layer and registers the builder
 * under the scene's name. Input and physics are seen to first, then the obstacles are placed, then
 * a default player is built, and the camera and controls are wired to its parts.
 */
#include "humanoid/player/TestYard.h"

#include <engine/input.h>
#include <engine/physics.h>

#include <memory>
#include <string>

#include "humanoid/camera/CameraCore.h"
#include "humanoid/player/HumanoidFactory.h"
#include "humanoid/player/ThirdPersonControls.h"

namespace Zerezevo_Zezezo::Player {
namespace {

/// Owns the world's input system when the app made none; kept across scene loads and taken
/// down with its object while the world is still alive.
class InputHost : public engine::Component {
 public:
  std::unique_ptr<engine::InputSystem> input;
};

void EnsureInput(engine::World& world) {
  if (engine::InputSystem::Of(world)) return;
  engine::GameObject* host = world.CreateObject("Input");
  host->AddComponent<InputHost>()->input = std::make_unique<engine::InputSystem>(world);
  world.DontDestroyOnLoad(host);
}

void Box(engine::World& w, const std::string& name, engine::Vec3 centre, engine::Vec3 size,
         engine::Vec3 euler = {}) {
  engine::GameObject* o = w.CreateObject(name);
  o->SetLayer(engine::layers::Ground);
  o->transform().SetPositionAndRotation(centre, engine::Quat::Euler(euler));
  o->AddComponent<engine::BoxCollider>()->SetSize(size);
}

void BuildYard(engine::World& w, const engine::Scene&) {
  EnsureInput(w);
  engine::Physics(w);
  // Top at height 0, edges at 20 m. The walls are centred at 20.5 and 1 m thick, so their inner
  // faces meet those edges.
  Box(w, "Ground", {0, -0.5f, 0}, {40, 1, 40});
  Box(w, "WallNorth", {0, 1.5f, 20.5f}, {42, 3, 1});
  Box(w, "WallSouth", {0, 1.5f, -20.5f}, {42, 3, 1});
  Box(w, "WallEast", {20.5f, 1.5f, 0}, {1, 3, 42});
  Box(w, "WallWest", {-20.5f, 1.5f, 0}, {1, 3, 42});
  // Tilted 12 degrees, the 6 m length spans about 1.25 m of height; centred at 0.6, its low end
  // comes down to about floor level.
  Box(w, "Ramp", {8, 0.6f, 6}, {4, 0.2f, 6}, {-12, 0, 0});
  Box(w, "Step", {-8, 0.15f, 6}, {4, 0.3f, 2});
  // Built by hand because Box returns nothing to set the tag on. Its top is at 1.4 m, its near
  // face at z 11.
  engine::GameObject* ledge = w.CreateObject("Ledge");
  ledge->SetLayer(engine::layers::Ground);
  ledge->SetTag("Climbable");
  ledge->transform().SetPosition({0, 0.7f, 12});
  ledge->AddComponent<engine::BoxCollider>()->SetSize({6, 1.4f, 2});

  HumanoidDef def;
  HumanoidParts player = BuildHumanoidParts(w, def);
  Camera::CameraCore* rig = Camera::BuildCameraRig(w, 1u << engine::layers::Ground);
  rig->useTargetOffset = true;
  rig->SetTarget(player.cameraTarget);
  engine::GameObject* controlsObject = w.CreateObject("PlayerControls");
  auto* controls = controlsObject->AddComponent<ThirdPersonControls>();
  controls->controls = GameplayControls::Pc;
  controls->humanoidCore = player.core;
}

}  // namespace

void RegisterHumanoidTestScene(engine::World& world) {
  world.RegisterScene(kHumanoidTestYard, BuildYard);
}

}  // namespace Zerezevo_Zezezo::Player
