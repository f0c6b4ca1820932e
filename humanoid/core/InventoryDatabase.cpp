/*
 * Loads, repairs and shares the item list. An item's id is its position, set by Reseed, and Find
 * looks items up by that position. Load and SetCurrent both reseed before calling Validate, whose
 * warnings quote the id. One shared slot holds the current list and is filled from the default
 * resource when read while empty.
 */
#include "humanoid/core/InventoryDatabase.h"

#include <engine/log.h>
#include <engine/resources.h>

#include <cmath>
#include <string>

namespace Zerezevo_Zezezo::Core::Scriptables {

namespace {
std::shared_ptr<const InventoryDatabase>& CurrentSlot() {
  static std::shared_ptr<const InventoryDatabase> current;
  return current;
}
}  // namespace

void InventoryDatabase::Reseed() {
  for (size_t i = 0; i < itemDatabase.size(); ++i)
    itemDatabase[i].id = static_cast<int>(i);
}

const InventoryDatabase::Item* InventoryDatabase::Find(int index) const {
  if (index < 0 || index >= static_cast<int>(itemDatabase.size())) return nullptr;
  // Points into the vector, so it is good only until the list is changed.
  return &itemDatabase[static_cast<size_t>(index)];
}

void InventoryDatabase::Validate(std::string_view source) {
  for (Item& item : itemDatabase) {
    const std::string who = "InventoryDatabase '" + std::string(source) + "' item " +
                            std::to_string(item.id) + " ('" + item.name + "'): ";
    const int type = static_cast<int>(item.itemType);
    if (type < static_cast<int>(ItemType::Health) || type > static_cast<int>(ItemType::Weapon)) {
      engine::LogWarning(who + "itemType " + std::to_string(type) + " is unknown; using Armor");
      item.itemType = ItemType::Armor;  // the kind that does nothing when used
    }
    if (item.healthBoost < 0) {
      engine::LogWarning(who + "healthBoost must not be negative; using 0");
      item.healthBoost = 0;
    }
    Item::Sounds& s = item.itemSounds;
    if (!(std::isfinite(s.soundVolume) && s.soundVolume >= 0)) {
      engine::LogWarning(who + "soundVolume must be 0 or more; using 1");
      s.soundVolume = 1;
    }
    // A clip already present is kept, so validating again through SetCurrent does not load it
    // twice.
    if (!s.useSound && !s.useSoundPath.empty())
      s.useSound = engine::AudioClip::Load(s.useSoundPath);
  }
}

std::shared_ptr<InventoryDatabase> InventoryDatabase::Load(std::string_view resourcePath) {
  auto db = std::make_shared<InventoryDatabase>();
  std::optional<engine::json::Json> j = engine::Resources::LoadJson(resourcePath);
  if (!j) {
    engine::LogWarning("InventoryDatabase: no item list at '" + std::string(resourcePath) +
                       "'; pickups of inventory and instant items will find no item");
    return db;
  }
  if (auto r = engine::json::FromJson(*j, *db); !r) {
    engine::LogWarning("InventoryDatabase '" + std::string(resourcePath) + "': " + r.error +
                       "; using an empty list");
    // A failed parse may have filled part of the list; clearing it gives callers the whole list or
    // none of it.
    db->itemDatabase.clear();
    return db;
  }
  db->Reseed();
  db->Validate(resourcePath);
  return db;
}

std::shared_ptr<const InventoryDatabase> InventoryDatabase::Current() {
  std::shared_ptr<const InventoryDatabase>& slot = CurrentSlot();
  // Even a failed load returns a list, an empty one, so the slot is filled and the load is not
  // retried on every call.
  if (!slot) slot = Load(kResource);
  return slot;
}

void InventoryDatabase::SetCurrent(std::shared_ptr<InventoryDatabase> database) {
  if (database) {
    database->Reseed();
    database->Validate("set in code");
  }
  // Null empties the slot, and the next Current() loads the default again.
  CurrentSlot() = std::move(database);
}

}  // namespace Zerezevo_Zezezo::Core::Scriptables
