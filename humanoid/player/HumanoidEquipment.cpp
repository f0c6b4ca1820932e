/*
 * Turns a slot number into a weapon switch on the character's core, once the slot has been checked
 * against the guns its inventory carries.
 */
#include "humanoid/player/HumanoidEquipment.h"

#include <engine/log.h>

#include <string>

#include "humanoid/player/HumanoidCore.h"

namespace Zerezevo_Zezezo::Player {

void HumanoidEquipment::Start() {
  if (!humanoidCore) humanoidCore = GetComponent<HumanoidCore>();
}

void HumanoidEquipment::UseEquipment(int itemSlot) {
  HumanoidCore* core = humanoidCore ? humanoidCore.Get() : GetComponent<HumanoidCore>();
  if (!core) {
    engine::LogWarning("HumanoidEquipment on '" + gameObject().name() +
                       "': no HumanoidCore; slot " + std::to_string(itemSlot) + " ignored");
    return;
  }
  if (itemSlot < 0) {
    engine::LogWarning("HumanoidEquipment on '" + gameObject().name() + "': weapon slot " +
                       std::to_string(itemSlot) + " does not exist; ignored");
    return;
  }
  const HumanoidInventory* inv = core->humanoidInventory.Get();
  // With 2 guns carried, slots 0 and 1 pass and slot 2 returns here without a warning, so
  // weaponSlot keeps the last slot that was accepted.
  if (!inv || itemSlot >= inv->WeaponCount()) return;
  weaponSlot = itemSlot;
  core->SwitchWeapon(itemSlot);
}

}  // namespace Zerezevo_Zezezo::Player
