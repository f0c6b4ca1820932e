/*
 * Sells virtual items for coins or gems in two steps, a click and a confirmation. Awake finds the
 * controls by path and wires them; the first OpenStore builds one button per item through
 * Initialize. A click runs QueuePurchaseVirtualItem, which only checks the balance and remembers
 * the item in tempID; the confirm button runs PurchaseVirtualItem, which checks again, takes the
 * price and gives the goods. An item's index in VirtualItems is its id throughout, and -1 in
 * tempID means that no purchase is pending.
 */
#include "framework/store/PLX_StoreManager.h"

#include <engine/prefab.h>
#include <engine/resources.h>
#include <engine/world.h>

#include <string>

#include "framework/save/SaveData.h"
#include "framework/settings/PLXSettings.h"
#include "framework/startup/ShellServices.h"
#include "shared/SharedUtils.h"

namespace VelmarGames::Pellux {
namespace {

using Shared::SharedUtils;

constexpr const char* kStoreTitle = "Store";

void Warn(const std::string& message) {
  SharedUtils::Log(message, SharedUtils::MessageSource::PLX, SharedUtils::MessageTypes::Warning);
}
void Error(const std::string& message) {
  SharedUtils::Log(message, SharedUtils::MessageSource::PLX, SharedUtils::MessageTypes::Error);
}

// An enum field can hold a number with no enumerator. UsableItem refuses such items, which lets
// PurchaseVirtualItem treat everything that is not Gems as Coins.
bool KnownCurrency(CurrencyTypes c) {
  return c == CurrencyTypes::Coins || c == CurrencyTypes::Gems;
}

engine::Transform* Resolve(engine::Component& from, const std::string& path, const char* what) {
  // An empty path means the part is not used and passes without a warning; only a path that leads
  // nowhere is reported.
  if (path.empty()) return nullptr;
  engine::Transform* t = engine::ui::FindRelative(from.transform(), path);
  if (!t) Warn("PLX_StoreManager: " + std::string(what) + " \"" + path + "\" not found");
  return t;
}

// Gives an empty handle both when the object is missing and when it lacks a T. SetText and Wire
// accept such a handle, so a prefab without some part still works.
template <class T>
engine::Handle<T> ResolveComponent(engine::Component& from, const std::string& path,
                                   const char* what) {
  engine::Transform* t = Resolve(from, path, what);
  if (!t) return {};
  T* c = t->gameObject().GetComponent<T>();
  if (!c) Warn("PLX_StoreManager: " + std::string(what) + " \"" + path + "\" lacks its component");
  return c;
}

void SetText(const engine::Handle<engine::ui::Text>& label, std::string text) {
  if (auto* t = label.Get()) t->text = std::move(text);
}

void SetActive(const engine::Handle<engine::GameObject>& object, bool active) {
  if (auto* o = object.Get()) o->SetActive(active);
}

}  // namespace

std::string_view CurrencyName(CurrencyTypes currency) {
  switch (currency) {
    case CurrencyTypes::Coins:
      return "Coins";
    case CurrencyTypes::Gems:
      return "Gems";
  }
  // Reached only by a value outside the enum.
  return "";
}

// ---------------------------------------------------------------- item button

void PLX_StoreButton::Awake() {
  ResolveReferences();
}

// Also called before the first Initialize: a button built under a hidden panel has not woken.
void PLX_StoreButton::ResolveReferences() {
  auto find = [this](const std::string& path) -> engine::GameObject* {
    engine::Transform* t = engine::ui::FindRelative(transform(), path);
    return t ? &t->gameObject() : nullptr;
  };
  // Only empty references are looked up, so ones already set are kept and calling this again from
  // Initialize does no harm.
  if (!UIReferences.Name)
    if (auto* o = find(namePath)) UIReferences.Name = o->GetComponent<engine::ui::Text>();
  if (!UIReferences.Icon)
    if (auto* o = find(iconPath)) UIReferences.Icon = o->GetComponent<engine::ui::Image>();
  if (!UIReferences.Price)
    if (auto* o = find(pricePath)) UIReferences.Price = o->GetComponent<engine::ui::Text>();
}

void PLX_StoreButton::Initialize(const VirtualItem& item) {
  ResolveReferences();
  // The button keeps its own copy of the item for display; purchases read VirtualItems by index,
  // not this copy.
  virtualData = item;
  SetText(UIReferences.Name, item.Name);
  if (auto* icon = UIReferences.Icon.Get()) icon->sprite = item.Icon;
  SetText(UIReferences.Price, std::to_string(item.ItemToUse.Amount));
}

// ---------------------------------------------------------------- store

void PLX_StoreManager::RegisterComponentTypes() {
  // "Button" stands for the whole set of UI types here. The Has tests let this be called
  // repeatedly without registering a type twice.
  if (!engine::ComponentTypes::Has("Button")) engine::ui::RegisterUiComponentTypes();
  if (!engine::ComponentTypes::Has("PLX_StoreManager"))
    engine::ComponentTypes::Register<PLX_StoreManager>("PLX_StoreManager");
  if (!engine::ComponentTypes::Has("PLX_StoreButton"))
    engine::ComponentTypes::Register<PLX_StoreButton>("PLX_StoreButton");
}

PLX_StoreManager* PLX_StoreManager::Spawn(engine::World& world) {
  // A live store is returned as it is, so calling Spawn twice does not build a second one.
  if (PLX_StoreManager* live = Instance()) return live;
  RegisterComponentTypes();
  std::string path = Shared::GameOrientationPath(kPrefabPath);
  engine::GameObject* root = engine::InstantiateResource(world, path);
  PLX_StoreManager* store = root ? root->GetComponent<PLX_StoreManager>() : nullptr;
  if (!store) {
    Error("PLX_StoreManager: the store prefab \"" + path + "\" cannot be built");
    // A root without the store component would otherwise stay in the world as an object nobody
    // owns.
    if (root) world.DestroyImmediate(root);
    return nullptr;
  }
  return store;
}

void PLX_StoreManager::Awake() {
  SingletonPersistent::Awake();
  // A duplicate must stop here, before it wires buttons or replaces OpenGameStore.
  if (isDuplicate()) return;
  if (auto* t = Resolve(*this, paths_.container, "VirtualButtonContainer"))
    VirtualButtonContainer = &t->gameObject();
  if (auto* t = Resolve(*this, paths_.panel, "StorePanel")) StorePanel = &t->gameObject();
  Coins = ResolveComponent<engine::ui::Text>(*this, paths_.coins, "Coins");
  Gems = ResolveComponent<engine::ui::Text>(*this, paths_.gems, "Gems");
  if (auto* t = Resolve(*this, paths_.purchasePrompt, "PurchasePrompt"))
    PurchasePrompt = &t->gameObject();
  PurchasePromptMessage =
      ResolveComponent<engine::ui::Text>(*this, paths_.purchaseMessage, "PurchasePromptMessage");
  if (auto* t = Resolve(*this, paths_.dismissPrompt, "DismissPrompt"))
    DismissPrompt = &t->gameObject();
  DismissPromptTitle =
      ResolveComponent<engine::ui::Text>(*this, paths_.dismissTitle, "DismissPromptTitle");
  DismissPromptMessage =
      ResolveComponent<engine::ui::Text>(*this, paths_.dismissMessage, "DismissPromptMessage");
  Wire(paths_.close, &PLX_StoreManager::CloseStore);
  Wire(paths_.confirm, &PLX_StoreManager::PurchaseVirtualItem);
  Wire(paths_.cancel, &PLX_StoreManager::CancelPurchase);
  Wire(paths_.dismiss, &PLX_StoreManager::HideDismissPrompt);
  // The store starts hidden, whatever the prefab's state; OpenStore shows the panel and the
  // prompts appear on demand.
  SetActive(PurchasePrompt, false);
  SetActive(DismissPrompt, false);
  SetActive(StorePanel, false);
  // The function looks the store up on each call instead of capturing this, so it returns false
  // once the store is gone or disabled. It opens with StopTime false, leaving the time scale
  // alone.
  ShellServices::OpenGameStore = [] {
    PLX_StoreManager* store = Instance();
    if (!store || !store->isActiveAndEnabled()) return false;
    store->OpenStore(false);
    return true;
  };
}

void PLX_StoreManager::OnDestroy() {
  // Buttons of this store die with it; nothing outside holds a subscription.
  VirtualButtons.clear();
}

// Connects one button to one member function. The handler keeps a handle, so a click after the
// store is destroyed does nothing.
void PLX_StoreManager::Wire(const std::string& path, void (PLX_StoreManager::*action)()) {
  auto button = ResolveComponent<engine::ui::Button>(*this, path, "button");
  if (!button) return;
  engine::Handle<PLX_StoreManager> self(this);
  button->onClick.Clear();  // each control does one thing
  button->onClick.Subscribe([self, action] {
    if (auto* s = self.Get()) (s->*action)();
  });
}

void PLX_StoreManager::Initialize() {
  // Runs its body once; later opens reuse the buttons, so items added to VirtualItems afterwards
  // get none.
  if (isInitialized) return;
  tempID = -1;
  UpdateCurrency();
  engine::GameObject* container = VirtualButtonContainer.Get();
  if (!container && !VirtualItems.empty())
    Warn("PLX_StoreManager: no VirtualButtonContainer; the item buttons go under the store");
  // Without a container the buttons are placed directly under the store object.
  if (!container) container = &gameObject();
  engine::json::Json templateJson;
  if (!VirtualItems.empty()) {
    auto loaded = engine::Resources::LoadJson(VirtualButtonTemplate, true);
    if (!loaded)
      Error("PLX_StoreManager: no item button template \"" + VirtualButtonTemplate + "\"");
    templateJson = loaded.value_or(engine::json::Json());
  }
  engine::Handle<PLX_StoreManager> self(this);
  // A missing or malformed template is not a JSON object, so the loop is skipped and the store
  // opens without items.
  for (size_t i = 0; i < VirtualItems.size() && templateJson.is_object(); ++i) {
    engine::GameObject* copy = engine::Instantiate(world(), templateJson, container);
    if (!copy) break;
    auto* storeButton = copy->GetComponent<PLX_StoreButton>();
    if (!storeButton) storeButton = copy->AddComponent<PLX_StoreButton>();
    storeButton->Initialize(VirtualItems[i]);
    // Added before the Button test, so VirtualButtons keeps the order of VirtualItems even when a
    // copy cannot be clicked.
    VirtualButtons.emplace_back(storeButton);
    auto* button = copy->GetComponent<engine::ui::Button>();
    if (!button) {
      Warn("PLX_StoreManager: the item button template has no Button; item " + std::to_string(i) +
           " cannot be clicked");
      continue;
    }
    // The handler captures the index, so VirtualItems must not be reordered once the buttons
    // exist, or a click would buy a different item than the one shown.
    int32_t id = static_cast<int32_t>(i);
    button->onClick.Clear();
    button->onClick.Subscribe([self, id] {
      if (auto* s = self.Get()) s->QueuePurchaseVirtualItem(id);
    });
  }
  // Set even when no button could be built, so the next open does not try again.
  isInitialized = true;
}

void PLX_StoreManager::OpenStore(bool StopTime) {
  Initialize();
  // Initialize refreshes the labels only on its first run; this call covers every later open.
  UpdateCurrency();
  SetActive(StorePanel, true);
  ButtonSound();
  if (StopTime) world().SetTimeScale(PLXSettings::GetPauseTimeScale());
}

void PLX_StoreManager::CloseStore() {
  UpdateCurrency();
  // Drops the pending item and both prompts, so the store does not reopen with an old question.
  CancelPurchase();
  HideDismissPrompt();
  SetActive(StorePanel, false);
  world().SetTimeScale(PLXSettings::GetDefaultTimeScale());
  ButtonSound();
}

void PLX_StoreManager::UpdateCurrency() {
  const SaveData* s = SaveData::Instance.get();
  // Without save data both balances show as 0.
  SetText(Coins, std::to_string(s ? s->Coins : 0));
  SetText(Gems, std::to_string(s ? s->Gems : 0));
}

bool PLX_StoreManager::CurrencyCheck(int32_t amount, CurrencyTypes currency) {
  const SaveData* s = SaveData::Instance.get();
  if (!s) return false;
  switch (currency) {
    case CurrencyTypes::Coins:
      // A balance equal to the price is enough: 100 coins pay for a price of 100, 99 do not.
      return s->Coins >= amount;
    case CurrencyTypes::Gems:
      return s->Gems >= amount;
  }
  return false;
}

// Both steps of a purchase go through this check. The result points into VirtualItems and is valid
// only while that list is unchanged, so callers use it at once and store the id instead.
const VirtualItem* PLX_StoreManager::UsableItem(int32_t id, const char* operation) const {
  std::string where = std::string("PLX_StoreManager.") + operation + ": ";
  // The negative test comes first, so the cast to size_t only sees values it can represent.
  if (id < 0 || static_cast<size_t>(id) >= VirtualItems.size()) {
    Warn(where + "no item " + std::to_string(id) + " (the store has " +
         std::to_string(VirtualItems.size()) + ")");
    return nullptr;
  }
  const VirtualItem& item = VirtualItems[static_cast<size_t>(id)];
  if (!KnownCurrency(item.ItemToUse.Currency) || !KnownCurrency(item.ItemToGive.Currency)) {
    Warn(where + "item \"" + item.Name + "\" has an unknown currency");
    return nullptr;
  }
  // A price of 0 or less would give items away (or pay the player for taking them).
  if (item.ItemToUse.Amount <= 0 || item.ItemToGive.Amount <= 0) {
    Warn(where + "item \"" + item.Name + "\" has a price or amount of 0 or less (" +
         std::to_string(item.ItemToUse.Amount) + ", " + std::to_string(item.ItemToGive.Amount) +
         ")");
    return nullptr;
  }
  return &item;
}

// Nothing is paid here. With 30 coins and a price of 50 the dismiss prompt appears and tempID
// keeps its value; with 50 coins tempID becomes the id and the purchase prompt asks for
// confirmation.
void PLX_StoreManager::QueuePurchaseVirtualItem(int32_t id) {
  const VirtualItem* item = UsableItem(id, "QueuePurchaseVirtualItem");
  if (!item) return;
  const CurrencyData& price = item->ItemToUse;
  if (CurrencyCheck(price.Amount, price.Currency)) {
    tempID = id;
    ShowItemPurchasePrompt(item->Name, std::to_string(price.Amount), price.Currency);
  } else {
    ShowDismissPrompt(kStoreTitle,
                      "You don't have enough " + std::string(CurrencyName(price.Currency)) + ".");
  }
}

void PLX_StoreManager::ShowItemPurchasePrompt(const std::string& itemName,
                                              const std::string& itemPrice,
                                              CurrencyTypes currency) {
  tempCurrency = currency;
  // An item named "Shield" at 50 coins reads "Buy Shield for 50 Coins?".
  SetText(PurchasePromptMessage, "Buy " + itemName + " for " + itemPrice + " " +
                                     std::string(CurrencyName(currency)) + "?");
  SetActive(PurchasePrompt, true);
}

void PLX_StoreManager::ShowDismissPrompt(const std::string& title, const std::string& message) {
  SetText(DismissPromptTitle, title);
  SetText(DismissPromptMessage, message);
  SetActive(DismissPrompt, true);
}

void PLX_StoreManager::CancelPurchase() {
  // Clearing the id along with the prompt makes a later confirmation return at once. The cancel
  // button, CloseStore and PurchaseVirtualItem all rely on this.
  tempID = -1;
  SetActive(PurchasePrompt, false);
}

void PLX_StoreManager::HideDismissPrompt() {
  SetActive(DismissPrompt, false);
}

void PLX_StoreManager::PurchaseVirtualItem() {
  // No item is waiting, for example when the confirm button is pressed a second time.
  if (tempID == -1) return;
  int32_t id = tempID;
  // Cleared first: a second confirmation must not buy the item again.
  CancelPurchase();
  // Looked up again by id, because the list may have changed while the prompt was open.
  const VirtualItem* item = UsableItem(id, "PurchaseVirtualItem");
  if (!item) return;
  const CurrencyData& price = item->ItemToUse;
  const CurrencyData& give = item->ItemToGive;
  // The balance may have changed since the click (another purchase, a character unlock).
  bool paid = CurrencyCheck(price.Amount, price.Currency) &&
              (price.Currency == CurrencyTypes::Gems ? SaveData::RemoveGems(price.Amount)
                                                     : SaveData::RemoveCoins(price.Amount));
  // The removal runs only after CurrencyCheck passes, and its own refusal also counts as not paid,
  // so nothing is given unless both succeed.
  if (!paid) {
    Warn("PLX_StoreManager: \"" + item->Name + "\" was not bought: the " +
         std::string(CurrencyName(price.Currency)) + " balance no longer covers its price");
    ShowDismissPrompt(kStoreTitle,
                      "You don't have enough " + std::string(CurrencyName(price.Currency)) + ".");
    UpdateCurrency();
    return;
  }
  // Goods follow the payment, never the other way round. An item priced at 10 gems that gives 500
  // coins runs RemoveGems(10) above and then AddCoins(500).
  if (give.Currency == CurrencyTypes::Gems)
    SaveData::AddGems(give.Amount);
  else
    SaveData::AddCoins(give.Amount);
  ShellServices::Play(Generic::SoundType::VirtualItemPurchased);
  ShowDismissPrompt(kStoreTitle,
                    item->Name + " has been purchased and " + std::to_string(give.Amount) + " " +
                        std::string(CurrencyName(give.Currency)) + " have been to your inventory.");
  // The labels hold plain text and do not follow the balance, so they are rewritten after the
  // exchange.
  UpdateCurrency();
}

void PLX_StoreManager::ButtonSound() {
  // Goes through ShellServices, so the store works silently when there is no sound controller.
  ShellServices::Play(Generic::SoundType::ButtonPressed);
}

}  // namespace VelmarGames::Pellux
