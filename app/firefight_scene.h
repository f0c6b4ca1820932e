#pragma once
// "Firefight": two squads trading fire across a walled yard, for looking at shots, hits and
// falling bodies (screenshots, benchmarks).
#include <engine/world.h>

namespace game {

inline constexpr const char* kFirefightScene = "Firefight";
/// The same fight seen close up where the first body falls.
inline constexpr const char* kFirefightCloseUpScene = "FirefightCloseUp";

/// Registers both scenes with the world.
void RegisterFirefightScene(engine::World& world);

}  // namespace game
