#pragma once
// The store panel: a persistent component that lists the store's items as buttons, shows both
// balances and exchanges an amount of one currency for an amount of another. A click stages an
// affordable item and asks for confirmation; the confirm control completes the purchase.
//
// Built from the UI prefab "VelmarGames/Pellux/Store/Prefabs/Store ({0})" ({0}: "Landscape" or
// "Portrait"); each item button from "VelmarGames/Pellux/Store/Prefabs/StoreItemButton".
#include <engine/event.h>
#include <engine/handle.h>
#include <engine/object.h>
#include <engine/ui.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/session/Generic.h"
#include "shared/Singleton.h"

namespace VelmarGames::Pellux {

using Generic::CurrencyTypes;

/// "Coins" or "Gems"; an empty text for any other value.
std::string_view CurrencyName(CurrencyTypes currency);

struct CurrencyData {
  CurrencyTypes Currency = CurrencyTypes::Coins;
  int32_t Amount = 0;

  CurrencyData() = default;
  CurrencyData(CurrencyTypes currency, int32_t amount) : Currency(currency), Amount(amount) {}

  template <class V>
  void Fields(V& v) {
    v("Currency", Currency);
    v("Amount", Amount);
  }
};

struct VirtualItem {
  std::string Name;
  std::string Description;
  std::string Icon;  // resource path of the image
  CurrencyData ItemToUse;
  CurrencyData ItemToGive;

  template <class V>
  void Fields(V& v) {
    v("Name", Name);
    v("Description", Description);
    v("Icon", Icon);
    v("ItemToUse", ItemToUse);
    v("ItemToGive", ItemToGive);
  }
};

struct ButtonUI {
  engine::Handle<engine::ui::Text> Name;
  engine::Handle<engine::ui::Image> Icon;
  engine::Handle<engine::ui::Text> Price;
};

/// The button of one store item. Its labels are found by the paths below (relative to it).
class PLX_StoreButton : public engine::Component {
 public:
  ButtonUI UIReferences;
  VirtualItem virtualData;
  std::string namePath = "Name", iconPath = "Icon", pricePath = "Price";

  void Awake() override;
  void Initialize(const VirtualItem& item);
  void ResolveReferences();

  template <class V>
  void Fields(V& v) {
    v("Name", namePath);
    v("Icon", iconPath);
    v("Price", pricePath);
  }
};

class PLX_StoreManager : public SingletonPersistent<PLX_StoreManager> {
 public:
  static constexpr const char* kPrefabPath = "VelmarGames/Pellux/Store/Prefabs/Store ({0})";
  static constexpr const char* kButtonTemplatePath =
      "VelmarGames/Pellux/Store/Prefabs/StoreItemButton";

  bool isInitialized = false;
  std::vector<VirtualItem> VirtualItems;
  std::string VirtualButtonTemplate = kButtonTemplatePath;  // resource path of the item button
  engine::Handle<engine::GameObject> VirtualButtonContainer;
  engine::Handle<engine::GameObject> StorePanel;
  engine::Handle<engine::ui::Text> Coins, Gems;
  std::vector<engine::Handle<PLX_StoreButton>> VirtualButtons;
  int32_t tempID = -1;
  CurrencyTypes tempCurrency = CurrencyTypes::Coins;

  // The two prompts. Their look is the prefab's; the confirm button calls PurchaseVirtualItem.
  engine::Handle<engine::GameObject> PurchasePrompt, DismissPrompt;
  engine::Handle<engine::ui::Text> PurchasePromptMessage, DismissPromptTitle, DismissPromptMessage;

  /// The live store, creating it from the prefab for the game's orientation when there is none.
  /// Null, with an error line, when the prefab cannot be built. A live store installs
  /// ShellServices::OpenGameStore, through which the main menu opens it.
  static PLX_StoreManager* Spawn(engine::World& world);
  /// Registers "PLX_StoreManager" and "PLX_StoreButton" (and the UI types) for prefabs.
  static void RegisterComponentTypes();

  void Awake() override;
  void OnDestroy() override;

  void Initialize();
  void OpenStore(bool StopTime);
  void CloseStore();
  void UpdateCurrency();
  static bool CurrencyCheck(int32_t amount, CurrencyTypes currency);
  /// The click of item button `id`: stages the item when it can be paid for.
  void QueuePurchaseVirtualItem(int32_t id);
  void ShowItemPurchasePrompt(const std::string& itemName, const std::string& itemPrice,
                              CurrencyTypes currency);
  void ShowDismissPrompt(const std::string& title, const std::string& message);
  /// Completes the staged purchase, if any: pays, then gives. The staged item is cleared
  /// whatever the outcome, so one confirmation buys at most once.
  void PurchaseVirtualItem();
  /// Drops the staged item and hides the confirmation prompt.
  void CancelPurchase();
  void HideDismissPrompt();

  template <class V>
  void Fields(V& v) {
    v("VirtualItems", VirtualItems);
    v("VirtualButtonTemplate", VirtualButtonTemplate);
    v("VirtualButtonContainer", paths_.container);
    v("StorePanel", paths_.panel);
    v("Coins", paths_.coins);
    v("Gems", paths_.gems);
    v("CloseButton", paths_.close);
    v("PurchasePrompt", paths_.purchasePrompt);
    v("PurchasePromptMessage", paths_.purchaseMessage);
    v("ConfirmButton", paths_.confirm);
    v("CancelButton", paths_.cancel);
    v("DismissPrompt", paths_.dismissPrompt);
    v("DismissPromptTitle", paths_.dismissTitle);
    v("DismissPromptMessage", paths_.dismissMessage);
    v("DismissButton", paths_.dismiss);
  }

 private:
  struct Paths {
    std::string container, panel, coins, gems, close;
    std::string purchasePrompt, purchaseMessage, confirm, cancel;
    std::string dismissPrompt, dismissTitle, dismissMessage, dismiss;
  };
  /// The item a click or confirmation refers to, or null (with a warning) when it is unusable.
  const VirtualItem* UsableItem(int32_t id, const char* operation) const;
  void ButtonSound();
  void Wire(const std::string& path, void (PLX_StoreManager::*action)());

  Paths paths_;
};

}  // namespace VelmarGames::Pellux
