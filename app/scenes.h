#pragma once
// The scenes the game registers, by the names the framework loads them with.
#include <engine/world.h>

namespace game {

void RegisterScenes(engine::World& world);
/// The scene the app starts in when none is asked for.
inline constexpr const char* kStartScene = "SplashScreen";

}  // namespace game
