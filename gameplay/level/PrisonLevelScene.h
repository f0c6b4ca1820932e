#pragma once
// Puts a prison level manager over a gameplay scene that already has its level flow controller,
// characters, camera rig and player controls: the combat buttons, health bar, coin label, task
// panel and revival panel come from the "Prison/Prefabs/PrisonHUD (Landscape)" or "(Portrait)"
// prefab.
#include <engine/ui.h>
#include <engine/world.h>

#include "framework/level/PLX_GameController.h"
#include "gameplay/level/DadoruZadiviGameManager.h"

struct PrisonSceneParts {
  engine::ui::CanvasGroup* joystick = nullptr;  // the on-screen movement controls
  Zerezevo_Zezezo::Camera::CameraCore* camera = nullptr;
  Zerezevo_Zezezo::Player::ThirdPersonControls* controls = nullptr;
  engine::ui::UiOrientation orientation = engine::ui::UiOrientation::Landscape;  // of the HUD
};

// "{0}" is the orientation's name, as for the framework's gameplay panels.
inline constexpr const char* kPrisonHUDPrefab = "Prison/Prefabs/PrisonHUD ({0})";
inline constexpr const char* kGunShopPrefab = "Prison/Prefabs/GunShop";
inline constexpr int kGunShopDay = 5;  // the first day the shop's button shows
/// The guns of the saved gun list, in its order.
inline constexpr const char* kPrisonGunPrefabs[] = {"Weapons/Pistol", "Weapons/Rifle",
                                                    "Weapons/Rpg"};

/// The screen turned during a day: the live prison HUD takes the rects of its `orientation`
/// prefab and keeps its state. False when no prison HUD is live.
bool RelayoutPrisonHUD(engine::World& world, engine::ui::UiOrientation orientation);

/// Makes every prison component available to layouts by name; repeated calls change nothing.
void RegisterPrisonComponentTypes();

/// One body record per character of `controller.Players` (its rigid body's object is the
/// animated one, "CameraTarget" below it the camera target), one empty gun list per body, and
/// the prefab's panels and buttons wired to the manager. The world owns everything built; a
/// missing prefab or part logs a warning and the manager still runs without it.
DadoruZadiviGameManager* BuildPrisonLevelManager(
    engine::World& world, VelmarGames::Pellux::PLX_GameController& controller,
    const PrisonSceneParts& parts);
