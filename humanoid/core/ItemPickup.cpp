/*
 * Runs a pickup from set-up to removal. Start resolves the item, the references and the two ends
 * of the bob. The trigger callbacks then record one character together with its colliders inside
 * the trigger, while Update moves the object and, with automaticPickup, tries to hand the item
 * over. PickUpItem leaves the pickup in place until the recorded character can take it; a success
 * ends in MarkTaken, which disables the component and drops the record. The record holds handles,
 * so a character that has been destroyed reads as null.
 */
#include "humanoid/core/ItemPickup.h"

#include <engine/log.h>
#include <engine/prefab.h>
#include <engine/render.h>
#include <engine/world.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "humanoid/player/HumanoidCore.h"
#include "humanoid/player/HumanoidHealth.h"
#include "humanoid/player/HumanoidInventory.h"
#include "humanoid/player/LayoutRefs.h"
#include "humanoid/weapon/WeaponBase.h"
#include "humanoid/weapon/WeaponEffect.h"

namespace Zerezevo_Zezezo::Core {

using engine::Vec3;
using Scriptables::ItemType;

// The walk starts at `from` itself and compares the name exactly, so a character root under
// another name is not found.
engine::GameObject* FindNpcAbove(engine::GameObject& from) {
  for (engine::Transform* t = &from.transform(); t; t = t->parent())
    if (t->gameObject().name() == "Npc") return &t->gameObject();
  return nullptr;
}

// A null effect is accepted, so a pickup without a glow can pass its empty handle straight in.
void StopWithChildren(Weapon::WeaponEffect* effect) {
  if (!effect) return;
  std::vector<Weapon::WeaponEffect*> all;
  effect->gameObject().GetComponentsInChildren<Weapon::WeaponEffect>(all, true);
  for (Weapon::WeaponEffect* e : all)
    e->Stop();
}

namespace {
// Tested on the collider's own object before the walk up to "Npc"; a collider with another tag is
// ignored even below such an object.
bool IsTakerTag(const engine::GameObject& o) {
  return o.CompareTag("Player") || o.CompareTag("Bone") || o.CompareTag("Npc");
}
}  // namespace

void ItemPickup::Start() {
  // Runs first because the bob ends computed below use the distance it corrects.
  Validate();
  if (const Scriptables::InventoryDatabase::Item* item =
          Scriptables::InventoryDatabase::Current()->Find(inventoryId)) {
    // The entry is copied, so replacing the current list later does not change this pickup.
    inventoryItem = *item;
    hasItem_ = true;
  } else if (type != Type::WeaponItem) {
    // A weapon pickup hands over a gun and needs no list entry, so it is not warned about.
    engine::LogWarning("ItemPickup on '" + gameObject().name() + "': inventoryId " +
                       std::to_string(inventoryId) +
                       " is not in the item list; this pickup gives nothing");
  }
  if (!boxCollider) boxCollider = GetComponent<engine::BoxCollider>();
  if (!boxCollider)
    engine::LogWarning("ItemPickup on '" + gameObject().name() +
                       "': no BoxCollider, so nothing can walk into it");
  if (!particleEffect) particleEffect = GetComponent<Weapon::WeaponEffect>();
  if (!audioSource) audioSource = GetComponent<engine::AudioSource>();
  if (!pickupSound && !layoutReferences.pickupSound.empty())
    pickupSound = engine::AudioClip::Load(layoutReferences.pickupSound);
  // A source is added only when there is a clip to play.
  if (pickupSound && !audioSource) audioSource = gameObject().AddComponent<engine::AudioSource>();
  if (!meshRenderer && !layoutReferences.meshRenderer.empty())
    if (engine::GameObject* o = Player::FindBelow(gameObject(), layoutReferences.meshRenderer,
                                                  "ItemPickup", "meshRenderer")) {
      meshRenderer = o->GetComponent<engine::MeshRenderer>();
      if (!meshRenderer)
        engine::LogWarning("ItemPickup on '" + gameObject().name() + "': '" + o->name() +
                           "' has no MeshRenderer; nothing is hidden on pickup");
    }
  if (type == Type::WeaponItem) FindWeapon();
  // The bob is centred on where the object stands at Start: at y = 2 with distance 0.25, top is
  // 2.25 and bottom 1.75.
  const Vec3 p = transform().position();
  top = p + Vec3{0, distance, 0};
  bottom = p - Vec3{0, distance, 0};
}

void ItemPickup::Validate() {
  const std::string who = "ItemPickup on '" + gameObject().name() + "': ";
  const int t = static_cast<int>(type);
  // The unknown value is only reported and kept; the default case in PickUpItem refuses it.
  if (t < static_cast<int>(Type::InstantUseItem) || t > static_cast<int>(Type::InventoryItem))
    engine::LogWarning(who + "type " + std::to_string(t) +
                       " is unknown; this pickup gives nothing");
  // With a speed of 0 the bob would stand still, and with a negative one floatPercent would move
  // away from 1 and the direction would not turn.
  if (!(std::isfinite(floatLerpSpeed) && floatLerpSpeed > 0)) {
    engine::LogWarning(who + "floatLerpSpeed must be above 0; using 0.5");
    floatLerpSpeed = 0.5f;
  }
  if (!std::isfinite(distance)) {
    engine::LogWarning(who + "distance is not a number; using 0");
    distance = 0;
  }
  if (!std::isfinite(rotationSpeed)) {
    engine::LogWarning(who + "rotationSpeed is not a number; using 25");
    rotationSpeed = 25;
  }
  if (!rotationAxisValues_.empty()) {
    const auto& a = rotationAxisValues_;
    // A list of the wrong length gives a zero vector here, so no element past its end is read.
    const Vec3 axis = a.size() == 3 ? Vec3{a[0], a[1], a[2]} : Vec3{};
    if (a.size() == 3 && axis.IsFinite() && axis.Length() > 1e-6f)
      rotationAxis = axis;
    else
      engine::LogWarning(who +
                         "rotationAxis needs three finite numbers, not all 0; using (0, -1, 0)");
    // Once used, the list is emptied so that another call cannot overwrite an axis set from code.
    rotationAxisValues_.clear();
  }
  // Also covers an axis that was set directly and not through the list.
  if (!(rotationAxis.IsFinite() && rotationAxis.Length() > 1e-6f)) {
    engine::LogWarning(who + "rotationAxis has no direction; using (0, -1, 0)");
    rotationAxis = {0, -1, 0};
  }
}

// Looks for the gun on the object, then below it, and spawns the prefab only when both searches
// fail.
void ItemPickup::FindWeapon() {
  if (!weaponBase) weaponBase = GetComponent<Weapon::WeaponBase>();
  if (!weaponBase) weaponBase = GetComponentInChildren<Weapon::WeaponBase>(true);
  const std::string& prefab = layoutReferences.weaponPrefab;
  if (!weaponBase && !prefab.empty()) {
    engine::GameObject* gun = engine::InstantiateResource(world(), prefab, &gameObject());
    if (gun) weaponBase = gun->GetComponent<Weapon::WeaponBase>();
    if (gun && !weaponBase) {
      engine::LogWarning("ItemPickup on '" + gameObject().name() + "': prefab '" + prefab +
                         "' has no WeaponBase; removed");
      // Without this, a model that PickUpItem could not hand over would stay under the pickup.
      world().Destroy(gun);
    }
  }
  if (!weaponBase)
    engine::LogWarning("ItemPickup on '" + gameObject().name() +
                       "': a weapon pickup without a gun (no WeaponBase on it or below it" +
                       (prefab.empty() ? std::string() : ", prefab '" + prefab + "' missing") +
                       "); it gives nothing");
}

void ItemPickup::Update() {
  // A frame time that is not finite counts as 0; otherwise it would stay in floatPercent and spoil
  // the position for good.
  const float dt = std::isfinite(world().time().deltaTime) ? world().time().deltaTime : 0.0f;
  if (itemFloat) {
    if (floatPercent < 1) {
      // At speed 0.5 a frame of 0.02 s adds 0.01, so one leg of the bob takes 2 seconds.
      floatPercent += dt * floatLerpSpeed;
      const float t = std::clamp(floatPercent, 0.0f, 1.0f);
      // Direction::Up is the leg from top to bottom and Direction::Down the way back, so each leg
      // starts where the last one ended. The clamp keeps an overshooting step on the end point.
      transform().SetPosition(direction == Direction::Up ? engine::Lerp(top, bottom, t)
                                                         : engine::Lerp(bottom, top, t));
    }
    if (floatPercent >= 1) {
      floatPercent = 0;
      direction = direction == Direction::Up ? Direction::Down : Direction::Up;
    }
  }
  // The step is multiplied on the right, so the axis is the pickup's own. At 25 degrees per second
  // a frame of 0.02 s turns it by 0.5 degrees.
  if (itemRotate && dt != 0)
    transform().SetLocalRotation(transform().localRotation() *
                                 engine::Quat::AngleAxis(dt * rotationSpeed, rotationAxis));
  // Tried again in each frame while the record stands, so a character with a full inventory gets
  // the item once it has room.
  if (automaticPickup) PickUpItem();
}

engine::GameObject* ItemPickup::Taker(engine::Collider& other) const {
  return IsTakerTag(other.gameObject()) ? FindNpcAbove(other.gameObject()) : nullptr;
}

void ItemPickup::OnTriggerEnter(engine::Collider& other) {
  engine::GameObject* who = Taker(other);
  if (!who) return;
  // A further collider of the recorded character is only added to the list, and only once, so that
  // the record lasts until all of them have left.
  if (collidedObject.hasCollided && collidedObject.gameObject.Get() == who) {
    if (std::find(inside_.begin(), inside_.end(), engine::Handle<engine::Collider>(&other)) ==
        inside_.end())
      inside_.emplace_back(&other);
    return;
  }
  auto* core = who->GetComponent<Player::HumanoidCore>();
  auto* health = who->GetComponent<Player::HumanoidHealth>();
  auto* inventory = who->GetComponent<Player::HumanoidInventory>();
  // A character without all three components is not recorded, and an earlier record stays.
  if (!core || !health || !inventory) return;
  collidedObject = {true, who, core, health, inventory};
  // The list starts over because it may hold only colliders of the character just recorded.
  inside_.assign(1, engine::Handle<engine::Collider>(&other));
}

void ItemPickup::OnTriggerExit(engine::Collider& other) {
  // A character leaves with its last collider; its record goes with it, so nobody far away
  // is handed the item later.
  std::erase_if(inside_,
                [&](const engine::Handle<engine::Collider>& c) { return !c || c.Get() == &other; });
  // Dead handles were erased along with the leaving collider, so a destroyed collider does not
  // hold the record here.
  if (inside_.empty() && collidedObject.hasCollided) Forget();
}

void ItemPickup::Forget() {
  collidedObject = {};
  inside_.clear();
}

// Every refusal returns before the sound and MarkTaken, so a refused pickup can be tried again.
void ItemPickup::PickUpItem() {
  if (!collidedObject.hasCollided) return;
  Player::HumanoidCore* core = collidedObject.humanoidCore.Get();
  Player::HumanoidHealth* health = collidedObject.humanoidHealth.Get();
  Player::HumanoidInventory* inventory = collidedObject.humanoidInventory.Get();
  // Missing health does not end the record; it only blocks the instant-use case.
  if (!collidedObject.gameObject || !core || !inventory) {
    Forget();  // the character is gone
    return;
  }
  // A dead body lying on a pickup would use it up for nothing.
  if (core->humanoidStatus == Player::HumanoidCore::Status::Dead || (health && health->IsDead()))
    return;
  const Weapon::WeaponBase* carried = nullptr;
  switch (type) {
    case Type::InventoryItem:
      if (!hasItem_ || !inventory->HasItemRoom()) return;
      inventory->AddItem(inventoryItem);
      break;
    case Type::WeaponItem: {
      Weapon::WeaponBase* gun = weaponBase.Get();
      if (!gun || !inventory->HasWeaponRoom()) return;
      inventory->AddWeapon(gun);
      // Asked after AddWeapon, so that only a gun the inventory really holds keeps its model in
      // MarkTaken.
      if (inventory->Carries(gun)) carried = gun;
      break;
    }
    case Type::InstantUseItem:
      if (!hasItem_ || !health) return;
      if (inventoryItem.itemType == ItemType::Weapon) {
        // With automaticPickup this point is reached in each frame; the bit limits the warning to
        // one.
        if (!(warned_ & 1u))
          engine::LogWarning("ItemPickup on '" + gameObject().name() + "': item '" +
                             inventoryItem.name +
                             "' is a Weapon item and cannot be used at once; the pickup stays");
        warned_ |= 1u;
        return;
      }
      if (inventoryItem.itemType == ItemType::Health) health->Heal(inventoryItem.healthBoost);
      break;
    default:
      return;
  }
  if (engine::AudioSource* s = audioSource.Get(); s && pickupSound) s->PlayOneShot(pickupSound);
  MarkTaken(carried);
}

void ItemPickup::MarkTaken(const Weapon::WeaponBase* carried) {
  // A gun that went into the hands keeps its model; the core shows and hides it from now on.
  if (engine::MeshRenderer* m = meshRenderer.Get())
    if (!carried || !m->transform().IsChildOf(carried->transform())) m->SetEnabled(false);
  if (engine::BoxCollider* b = boxCollider.Get()) b->SetEnabled(false);
  StopWithChildren(particleEffect.Get());
  SetEnabled(false);
  // The record is dropped here and does not wait for an exit callback from the trigger just
  // switched off.
  Forget();
}

}  // namespace Zerezevo_Zezezo::Core
