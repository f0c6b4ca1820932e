/*
 * Builds the store from its real prefab and drives it through opening, staging a purchase,
 * confirming and closing, checking balances, prompts, labels and the save file. A purchase takes
 * two calls: `QueuePurchaseVirtualItem` checks the item and records its index in `tempID`, and
 * `PurchaseVirtualItem` checks the balance again, moves the currency and resets the index to -1.
 * Balances live in the global `SaveData::Instance`, which the fixture creates before the store and
 * individual tests change or remove. Sounds and the menu's way into the store run through global
 * hooks that the fixture resets afterwards.
 */
#include <engine/log.h>
#include <engine/prefab.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/save/PLX_SaveSystem.h"
#include "framework/save/SaveData.h"
#include "framework/startup/ShellServices.h"
#include "framework/store/PLX_StoreManager.h"
#include "support/session_fixture.h"

using namespace VelmarGames::Pellux;
using engine::LogLevel;
using Generic::CurrencyTypes;

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

VirtualItem Item(std::string name, CurrencyData price, CurrencyData give) {
  VirtualItem item;
  item.Name = std::move(name);
  item.ItemToUse = price;
  item.ItemToGive = give;
  return item;
}

// A store built from its shipped prefab, with the items and balances each test sets.
class StoreTest : public testsupport::SessionTest {
 protected:
  // `Spawn` returns a plain pointer to a component that belongs to the world, so the fixture never
  // deletes it.
  StoreTest() {
    SaveData::Instance = std::make_unique<SaveData>();
    store = PLX_StoreManager::Spawn(world);
  }
  // The hooks are global and one test's sound hook refers to a local vector, so a hook left in
  // place would point at dead memory in the next test.
  ~StoreTest() override {
    ShellServices::Reset();
    PLX_GameManager::SoundControllerProbe = nullptr;
  }

  void SetBalances(int32_t coins, int32_t gems) {
    SaveData::Instance->Coins = coins;
    SaveData::Instance->Gems = gems;
  }
  // A missing label yields a text no case expects, so the comparison fails with a readable message
  // instead of crashing.
  std::string DismissText() const {
    auto* t = store->DismissPromptMessage.Get();
    return t ? t->text : "<no label>";
  }
  // Asks for activity in the hierarchy: a prompt that is switched on inside a hidden panel does
  // not count as shown.
  bool Shown(const engine::Handle<engine::GameObject>& o) const {
    return o && o->activeInHierarchy();
  }
  /// The balances the save file holds.
  std::pair<int32_t, int32_t> SavedBalances() {
    // The live progress is set aside while a fresh object is loaded from disk, then put back.
    // Loading straight into the live object would overwrite the very values the file is compared
    // with.
    auto live = std::move(SaveData::Instance);
    SaveData::Instance = std::make_unique<SaveData>();
    PLX_SaveSystem::LoadProgress();
    std::pair<int32_t, int32_t> saved{SaveData::Instance->Coins, SaveData::Instance->Gems};
    SaveData::Instance = std::move(live);
    return saved;
  }

  // Being a member, the capture exists before the constructor body spawns the store, so it also
  // holds warnings from building the prefab.
  engine::LogCapture log;
  PLX_StoreManager* store = nullptr;
};

TEST_F(StoreTest, ShippedPrefabBuildsTheStoreHidden) {
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(PLX_StoreManager::Spawn(world), store) << "a second spawn reuses the live store";
  EXPECT_FALSE(store->VirtualItems.empty());
  ASSERT_TRUE(store->StorePanel);
  EXPECT_FALSE(store->StorePanel->activeSelf());
  EXPECT_TRUE(store->Coins && store->Gems && store->VirtualButtonContainer);
  EXPECT_EQ(log.Count(LogLevel::Warning), 0u) << "every path of the prefab resolves";
}

TEST_F(StoreTest, Purchases) {
  // `staged` says whether the first click gets as far as the confirmation prompt. An empty
  // `message` means the text is not checked.
  struct Case {
    const char* name;
    int32_t coins, gems;
    VirtualItem item;
    bool staged;
    int32_t coinsAfter, gemsAfter;
    std::string message;  // the information prompt's text afterwards
  };
  // A price equal to the balance is allowed: 100 - 100 leaves 0. In the huge gift, kMax - 2 + 5
  // would overflow by 3, so the balance stops at kMax. The negative rows guard against reversed
  // trades: accepting -50 coins would raise the balance from 10 to 60, and a gift of -5 gems would
  // lower 7 to 2.
  const std::vector<Case> cases = {
      {"100 coins for 5 gems with 150 coins", 150, 0,
       Item("Gem Pack", {CurrencyTypes::Coins, 100}, {CurrencyTypes::Gems, 5}), true, 50, 5,
       "Gem Pack has been purchased and 5 Gems have been to your inventory."},
      {"the whole balance", 100, 0,
       Item("Gem Pack", {CurrencyTypes::Coins, 100}, {CurrencyTypes::Gems, 5}), true, 0, 5, ""},
      {"80 coins are not enough", 80, 0,
       Item("Gem Pack", {CurrencyTypes::Coins, 100}, {CurrencyTypes::Gems, 5}), false, 80, 0,
       "You don't have enough Coins."},
      {"gems price", 0, 3, Item("Coin Bag", {CurrencyTypes::Gems, 5}, {CurrencyTypes::Coins, 600}),
       false, 0, 3, "You don't have enough Gems."},
      {"gems for coins", 10, 8,
       Item("Coin Bag", {CurrencyTypes::Gems, 5}, {CurrencyTypes::Coins, 600}), true, 610, 3, ""},
      {"a huge gift saturates", 10, kMax - 2,
       Item("Gem Pack", {CurrencyTypes::Coins, 10}, {CurrencyTypes::Gems, 5}), true, 0, kMax, ""},
      {"a price of 0 is refused", 10, 0,
       Item("Free", {CurrencyTypes::Coins, 0}, {CurrencyTypes::Gems, 5}), false, 10, 0, ""},
      {"a negative price is refused", 10, 0,
       Item("Paid", {CurrencyTypes::Coins, -50}, {CurrencyTypes::Gems, 5}), false, 10, 0, ""},
      {"a negative gift is refused", 10, 7,
       Item("Drain", {CurrencyTypes::Coins, 1}, {CurrencyTypes::Gems, -5}), false, 10, 7, ""},
      {"an unknown currency is refused", 10, 0,
       Item("Odd", {static_cast<CurrencyTypes>(7), 1}, {CurrencyTypes::Gems, 5}), false, 10, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The store builds its buttons only once, so the flag is reset to make the next opening take
    // up this row's item.
    store->isInitialized = false;
    store->VirtualItems = {c.item};
    store->HideDismissPrompt();
    SetBalances(c.coins, c.gems);
    store->OpenStore(false);

    store->QueuePurchaseVirtualItem(0);
    EXPECT_EQ(store->tempID, c.staged ? 0 : -1);
    EXPECT_EQ(Shown(store->PurchasePrompt), c.staged);
    // Called for refused rows as well: confirming with nothing staged must leave both balances as
    // they were.
    store->PurchaseVirtualItem();

    EXPECT_EQ(SaveData::Instance->Coins, c.coinsAfter);
    EXPECT_EQ(SaveData::Instance->Gems, c.gemsAfter);
    EXPECT_EQ(store->tempID, -1);
    if (!c.message.empty()) {
      EXPECT_EQ(DismissText(), c.message);
    }
    if (c.staged) {
      // A purchase has to reach the disk at once, not merely change the balances in memory.
      EXPECT_EQ(SavedBalances(), std::make_pair(c.coinsAfter, c.gemsAfter));
      EXPECT_EQ(store->Coins->text, std::to_string(c.coinsAfter));
      EXPECT_EQ(store->Gems->text, std::to_string(c.gemsAfter));
    }
    store->CloseStore();
  }
}

TEST_F(StoreTest, ConfirmChecksTheBalanceAgainAndBuysOnce) {
  store->VirtualItems = {Item("Gem Pack", {CurrencyTypes::Coins, 100}, {CurrencyTypes::Gems, 5})};
  SetBalances(150, 0);
  store->OpenStore(false);
  store->QueuePurchaseVirtualItem(0);
  ASSERT_EQ(store->tempID, 0);
  SaveData::Instance->Coins = 60;  // spent elsewhere while the prompt was up
  // The check made when the item was staged saw 150 coins; only a second check at confirmation
  // notices that 60 no longer cover the price of 100.
  store->PurchaseVirtualItem();
  EXPECT_EQ(SaveData::Instance->Coins, 60);
  EXPECT_EQ(SaveData::Instance->Gems, 0) << "nothing is given without payment";
  EXPECT_EQ(DismissText(), "You don't have enough Coins.");

  SetBalances(1000, 0);
  store->QueuePurchaseVirtualItem(0);
  store->PurchaseVirtualItem();
  // The first confirmation used up the staged index. If it stayed, this call would leave 800 coins
  // and 10 gems.
  store->PurchaseVirtualItem();  // a second confirmation without a new click
  EXPECT_EQ(SaveData::Instance->Coins, 900);
  EXPECT_EQ(SaveData::Instance->Gems, 5);
}

TEST_F(StoreTest, ItemIdOutsideTheListIsRefused) {
  store->VirtualItems = {Item("Gem Pack", {CurrencyTypes::Coins, 100}, {CurrencyTypes::Gems, 5})};
  // With one item, 1 is the first index past the end, and -1 is also the value that marks nothing
  // as staged.
  for (int32_t id : {-1, 1, kMax}) {
    SCOPED_TRACE(id);
    log.Clear();
    store->QueuePurchaseVirtualItem(id);
    EXPECT_EQ(store->tempID, -1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "no item " + std::to_string(id)));
  }
}

TEST_F(StoreTest, ButtonsBuildOnceAndClicksBuy) {
  std::vector<Generic::SoundType> sounds;
  PLX_GameManager::Instance();
  // Reports a sound controller as present, while the hook below records the sounds in its place.
  PLX_GameManager::SoundControllerProbe = [] { return true; };
  ShellServices::PlaySound = [&](Generic::SoundType t) { sounds.push_back(t); };
  store->VirtualItems = {Item("Gem Pack", {CurrencyTypes::Coins, 100}, {CurrencyTypes::Gems, 5}),
                         Item("Coin Bag", {CurrencyTypes::Gems, 5}, {CurrencyTypes::Coins, 600})};
  SetBalances(150, 0);
  store->OpenStore(false);
  store->CloseStore();
  store->OpenStore(false);
  engine::Transform& container = store->VirtualButtonContainer->transform();
  ASSERT_EQ(container.childCount(), 2u) << "opening again builds no second set";
  ASSERT_EQ(store->VirtualButtons.size(), 2u);
  EXPECT_EQ(store->VirtualButtons[1]->UIReferences.Price->text, "5");
  EXPECT_EQ(store->VirtualButtons[1]->UIReferences.Name->text, "Coin Bag");

  // Goes through the real buttons instead of calling the store, so this also covers how they are
  // wired to the two purchase steps.
  auto* item = container.GetChild(0)->gameObject().GetComponent<engine::ui::Button>();
  ASSERT_TRUE(item && item->Click());
  auto* confirm = world.Find("ConfirmButton");
  ASSERT_TRUE(confirm);
  confirm->GetComponent<engine::ui::Button>()->Click();
  EXPECT_EQ(SaveData::Instance->Coins, 50);
  EXPECT_EQ(SaveData::Instance->Gems, 5);
  EXPECT_FALSE(Shown(store->PurchasePrompt));
  EXPECT_TRUE(Shown(store->DismissPrompt));
  // Other sounds may be recorded too, so only the purchase sound is counted, and it must be there
  // once.
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), Generic::SoundType::VirtualItemPurchased), 1);
}

TEST_F(StoreTest, MainMenuOpensTheLiveStore) {
  ASSERT_TRUE(ShellServices::OpenGameStore);
  EXPECT_TRUE(ShellServices::OpenGameStore());
  EXPECT_TRUE(Shown(store->StorePanel));
  EXPECT_FLOAT_EQ(world.time().timeScale, 1.0f) << "the menu opens it without stopping time";
  // The hook stays callable after the store is gone and has to answer false instead of reaching
  // for the destroyed object.
  world.DestroyImmediate(&store->gameObject());
  EXPECT_FALSE(ShellServices::OpenGameStore()) << "no store, no opening";
}

TEST_F(StoreTest, StoppingTimeWhileOpen) {
  PLXSettings::Instance().PauseTimeScale = 0.01f;
  PLXSettings::Instance().DefaultTimeScale = 1.0f;
  store->OpenStore(true);
  EXPECT_FLOAT_EQ(world.time().timeScale, 0.01f);
  EXPECT_TRUE(Shown(store->StorePanel));
  store->CloseStore();
  EXPECT_FLOAT_EQ(world.time().timeScale, 1.0f);
  EXPECT_FALSE(Shown(store->StorePanel));

  // Closing does not return to the scale found on opening: 0.5 becomes the default of 1.0, even
  // though this opening left time alone.
  world.SetTimeScale(0.5f);
  store->OpenStore(false);
  EXPECT_FLOAT_EQ(world.time().timeScale, 0.5f);
  store->CloseStore();
  EXPECT_FLOAT_EQ(world.time().timeScale, 1.0f) << "closing restores the default in any case";
}

TEST_F(StoreTest, SecondStoreRemovesItself) {
  // Instantiating the prefab directly bypasses the reuse in `Spawn`, so the copy itself has to
  // notice the live store and give way.
  engine::GameObject* copy =
      engine::InstantiateResource(world, "VelmarGames/Pellux/Store/Prefabs/Store (Portrait)");
  ASSERT_TRUE(copy);
  world.Step(1);
  EXPECT_EQ(PLX_StoreManager::Instance(), store);
  EXPECT_EQ(world.FindObjectsOfType<PLX_StoreManager>(true).size(), 1u);
}

TEST_F(StoreTest, WithoutProgressNothingIsAffordable) {
  // Missing progress must read as a balance of 0: even a price of 1 is refused, and the label
  // shows 0 instead of the store failing on a null pointer.
  SaveData::Instance.reset();
  store->VirtualItems = {Item("Gem Pack", {CurrencyTypes::Coins, 1}, {CurrencyTypes::Gems, 5})};
  store->OpenStore(false);
  store->QueuePurchaseVirtualItem(0);
  store->PurchaseVirtualItem();
  EXPECT_EQ(store->tempID, -1);
  EXPECT_EQ(store->Coins->text, "0");
}

}  // namespace
