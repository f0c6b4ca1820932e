/*
 * Resolves a scene value to its name and passes it to the fader, or to the current world when
 * there is none.
 */
#include "framework/startup/SceneChange.h"

#include <engine/log.h>
#include <engine/world.h>

#include <string>

#include "framework/session/PLX_GameManager.h"
#include "framework/startup/FadeSystem.h"

namespace VelmarGames::Pellux {

bool ChangeScene(Generic::Scenes target, bool viaLoadingScreen) {
  std::string name(Generic::SceneName(target));
  // Tested before the session is touched, so an unnamed value leaves NextSceneToLoad as it was.
  if (name.empty()) {
    engine::LogError("ChangeScene: scene value " + std::to_string(static_cast<int>(target)) +
                     " names no scene; staying here");
    return false;
  }
  if (viaLoadingScreen) {
    // Set before the load starts, because the loading screen reads it as soon as it runs.
    PLX_GameManager::Instance().NextSceneToLoad = target;
    name = Generic::SceneName(Generic::Scenes::LoadingScreen);
  }
  if (FadeSystem* fader = FadeSystem::Instance()) return fader->LoadScene(name);
  engine::World* world = engine::World::Current();
  if (!world) {
    engine::LogError("ChangeScene: no world to load \"" + name + "\" in");
    return false;
  }
  engine::LogWarning("ChangeScene: no FadeSystem; loading \"" + name + "\" without a fade");
  return world->LoadScene(name);
}

}  // namespace VelmarGames::Pellux
