#pragma once
// Registration of the emote, footstep, animation-event, water and display components.
namespace Zerezevo_Zezezo::Player {

/// Makes "HumanoidEmotes", "HumanoidFootsteps", "AnimationListener", "HumanoidSwim",
/// "FloorType", "WaterPhysics", "WaterController" and "GameManager" available to scene layouts
/// and prefabs by name. Call once at start-up.
void RegisterDisplayComponentTypes();

}  // namespace Zerezevo_Zezezo::Player
