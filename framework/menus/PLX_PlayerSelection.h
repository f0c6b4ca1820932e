#pragma once
// Character selection: browse the characters with their attribute bars, unlock locked ones for
// coins, and record the chosen one in the session state.
#include <engine/event.h>
#include <engine/object.h>

#include <vector>

#include "framework/menus/MenuRecords.h"
#include "framework/session/Generic.h"

namespace VelmarGames::Pellux::Controllers {

class PLX_PlayerSelection : public engine::Component {
 public:
  using Scenes = Generic::Scenes;
  static constexpr int32_t kRewardedCoins = 500;

  Scenes PreviousScene = Scenes::LevelSelection;
  Scenes NextScene = Scenes::GamePlay;
  bool EnableLoadingScreen = true;
  bool EnablePlayerInfo = false;  // read by nothing
  std::vector<PlayerAttributes> Players;
  Selection_UI SelectionUI;
  int currentPlayer = 0;                          // run time, 0-based
  Scenes CurrentScene = Scenes::PlayerSelection;  // run time
  bool StartLoadNextScene = false;                // run time

  template <class V>
  void Fields(V& v) {
    v("PreviousScene", PreviousScene);
    v("NextScene", NextScene);
    v("EnableLoadingScreen", EnableLoadingScreen);
    v("EnablePlayerInfo", EnablePlayerInfo);
    v("Players", Players);
  }

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void InitializeController();
  void SelectPrevious();
  void SelectNext();
  void PurchasePlayerVirtual();
  void NextButton();
  void BackButton();
  void OpenSettingsScreen();
  /// Asks for a rewarded video that pays kRewardedCoins once when watched to the end.
  void showrewardedvideo();

  bool IsPlayerUnlocked() const;
  void GetPlayerInfo();
  bool rewardPending() const { return rewardId_ != 0; }

 private:
  void Leave(Scenes target);
  void RefreshCoins();
  void DropRewardHandler();
  engine::SubscriptionId rewardId_ = 0;
};

}  // namespace VelmarGames::Pellux::Controllers
