#pragma once
// A character's own pickup: it takes the item whose collider tagged "Item" it touches, every
// frame with `automaticPickup` or on the controls' pickup key. The body's contacts reach it
// through a relay on the body, since the character's root has no collider of its own.
#include <engine/handle.h>
#include <engine/object.h>
#include <engine/physics.h>

#include <cstdint>

#include "humanoid/core/ItemPickup.h"

namespace Zerezevo_Zezezo::Player {

class HumanoidCore;
class HumanoidHealth;
class HumanoidInventory;

class HumanoidPickup : public engine::Component {
 public:
  /// The item being touched.
  struct CollidedWith {
    engine::Handle<engine::GameObject> gameObject;
    bool isItem = false;
    engine::Handle<Core::ItemPickup> itemPickup;
    engine::Handle<Weapon::WeaponBase> weaponBase;
    engine::Handle<Weapon::WeaponEffect> particleSystem;
  };

  engine::Handle<HumanoidCore> humanoidCore;  // unset at start: the ones on this object
  engine::Handle<HumanoidHealth> humanoidHealth;
  engine::Handle<HumanoidInventory> humanoidInventory;
  bool automaticPickup = true;
  bool hasCollidedWith = false;
  CollidedWith collidedWith;

  /// Takes the touched item: weapons under the gun limit, inventory items under the item limit,
  /// instant items used at once. Nothing without a touched item or for a dead character.
  void PickUpItem();
  /// Health items heal, armour does nothing; then the item's use sound and its object is
  /// destroyed. A Weapon item cannot be used this way: false, and it stays.
  bool UseInstantItem(Core::ItemPickup& item);

  /// Contact reports of the body, from the relay.
  void ContactStay(engine::GameObject& other);
  void ContactExit(engine::GameObject& other);

  void Start() override;
  void Update() override;

  template <class V>
  void Fields(V& v) {
    v("automaticPickup", automaticPickup);
  }

 private:
  void Clear();
  void WarnOnce(uint32_t bit, const std::string& what);
  uint32_t warned_ = 0;
};

/// Carries the body's contact reports to the character's HumanoidPickup.
class HumanoidPickupContacts : public engine::Component, public engine::ContactReceiver {
 public:
  engine::Handle<HumanoidPickup> pickup;

  void OnCollisionStay(const engine::Collision& c) override {
    if (HumanoidPickup* p = pickup.Get(); p && c.gameObject) p->ContactStay(*c.gameObject);
  }
  void OnCollisionExit(const engine::Collision& c) override {
    if (HumanoidPickup* p = pickup.Get(); p && c.gameObject) p->ContactExit(*c.gameObject);
  }
  // Pickups are usually triggers; touching one counts the same as bumping into it.
  void OnTriggerStay(engine::Collider& other) override {
    if (HumanoidPickup* p = pickup.Get()) p->ContactStay(other.gameObject());
  }
  void OnTriggerExit(engine::Collider& other) override {
    if (HumanoidPickup* p = pickup.Get()) p->ContactExit(other.gameObject());
  }
};

}  // namespace Zerezevo_Zezezo::Player
