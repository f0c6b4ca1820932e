#pragma once
// The common ground of prison-day tests: a session with physics and UI types, the level and
// humanoid links cleared before and after, the saved progress set up for a day, and timed days
// on the level flow.
#include <engine/physics.h>
#include <engine/ui.h>
#include <engine/world.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/level/LevelLinks.h"
#include "framework/level/PLX_GameController.h"
#include "humanoid/player/GameLinks.h"
#include "mediation/facade/Zentabi.h"
#include "support/session_fixture.h"

namespace testsupport {

struct PrisonDayTest : SessionTest {
  PrisonDayTest() {
    engine::ui::RegisterUiComponentTypes();
    engine::Physics(world);
    ResetLinks();
  }
  ~PrisonDayTest() override {
    ResetLinks();
    VelmarGames::Zentabi::Zentabi::ClearStaticEvents();
  }

  VelmarGames::Pellux::PLX_GameManager& gm() {
    return VelmarGames::Pellux::PLX_GameManager::Instance();
  }
  VelmarGames::Pellux::SaveData& save() { return *VelmarGames::Pellux::SaveData::Instance; }

  /// The saved progress of a day: its level, the tutorial flag, the gun list and the player.
  void PrepareSave(int day, const std::vector<bool>& savedGunsLocked, int player) {
    gm().InitializeGame();
    save().Level = day;
    save().istetorial = day == 1;
    save().PlayersWeaponData.clear();
    for (bool locked : savedGunsLocked)
      save().PlayersWeaponData.emplace_back(locked);
    gm().CurrentPlayer = player;
  }

  /// `days` timed days ("Day 1", ...) of `minutes`:`seconds` paying 40 coins, one objective per
  /// entry of `taskObjectives` (true: shown as a task panel first).
  void AddTimedDays(VelmarGames::Pellux::PLX_GameController& gc, int days, int primaryPlayer,
                    const std::vector<bool>& taskObjectives, int minutes, int seconds) {
    namespace C = VelmarGames::Pellux::Controllers;
    for (int l = 1; l <= days; ++l) {
      C::LevelData d;
      d.LevelName = "Day " + std::to_string(l);
      d.LevelObject = world.CreateObject(d.LevelName);
      d.PrimaryPlayer = {primaryPlayer, nullptr};
      for (size_t k = 0; k < taskObjectives.size(); ++k) {
        C::ObjectivesInfo info;
        info.Instruction = "Objective " + std::to_string(k + 1);
        info.isTaskPanelObjective = taskObjectives[k];
        d.Objectives.push_back(std::move(info));
      }
      d.EnableTimer = true;
      d.Minutes = minutes;
      d.Seconds = seconds;
      d.EnableRewards = true;
      d.LevelRewards = {{VelmarGames::Pellux::Generic::CurrencyTypes::Coins, {{{0, 100}, 40}}}};
      gc.Levels.push_back(std::move(d));
    }
  }

 private:
  static void ResetLinks() {
    VelmarGames::Pellux::LevelLinks::Reset();
    Zerezevo_Zezezo::Player::GameLinks::Reset();
  }
};

}  // namespace testsupport
