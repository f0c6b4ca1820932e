#include "framework/level/PLX_GameController.h"

#include <engine/log.h>

#include <string>

namespace VelmarGames::Pellux {

// The level flow of the gameplay scene derives from this controller; a scene that only carries
// the base (a test scene, a menu placeholder) notes each report in the log.
void PLX_GameController::CheckLevelStatus(int reasonIndex) {
  engine::LogDebug("GameController: level status check, reason " + std::to_string(reasonIndex));
}
void PLX_GameController::DayComplete() {
  engine::LogDebug("GameController: day complete");
}
void PLX_GameController::TaskComplete() {
  engine::LogDebug("GameController: task complete");
}
void PLX_GameController::SwitchPlayer(int index, bool disableCurrent) {
  engine::LogDebug("GameController: switch to player " + std::to_string(index) +
                   (disableCurrent ? ", disabling the current one" : ""));
}

}  // namespace VelmarGames::Pellux
