#pragma once
// The scene references and character records the menu controllers are set up with.
#include <engine/handle.h>
#include <engine/object.h>
#include <engine/ui.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/session/Generic.h"

namespace VelmarGames::Pellux::Controllers {

using GameObjectRef = engine::Handle<engine::GameObject>;

struct MainMenu_UI {
  GameObjectRef LevelsButton, SurvivalButton, SandboxButton, ExitScreen, RateUs, Share, MoreGames,
      Reset, Facebook, Youtube, Instagram;  // the last three carry no behaviour
};

struct Selection_UI {
  engine::Handle<engine::ui::Text> PlayerName, PlayerInfoText;
  GameObjectRef PlayerInfoObject;
  engine::Handle<engine::ui::Text> CoinsAmount;
  engine::Handle<engine::ui::Button> PurchaseButton_Virtual;
  engine::Handle<engine::ui::Text> PurchaseAmount_Virtual;
  std::vector<engine::Handle<engine::ui::Image>> AtrributeFillBars;
  engine::Handle<engine::ui::Button> PlayLevel, NextPlayer, PreviousPlayer;
};

/// One selectable character.
struct PlayerAttributes {
  std::string PlayerName;
  GameObjectRef PlayerObject;       // the preview in the scene
  std::string PlayerInfo;           // shown while locked
  std::vector<int32_t> Attributes;  // each 0..100, one per attribute bar
  Generic::ItemPurchaseTypes PurchaseType = Generic::ItemPurchaseTypes::None;
  int32_t VirtualItemPrice = 0;  // coins
  int32_t LevelRequired = 0;

  const std::string& GetPlayerName() const { return PlayerName; }
  bool LevelBasedUnlock() const { return PurchaseType == Generic::ItemPurchaseTypes::LevelBased; }
  bool VirtualItemBasedUnlock() const {
    return PurchaseType == Generic::ItemPurchaseTypes::VirtualItem ||
           PurchaseType == Generic::ItemPurchaseTypes::VirtualOrCurrencyItem;
  }

  template <class V>
  void Fields(V& v) {
    v("PlayerName", PlayerName);
    v("PlayerInfo", PlayerInfo);
    v("Attributes", Attributes);
    v("PurchaseType", PurchaseType);
    v("VirtualItemPrice", VirtualItemPrice);
    v("LevelRequired", LevelRequired);
  }
};

}  // namespace VelmarGames::Pellux::Controllers
