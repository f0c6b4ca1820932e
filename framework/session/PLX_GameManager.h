#pragma once
// The session state that lives for the whole run and carries the current game from scene to
// scene. Reached through Instance(); constructed on first use, which also creates the fader
// ("FadeSystem") and the mediation object ("Zentabi").
#include <engine/event.h>
#include <engine/handle.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "framework/level/PLX_GameController.h"
#include "framework/session/Generic.h"

namespace VelmarGames::Pellux {

class PLX_GameManager {
 public:
  using Scenes = Generic::Scenes;
  using GameMode = Generic::GameMode;
  using GameState = Generic::GameState;

  engine::Event<> OnGameInitialized;
  int32_t CurrentLevel = 1;
  int32_t SandboxLevel = 0;
  int32_t CurrentPlayer = 1;
  int32_t CurrentObjective = 0;
  int32_t Objectives = 1;
  Scenes SessionStartScene = Scenes::GamePlay;
  Scenes NextSceneToLoad = Scenes::SplashScreen;
  GameMode CurrentGameMode = GameMode::LevelMode;
  GameState CurrentGameState = GameState::None;
  engine::Handle<PLX_GameController> GC;

  /// The single session object, built on first use in the current world.
  static PLX_GameManager& Instance();
  static bool HasInstance();
  /// Ends the session object (app shutdown and tests); the next Instance() builds a new one.
  static void DestroyInstance();

  /// Loads progress once (creating SaveData), then raises OnGameInitialized.
  void InitializeGame();
  /// The scene-start handshake of every framework scene controller: `init` runs once, after
  /// progress exists, within this call.
  void RunAfterInitialization(std::function<void()> init);
  void InitializeGC();
  bool IsSFXControllerAvailable() const;
  void ObjectiveComplete();
  void GameLoose(int reasonIndex);
  void DayComplete();
  void TaskComplete();
  void SwitchPlayer(int index, bool disableCurrent);
  void PauseTimer() { CurrentGameState = GameState::GamePaused; }
  void ResumeTimer() { CurrentGameState = GameState::GameResumed; }

  /// Answers IsSFXControllerAvailable until the sound controller registers itself.
  static inline std::function<bool()> SoundControllerProbe;

 private:
  PLX_GameManager() = default;
  void CreateServiceObjects();
  PLX_GameController* Controller(const char* operation);
};

}  // namespace VelmarGames::Pellux
