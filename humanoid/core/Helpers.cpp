/*
 * Registers two components by name, then calls the player and weapon registrations, so a single
 * call makes the three groups available.
 */
#include "humanoid/core/Helpers.h"

#include <engine/prefab.h>

#include "humanoid/player/HumanoidFactory.h"
#include "humanoid/weapon/WeaponBase.h"

namespace Zerezevo_Zezezo::Core::Helpers {

void RegisterComponentTypes() {
  engine::ComponentTypes::Register<HumanoidController>("HumanoidController");
  engine::ComponentTypes::Register<DestroyAfterTime>("DestroyAfterTime");
  Player::RegisterComponentTypes();
  Weapon::RegisterComponentTypes();
}

}  // namespace Zerezevo_Zezezo::Core::Helpers
