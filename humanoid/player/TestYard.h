#pragma once
// "HumanoidTestYard": a walled yard with a ramp, a step and a ledge, a keyboard-driven player
// and a follow camera.
#include <engine/world.h>

namespace Zerezevo_Zezezo::Player {

inline constexpr const char* kHumanoidTestYard = "HumanoidTestYard";

/// Registers the scene with the world. Building it makes sure the world has input, physics and
/// (with the player's animator) the animation system.
void RegisterHumanoidTestScene(engine::World& world);

}  // namespace Zerezevo_Zezezo::Player
