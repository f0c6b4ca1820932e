/*
 * Runs the gun shop: pages through cards, shows each gun's figures and lock state, and sells or
 * equips the one on display. The save data decides how many guns there are and which are locked,
 * while Atributes supplies the card and price, both under the same index. Start resolves the
 * layout names before it subscribes the buttons and shows the first card. Selecting hands the gun
 * to the live body's inventory, and a purchase is charged only after that has worked.
 */
#include "gameplay/combat/GunSelectionManager.h"

#include <engine/log.h>
#include <engine/world.h>

#include <algorithm>
#include <cstdio>

#include "framework/facades/AdsManager.h"
#include "framework/save/PLX_SaveSystem.h"
#include "framework/save/SaveData.h"
#include "gameplay/level/DadoruZadiviGameManager.h"
#include "humanoid/player/HumanoidInventory.h"

using VelmarGames::Pellux::AdsManager;
using VelmarGames::Pellux::PLX_SaveSystem;
using VelmarGames::Pellux::SaveData;

namespace {

void Show(const engine::Handle<engine::GameObject>& o, bool on) {
  if (engine::GameObject* g = o.Get()) g->SetActive(on);
}

void Fill(const engine::Handle<engine::ui::Image>& image, float amount) {
  if (engine::ui::Image* i = image.Get()) i->SetFillAmount(std::clamp(amount, 0.0f, 1.0f));
}

void SetText(const engine::Handle<engine::ui::Text>& text, std::string s) {
  if (engine::ui::Text* t = text.Get()) t->text = std::move(s);
}

template <class T>
void Resolve(engine::World& w, engine::Handle<T>& ref, const std::string& name) {
  // A reference already wired wins, and an empty name means that the part is not used, so neither
  // case logs a warning.
  if (ref || name.empty()) return;
  engine::GameObject* o = w.Find(name);
  T* c = o ? o->GetComponent<T>() : nullptr;
  if (!c) {
    engine::LogWarning("GunSelectionManager: no '" + name + "' for the shop");
    return;
  }
  ref = c;
}

// A GameObject is not a component that can be looked up on itself, so this version takes the found
// object directly.
template <>
void Resolve(engine::World& w, engine::Handle<engine::GameObject>& ref, const std::string& name) {
  if (ref || name.empty()) return;
  ref = w.Find(name);
  if (!ref) engine::LogWarning("GunSelectionManager: no '" + name + "' for the shop");
}

}  // namespace

void GunSelectionManager::ResolveLayoutReferences() {
  engine::World& w = world();
  const LayoutReferences& r = layoutReferences;
  Resolve(w, gunNameText, r.gunNameText);
  Resolve(w, powerFillSlider, r.powerFillSlider);
  Resolve(w, rangeFillSlider, r.rangeFillSlider);
  Resolve(w, damageFillSlider, r.damageFillSlider);
  Resolve(w, reloadText, r.reloadText);
  Resolve(w, gunImage, r.gunImage);
  Resolve(w, nextButton, r.nextButton);
  Resolve(w, previousButton, r.previousButton);
  Resolve(w, selectButton, r.selectButton);
  for (WeaponAtributes& a : Atributes) {
    Resolve(w, a.SelectedOverLay, a.SelectedOverLayName);
    Resolve(w, a.UnSlectedOverlay, a.UnSlectedOverlayName);
    Resolve(w, a.LockOverLay, a.LockOverLayName);
  }
}

// Without save data the count is 0. ShowGun and SelectGun rely on this: their range checks then
// return before they touch SaveData::Instance.
int GunSelectionManager::GunCount() const {
  return SaveData::Instance ? static_cast<int>(SaveData::Instance->PlayersWeaponData.size()) : 0;
}

void GunSelectionManager::Subscribe(const engine::Handle<engine::ui::Button>& button,
                                    void (GunSelectionManager::*fn)()) {
  engine::ui::Button* b = button.Get();
  if (!b) {
    engine::LogWarning("GunSelectionManager: a shop button is missing");
    return;
  }
  // The callback holds a handle instead of a raw this, so a click that arrives after the shop is
  // gone does nothing.
  engine::Handle<GunSelectionManager> self(this);
  listeners_.push_back({button, b->onClick.Subscribe([self, fn] {
                          if (GunSelectionManager* s = self.Get()) (s->*fn)();
                        })});
}

void GunSelectionManager::Start() {
  ResolveLayoutReferences();
  AdsManager::ShowAds(VelmarGames::Shared::PlacementNames::PauseScreen);
  Subscribe(nextButton, &GunSelectionManager::ShowNextGun);
  Subscribe(previousButton, &GunSelectionManager::ShowPreviousGun);
  Subscribe(selectButton, &GunSelectionManager::SelectGun);
  ShowGun(currentIndex);
}

void GunSelectionManager::OnDestroy() {
  // The buttons can outlive the shop, so its callbacks are taken off them. A button that was
  // destroyed first is skipped.
  for (const Listener& l : listeners_)
    if (engine::ui::Button* b = l.button.Get()) b->onClick.Unsubscribe(l.id);
  listeners_.clear();
}

// The index has two limits, the guns in the save and the cards in Atributes. Paging follows the
// save, so a gun without a card is only logged and the previous card stays on screen.
void GunSelectionManager::ShowGun(int i) {
  if (i < 0 || i >= GunCount()) return;
  if (i >= static_cast<int>(Atributes.size())) {
    engine::LogWarning("GunSelectionManager: no shop card for gun " + std::to_string(i));
    return;
  }
  const WeaponAtributes& a = Atributes[static_cast<size_t>(i)];
  SetText(gunNameText, a.name);
  Fill(powerFillSlider, a.powerFill);
  Fill(rangeFillSlider, a.rangeFill);
  Fill(damageFillSlider, a.damageFill);
  char reload[64];
  // %g drops trailing zeros: 2 becomes "2s" and 1.5 becomes "1.5s".
  std::snprintf(reload, sizeof reload, "Reload Time: %gs", static_cast<double>(a.reloadTime));
  SetText(reloadText, reload);
  if (engine::ui::Image* img = gunImage.Get()) img->sprite = a.gunImage;
  if (SaveData::Instance->PlayersWeaponData[static_cast<size_t>(i)].isLocked) {
    Show(a.LockOverLay, true);
    Show(a.SelectedOverLay, false);
    Show(a.UnSlectedOverlay, false);
    // The price label is expected as the second child of the lock overlay, so reordering those
    // children in the layout loses the price. With fewer than two children no price is written.
    engine::GameObject* lock = a.LockOverLay.Get();
    engine::Transform* priceChild =
        lock && lock->transform().childCount() > 1 ? lock->transform().GetChild(1) : nullptr;
    if (auto* t = priceChild ? priceChild->gameObject().GetComponent<engine::ui::Text>() : nullptr)
      t->text = "$ " + std::to_string(a.price);
  } else {
    Show(a.LockOverLay, false);
    Show(a.UnSlectedOverlay, true);
    Show(a.SelectedOverLay, false);
  }
}

void GunSelectionManager::ShowNextGun() {
  const int count = GunCount();
  if (count == 0) return;  // nothing to page through (and no division by zero)
  // Adding count before the last modulo keeps the result in range even for a negative start. With
  // five guns, index 4 gives (4 + 1 + 5) % 5 = 0, and -1 gives 0 as well.
  currentIndex = ((currentIndex % count) + 1 + count) % count;
  ShowGun(currentIndex);
}

void GunSelectionManager::ShowPreviousGun() {
  const int count = GunCount();
  if (count == 0) return;
  // One step back is count - 1 steps forward: with five guns, index 0 gives (0 + 4 + 5) % 5 = 4.
  currentIndex = ((currentIndex % count) + count - 1 + count) % count;
  ShowGun(currentIndex);
}

// Returns true only when both the gun and the inventory were found; until then nothing is changed,
// so the caller can refuse the sale. The caller must pass an index that isn't negative, since only
// the upper end is checked here.
bool GunSelectionManager::HandGunToPlayer(int i) {
  DadoruZadiviGameManager* m = DadoruZadiviGameManager::Instance.Get();
  if (!m) {
    engine::LogWarning("GunSelectionManager: no level manager to hand gun " + std::to_string(i));
    return false;
  }
  const int body = m->Player_index;
  Zerezevo_Zezezo::Weapon::WeaponBase* gun = nullptr;
  if (body >= 0 && body < static_cast<int>(m->_Weapon.size())) {
    const auto& guns = m->_Weapon[static_cast<size_t>(body)].WeaponObject;
    if (i < static_cast<int>(guns.size())) gun = guns[static_cast<size_t>(i)].Get();
  }
  auto* core = m->LiveHumanoid();
  auto* inventory =
      core ? core->gameObject().GetComponentInChildren<Zerezevo_Zezezo::Player::HumanoidInventory>(
                 true)
           : nullptr;
  if (!gun || !inventory) {
    engine::LogWarning("GunSelectionManager: gun " + std::to_string(i) +
                       (gun ? " has no inventory to go to" : " is missing on the live body"));
    return false;
  }
  // The gun gets its new owner before it enters the inventory.
  gun->humanoidCore = core;
  inventory->AddWeapon(gun);  // a gun already carried changes nothing
  return true;
}

void GunSelectionManager::SelectGun() {
  const int i = currentIndex;
  if (i < 0 || i >= GunCount()) {
    engine::LogWarning("GunSelectionManager: no gun " + std::to_string(i) + " to select");
    return;
  }
  DadoruZadiviGameManager* m = DadoruZadiviGameManager::Instance.Get();
  if (m) m->SelectedWeaponIndex = i;
  SaveData& save = *SaveData::Instance;
  auto& entry = save.PlayersWeaponData[static_cast<size_t>(i)];
  if (entry.isLocked) {
    // A gun without a card gets -1 and so falls under the same refusal as a negative price. A
    // price of 0 is valid.
    int price =
        i < static_cast<int>(Atributes.size()) ? Atributes[static_cast<size_t>(i)].price : -1;
    if (price < 0) {
      engine::LogWarning("GunSelectionManager: gun " + std::to_string(i) +
                         " has no valid price; it is not sold");
      return;
    }
    // Exactly enough is enough: 500 coins buy a gun for 500 and leave 0.
    if (save.Coins < price) return;
    // The coins go only for a gun that really reaches the player.
    if (!HandGunToPlayer(i)) return;
    save.Coins -= price;
    // Payment and unlock are both written before SaveProgress, so the save can't hold one without
    // the other.
    entry.isLocked = false;
    gameObject().SetActive(false);
    PLX_SaveSystem::SaveProgress();
    if (m) Show(m->EquipButton, true);
    return;
  }
  // An owned gun costs nothing and changes no save data. If the handover fails, the shop stays
  // open.
  if (!HandGunToPlayer(i)) return;
  if (m) Show(m->EquipButton, true);
  gameObject().SetActive(false);
}
