#pragma once
// What a character carries: guns (the index is the weapon slot the core selects) and items of
// the item list. Guns come from the level manager at level start, from the gun shop and from
// pickups; a gun of a name already carried only gives its ammunition to the carried one.
#include <engine/handle.h>
#include <engine/object.h>

#include <cstdint>
#include <string>
#include <vector>

#include "humanoid/core/InventoryDatabase.h"
#include "humanoid/weapon/WeaponBase.h"

namespace Zerezevo_Zezezo::Player {

class HumanoidCore;

class HumanoidInventory : public engine::Component {
 public:
  using Item = Core::Scriptables::InventoryDatabase::Item;

  static constexpr const char* Version = "0.1.0";
  static constexpr int kDefaultWeaponLimit = 4;
  static constexpr int kDefaultItemLimit = 20;

  /// The owner; guns are parented under its `aimHelper`. Unset: the core on this object.
  engine::Handle<HumanoidCore> humanoidCore;
  int weaponLimit = kDefaultWeaponLimit;  // most guns a pickup may add, >= 0
  int itemLimit = kDefaultItemLimit;      // most items a pickup may add, >= 0
  std::vector<engine::Handle<Weapon::WeaponBase>> weapons;
  std::vector<Item> items;

  /// Carries `weapon`: under the owner's aim helper, owned by it, put away until drawn. A gun
  /// already in the list changes nothing; another gun of a carried name moves its clip and
  /// reserve into the carried gun's reserve (it is left empty, active where it lies).
  void AddWeapon(Weapon::WeaponBase* weapon);
  /// The level manager's entry; the same as AddWeapon.
  void AddWeaponForPlayer(Weapon::WeaponBase* weapon) { AddWeapon(weapon); }
  /// Appends a copy of `item`; no limit is tested here.
  void AddItem(const Item& item);
  /// Slot of the first carried gun whose name equals `weapon`'s, or -1 (also for a gun
  /// without a name).
  int HasWeapon(const Weapon::WeaponBase* weapon) const;
  /// True when this very gun is in the list.
  bool Carries(const Weapon::WeaponBase* weapon) const;
  int WeaponCount() const { return static_cast<int>(weapons.size()); }
  int ItemCount() const { return static_cast<int>(items.size()); }
  /// The weapon in slot `i`, or null for a slot outside the list or a destroyed gun.
  Weapon::WeaponBase* WeaponAt(int i) const {
    return i >= 0 && i < WeaponCount() ? weapons[static_cast<size_t>(i)].Get() : nullptr;
  }

  /// Room for one more gun / item under the limits a pickup respects.
  bool HasWeaponRoom() const { return WeaponCount() < WeaponLimit(); }
  bool HasItemRoom() const { return ItemCount() < ItemLimit(); }
  /// The limits, a negative one read as its default (with a warning, once).
  int WeaponLimit() const;
  int ItemLimit() const;

  /// Takes the gun in `slot` out of the list: holstered first when drawn, hidden, no longer
  /// owned, unparented where it is. The core's selection follows the guns that move up a slot.
  /// Null (with a warning) for a slot outside the list or while a weapon switch runs.
  Weapon::WeaponBase* RemoveWeapon(int slot);
  /// RemoveWeapon, then the gun falls where it is: shown, with its own rigid body and collider.
  bool DropWeapon(int slot);
  /// Removes the item at `index`; false (with a warning) outside the list.
  bool RemoveItem(int index);

  /// The owner: `humanoidCore`, else the core on this object.
  HumanoidCore* Owner() const;

  template <class V>
  void Fields(V& v) {
    v("weaponLimit", weaponLimit);
    v("itemLimit", itemLimit);
  }

 private:
  int Limit(int value, int fallback, uint32_t bit, const char* name) const;
  mutable uint32_t warned_ = 0;
};

/// Makes "HumanoidInventory", "HumanoidPickup", "HumanoidEquipment" and "ItemPickup" available
/// to layouts and prefabs by name.
void RegisterInventoryComponentTypes();

}  // namespace Zerezevo_Zezezo::Player
