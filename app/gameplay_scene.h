#pragma once
// The gameplay scene "GamePlay" with placeholder level content until the prison days fill it:
// a walled yard, every selectable inmate built by the humanoid factory (the chosen one plays),
// the follow camera, three days of two walk-in objective zones each, and the gameplay panels,
// all run by the level flow controller.
#include <engine/world.h>

namespace game {

void RegisterGameplayScenes(engine::World& world);

}  // namespace game
