#pragma once
// The gameplay panels (HUD with timer, objective and briefing; pause screen; win with rewards;
// loss with its reason) built from the UI prefabs under assets/Resources, wired to a level flow
// controller: its Interface is filled and the panels' buttons call its actions.
#include <engine/ui.h>
#include <engine/world.h>

#include <string_view>

#include "framework/level/PLX_GameController.h"

namespace VelmarGames::Pellux {

struct GamePlayInterfacePaths {
  // "{0}" is the orientation's name, "Landscape" or "Portrait".
  static constexpr const char* HUD = "VelmarGames/Pellux/GamePlay/Prefabs/GamePlayHUD ({0})";
  static constexpr const char* PauseScreen =
      "VelmarGames/Pellux/GamePlay/Prefabs/PauseScreen ({0})";
  static constexpr const char* LevelComplete =
      "VelmarGames/Pellux/GamePlay/Prefabs/LevelComplete ({0})";
  static constexpr const char* LevelFailed =
      "VelmarGames/Pellux/GamePlay/Prefabs/LevelFailed ({0})";
};

/// What was built; the scene owns the objects.
struct GamePlayInterfaceParts {
  engine::GameObject* hud = nullptr;
  engine::GameObject* pause = nullptr;
  engine::GameObject* win = nullptr;
  engine::GameObject* lose = nullptr;
  engine::ui::CanvasGroup* touchControls = nullptr;  // the characters' on-screen controls
  int boundButtons = 0;
};

/// Builds the four panels in the active scene for `orientation`, fills `controller.Interface`
/// and binds the buttons by name ("PauseButton", "ResumeButton", "SettingsButton",
/// "BriefOkButton", "RetryButton", "NextButton", "HomeButton", "DoubleCoinsButton"). A missing
/// prefab or element logs a warning naming it; the rest still works.
GamePlayInterfaceParts BuildGamePlayInterface(engine::World& world, PLX_GameController& controller,
                                              engine::ui::UiOrientation orientation);

/// The screen turned during a level: the live root named as the prefab at `resourcePath` takes
/// that prefab's rects (anchors, pivot, position, size), element by element found by name, and
/// keeps everything else (what is shown, texts, bindings). False when no such root is live; a
/// missing prefab also logs a warning naming it.
bool RelayoutFromPrefab(engine::World& world, std::string_view resourcePath);
/// RelayoutFromPrefab for the four panels of BuildGamePlayInterface with their `orientation`
/// templates; how many were laid out again.
int RelayoutGamePlayInterface(engine::World& world, engine::ui::UiOrientation orientation);

}  // namespace VelmarGames::Pellux
