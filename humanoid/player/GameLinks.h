#pragma once
// Where the character framework reaches the prison game (level manager, tutorial, iron rod).
// Those live above this library, so they install these links when they start and clear them
// when they go; an unset link answers "absent" (false, null, nothing done).
#include <engine/object.h>

#include <functional>

namespace Zerezevo_Zezezo::Player {

struct GameLinks {
  // Level manager: `istalkingCon` of its humanoid game manager's player controls.
  std::function<bool()> istalkingCon;
  // Level manager: the live player body and its camera target.
  std::function<engine::GameObject*()> playersGameObject;
  std::function<engine::Transform*()> playerCameraTarget;
  std::function<int()> getSelectedWeaponIndex;
  std::function<void(int)> setSelectedWeaponIndex;
  std::function<bool()> istetorialobjectActive;
  std::function<void()> shootsButtonStartOnShoot;
  std::function<void()> showGunButtons;  // GunSlectionPanelOpenButton and AimButton
  std::function<void()> stopPunchButtonTweens;
  // Level manager: `CompleteObjective()`, a killed "Npc" counts as an objective step.
  std::function<void()> completeObjective;
  // Level manager: the live player body is down (health at 0): offer revival or lose the day.
  std::function<void(engine::GameObject&)> playerKilled;

  // The `Damage` component on a killed "Npc" (level 9): start its `callObjectiveComplete`
  // routine. False when the object has none.
  std::function<bool(engine::GameObject&)> callObjectiveComplete;

  // Tutorial manager: state as its integer value (Joystick 0, TouchPad 1, PunchButton 2,
  // Completed 3), the current tutorial object and its index.
  std::function<int()> getTutorialState;
  std::function<void(int)> setTutorialState;
  std::function<void()> deactivateCurrentTutorialObject;
  std::function<void(int)> setTetorialindex;
  std::function<void()> checkState;

  // The player's iron rod.
  std::function<bool()> ispicked;
  std::function<void()> enableIronRodCollider;
  std::function<void()> playIronRodAnimation;

  static GameLinks& Get() {
    static GameLinks links;
    return links;
  }
  /// Clears every link (the game's scene is gone; tests).
  static void Reset() { Get() = GameLinks{}; }
};

/// The player's conversation flag as every humanoid reads it; false without a level manager.
inline bool IsPlayerTalking() {
  const GameLinks& l = GameLinks::Get();
  return l.istalkingCon && l.istalkingCon();
}

}  // namespace Zerezevo_Zezezo::Player
