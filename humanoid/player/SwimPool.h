#pragma once
// "HumanoidSwimPool": a yard with a flooded drain (the prison's water-area prefab), an inmate
// already in the water, the swim, footstep, emote and animation-event components, and a follow
// camera.
#include <engine/world.h>

namespace Zerezevo_Zezezo::Player {

inline constexpr const char* kHumanoidSwimPool = "HumanoidSwimPool";
inline constexpr const char* kWaterAreaPrefab = "Prison/Prefabs/WaterArea";

/// Registers the scene with the world.
void RegisterSwimPoolScene(engine::World& world);

}  // namespace Zerezevo_Zezezo::Player
