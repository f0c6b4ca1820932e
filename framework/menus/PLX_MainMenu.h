#pragma once
// The main menu: the game modes and the general actions (settings, store, more games, rate,
// privacy, exit, reset).
#include <engine/object.h>

#include "framework/menus/MenuRecords.h"
#include "framework/session/Generic.h"

namespace VelmarGames::Pellux::Controllers {

class PLX_MainMenu : public engine::Component {
 public:
  using Scenes = Generic::Scenes;
  using GameMode = Generic::GameMode;

  bool EnableLoadingScreen = false;
  bool EnableLevelsMode = false, EnableSurvivalMode = false, EnableSandboxMode = false;
  Scenes LevelsModeScene = Scenes::GamePlay;
  Scenes SurvivalModeScene = Scenes::GamePlay;
  Scenes SandboxModeScene = Scenes::GamePlay;
  MainMenu_UI MainMenuUI;
  Scenes NextScene = Scenes::MainMenu;
  Scenes CurrentScene = Scenes::MainMenu;  // run time
  bool StartLoadNextScene = false;         // run time

  template <class V>
  void Fields(V& v) {
    v("EnableLoadingScreen", EnableLoadingScreen);
    v("EnableLevelsMode", EnableLevelsMode);
    v("EnableSurvivalMode", EnableSurvivalMode);
    v("EnableSandboxMode", EnableSandboxMode);
    v("LevelsModeScene", LevelsModeScene);
    v("SurvivalModeScene", SurvivalModeScene);
    v("SandboxModeScene", SandboxModeScene);
    v("NextScene", NextScene);
  }

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void InitializeController();
  void PlayLevelsMode() { PlayMode(GameMode::LevelMode); }
  void PlaySurvivalMode() { PlayMode(GameMode::SurvivalMode); }
  void PlaySandboxMode() { PlayMode(GameMode::SandboxMode); }
  void PlayMode(GameMode mode);
  void OpenSettingsScreen();
  void OpenExitScreen();
  void CloseExitScreen();
  void ExitGame();
  void OpenGameStore();
  void PrivacyDialogue();
  void OpenMoreGames();
  void RateGame();
  void ShareGame() {}
  void ResetGame();

  /// A link the platform can open (http(s), market: or itms-apps:), not a placeholder text.
  static bool IsOpenableLink(const std::optional<std::string>& url);
};

}  // namespace VelmarGames::Pellux::Controllers
