/*
 * Holds the guns and items a character carries and keeps the core in step with the gun list. A gun
 * that comes in is attached to the core's aim helper and hidden until drawn, or, if one of the
 * same name is carried, only gives up its ammunition. A gun that goes out is first put away and
 * unlinked, then either returned to the caller or dropped into the world. Slots are plain list
 * positions, so a removal moves the later guns down and the core's current slot has to follow.
 */
#include "humanoid/player/HumanoidInventory.h"

#include <engine/log.h>
#include <engine/physics.h>
#include <engine/prefab.h>

#include <algorithm>
#include <string>

#include "humanoid/core/ItemPickup.h"
#include "humanoid/player/HumanoidCore.h"
#include "humanoid/player/HumanoidEquipment.h"
#include "humanoid/player/HumanoidPickup.h"

namespace Zerezevo_Zezezo::Player {

using Weapon::WeaponBase;

// The lookup on this object serves an inventory whose own reference was never set, as with one
// made by BuildHumanoidParts.
HumanoidCore* HumanoidInventory::Owner() const {
  if (HumanoidCore* c = humanoidCore.Get()) return c;
  return GetComponent<HumanoidCore>();
}

// Zero is accepted as a limit. A negative setting stays stored as it is and is replaced only in
// the result, so every call returns the fallback while the warning bit keeps the log to one line
// per setting.
int HumanoidInventory::Limit(int value, int fallback, uint32_t bit, const char* name) const {
  if (value >= 0) return value;
  if (!(warned_ & bit))
    engine::LogWarning("HumanoidInventory on '" + gameObject().name() + "': " + name + " " +
                       std::to_string(value) + " is negative; using " + std::to_string(fallback));
  warned_ |= bit;
  return fallback;
}

// AddWeapon does not consult this limit, so a caller that wants it kept compares it with
// WeaponCount first.
int HumanoidInventory::WeaponLimit() const {
  return Limit(weaponLimit, kDefaultWeaponLimit, 1u, "weaponLimit");
}

int HumanoidInventory::ItemLimit() const {
  return Limit(itemLimit, kDefaultItemLimit, 2u, "itemLimit");
}

// Compares the object itself, where HasWeapon compares names: a second gun of a carried kind is
// found by HasWeapon but not here.
bool HumanoidInventory::Carries(const WeaponBase* weapon) const {
  return weapon && std::any_of(weapons.begin(), weapons.end(),
                               [weapon](const auto& w) { return w.Get() == weapon; });
}

// Returns the slot of the first carried gun with the same weapon name, or -1. An empty name
// matches nothing, so two unnamed guns stay separate, and slots whose gun no longer exists are
// skipped.
int HumanoidInventory::HasWeapon(const WeaponBase* weapon) const {
  if (!weapon || weapon->weaponSettings.weapon.empty()) return -1;
  for (int i = 0; i < WeaponCount(); ++i)
    if (const WeaponBase* w = WeaponAt(i);
        w && w->weaponSettings.weapon == weapon->weaponSettings.weapon)
      return i;
  return -1;
}

// Ends in one of three ways: the same object again changes nothing, a second gun of a carried kind
// gives only its ammunition, and a new kind takes a slot at the end of the list. Without an owner
// the gun is still listed, but not attached to anything.
void HumanoidInventory::AddWeapon(WeaponBase* weapon) {
  if (!weapon) {
    engine::LogWarning("HumanoidInventory on '" + gameObject().name() +
                       "': AddWeapon without a weapon; nothing added");
    return;
  }
  // Selecting a gun that is carried already must not hand its ammunition over again.
  if (Carries(weapon)) return;
  if (const int i = HasWeapon(weapon); i >= 0) {
    WeaponBase::WeaponSettings& mine = WeaponAt(i)->weaponSettings;
    WeaponBase::WeaponSettings& theirs = weapon->weaponSettings;
    // Loaded rounds go to the reserve too: a reserve of 30 meeting a gun with 20 spare and 7
    // loaded becomes 57. Negative counts are taken as 0 so they cannot drain it.
    mine.reloadBullets += std::max(0, theirs.reloadBullets) + std::max(0, theirs.currentAmmo);
    // The ammunition moves, so the same second gun handed over again adds nothing.
    theirs.reloadBullets = 0;
    theirs.currentAmmo = 0;
    weapon->gameObject().SetActive(true);
    return;
  }
  HumanoidCore* owner = Owner();
  if (!owner)
    engine::LogWarning("HumanoidInventory on '" + gameObject().name() +
                       "': no HumanoidCore owns this inventory; '" + weapon->gameObject().name() +
                       "' is carried but not held");
  engine::GameObject* helper = owner ? owner->aimHelper.Get() : nullptr;
  if (owner && !helper)
    engine::LogWarning("HumanoidInventory on '" + gameObject().name() +
                       "': the core has no aimHelper; '" + weapon->gameObject().name() +
                       "' stays where it is");
  engine::GameObject& gun = weapon->gameObject();
  if (helper) gun.transform().SetParent(&helper->transform(), true);
  // A gun picked up off the floor must ride with the hand, not fall out of it.
  if (auto* rb = gun.GetComponent<engine::Rigidbody>()) rb->SetIsKinematic(true);
  if (engine::BoxCollider* box = weapon->bc.Get()) box->SetEnabled(false);
  gun.SetActive(true);
  weapon->humanoidCore = owner;
  weapons.emplace_back(weapon);
  // Until the core draws it the gun is put away, not left floating where it was picked up.
  if (!(owner && owner->equippedWeapon && owner->currentWeapon.Get() == weapon))
    weapon->ToggleRenderer(false);
}

void HumanoidInventory::AddItem(const Item& item) {
  items.push_back(item);
}

// Hands the gun to the caller detached and hidden; DropWeapon does the rest for one that goes back
// into the world. It refuses during a weapon switch, since erasing a slot would shift the guns the
// switch is choosing between.
WeaponBase* HumanoidInventory::RemoveWeapon(int slot) {
  const std::string who = "HumanoidInventory on '" + gameObject().name() + "': ";
  if (slot < 0 || slot >= WeaponCount()) {
    engine::LogWarning(who + "no weapon in slot " + std::to_string(slot) + " (" +
                       std::to_string(WeaponCount()) + " carried); nothing removed");
    return nullptr;
  }
  HumanoidCore* core = Owner();
  if (core && core->switchingWeapons) {
    engine::LogWarning(who + "a weapon switch is running; slot " + std::to_string(slot) + " kept");
    return nullptr;
  }
  WeaponBase* gun = WeaponAt(slot);
  // A drawn gun is put away before the erase, while it is still the core's current weapon and in
  // its slot.
  if (core && gun && core->equippedWeapon && core->currentWeapon.Get() == gun)
    core->EquipWeaponToggle();
  weapons.erase(weapons.begin() + slot);
  if (core) {
    if (core->currentWeapon.Get() == gun) core->currentWeapon = nullptr;
    // Keeps the number on the same gun: with slot 2 current, removing slot 0 makes it 1. Removing
    // slot 2 itself, the last of three, leaves 2 for the clamp below to bring to 1; an empty list
    // gives 0.
    if (core->currentWeaponID > slot) --core->currentWeaponID;
    core->currentWeaponID = std::clamp(core->currentWeaponID, 0, std::max(0, WeaponCount() - 1));
  }
  // A slot whose gun no longer exists has been erased by now, yet the result is null, so
  // DropWeapon returns false although the list became shorter.
  if (!gun) return nullptr;
  gun->ToggleRenderer(false);
  gun->humanoidCore = nullptr;
  gun->transform().SetParent(nullptr, true);
  return gun;
}

// Undoes what carrying did to the gun: its mesh object is activated and its rigid body is moved by
// physics again. RemoveFromInventory runs last, on a gun that is already out of the list and has
// no core.
bool HumanoidInventory::DropWeapon(int slot) {
  WeaponBase* gun = RemoveWeapon(slot);
  if (!gun) return false;
  if (engine::GameObject* m = gun->mesh.Get()) m->SetActive(true);
  if (auto* rb = gun->GetComponent<engine::Rigidbody>()) rb->SetIsKinematic(false);
  gun->RemoveFromInventory();
  return true;
}

// Later items move down by one, so an index kept from before the call may now mean another item.
bool HumanoidInventory::RemoveItem(int index) {
  if (index < 0 || index >= ItemCount()) {
    engine::LogWarning("HumanoidInventory on '" + gameObject().name() + "': no item at " +
                       std::to_string(index) + " (" + std::to_string(ItemCount()) +
                       " carried); nothing removed");
    return false;
  }
  items.erase(items.begin() + index);
  return true;
}

// RegisterComponentTypes calls this too, so a program that registers all the character types need
// not call it separately.
void RegisterInventoryComponentTypes() {
  using engine::ComponentTypes;
  ComponentTypes::Register<HumanoidInventory>("HumanoidInventory");
  ComponentTypes::Register<HumanoidPickup>("HumanoidPickup");
  ComponentTypes::Register<HumanoidEquipment>("HumanoidEquipment");
  ComponentTypes::Register<Core::ItemPickup>("ItemPickup");
}

}  // namespace Zerezevo_Zezezo::Player
