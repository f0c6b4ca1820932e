/*
 * Fills the engine's component table, so that a layout or prefab can create these components from
 * a class name given as text.
 */
#include "humanoid/player/DisplayComponents.h"

#include <engine/prefab.h>

#include "humanoid/core/FloorType.h"
#include "humanoid/core/GameManager.h"
#include "humanoid/core/Water.h"
#include "humanoid/player/AnimationListener.h"
#include "humanoid/player/HumanoidEmotes.h"
#include "humanoid/player/HumanoidFootsteps.h"
#include "humanoid/player/HumanoidSwim.h"

namespace Zerezevo_Zezezo::Player {

void RegisterDisplayComponentTypes() {
  using engine::ComponentTypes;
  // The string is the key that layouts use and carries no namespace: Core::Helpers::WaterPhysics
  // is plain "WaterPhysics". Changing a string breaks the layouts that hold it.
  ComponentTypes::Register<HumanoidEmotes>("HumanoidEmotes");
  ComponentTypes::Register<HumanoidFootsteps>("HumanoidFootsteps");
  ComponentTypes::Register<AnimationListener>("AnimationListener");
  ComponentTypes::Register<HumanoidSwim>("HumanoidSwim");
  ComponentTypes::Register<Core::FloorType>("FloorType");
  ComponentTypes::Register<Core::Helpers::WaterPhysics>("WaterPhysics");
  ComponentTypes::Register<Core::WaterController>("WaterController");
  ComponentTypes::Register<Core::GameManager>("GameManager");
}

}  // namespace Zerezevo_Zezezo::Player
