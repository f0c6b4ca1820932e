#pragma once
// The gameplay scene "GamePlay": the prison map, every selectable inmate built by the humanoid
// factory (the chosen one plays), the follow camera, the ten days' records with the current
// day's objects, the gameplay panels and the prison level manager, run by the level flow
// controller.
#include <engine/ui.h>
#include <engine/world.h>

#include "humanoid/player/ThirdPersonControls.h"

namespace game {

void RegisterGameplayScenes(engine::World& world);
/// The control scheme of the gameplay scenes built from now on (keyboard and mouse, or the
/// on-screen touch controls).
void SetGameplayControls(GameplayControls controls);
/// The screen turned during a day: the gameplay panels and the prison HUD take the layout of
/// their `orientation` templates and keep their state. False outside "GamePlay".
bool TurnGameplayScreen(engine::World& world, engine::ui::UiOrientation orientation);

}  // namespace game
