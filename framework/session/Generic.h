/*
 * Fixes the integer values that code exchanges for scenes, modes, states, sounds, purchases and
 * play order, and converts scenes to and from the names they are loaded by. Both conversions rest
 * on one switch: the reverse lookup tries each value against it, so a new scene needs a case there
 * and a loop bound that reaches its value.
 */
#pragma once
// The framework's shared enumerations.
#include <cstdint>
#include <optional>
#include <string_view>

namespace VelmarGames::Pellux::Generic {

enum class Scenes : int32_t {
  SplashScreen = 0,
  LoadingScreen = 1,
  MainMenu = 2,
  LevelSelection = 3,
  PlayerSelection = 4,
  GamePlay = 5,
  // Equal to GamePlay in every comparison, so a switch can hold a case for one of the two only; a
  // second label with value 5 does not compile.
  SniperGameplay = 5,  // a second name of the gameplay scene
};

enum class GameMode : int32_t { LevelMode = 0, SurvivalMode = 1, SandboxMode = 2 };

enum class GameState : int32_t {
  None = 0,
  GamePaused = 1,
  GameResumed = 2,
  GameWin = 3,
  GameLoose = 4
};

enum class SoundType : int32_t {
  GameSplash = 0,
  MenusMusic = 1,
  GamePlayMusic = 2,
  LevelComplete = 3,
  LevelFailed = 4,
  ButtonPressed = 5,
  CountDown = 6,
  VirtualItemPurchased = 7,
  CurrencyItemPurchase = 8,
};

enum class ItemPurchaseTypes : int32_t {
  None = 0,
  LevelBased = 1,
  VirtualItem = 2,
  CurrencyItem = 3,
  VirtualOrCurrencyItem = 4,
};

enum class CurrencyTypes : int32_t { Coins = 0, Gems = 1 };

/// The name a scene is loaded by; value 5 is always "GamePlay".
constexpr std::string_view SceneName(Scenes s) {
  switch (s) {
    case Scenes::SplashScreen:
      return "SplashScreen";
    case Scenes::LoadingScreen:
      return "LoadingScreen";
    case Scenes::MainMenu:
      return "MainMenu";
    case Scenes::LevelSelection:
      return "LevelSelection";
    case Scenes::PlayerSelection:
      return "PlayerSelection";
    case Scenes::GamePlay:
      return "GamePlay";
  }
  // Reached only by a cast value outside 0 to 5.
  return "";
}

// Compares exactly, case included: "GamePlay" gives value 5, while "gameplay" and an empty name
// give nothing.
constexpr std::optional<Scenes> SceneFromName(std::string_view name) {
  for (int i = 0; i <= 5; ++i)
    if (SceneName(static_cast<Scenes>(i)) == name) return static_cast<Scenes>(i);
  return std::nullopt;
}

}  // namespace VelmarGames::Pellux::Generic

namespace VelmarGames::Pellux::Controllers {
enum class Sequences : int32_t { Sequential = 0, Random = 1 };
}  // namespace VelmarGames::Pellux::Controllers
