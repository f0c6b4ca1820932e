#pragma once
// The level flow controller of a gameplay scene, on the object tagged "GameController". It
// activates the level to play, places characters and items, hands out objectives, runs the
// countdown, decides win or loss when the session state reports, grants rewards, records
// progress, shows the result panels with ads in between, and offers pause, settings, retry,
// next and back to the scene's buttons.
//
// A result latches once it starts: later objective or failure reports run nothing and pay
// nothing. The scene fills the editor fields while the object is inactive; set-up runs when it
// becomes active (the session handshake in Awake).
//
// Sections: editor fields · run-time state · engine-driven · reports · buttons · internals.
#include <engine/event.h>
#include <engine/handle.h>
#include <engine/object.h>
#include <engine/routine.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/level/LevelRecords.h"
#include "framework/session/Generic.h"

namespace VelmarGames::Pellux {

class PLX_GameController : public engine::Component {
 public:
  using Scenes = Generic::Scenes;
  using GameMode = Generic::GameMode;
  using LevelData = Controllers::LevelData;

  // ------------------------------------------------------------------------- editor fields
  Scenes PreviousScene = Scenes::MainMenu;
  Scenes NextScene = Scenes::GamePlay;
  bool EnableLoadingScreen = true;
  GameMode ModeType = GameMode::LevelMode;
  bool DebugStartPlayer = false;  // cleared at set-up; no effect
  Controllers::GamePlayUI Interface;
  bool DeactivateOnStart = true;
  std::vector<Controllers::PlayerAttributesGameplay> Players;
  bool EnableBriefing = true;
  bool EnableSurvivalBriefing = true;
  bool EnableSandboxBriefing = true;
  std::vector<LevelData> Levels;  // level n is Levels[n-1]
  LevelData SurvivalLevel;
  Controllers::SandboxData SandboxLevel;
  bool EnableReason = false;
  std::vector<Controllers::GameOverReason> Reasons;
  int lastReasonIndex = -1;  // the reason of the level's last status check (a loss), or -1
  float GameWinDelay = 1;
  float GameLooseDelay = 1;

  // ------------------------------------------------------------------------- run-time state
  Scenes CurrentScene = Scenes::GamePlay;
  int32_t PlayableLevels = 10;
  int32_t StartLevel = 1;
  int32_t currentLevel = 1;
  int32_t StartPlayer = 1;
  int32_t currentPlayer = 1;
  int32_t currentSandboxLevel = 1;
  int32_t LevelTime = 0;  // remaining seconds; also written by the prison level manager
  int32_t TotalObjectives = 0;
  int32_t CompletedObjectives = 0;
  int32_t RemainingObjectives = 0;
  int32_t ObjectiveMarkerCount = 0;
  int32_t minutes = 0;
  int32_t seconds = 0;
  std::string currentTime;
  int32_t Rewardamount = 0;
  int32_t reward = 0;
  float TimePerct = 0;
  engine::Handle<engine::GameObject> MainPlayer;
  bool StartLoadNextScene = false;

  /// Coins granted by this level's rewards (what the double-coins video adds once more).
  int32_t EarnedCoins() const { return earnedCoins_; }
  /// A win or a loss has started its result; later reports are ignored.
  bool IsResultLatched() const { return resultLatched_; }
  bool IsResultWon() const { return resultLatched_ && resultWon_; }
  /// The result sequence has run to its end (panels up, pause time scale).
  bool IsResultShown() const { return resultShown_; }
  bool IsDoubleRewardPending() const { return doubleRewardToken_ != 0; }
  bool IsDoubleRewardPaid() const { return doubleRewardPaid_; }

  // ------------------------------------------------------------------------- engine-driven
  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnDestroy() override;

  // ------------------------------------------------------------------------- reports
  // Called by PLX_GameManager.
  virtual void CheckLevelStatus(int reasonIndex);
  virtual void DayComplete();
  virtual void TaskComplete();
  /// `index` is 1-based.
  virtual void SwitchPlayer(int index, bool disableCurrent);

  // ------------------------------------------------------------------------- buttons
  void PauseGame();
  void ResumeGame();
  void OpenSettings();
  void CloseSettings();
  void HideLevelBrief();
  void LoadCurrentLevel();
  void LoadNextLevel();
  void LoadPreviousLevel();
  /// Adds 30 seconds to the countdown; the display follows at the next tick.
  void IncreaseTime();
  /// Asks for a rewarded video that pays the level's coin rewards once more. One handler per
  /// request; the reward is paid at most once per level.
  void DoubleRewards();

  /// The reward amount of reward `j` of `level` for the remaining time (`reward` starts at 0).
  int32_t RewardAmount(const LevelData& level, size_t j);
  /// "{0:00}:{1:00}".
  static std::string FormatClock(int32_t a, int32_t b);

 private:
  void InitializeController();
  void ChooseLevel();
  void SetUpCharacters();
  void SpawnCharacters();
  void PlaceSecondary(const LevelData& level);
  void PrepareLevel();
  void ActivateLevel();
  void ActivateSurvival();
  void ActivateSandbox();
  void ActivateTask();
  void ActivateObjective();
  void ShowBrief(const std::string& text);
  void StartTimer(const LevelData& level);
  void Repeat(const std::string& name);
  void GameTimer();
  void SandboxTimer();
  void GiveRewards();
  void BeginResult(bool won);
  engine::Routine LevelStatusVerified(bool won);
  void ShowReason(int reasonIndex);
  void SetPausedBody(bool paused);
  bool BeginSceneChange();
  void LoadViaLoadingScreen(Scenes target);
  void LoadScene(std::string_view name);
  void PlaySound(Generic::SoundType type);
  void PayDoubleReward();
  LevelData* CurrentLevelData();
  LevelData& ActiveLevelData();
  /// The level to play for `level`: within the scene's levels.
  int32_t ClampedLevel(int32_t level, bool warn = true) const;
  void RemoveSubscriptions();

  bool resultLatched_ = false;
  bool resultShown_ = false;
  bool resultWon_ = false;
  Generic::GameState stateAtResult_ = Generic::GameState::None;
  int32_t earnedCoins_ = 0;
  std::vector<int32_t> grantedAmounts_;  // per reward, as last shown
  engine::SubscriptionId doubleRewardToken_ = 0;
  bool doubleRewardPaid_ = false;
  bool bodyWasKinematic_ = false;
  bool bodyHeld_ = false;
  bool initialized_ = false;
  std::vector<std::string> pendingRepeats_;
};

}  // namespace VelmarGames::Pellux
