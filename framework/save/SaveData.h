#pragma once
// The player's whole progress, one record held live in SaveData::Instance and written to disk
// by PLX_SaveSystem. The field names and their order are the stored file's keys and order.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VelmarGames::Pellux {

struct PlayerData {
  bool isUnlocked = false;

  PlayerData() = default;
  explicit PlayerData(bool unlocked) : isUnlocked(unlocked) {}

  template <class V>
  void Fields(V& v) {
    v("isUnlocked", isUnlocked);
  }
};

// Note the opposite sense: true means the gun is still locked.
struct WeaponInventoryClass {
  bool isLocked = true;

  WeaponInventoryClass() = default;
  explicit WeaponInventoryClass(bool locked) : isLocked(locked) {}

  template <class V>
  void Fields(V& v) {
    v("isLocked", isLocked);
  }
};

class SaveData {
 public:
  float MusicVolume = 1;
  float SFXVolume = 1;
  int32_t GraphicsQuality = 2;
  bool istetorial = true;
  int32_t Level = 1;
  int32_t Coins = 11000;
  int32_t Gems = 0;
  std::vector<PlayerData> PlayersData;
  std::vector<WeaponInventoryClass> PlayersWeaponData;
  int32_t VelmarAdsCounter = 0;
  int32_t VelmarAdsConditionalCounter = 0;
  std::string DailyRewardClaimTime;
  int32_t RewardDay = 1;
  int32_t TotalGuns = 3;

  /// The live record; created at the first scene start and replaced only by a reset.
  static inline std::unique_ptr<SaveData> Instance;

  /// Lists longer than this are not grown further: a bad count must not exhaust memory.
  static constexpr int32_t kMaxListEntries = 4096;

  template <class V>
  void Fields(V& v) {
    v("MusicVolume", MusicVolume);
    v("SFXVolume", SFXVolume);
    v("GraphicsQuality", GraphicsQuality);
    v("istetorial", istetorial);
    v("Level", Level);
    v("Coins", Coins);
    v("Gems", Gems);
    v("PlayersData", PlayersData);
    v("PlayersWeaponData", PlayersWeaponData);
    v("VelmarAdsCounter", VelmarAdsCounter);
    v("VelmarAdsConditionalCounter", VelmarAdsConditionalCounter);
    v("DailyRewardClaimTime", DailyRewardClaimTime);
    v("RewardDay", RewardDay);
    v("TotalGuns", TotalGuns);
  }

  // The operations below act on Instance whatever record they are called through, and save.
  // A negative amount is refused with a warning; balances never overflow (an add saturates at
  // the largest 32-bit value) and never go below 0. They return whether the balance changed.
  static bool AddCoins(int32_t amount);
  static bool RemoveCoins(int32_t amount);
  static bool AddGems(int32_t amount);
  static bool RemoveGems(int32_t amount);

  /// Compact text of the coin balance: "999", "1K", "1.5K", "1.23K", "2.5M", "2.15B".
  static std::string GetCoins();
  /// The same text for any balance.
  static std::string FormatCompact(int64_t value);

  /// Makes PlayersData hold at least `characterCount` entries (the first one unlocked when the
  /// list starts empty); at the splash screen an empty list also gets TotalGuns locked guns.
  /// Saves at the end.
  static void SizeLists(int characterCount, bool fromSplash);
};

}  // namespace VelmarGames::Pellux
