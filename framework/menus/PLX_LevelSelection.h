#pragma once
// Level selection: one button per level under LevelsPanel, locked until reached, the chosen
// level recorded in the session state.
#include <engine/object.h>
#include <engine/ui.h>

#include <string>
#include <vector>

#include "framework/menus/MenuRecords.h"
#include "framework/session/Generic.h"

namespace VelmarGames::Pellux::Controllers {

class PLX_LevelSelection : public engine::Component {
 public:
  using Scenes = Generic::Scenes;

  Scenes PreviousScene = Scenes::MainMenu;
  Scenes NextScene = Scenes::PlayerSelection;
  bool EnableLoadingScreen = true;
  float HighlightOffset = 0;  // canvas units the highlight reaches beyond the button
  bool EnableDynamicLabels = true;
  bool EnableLevelInfo = false;
  std::vector<std::string> LevelInfo;  // one per level
  GameObjectRef LevelsPanel, HighlightState, InfoPanel;
  engine::Handle<engine::ui::Text> InfoText;
  Scenes CurrentScene = Scenes::LevelSelection;                  // run time
  bool StartLoadNextScene = false;                               // run time
  std::vector<engine::Handle<engine::ui::Button>> LevelButtons;  // run time

  template <class V>
  void Fields(V& v) {
    v("PreviousScene", PreviousScene);
    v("NextScene", NextScene);
    v("EnableLoadingScreen", EnableLoadingScreen);
    v("HighlightOffset", HighlightOffset);
    v("EnableDynamicLabels", EnableDynamicLabels);
    v("EnableLevelInfo", EnableLevelInfo);
    v("LevelInfo", LevelInfo);
  }

  void Awake() override;
  void Start() override;

  void InitializeController();
  void SelectLevel(int Level);
  void NextButton();
  void BackButton();

  /// Whether the button at `index` (0-based) is locked under the current settings and save.
  static bool IsLocked(int index);

 private:
  void BuildLevelButtons();
  void ShowLevelInfo(int level);
  void RefreshButtons(int level);
  void Leave(Scenes target);
  std::vector<engine::Handle<engine::ui::Text>> labels_;
};

}  // namespace VelmarGames::Pellux::Controllers
