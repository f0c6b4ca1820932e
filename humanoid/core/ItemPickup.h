#pragma once
// A pickup lying in the world: it floats and spins, and gives its item to the character that
// walks into its trigger. The item is used at once (a health pack), is a gun, or goes into the
// inventory as an entry of the item list. A character's HumanoidPickup can take it too (a
// collider tagged "Item"); either way a pickup is taken once and then stays disabled.
#include <engine/audio.h>
#include <engine/handle.h>
#include <engine/math.h>
#include <engine/object.h>
#include <engine/physics.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "humanoid/core/InventoryDatabase.h"

namespace engine {
class MeshRenderer;
}

namespace Zerezevo_Zezezo::Weapon {
class WeaponBase;
class WeaponEffect;
}  // namespace Zerezevo_Zezezo::Weapon

namespace Zerezevo_Zezezo::Player {
class HumanoidCore;
class HumanoidHealth;
class HumanoidInventory;
}  // namespace Zerezevo_Zezezo::Player

namespace Zerezevo_Zezezo::Core {

class ItemPickup : public engine::Component, public engine::ContactReceiver {
 public:
  enum class Type : int32_t { InstantUseItem = 0, WeaponItem = 1, InventoryItem = 2 };
  enum class Axis : int32_t { X = 0, Y = 1, Z = 2 };  // not read
  enum class Direction : int32_t { Up = 0, Down = 1 };

  /// The character touching the pickup.
  struct CollidedObject {
    bool hasCollided = false;
    engine::Handle<engine::GameObject> gameObject;
    engine::Handle<Player::HumanoidCore> humanoidCore;
    engine::Handle<Player::HumanoidHealth> humanoidHealth;
    engine::Handle<Player::HumanoidInventory> humanoidInventory;
  };

  Type type = Type::InstantUseItem;
  int inventoryId = 0;  // index into the item list
  int weaponId = 0;     // not read
  float distance = 0;   // half height of the bob, metres
  bool automaticPickup = false;
  engine::Handle<engine::MeshRenderer> meshRenderer;  // hidden on pickup when set
  Scriptables::InventoryDatabase::Item inventoryItem;
  std::string pickupMessage = "You picked up an item.";  // not shown
  float pickupMessageCooldown = 10;                      // not read
  std::shared_ptr<const engine::AudioClip> pickupSound;
  engine::Handle<engine::BoxCollider> boxCollider;
  engine::Handle<Weapon::WeaponEffect> particleEffect;
  engine::Handle<engine::AudioSource> audioSource;
  engine::Handle<Weapon::WeaponBase> weaponBase;  // weapon pickups only
  CollidedObject collidedObject;
  bool itemFloat = true;
  float floatLerpSpeed = 0.5f;  // bob progress per second
  engine::Vec3 top{}, bottom{};
  float floatPercent = 0;
  Direction direction = Direction::Up;
  bool itemRotate = true;
  float rotationSpeed = 25;             // degrees per second
  engine::Vec3 rotationAxis{0, -1, 0};  // local

  /// Gives the item to the recorded character; nothing without one. A full inventory, a dead
  /// character or a pickup without its item refuses and the pickup stays.
  void PickUpItem();

  /// True when `inventoryItem` came from the item list.
  bool HasItem() const { return hasItem_; }
  /// The pickup is gone for good: its mesh hidden (unless it is part of `carried`, a gun that
  /// went into a character's hands), its trigger off, its glow stopped, the component disabled
  /// and the record forgotten. The object stays.
  void MarkTaken(const Weapon::WeaponBase* carried = nullptr);

  void Start() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;

  /// Names and paths a layout gives for the references above.
  struct LayoutReferences {
    std::string meshRenderer;  // object below the pickup carrying the MeshRenderer
    std::string pickupSound;   // clip resource path
    std::string weaponPrefab;  // gun prefab spawned under a weapon pickup that holds none
  };
  LayoutReferences layoutReferences;

  template <class V>
  void Fields(V& v) {
    v("pickupType", type);  // "type" names the component in a layout entry
    v("inventoryId", inventoryId);
    v("weaponId", weaponId);
    v("distance", distance);
    v("automaticPickup", automaticPickup);
    v("meshRenderer", layoutReferences.meshRenderer);
    v("pickupMessage", pickupMessage);
    v("pickupMessageCooldown", pickupMessageCooldown);
    v("pickupSound", layoutReferences.pickupSound);
    v("weaponPrefab", layoutReferences.weaponPrefab);
    v("itemFloat", itemFloat);
    v("floatLerpSpeed", floatLerpSpeed);
    v("itemRotate", itemRotate);
    v("rotationSpeed", rotationSpeed);
    v("rotationAxis", rotationAxisValues_);
  }

 private:
  void Validate();
  void FindWeapon();
  void Forget();
  engine::GameObject* Taker(engine::Collider& other) const;

  std::vector<float> rotationAxisValues_;  // a layout's [x, y, z]
  // The recorded character's colliders inside the trigger; the record goes with the last.
  std::vector<engine::Handle<engine::Collider>> inside_;
  bool hasItem_ = false;
  uint32_t warned_ = 0;
};

/// The character a pickup's trigger or a gun's hit reaches: from `from` up through its parents
/// to the first object named "Npc", or null.
engine::GameObject* FindNpcAbove(engine::GameObject& from);

/// Stops `effect` and every effect below its object.
void StopWithChildren(Weapon::WeaponEffect* effect);

}  // namespace Zerezevo_Zezezo::Core
