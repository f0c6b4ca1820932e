/*
 * Builds a playable swimming scene in code and hands its builder to the world under the scene's
 * name. The builder first sees to the world's services, then lays the floor around an opening,
 * loads the water prefab and puts the player in the opening. Camera and controls come last because
 * they are wired to parts of that player.
 */
#include "humanoid/player/SwimPool.h"

#include <engine/audio.h>
#include <engine/input.h>
#include <engine/log.h>
#include <engine/physics.h>
#include <engine/prefab.h>

#include <memory>
#include <string>

#include "humanoid/camera/CameraCore.h"
#include "humanoid/player/AnimationListener.h"
#include "humanoid/player/DisplayComponents.h"
#include "humanoid/player/HumanoidEmotes.h"
#include "humanoid/player/HumanoidFactory.h"
#include "humanoid/player/HumanoidFootsteps.h"
#include "humanoid/player/HumanoidSwim.h"
#include "humanoid/player/ThirdPersonControls.h"

namespace Zerezevo_Zezezo::Player {
namespace {

/// Owns the world's input system when the app made none, as the test yard's does.
class PoolInputHost : public engine::Component {
 public:
  std::unique_ptr<engine::InputSystem> input;
};

// Does nothing when the world already has an input system, so rebuilding the scene adds no second
// one. The host object survives scene loads, and the input system it owns survives with it.
void EnsureInput(engine::World& world) {
  if (engine::InputSystem::Of(world)) return;
  engine::GameObject* host = world.CreateObject("Input");
  host->AddComponent<PoolInputHost>()->input = std::make_unique<engine::InputSystem>(world);
  world.DontDestroyOnLoad(host);
}

void Slab(engine::World& w, const std::string& name, engine::Vec3 centre, engine::Vec3 size) {
  engine::GameObject* o = w.CreateObject(name);
  o->SetLayer(engine::layers::Ground);
  o->transform().SetPosition(centre);
  o->AddComponent<engine::BoxCollider>()->SetSize(size);
}

void BuildPool(engine::World& w, const engine::Scene&) {
  EnsureInput(w);
  engine::Physics(w);
  RegisterDisplayComponentTypes();

  // The yard's floor leaves the drain's 8.6 x 6.6 m opening free.
  const float hx = 4.3f, hz = 3.3f, edge = 20;
  // Each slab is 1 m thick and centred at -0.5, so its top lies at height 0. North runs from z 3.3
  // to 20: centre 11.65, depth 16.7. East and west are only 6.6 m deep, filling the rows beside
  // the opening without overlapping the other two.
  Slab(w, "GroundNorth", {0, -0.5f, (hz + edge) / 2}, {2 * edge, 1, edge - hz});
  Slab(w, "GroundSouth", {0, -0.5f, -(hz + edge) / 2}, {2 * edge, 1, edge - hz});
  Slab(w, "GroundEast", {(hx + edge) / 2, -0.5f, 0}, {edge - hx, 1, 2 * hz});
  Slab(w, "GroundWest", {-(hx + edge) / 2, -0.5f, 0}, {edge - hx, 1, 2 * hz});
  Slab(w, "WallNorth", {0, 1.5f, 20.5f}, {42, 3, 1});
  Slab(w, "WallEast", {20.5f, 1.5f, 0}, {1, 3, 42});
  if (!engine::InstantiateResource(w, kWaterAreaPrefab))
    engine::LogError("HumanoidSwimPool: the water area prefab did not load");

  HumanoidDef def;
  // Inside the opening in x and z, and below the floor's top at 0.
  def.position = {-1.5f, -1.6f, 0.5f};
  def.yawDegrees = 60;
  HumanoidParts player = BuildHumanoidParts(w, def);
  HumanoidCore* core = player.core;
  auto* audio = player.body->AddComponent<engine::AudioSource>();
  core->audioSource = audio;
  auto* swim = player.root->AddComponent<HumanoidSwim>();
  // The chest rides at the surface; the feet stay deep enough to keep swimming.
  swim->floatHeight = 1;
  swim->bounceDamp = 0.5f;
  swim->buoyancyCentreOffset = {0, 1.35f, 0};
  player.root->AddComponent<HumanoidFootsteps>();
  auto* emotes = player.root->AddComponent<HumanoidEmotes>();
  emotes->animationList = {{0, "Emote Talk", 2.0f}, {1, "Emote Scan", 1.0f}};
  player.body->AddComponent<AnimationListener>();

  Camera::CameraCore* rig = Camera::BuildCameraRig(w, 1u << engine::layers::Ground);
  rig->useTargetOffset = true;
  rig->SetTarget(player.cameraTarget);
  engine::GameObject* controlsObject = w.CreateObject("PlayerControls");
  auto* controls = controlsObject->AddComponent<ThirdPersonControls>();
  controls->controls = GameplayControls::Pc;
  // Set directly, so ThirdPersonControls::Start looks up no name for it.
  controls->humanoidCore = core;
  controls->humanoidEmotes = emotes;
}

}  // namespace

void RegisterSwimPoolScene(engine::World& world) {
  world.RegisterScene(kHumanoidSwimPool, BuildPool);
}

}  // namespace Zerezevo_Zezezo::Player
