/*
 * Ties the combat component classes to the strings by which scene layouts ask for them.
 */
#include "gameplay/combat/CombatComponentTypes.h"

#include <engine/prefab.h>

#include "gameplay/combat/ChangePlayer.h"
#include "gameplay/combat/Damage.h"
#include "gameplay/combat/GunSelectionManager.h"
#include "gameplay/combat/PlayerAnimatorRefrence.h"
#include "gameplay/combat/TargetHandlers.h"

void RegisterCombatComponentTypes() {
  // Layouts match the string, not the class: renaming the class alone is harmless to them, while
  // changing the string breaks those that use the old one. A new combat component needs its own
  // line here.
  engine::ComponentTypes::Register<Damage>("Damage");
  engine::ComponentTypes::Register<Damageable>("Damageable");
  engine::ComponentTypes::Register<healthmaker>("healthmaker");
  engine::ComponentTypes::Register<DiedCount>("DiedCount");
  engine::ComponentTypes::Register<PlayerAnimatorRefrence>("PlayerAnimatorRefrence");
  engine::ComponentTypes::Register<GunSelectionManager>("GunSelectionManager");
  engine::ComponentTypes::Register<ChangePlayer>("ChangePlayer");
  engine::ComponentTypes::Register<TargetHandler>("TargetHandler");
  engine::ComponentTypes::Register<lookAt>("lookAt");
  engine::ComponentTypes::Register<FootSteps>("FootSteps");
}
