#pragma once
// The item list: what each inventory item and instant item (a health pack) is. Pickups name an
// entry by its index; the list is a settings asset read from the resources once.
#include <engine/audio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Zerezevo_Zezezo::Core::Scriptables {

enum class ItemType : int32_t { Health = 0, Armor = 1, Weapon = 2 };

class InventoryDatabase {
 public:
  struct Item {
    struct Settings {
      int maxItemCount = 0;  // not read
      template <class V>
      void Fields(V& v) {
        v("maxItemCount", maxItemCount);
      }
    };
    struct Sounds {
      std::shared_ptr<const engine::AudioClip> useSound;  // loaded from `useSoundPath`
      std::string useSoundPath;
      float soundVolume = 1;
      template <class V>
      void Fields(V& v) {
        v("useSound", useSoundPath);
        v("soundVolume", soundVolume);
      }
    };

    std::string name;
    int id = 0;  // its index in the list, rewritten by Reseed
    std::string description;
    std::string itemSprite;  // image resource path
    ItemType itemType = ItemType::Health;
    int healthBoost = 0;  // hit points a health item restores, >= 0
    Settings itemSettings;
    Sounds itemSounds;

    template <class V>
    void Fields(V& v) {
      v("name", name);
      v("id", id);
      v("description", description);
      v("itemSprite", itemSprite);
      v("itemType", itemType);
      v("healthBoost", healthBoost);
      v("itemSettings", itemSettings);
      v("itemSounds", itemSounds);
    }
  };

  /// Where the shipped list lives under assets/Resources.
  static constexpr const char* kResource = "Items/InventoryDatabase";

  std::vector<Item> itemDatabase;

  template <class V>
  void Fields(V& v) {
    v("itemDatabase", itemDatabase);
  }

  /// Every item's `id` := its index in `itemDatabase`.
  void Reseed();
  /// The entry at `index`, or null outside the list.
  const Item* Find(int index) const;

  /// Reads a list from a resource: ids reseeded, values that cannot work (a negative health
  /// boost or sound volume, an unknown item type) put right with a warning, sounds loaded. A
  /// missing or unreadable resource gives an empty list and a warning.
  static std::shared_ptr<InventoryDatabase> Load(std::string_view resourcePath);
  /// The list pickups read: the one set with SetCurrent (the framework's game manager), else
  /// the shipped one, loaded on first use.
  static std::shared_ptr<const InventoryDatabase> Current();
  /// Replaces the current list (null goes back to the shipped one). Reseeds it.
  static void SetCurrent(std::shared_ptr<InventoryDatabase> database);

 private:
  void Validate(std::string_view source);
};

}  // namespace Zerezevo_Zezezo::Core::Scriptables
