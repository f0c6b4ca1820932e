#pragma once
// Overrides of the services the level flow uses beside it, and the one link to the prison level
// manager above it. Unset, the sound goes to PLX_SFXController and scene changes through the
// fader; tools and tests may route them elsewhere. Owners clear what they installed when they go.
#include <functional>
#include <string_view>

#include "framework/session/Generic.h"

namespace engine {
class Rigidbody;
}

namespace VelmarGames::Pellux {

struct LevelLinks {
  // Sound: used only while PLX_GameManager::IsSFXControllerAvailable() holds.
  std::function<void(Generic::SoundType)> playSound;      // one shot
  std::function<void(Generic::SoundType)> playMusicLoop;  // replaces the running loop
  std::function<void()> stopMusicLoop;
  std::function<void()> pauseMusicLoop;
  std::function<void()> resumeMusicLoop;

  // Scene loads of the scene-change actions. Unset, a scene goes through the fader, or loads at
  // the end of the frame when there is none.
  std::function<void(std::string_view)> loadScene;

  // Prison level manager: the body of its current player's animated character, held kinematic
  // while the game is paused. Unset, the active character's body is used.
  std::function<engine::Rigidbody*()> pausedBody;

  static LevelLinks& Get() {
    static LevelLinks links;
    return links;
  }
  static void Reset() { Get() = LevelLinks{}; }
};

}  // namespace VelmarGames::Pellux
