#pragma once
// The gameplay scene "GamePlay": the prison map, every selectable inmate built by the humanoid
// factory (the chosen one plays), the follow camera, the ten days' records with the current
// day's objects, the gameplay panels and the prison level manager, run by the level flow
// controller.
#include <engine/world.h>

#include "humanoid/player/ThirdPersonControls.h"

namespace game {

void RegisterGameplayScenes(engine::World& world);
/// The control scheme of the gameplay scenes built from now on (keyboard and mouse, or the
/// on-screen touch controls).
void SetGameplayControls(GameplayControls controls);

}  // namespace game
