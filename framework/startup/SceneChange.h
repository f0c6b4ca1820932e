#pragma once
// Scene changes of the framework's controllers: through the fader, and through the loading
// scene when asked.
#include "framework/session/Generic.h"

namespace VelmarGames::Pellux {

/// Loads `target` by its scene name through the fader. With `viaLoadingScreen` the target goes
/// into the session's NextSceneToLoad and "LoadingScreen" is loaded instead. Without a fader the
/// scene is loaded directly (with a warning). False when nothing was started.
bool ChangeScene(Generic::Scenes target, bool viaLoadingScreen);

}  // namespace VelmarGames::Pellux
