#pragma once
// The records a gameplay scene fills in for its level flow controller: levels, objectives,
// rewards, spawn points, the sandbox tasks and the panels of the interface. References to scene
// objects are handles, so a level object destroyed at activation reads as absent.
#include <engine/event.h>
#include <engine/handle.h>
#include <engine/math.h>
#include <engine/object.h>
#include <engine/ui.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/session/Generic.h"

namespace VelmarGames::Pellux::Controllers {

using Generic::CurrencyTypes;

struct PlayerSpawn {
  int32_t PlayerIndex = 0;  // 0-based index into the controller's Players
  engine::Handle<engine::GameObject> SpawnPoint;
};

struct ItemSpawner {
  engine::Handle<engine::GameObject> Item;
  engine::Handle<engine::GameObject> SpawnPoint;
};

struct RewardInfo {
  engine::Vec2 MinMaxTime;  // remaining-time percentage range, both ends inclusive
  int32_t RewardAmount = 0;
};

struct RewardData {
  CurrencyTypes RewardType = CurrencyTypes::Coins;
  std::vector<RewardInfo> RewardConditions;
};

struct ObjectivesInfo {
  std::string Instruction;
  engine::Handle<engine::GameObject> ObjectiveMarker;  // may be absent
  engine::Event<> OnObjectiveComplete;
  bool isTaskPanelObjective = false;
  int32_t NpcObjective = 0;

  bool ShowMarkerInfo() const { return !ObjectiveMarker; }
  bool istaskobjectiveShow() const { return isTaskPanelObjective; }
};

struct LevelData {
  std::string LevelName;
  engine::Handle<engine::GameObject> LevelObject;
  std::string LevelBrief;
  PlayerSpawn PrimaryPlayer;
  bool EnableSecondaryPlayers = false;
  std::vector<PlayerSpawn> SecondaryPlayers;
  std::vector<ItemSpawner> Items;
  std::vector<ObjectivesInfo> Objectives;
  bool EnableTimer = false;
  int32_t Minutes = 0;
  int32_t Seconds = 0;
  bool EnableRewards = false;
  std::vector<RewardData> LevelRewards;

  const std::string& GetLevelName() const { return LevelName; }
  bool IsSecondaryPlayersEnabled() const { return EnableSecondaryPlayers; }
  bool IsTimerEnabled() const { return EnableTimer; }
  bool IsRewardsEnabled() const { return EnableRewards; }
};

struct Task {
  engine::Handle<engine::GameObject> TaskObject;
  std::string TaskBrief;
};

struct SandboxData {
  Sequences TaskSequence = Sequences::Sequential;
  std::vector<Task> TaskData;
  float GameplayMinutes = 4;  // real minutes one in-game day lasts
  std::string GameTime;
  engine::Handle<engine::GameObject> Sun;  // not driven here
  PlayerSpawn PrimaryPlayer;
  double totalGameSeconds = 0, secondsPerSecond = 0, seconds = 0, minutes = 0, hours = 0, days = 0,
         months = 0, years = 0;
};

struct GameOverReason {
  std::string Icon;  // sprite resource path
  std::string Reason;
};

struct PlayerAttributesGameplay {
  engine::Handle<engine::GameObject> PlayerObject;
  engine::Handle<engine::ui::CanvasGroup> PlayerControls;

  std::string GetPlayerName() const {
    return PlayerObject ? PlayerObject->name() : "No Player Assigned !";
  }
};

struct GamePlayUI {
  engine::Handle<engine::GameObject> PauseScreen, LevelBrief, LevelComplete, LevelFailed,
      GameComplete, RewardsPanel;
  std::vector<engine::Handle<engine::ui::Text>> RewardsText;  // one per reward
  engine::Handle<engine::GameObject> ReasonPanel;
  engine::Handle<engine::ui::Image> ReasonIcon;
  engine::Handle<engine::ui::Text> ReasonText;
  engine::Handle<engine::GameObject> GameTimer;
  engine::Handle<engine::ui::Text> TimerText, BriefingText, ObjectiveText;
};

}  // namespace VelmarGames::Pellux::Controllers
