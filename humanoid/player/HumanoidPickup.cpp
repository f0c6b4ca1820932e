/*
 * Turns the body's contact reports into items taken by a character. Start finds the character's
 * components and puts a relay on the body; the relay's reports fill or clear collidedWith, a
 * record of one item at a time. PickUpItem, run from Update or called from outside, reads that
 * record, hands the item to the inventory or uses it at once, then marks it taken and clears the
 * record. A refused item stays recorded, so a later call can try it again.
 */
#include "humanoid/player/HumanoidPickup.h"

#include <engine/audio.h>
#include <engine/log.h>
#include <engine/world.h>

#include <string>

#include "humanoid/player/HumanoidCore.h"
#include "humanoid/player/HumanoidHealth.h"
#include "humanoid/player/HumanoidInventory.h"
#include "humanoid/weapon/WeaponBase.h"
#include "humanoid/weapon/WeaponEffect.h"

namespace Zerezevo_Zezezo::Player {

using Core::ItemPickup;
using Core::Scriptables::ItemType;

// Each message has its own bit in warned_ (1, 2, 4, 8), so a condition met again each frame is
// logged once per component; a new message needs an unused bit.
void HumanoidPickup::WarnOnce(uint32_t bit, const std::string& what) {
  if (warned_ & bit) return;
  warned_ |= bit;
  engine::LogWarning("HumanoidPickup on '" + gameObject().name() + "': " + what);
}

void HumanoidPickup::Start() {
  if (!humanoidCore) humanoidCore = GetComponent<HumanoidCore>();
  if (!humanoidHealth) humanoidHealth = GetComponent<HumanoidHealth>();
  if (!humanoidInventory) humanoidInventory = GetComponent<HumanoidInventory>();
  if (!humanoidInventory) WarnOnce(1u, "no HumanoidInventory on its object; it picks up nothing");
  // The body carries the capsule; its reports come here through a relay on it.
  HumanoidCore* core = humanoidCore.Get();
  engine::GameObject* body = core ? core->body() : nullptr;
  engine::GameObject& target = body ? *body : gameObject();
  if (!body && !GetComponent<engine::Collider>())
    WarnOnce(2u, "no body and no collider of its own; it touches nothing");
  // An existing relay is reused and pointed here, so a second Start on the same body does not
  // double the reports.
  auto* relay = target.GetComponent<HumanoidPickupContacts>();
  if (!relay) relay = target.AddComponent<HumanoidPickupContacts>();
  relay->pickup = this;
}

void HumanoidPickup::Update() {
  if (automaticPickup) PickUpItem();
}

void HumanoidPickup::ContactStay(engine::GameObject& other) {
  if (!other.CompareTag("Item")) return;
  hasCollidedWith = true;
  auto* item = other.GetComponent<ItemPickup>();
  if (!item) {
    Clear();
    return;
  }
  // Stay reports repeat while contact lasts; the lookups below run only when the touched object
  // changes. A different item replaces the recorded one.
  if (collidedWith.isItem && collidedWith.gameObject.Get() == &other) return;
  collidedWith.gameObject = &other;
  collidedWith.isItem = true;
  collidedWith.itemPickup = item;
  collidedWith.particleSystem = other.GetComponent<Weapon::WeaponEffect>();
  collidedWith.weaponBase = nullptr;
  if (item->type == ItemPickup::Type::WeaponItem) {
    collidedWith.weaponBase =
        item->weaponBase ? item->weaponBase.Get() : other.GetComponent<Weapon::WeaponBase>();
  }
}

void HumanoidPickup::ContactExit(engine::GameObject& other) {
  // Only the recorded item's end of contact clears it; another item may be touched at once.
  if (collidedWith.gameObject.Get() == &other || !collidedWith.gameObject) Clear();
}

void HumanoidPickup::Clear() {
  hasCollidedWith = false;
  collidedWith = {};
}

void HumanoidPickup::PickUpItem() {
  if (!collidedWith.isItem) return;
  ItemPickup* item = collidedWith.itemPickup.Get();
  HumanoidInventory* inventory = humanoidInventory.Get();
  // A pickup already taken (by its own trigger, or by another character) is not taken again.
  if (!item || !item->enabled() || !inventory) {
    Clear();
    return;
  }
  HumanoidCore* core = humanoidCore.Get();
  HumanoidHealth* health = humanoidHealth.Get();
  // The record is kept here, unlike above: the item itself is still there to take.
  if ((core && core->humanoidStatus == HumanoidCore::Status::Dead) || (health && health->IsDead()))
    return;
  const Weapon::WeaponBase* carried = nullptr;
  switch (item->type) {
    case ItemPickup::Type::InventoryItem:
      if (!item->HasItem() || !inventory->HasItemRoom()) return;
      inventory->AddItem(item->inventoryItem);
      break;
    case ItemPickup::Type::WeaponItem: {
      Weapon::WeaponBase* gun = collidedWith.weaponBase.Get();
      // The record was filled at first contact, so a gun assigned to the item since then is found
      // here.
      if (!gun) gun = item->weaponBase.Get();
      if (!gun || !inventory->HasWeaponRoom()) return;
      inventory->AddWeapon(gun);
      // A gun of a name already carried only gives up its ammunition and is not in the list;
      // carried then stays null, which tells MarkTaken that this gun was not kept.
      if (inventory->Carries(gun)) carried = gun;
      break;
    }
    case ItemPickup::Type::InstantUseItem:
      if (!UseInstantItem(*item)) return;
      break;
    default:
      return;
  }
  engine::AudioSource* voice = core ? core->audioSource.Get() : nullptr;
  if (voice && item->pickupSound) voice->PlayOneShot(item->pickupSound);
  Core::StopWithChildren(collidedWith.particleSystem.Get());
  item->MarkTaken(carried);
  Clear();
}

// False means nothing was used and the item stays; true lets PickUpItem finish with sound and
// marking.
bool HumanoidPickup::UseInstantItem(ItemPickup& item) {
  if (!item.HasItem()) return false;
  const auto& it = item.inventoryItem;
  switch (it.itemType) {
    case ItemType::Health:
      if (HumanoidHealth* h = humanoidHealth.Get()) {
        h->Heal(it.healthBoost);
      } else {
        WarnOnce(4u, "no HumanoidHealth; health item '" + it.name + "' left where it is");
        return false;
      }
      break;
    case ItemType::Armor:
      break;
    default:
      WarnOnce(8u, "item '" + it.name + "' is a Weapon item and cannot be used at once");
      return false;
  }
  HumanoidCore* core = humanoidCore.Get();
  if (engine::AudioSource* voice = core ? core->audioSource.Get() : nullptr;
      voice && it.itemSounds.useSound)
    voice->PlayOneShot(it.itemSounds.useSound, it.itemSounds.soundVolume);
  // PickUpItem still reads the item after this returns, so the destruction must not take effect
  // within this call.
  world().Destroy(&item.gameObject());
  return true;
}

}  // namespace Zerezevo_Zezezo::Player
