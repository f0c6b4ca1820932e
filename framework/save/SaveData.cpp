/*
 * Changes and formats the player's balances and sizes the saved unlock lists. The coin and gem
 * operations share one path: ChangeAndSave fetches the live record through Live, applies Add or
 * Remove to the chosen field and then saves. Without a loaded record these operations log a
 * warning and change nothing.
 */
#include "framework/save/SaveData.h"

#include <algorithm>
#include <limits>

#include "framework/save/PLX_SaveSystem.h"
#include "shared/SharedUtils.h"

namespace VelmarGames::Pellux {
namespace {

using Shared::SharedUtils;

void Warn(const std::string& message) {
  SharedUtils::Log(message, SharedUtils::MessageSource::PLX, SharedUtils::MessageTypes::Warning);
}

// Returns null after the warning when no record exists, so each caller has to test the result.
SaveData* Live(const char* operation) {
  if (!SaveData::Instance) Warn(std::string(operation) + " called before progress was loaded");
  return SaveData::Instance.get();
}

// Balances are computed in 64 bits so no amount can wrap them.
bool Add(int32_t& balance, int32_t amount, const char* operation) {
  if (amount < 0) {
    Warn(std::string(operation) + " refuses the negative amount " + std::to_string(amount));
    return false;
  }
  int64_t sum = int64_t{balance} + amount;
  int64_t capped = std::min<int64_t>(sum, std::numeric_limits<int32_t>::max());
  if (capped != sum) Warn(std::string(operation) + " stops at the largest balance");
  // Reaching the cap still counts as a change: 2147483000 plus 1000 becomes 2147483647 and returns
  // true. Adding to a full balance, or adding 0, returns false.
  bool changed = capped != balance;
  balance = static_cast<int32_t>(capped);
  return changed;
}

bool Remove(int32_t& balance, int32_t amount, const char* operation) {
  if (amount < 0) {
    Warn(std::string(operation) + " refuses the negative amount " + std::to_string(amount));
    return false;
  }
  int64_t rest = int64_t{balance} - amount;
  // All or nothing: taking 150 from 100 leaves 100 and returns false without a warning. Removing 0
  // also returns false, so false alone does not mean the balance was too small.
  if (rest < 0) return false;
  bool changed = rest != balance;
  balance = static_cast<int32_t>(rest);
  return changed;
}

// Every call saves, even a refused one: callers rely on it to flush earlier direct changes.
template <class Op>
bool ChangeAndSave(const char* operation, int32_t SaveData::*field, int32_t amount, Op op) {
  SaveData* s = Live(operation);
  if (!s) return false;
  // The member pointer selects Coins or Gems. The result describes the balance, not the write: a
  // failed save is not reported to the caller.
  bool changed = op(s->*field, amount, operation);
  PLX_SaveSystem::SaveProgress();
  return changed;
}

}  // namespace

bool SaveData::AddCoins(int32_t amount) {
  return ChangeAndSave("AddCoins", &SaveData::Coins, amount, Add);
}
bool SaveData::RemoveCoins(int32_t amount) {
  return ChangeAndSave("RemoveCoins", &SaveData::Coins, amount, Remove);
}
bool SaveData::AddGems(int32_t amount) {
  return ChangeAndSave("AddGems", &SaveData::Gems, amount, Add);
}
bool SaveData::RemoveGems(int32_t amount) {
  return ChangeAndSave("RemoveGems", &SaveData::Gems, amount, Remove);
}

std::string SaveData::GetCoins() {
  SaveData* s = Live("GetCoins");
  // Without a record the text is "0".
  return FormatCompact(s ? s->Coins : 0);
}

std::string SaveData::FormatCompact(int64_t value) {
  // Negative values also leave here as plain digits, so the arithmetic below sees values of at
  // least 1000.
  if (value < 1000) return std::to_string(value);
  int64_t unit = 1000;
  const char* suffix = "K";
  if (value > 999999999) {
    unit = 1000000000;
    suffix = "B";
  } else if (value > 999999) {
    unit = 1000000;
    suffix = "M";
  }
  // Digits after the point depend on divisibility by the unit itself, so 1.5M keeps its ".5"
  // instead of rounding to "2M". Integer arithmetic, so no value lands on the wrong side of a
  // rounding step, and no product can overflow.
  int decimals = value % unit == 0 ? 0 : value % (unit / 10) == 0 ? 1 : 2;
  int64_t scale = decimals == 0 ? 1 : decimals == 1 ? 10 : 100;
  // The whole part is scaled apart from the remainder, which is rounded. For 1234 the scale is
  // 100: 100 + (23400 + 500) / 1000 = 123, shown as "1.23K".
  int64_t shown = value / unit * scale + (value % unit * scale + unit / 2) / unit;  // half up
  std::string text = std::to_string(shown / scale);
  if (decimals > 0) {
    std::string fraction = std::to_string(shown % scale);
    text.push_back('.');
    // Restores zeros lost in the number: 1050 gives 105, whose fraction "5" is padded to "05" for
    // "1.05K". The fraction is below the scale, so the pad length cannot go negative.
    text.append(static_cast<size_t>(decimals) - fraction.size(), '0');
    text += fraction;
  }
  return text + suffix;
}

void SaveData::SizeLists(int characterCount, bool fromSplash) {
  SaveData* s = Live("SizeLists");
  if (!s) return;
  auto limited = [](int count, const char* what) {
    if (count > kMaxListEntries) {
      Warn(std::string("SizeLists: ") + what + " count " + std::to_string(count) +
           " is above the limit of " + std::to_string(kMaxListEntries));
      return static_cast<size_t>(kMaxListEntries);
    }
    // Counts below zero are treated as zero: -3 gives 0, while 5000 was already cut to 4096 above.
    return static_cast<size_t>(std::max(count, 0));
  };
  size_t characters = limited(characterCount, "character");
  if (s->PlayersData.empty()) {
    for (size_t i = 0; i < characters; ++i)
      s->PlayersData.emplace_back(i == 0);
    // Guns are added just when the character list was empty too, so a later splash start with
    // saved characters adds none.
    if (fromSplash) {
      size_t guns = limited(s->TotalGuns, "gun");
      for (size_t i = 0; i < guns && s->PlayersWeaponData.size() < kMaxListEntries; ++i)
        s->PlayersWeaponData.emplace_back(true);
    }
  } else {
    // Grows the list without shrinking it, so earlier unlocks survive: three saved entries and a
    // count of five add two locked ones.
    while (s->PlayersData.size() < characters)
      s->PlayersData.emplace_back(false);
  }
  PLX_SaveSystem::SaveProgress();
}

}  // namespace VelmarGames::Pellux
