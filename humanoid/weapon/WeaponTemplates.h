#pragma once
// Prefab descriptions the guns spawn often (projectiles, shells, magazines, effects, decals),
// read from their resource once and kept for the process.
#include <engine/json_record.h>

#include <string_view>

namespace Zerezevo_Zezezo::Weapon {

/// The description at `resourcePath`, or null for an empty path or a missing or unreadable
/// resource (warned about once per path).
const engine::json::Json* FindTemplate(std::string_view resourcePath);

/// Resource of the decal a hit leaves.
inline constexpr const char* kBulletHoleResource = "Prefabs/Particles/BulletHole";

}  // namespace Zerezevo_Zezezo::Weapon
