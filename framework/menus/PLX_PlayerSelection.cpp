/*
 * Runs the character screen around one shared index, currentPlayer. Awake queues
 * InitializeController, which sizes the saved unlock list and draws the first character. Stepping
 * and buying change the index or the save record and then redraw through GetPlayerInfo, which asks
 * IsPlayerUnlocked whether play is allowed. Both exits go through Leave, which hands the choice to
 * the game manager before the scene changes. A rewarded video pays through a subscription whose id
 * is kept until it pays, is replaced or the screen is destroyed.
 */
#include "framework/menus/PLX_PlayerSelection.h"

#include <engine/log.h>

#include <algorithm>
#include <string>

#include "framework/facades/AdsManager.h"
#include "framework/save/PLX_SaveSystem.h"
#include "framework/save/SaveData.h"
#include "framework/session/PLX_GameManager.h"
#include "framework/settings/PLXSettings.h"
#include "framework/startup/SceneChange.h"
#include "framework/startup/ShellServices.h"
#include "mediation/facade/Zentabi.h"

namespace VelmarGames::Pellux::Controllers {
namespace {
using Generic::ItemPurchaseTypes;

void ButtonSound() {
  ShellServices::Play(Generic::SoundType::ButtonPressed);
}
// A handle that gives null is skipped, here and in SetText, so a layout without this widget still
// works.
void SetInteractable(const engine::Handle<engine::ui::Button>& b, bool on) {
  if (auto* button = b.Get()) button->interactable = on;
}
void SetText(const engine::Handle<engine::ui::Text>& t, std::string text) {
  if (auto* label = t.Get()) label->text = std::move(text);
}
}  // namespace

void PLX_PlayerSelection::Awake() {
  // The callback holds a handle instead of `this`: if the screen is destroyed before
  // initialization completes, Get() gives null and nothing runs.
  engine::Handle<PLX_PlayerSelection> self(this);
  PLX_GameManager::Instance().RunAfterInitialization([self] {
    if (PLX_PlayerSelection* s = self.Get()) s->InitializeController();
  });
  AdsManager::ShowAds(Shared::PlacementNames::PlayerSelection);
  AdsManager::HideMRECBanner();
}

void PLX_PlayerSelection::Start() {
  ShellServices::Music(Generic::SoundType::MenusMusic);
  AdsManager::ShowBanner();
}

void PLX_PlayerSelection::InitializeController() {
  CurrentScene = Scenes::PlayerSelection;
  RefreshCoins();
  PLXSettings::SetTotalPlayers(static_cast<int32_t>(Players.size()));
  // Must come before GetPlayerInfo, because the unlock check reads PlayersData by character index.
  // With four characters and an empty saved list this gives one unlocked entry followed by three
  // locked ones.
  SaveData::SizeLists(static_cast<int>(Players.size()), false);
  GetPlayerInfo();
}

void PLX_PlayerSelection::RefreshCoins() {
  // The test for a record also keeps GetCoins from logging a warning when progress is not loaded
  // yet.
  SetText(SelectionUI.CoinsAmount, SaveData::Instance ? SaveData::GetCoins() : "0");
}

bool PLX_PlayerSelection::IsPlayerUnlocked() const {
  // Checked before the casts to size_t below, where a negative index would become a huge one.
  if (currentPlayer < 0 || currentPlayer >= static_cast<int>(Players.size())) return false;
  const PlayerAttributes& p = Players[static_cast<size_t>(currentPlayer)];
  const SaveData* save = SaveData::Instance.get();
  switch (p.PurchaseType) {
    // These two kinds need no save record: they count as unlocked even before progress is loaded.
    case ItemPurchaseTypes::None:
    case ItemPurchaseTypes::CurrencyItem:
      return true;
    case ItemPurchaseTypes::LevelBased:
      // The required level itself is enough: LevelRequired 5 opens at Level 5. Without a record
      // the character stays locked.
      return save && save->Level >= p.LevelRequired;
    case ItemPurchaseTypes::VirtualItem:
    case ItemPurchaseTypes::VirtualOrCurrencyItem: {
      auto i = static_cast<size_t>(currentPlayer);
      // An index past the end of the saved list reads as locked instead of out of bounds.
      return save && i < save->PlayersData.size() && save->PlayersData[i].isUnlocked;
    }
  }
  return false;
}

// Redraws the whole screen from currentPlayer and the save record. It keeps no state of its own
// between calls, so anything that changes either of them has to call it again.
void PLX_PlayerSelection::GetPlayerInfo() {
  if (auto* info = SelectionUI.PlayerInfoObject.Get()) info->SetActive(false);
  if (Players.empty()) {
    engine::LogError("PLX_PlayerSelection: no Players are set up; nothing to show");
    // The return below skips the code that normally sets these buttons, so they are switched off
    // here; leaving them on would let the player start a game without a character.
    SetInteractable(SelectionUI.PlayLevel, false);
    SetInteractable(SelectionUI.NextPlayer, false);
    SetInteractable(SelectionUI.PreviousPlayer, false);
    return;
  }
  const int count = static_cast<int>(Players.size());
  // The list has at least one entry here, so the upper bound is not below the lower one, as
  // std::clamp requires. With four characters an index of 7 becomes 3.
  currentPlayer = std::clamp(currentPlayer, 0, count - 1);
  const PlayerAttributes& p = Players[static_cast<size_t>(currentPlayer)];
  for (int i = 0; i < count; ++i)
    if (auto* preview = Players[static_cast<size_t>(i)].PlayerObject.Get())
      preview->SetActive(i == currentPlayer);
  SetText(SelectionUI.PlayerName, p.PlayerName);

  auto& bars = SelectionUI.AtrributeFillBars;
  // Attributes are percentages: 75 fills a bar to 0.75. When the counts differ no bar is touched,
  // since pairing them by index would run past the shorter list.
  if (bars.size() == p.Attributes.size()) {
    for (size_t i = 0; i < bars.size(); ++i)
      if (auto* bar = bars[i].Get()) bar->SetFillAmount(static_cast<float>(p.Attributes[i]) / 100);
  } else {
    engine::LogError("Quanitity of UI attribute fillbars and Player # " +
                     std::to_string(currentPlayer + 1) + " atrributes do not match !");
  }

  engine::ui::Button* purchase = SelectionUI.PurchaseButton_Virtual.Get();
  // Hidden on each redraw and shown again further down just for a locked character sold for coins,
  // so the button does not carry over from the one viewed before.
  if (purchase) purchase->gameObject().SetActive(false);
  if (PLXSettings::GetLockPlayers()) {
    const bool unlocked = IsPlayerUnlocked();
    // Cleared for an unlocked one, so the last locked character's text does not linger.
    if (unlocked) SetText(SelectionUI.PlayerInfoText, "");
    if (!unlocked) {
      SetText(SelectionUI.PlayerInfoText, p.PlayerInfo);
      if (p.VirtualItemBasedUnlock() && purchase) {
        engine::Handle<PLX_PlayerSelection> self(this);
        // This code runs on each redraw of a locked character; without the Clear, handlers would
        // pile up and one click would start several purchases. The handler buys whichever
        // character is current at the time of the click.
        purchase->onClick.Clear();
        purchase->onClick.Subscribe([self] {
          if (PLX_PlayerSelection* s = self.Get()) s->PurchasePlayerVirtual();
        });
        purchase->gameObject().SetActive(true);
        SetText(SelectionUI.PurchaseAmount_Virtual,
                " Price : " + std::to_string(p.VirtualItemPrice));
      }
    }
    SetInteractable(SelectionUI.PlayLevel, unlocked);
  } else {
    // With locking switched off in the settings, each character can be played whatever the save
    // record says.
    SetInteractable(SelectionUI.PlayLevel, true);
  }

  // "Next" only when there is another character to go to.
  SetInteractable(SelectionUI.PreviousPlayer, currentPlayer > 0);
  SetInteractable(SelectionUI.NextPlayer, currentPlayer + 1 < count);
  if (currentPlayer == 0) SetText(SelectionUI.PurchaseAmount_Virtual, "");
}

void PLX_PlayerSelection::SelectPrevious() {
  ButtonSound();
  // At the first character the index stays put, so a call from elsewhere than the button cannot
  // make it negative; SelectNext guards the other end the same way.
  if (currentPlayer > 0) --currentPlayer;
  GetPlayerInfo();
}

void PLX_PlayerSelection::SelectNext() {
  ButtonSound();
  if (currentPlayer + 1 < static_cast<int>(Players.size())) ++currentPlayer;
  GetPlayerInfo();
}

// Buys the current character with coins. The checks run in order: price sign, whether it is for
// sale and still locked, then the balance. Past the two guards at the top, each outcome ends in a
// save and a redraw. Too few coins changes nothing and logs nothing.
void PLX_PlayerSelection::PurchasePlayerVirtual() {
  if (!SaveData::Instance) return;
  if (currentPlayer < 0 || currentPlayer >= static_cast<int>(Players.size())) return;
  const PlayerAttributes& p = Players[static_cast<size_t>(currentPlayer)];
  SaveData& save = *SaveData::Instance;
  const auto i = static_cast<size_t>(currentPlayer);
  // Subtracting a negative price would add coins, so this is ruled out before the balance is
  // touched.
  if (p.VirtualItemPrice < 0) {
    engine::LogWarning("PLX_PlayerSelection: " + p.PlayerName + " has a negative price (" +
                       std::to_string(p.VirtualItemPrice) + "); not sold");
  } else if (!p.VirtualItemBasedUnlock() || IsPlayerUnlocked()) {
    engine::LogWarning("PLX_PlayerSelection: " + p.PlayerName + " is not for sale; nothing bought");
  } else if (i < save.PlayersData.size() && save.Coins >= p.VirtualItemPrice) {
    // Payment and unlock change together in memory before the one save below, so the file gets
    // both or neither. With 11000 coins and a price of 3000, 8000 remain.
    save.Coins -= p.VirtualItemPrice;
    save.PlayersData[i].isUnlocked = true;
    ShellServices::Play(Generic::SoundType::VirtualItemPurchased);
  }
  PLX_SaveSystem::SaveProgress();
  RefreshCoins();
  GetPlayerInfo();
}

void PLX_PlayerSelection::Leave(Scenes target) {
  // Once a scene change has been accepted, further presses are ignored. If ChangeScene returns
  // false the flag stays false and the player can press again.
  if (StartLoadNextScene) return;
  ButtonSound();
  PLX_GameManager& gm = PLX_GameManager::Instance();
  // The game manager counts characters from 1, this screen from 0: index 0 is stored as 1.
  gm.CurrentPlayer = currentPlayer + 1;
  gm.SessionStartScene = Scenes::PlayerSelection;
  StartLoadNextScene = ChangeScene(target, EnableLoadingScreen);
}

void PLX_PlayerSelection::NextButton() {
  Leave(NextScene);
}

void PLX_PlayerSelection::BackButton() {
  Leave(PreviousScene);
}

void PLX_PlayerSelection::OpenSettingsScreen() {
  ButtonSound();
  // The hook can be unset, so it is tested before it is called.
  if (ShellServices::OpenSettingsScreen)
    ShellServices::OpenSettingsScreen(true);
  else
    engine::LogWarning("PLX_PlayerSelection: the settings screen is not present");
}

void PLX_PlayerSelection::showrewardedvideo() {
  // One handler per request: a second request replaces the first, so one view pays once.
  DropRewardHandler();
  engine::Handle<PLX_PlayerSelection> self(this);
  rewardId_ = Zentabi::Zentabi::OnRewardedVideoCompleteEvent.Subscribe([self] {
    PLX_PlayerSelection* s = self.Get();
    if (!s) return;
    // Dropped before paying, so a later completion event, perhaps from a video asked for
    // elsewhere, does not pay these coins again.
    s->DropRewardHandler();
    SaveData::AddCoins(kRewardedCoins);  // saved, unlike a bare field change
    s->RefreshCoins();
  });
  // Requested after subscribing, so even a completion raised during this call finds its handler.
  AdsManager::ShowRewardedVideo("PauseScreen");
}

void PLX_PlayerSelection::DropRewardHandler() {
  // An id of 0 means no handler is waiting, which makes repeated calls harmless; rewardPending
  // relies on the reset below.
  if (rewardId_) Zentabi::Zentabi::OnRewardedVideoCompleteEvent.Unsubscribe(rewardId_);
  rewardId_ = 0;
}

void PLX_PlayerSelection::OnDestroy() {
  // The event outlives this component, so a request still open here would leave its handler
  // subscribed after the screen is gone.
  DropRewardHandler();
}

}  // namespace VelmarGames::Pellux::Controllers
