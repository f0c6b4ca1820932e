/*
 * Runs one gameplay scene from set-up to the result screen, in level, survival or sandbox mode.
 * Awake queues InitializeController, which picks the level, places the characters and hands over
 * to the activation code of the current mode; that starts a one-second timer and the first
 * objective or task. Progress is judged from the objective count and game state held by
 * PLX_GameManager: CheckLevelStatus reads them, and DayComplete does the same job for a sandbox
 * day. Either one latches a single result through BeginResult, whose coroutine then saves, shows
 * panels and ads, and pauses time. Leaving the scene goes through BeginSceneChange, which lets
 * only the first request pass.
 */
#include "framework/level/PLX_GameController.h"

#include <engine/audio.h>
#include <engine/log.h>
#include <engine/physics_components.h>
#include <engine/random.h>
#include <engine/world.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "framework/audio/PLX_GameSettings.h"
#include "framework/audio/PLX_SFXController.h"
#include "framework/facades/AdsManager.h"
#include "framework/level/LevelLinks.h"
#include "framework/save/PLX_SaveSystem.h"
#include "framework/save/SaveData.h"
#include "framework/session/PLX_GameManager.h"
#include "framework/settings/PLXSettings.h"
#include "framework/startup/FadeSystem.h"
#include "mediation/facade/Zentabi.h"
#include "shared/SharedUtils.h"

namespace VelmarGames::Pellux {
namespace {

using Generic::GameMode;
using Generic::GameState;
using Generic::SoundType;
using Shared::PlacementNames;

std::string Str(int64_t v) {
  return std::to_string(v);
}

// An empty handle is skipped, so a panel or marker left unassigned in the scene is no error and
// callers need no check of their own.
void Show(const engine::Handle<engine::GameObject>& o, bool on) {
  if (auto* g = o.Get()) g->SetActive(on);
}

void SetText(const engine::Handle<engine::ui::Text>& t, std::string text) {
  if (auto* label = t.Get()) label->text = std::move(text);
}

// Moves a character or item to a spawn point's pose; absent ends are skipped.
void Place(engine::GameObject* object, engine::GameObject* spawn) {
  if (!object || !spawn) return;
  object->transform().SetPositionAndRotation(spawn->transform().position(),
                                             spawn->transform().rotation());
}

// Alpha, interactable and raycast blocking change together: controls that are switched off must be
// invisible and must also let input through to whatever lies beneath them.
void SetControls(const Controllers::PlayerAttributesGameplay& p, bool on) {
  if (auto* g = p.PlayerControls.Get()) {
    g->alpha = on ? 1.0f : 0.0f;
    g->interactable = on;
    g->blocksRaycasts = on;
  }
}

const char* CurrencyName(Generic::CurrencyTypes c) {
  return c == Generic::CurrencyTypes::Gems ? "Gems" : "Coins";
}

// The gate for sound in this code: Music and PlaySound both do nothing while it is false, even
// when an override is installed in LevelLinks.
bool SoundAvailable() {
  return PLX_GameManager::Instance().IsSFXControllerAvailable();
}

// A music-loop action: the override when installed, else the sound controller's.
void Music(const std::function<void()>& link, void (PLX_SFXController::*action)()) {
  if (!SoundAvailable()) return;
  if (link)
    link();
  else if (auto* sound = PLX_SFXController::Instance())
    (sound->*action)();
}

// Stands in when no level is playable; it has no objectives, so nothing writes to it.
Controllers::LevelData& EmptyLevel() {
  static Controllers::LevelData empty;
  return empty;
}

}  // namespace

// Each part carries its own sign and is padded to two digits: (1, 5) gives "01:05" and (0, -3)
// gives "00:-03". Larger values are not cut, so (125, 0) gives "125:00".
std::string PLX_GameController::FormatClock(int32_t a, int32_t b) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%02d:%s%02d", a < 0 ? "-" : "", a < 0 ? -a : a,
                b < 0 ? "-" : "", b < 0 ? -b : b);
  return text;
}

// ----------------------------------------------------------------------------- engine-driven

void PLX_GameController::Awake() {
  // Timers are started by name, so these strings must match the ones passed to Repeat in
  // StartTimer and ActivateSandbox.
  RegisterMethod("GameTimer", &PLX_GameController::GameTimer);
  RegisterMethod("SandboxTimer", &PLX_GameController::SandboxTimer);
  // Progress may not be loaded yet when the scene is the first of the run; the saved level is
  // read inside the set-up, once it exists.
  engine::Handle<PLX_GameController> self(this);
  PLX_GameManager::Instance().RunAfterInitialization([self] {
    if (auto* c = self.Get()) c->InitializeController();
  });
}

void PLX_GameController::Start() {
  // The saved level can lie one past the end: winning level 10 of 10 stores 11. It is clamped
  // without a warning because that is a normal state.
  if (SaveData::Instance)
    PLX_GameManager::Instance().CurrentLevel = ClampedLevel(SaveData::Instance->Level, false);
  if (SoundAvailable()) {
    if (LevelLinks::Get().playMusicLoop)
      LevelLinks::Get().playMusicLoop(SoundType::GamePlayMusic);
    else if (auto* sound = PLX_SFXController::Instance())
      sound->PlayMusicLoop(SoundType::GamePlayMusic);
  }
  // This build has no frame-rate counter, so the project stage has nothing to switch here.
}

// Starts the timers that Repeat had to put off. The list is emptied afterwards, so disabling and
// enabling the component again does not start the same timer twice.
void PLX_GameController::OnEnable() {
  for (const std::string& name : pendingRepeats_)
    InvokeRepeating(name, 0, 1);
  pendingRepeats_.clear();
}

// Set-up runs in Awake, before the component is live and can schedule anything; its timers
// start as soon as it is.
void PLX_GameController::Repeat(const std::string& name) {
  if (isActiveAndEnabled())
    InvokeRepeating(name, 0, 1);
  else
    pendingRepeats_.push_back(name);
}

void PLX_GameController::OnDestroy() {
  RemoveSubscriptions();
}

// Token 0 means no handler is registered, which makes a second call harmless. The handler exists
// only between a press of the double-coins button and its payout or the end of the scene.
void PLX_GameController::RemoveSubscriptions() {
  if (doubleRewardToken_) {
    Zentabi::Zentabi::OnRewardedVideoCompleteEvent.Unsubscribe(doubleRewardToken_);
    doubleRewardToken_ = 0;
  }
}

// ----------------------------------------------------------------------------- set-up

int32_t PLX_GameController::ClampedLevel(int32_t level, bool warn) const {
  if (Levels.empty()) return level;
  const int32_t last = static_cast<int32_t>(Levels.size());
  if (level > last) {
    if (warn)
      engine::LogWarning("Level " + Str(level) + " is past the last level (" + Str(last) +
                         "); playing level " + Str(last));
    return last;
  }
  if (level < 1) {
    if (warn) engine::LogWarning("Level " + Str(level) + " does not exist; playing level 1");
    return 1;
  }
  return level;
}

// Turns the 1-based currentLevel into an entry of Levels: level 1 is Levels[0]. Null means the
// number is out of range, which happens when the scene has no levels, so callers check it unless
// they have just clamped the number.
PLX_GameController::LevelData* PLX_GameController::CurrentLevelData() {
  if (currentLevel < 1 || currentLevel > static_cast<int32_t>(Levels.size())) return nullptr;
  return &Levels[static_cast<size_t>(currentLevel - 1)];
}

// Returns a reference in every case, falling back to the shared empty level, so callers test for
// empty lists instead of null. Only survival has its own data here; the other modes get the
// current level's.
PLX_GameController::LevelData& PLX_GameController::ActiveLevelData() {
  if (PLX_GameManager::Instance().CurrentGameMode == GameMode::SurvivalMode) return SurvivalLevel;
  LevelData* level = CurrentLevelData();
  return level ? *level : EmptyLevel();
}

// The order matters. Default time and hidden panels come first, because activating a mode may show
// the timer or the briefing and pause time again. Characters and items are placed before
// ActivateLevel destroys the holders of the spawn points.
void PLX_GameController::InitializeController() {
  if (initialized_) return;
  initialized_ = true;
  PLX_GameManager& gm = PLX_GameManager::Instance();
  if (SaveData::Instance) gm.CurrentLevel = SaveData::Instance->Level;
  gm.InitializeGC();

  world().SetTimeScale(PLXSettings::GetDefaultTimeScale());
  AdsManager::HideBanner();
  gm.CurrentGameState = GameState::None;
  CurrentScene = Scenes::GamePlay;
  // A setting of 5 in a scene with 8 levels stays 5, while 12 or 0 becomes 8. LevelStatusVerified
  // and LoadNextLevel compare currentLevel with this number to recognise the last level.
  PlayableLevels = PLXSettings::GetPlayableLevels();
  // The last level of the scene is the last playable one: a game-complete panel and the
  // next-level action must never point past the levels that exist.
  if (!Levels.empty() &&
      (PlayableLevels < 1 || PlayableLevels > static_cast<int32_t>(Levels.size()))) {
    engine::LogWarning("PlayableLevels is " + Str(PlayableLevels) + " but the scene has " +
                       Str(static_cast<int64_t>(Levels.size())) + " levels; using " +
                       Str(static_cast<int64_t>(Levels.size())));
    PlayableLevels = static_cast<int32_t>(Levels.size());
  }
  if (auto* audio = engine::AudioSystem::Of(world())) audio->SetPaused(false);
  for (auto* panel : {&Interface.PauseScreen, &Interface.LevelBrief, &Interface.LevelFailed,
                      &Interface.LevelComplete, &Interface.GameComplete, &Interface.RewardsPanel,
                      &Interface.GameTimer, &Interface.ReasonPanel})
    Show(*panel, false);

  ChooseLevel();
  SetUpCharacters();
  SpawnCharacters();
  // When play began directly in this scene no menu has chosen a mode, so the one configured on
  // this component is used.
  if (gm.SessionStartScene == Scenes::GamePlay) gm.CurrentGameMode = ModeType;
  switch (gm.CurrentGameMode) {
    case GameMode::LevelMode:
      PrepareLevel();
      ActivateLevel();
      break;
    case GameMode::SurvivalMode:
      ActivateSurvival();
      break;
    case GameMode::SandboxMode:
      ActivateSandbox();
      break;
  }
}

// Settles currentLevel and currentPlayer, both counted from 1, and writes the clamped level back
// to the game manager so that both agree. All level objects are hidden here; the activation step
// shows the one that is played.
void PLX_GameController::ChooseLevel() {
  DebugStartPlayer = false;
  if (Levels.empty()) {
    engine::LogError("You have not defined any levels in the editor!");
    return;
  }
  for (auto& level : Levels)
    Show(level.LevelObject, false);
  Show(SurvivalLevel.LevelObject, false);
  PLX_GameManager& gm = PLX_GameManager::Instance();
  switch (gm.SessionStartScene) {
    // Coming from player selection, the player's own choice of character is kept. The other listed
    // starts use the level's primary character instead.
    case Scenes::PlayerSelection:
      currentLevel = ClampedLevel(gm.CurrentLevel);
      currentPlayer = gm.CurrentPlayer;
      break;
    case Scenes::SplashScreen:
    case Scenes::LoadingScreen:
    case Scenes::MainMenu:
    case Scenes::LevelSelection:
    case Scenes::GamePlay:
      currentLevel = ClampedLevel(gm.CurrentLevel);
      if (gm.SessionStartScene == Scenes::GamePlay) StartLevel = currentLevel;
      // The level data cannot be null here, since Levels is not empty and the number was just
      // clamped. PlayerIndex counts from 0 and currentPlayer from 1, so index 0 becomes player 1.
      currentPlayer = CurrentLevelData()->PrimaryPlayer.PlayerIndex + 1;
      break;
    default:
      break;
  }
  gm.CurrentLevel = currentLevel;
  StartLevel = currentLevel;
  StartPlayer = currentPlayer;
}

// Takes the controls from every character, so that the SwitchPlayer call in SpawnCharacters, which
// comes next, leaves exactly one character in control.
void PLX_GameController::SetUpCharacters() {
  if (Players.empty()) {
    engine::LogError("No Players have been assigned in the inspector !");
    return;
  }
  for (auto& p : Players) {
    if (DeactivateOnStart) Show(p.PlayerObject, false);
    SetControls(p, false);
  }
}

void PLX_GameController::SpawnCharacters() {
  if (Players.empty()) return;
  const int32_t count = static_cast<int32_t>(Players.size());
  // currentPlayer is used as currentPlayer - 1 below, so anything outside 1 to count must stop
  // here. The characters then stay where the scene put them.
  if (currentPlayer > count || currentPlayer < 1) {
    engine::LogError("Player->" + Str(currentPlayer) + " has not been assigned in the inspector !");
    return;
  }
  const GameMode mode = PLX_GameManager::Instance().CurrentGameMode;
  LevelData* level = CurrentLevelData();
  if (level && level->PrimaryPlayer.PlayerIndex >= 0 && level->PrimaryPlayer.PlayerIndex < count) {
    // Survival takes the pose from its own spawn point, but the check above still needs a valid
    // current level; without one, no primary character is placed or switched on here.
    const LevelData& from = mode == GameMode::SurvivalMode ? SurvivalLevel : *level;
    Place(Players[static_cast<size_t>(currentPlayer - 1)].PlayerObject.Get(),
          from.PrimaryPlayer.SpawnPoint.Get());
    SwitchPlayer(currentPlayer, true);
  }
  switch (mode) {
    case GameMode::SurvivalMode:
      if (SurvivalLevel.IsSecondaryPlayersEnabled()) PlaceSecondary(SurvivalLevel);
      break;
    case GameMode::SandboxMode: {
      // Runs after the general placement above, so if both name the same character, the sandbox
      // spawn point decides its final pose.
      const int32_t index = SandboxLevel.PrimaryPlayer.PlayerIndex;
      if (index >= 0 && index < count)
        Place(Players[static_cast<size_t>(index)].PlayerObject.Get(),
              SandboxLevel.PrimaryPlayer.SpawnPoint.Get());
      else
        engine::LogError("Player at Index-> " + Str(index) + " does not exist in Players array !");
      break;
    }
    case GameMode::LevelMode:
      if (level && level->IsSecondaryPlayersEnabled()) PlaceSecondary(*level);
      break;
  }
}

// Only sets poses; it neither activates a character nor gives it controls. A bad entry is logged
// and skipped, and the remaining entries are still placed. The primary's index is refused because
// one character cannot stand at two spawn points.
void PLX_GameController::PlaceSecondary(const LevelData& level) {
  if (level.SecondaryPlayers.empty()) {
    engine::LogWarning("You have not specified any secondary players for Level->" +
                       Str(currentLevel));
    return;
  }
  const int32_t count = static_cast<int32_t>(Players.size());
  for (const auto& s : level.SecondaryPlayers) {
    if (s.PlayerIndex == level.PrimaryPlayer.PlayerIndex)
      engine::LogError("Secondary player at Index->" + Str(s.PlayerIndex) +
                       " already specified as primary !");
    else if (s.PlayerIndex < 0 || s.PlayerIndex >= count)
      engine::LogError("Player at Index->" + Str(s.PlayerIndex) +
                       " has not been assigned in the inspector !");
    else
      Place(Players[static_cast<size_t>(s.PlayerIndex)].PlayerObject.Get(), s.SpawnPoint.Get());
  }
}

// Hides all objective markers, so that ActivateObjective can reveal them one at a time, and moves
// the items to their spawn points. Missing objectives, instructions or rewards are only logged;
// the level starts anyway.
void PLX_GameController::PrepareLevel() {
  LevelData* level = CurrentLevelData();
  if (!level) return;
  if (level->Objectives.empty()) {
    engine::LogError("No Objectives have been defined in the inspector !");
  } else {
    for (size_t k = 0; k < level->Objectives.size(); ++k) {
      Show(level->Objectives[k].ObjectiveMarker, false);
      if (level->Objectives[k].Instruction.empty())
        engine::LogWarning("Please write insctruction for Level->" + Str(currentLevel) +
                           " Objective->" + Str(static_cast<int64_t>(k + 1)) +
                           " in the inspector !");
    }
  }
  for (const auto& item : level->Items)
    Place(item.Item.Get(), item.SpawnPoint.Get());
  if (level->IsRewardsEnabled() && level->LevelRewards.empty())
    engine::LogError("No Rewards have been defined in the inspector !");
}

// Keeps the played level's object and destroys those of the others, but the entries in Levels
// stay, so level numbers and the level count remain valid.
void PLX_GameController::ActivateLevel() {
  LevelData* current = CurrentLevelData();
  if (!current) return;
  for (auto& level : Levels) {
    engine::GameObject* o = level.LevelObject.Get();
    if (!o) continue;
    if (&level == current)
      o->SetActive(true);
    else
      world().Destroy(o);
  }
  engine::GameObject* playing = current->LevelObject.Get();
  for (auto& level : Levels) {
    engine::GameObject* spawn = level.PrimaryPlayer.SpawnPoint.Get();
    // The parent of a primary spawn point is taken as the holder to remove. This covers the played
    // level's holder too, whose spawn point has already served its purpose.
    engine::Transform* parent = spawn ? spawn->transform().parent() : nullptr;
    if (!parent) continue;
    // The spawn points' holder goes; the level being played and the characters never do.
    bool holdsSomethingLive = playing && playing->transform().IsChildOf(*parent);
    for (const auto& p : Players)
      if (p.PlayerObject && p.PlayerObject->transform().IsChildOf(*parent))
        holdsSomethingLive = true;
    if (holdsSomethingLive) {
      engine::LogWarning("Spawn point holder '" + parent->gameObject().name() +
                         "' holds the level being played or a character; kept");
      continue;
    }
    world().Destroy(&parent->gameObject());
  }

  // These counts must be set before the calls below: GameTimer counts down only while the game
  // manager has at least one objective, and ActivateObjective shows the briefing only while
  // CompletedObjectives is 0.
  TotalObjectives = static_cast<int32_t>(current->Objectives.size());
  CompletedObjectives = 0;
  RemainingObjectives = TotalObjectives;
  PLX_GameManager::Instance().Objectives = TotalObjectives;
  StartTimer(*current);
  if (!current->Objectives.empty()) ActivateObjective();
}

// Sets LevelTime even when the timer is disabled. It then never ticks down, and RewardAmount sees
// the full time as left, which is 100 percent unless IncreaseTime raised it.
void PLX_GameController::StartTimer(const LevelData& level) {
  // Computed in 64 bits because minutes times 60 can overflow 32. For example, 2 minutes and 30
  // seconds give 150; a negative total becomes 0 and an oversized one INT32_MAX.
  const int64_t total = int64_t{level.Minutes} * 60 + level.Seconds;
  if (total < 0 || total > INT32_MAX)
    engine::LogWarning("Level '" + level.LevelName + "' has a countdown of " + Str(level.Minutes) +
                       " min " + Str(level.Seconds) + " s; using " +
                       (total < 0 ? "0 s" : "the longest"));
  LevelTime = static_cast<int32_t>(std::clamp<int64_t>(total, 0, INT32_MAX));
  if (level.IsTimerEnabled()) {
    Show(Interface.GameTimer, true);
    SetText(Interface.TimerText, FormatClock(level.Minutes, level.Seconds));
    Repeat("GameTimer");
  } else {
    Show(Interface.GameTimer, false);
  }
}

// ObjectiveMarkerCount is the number of markers handed out so far, so the visible one is at index
// n - 1. With 2 objectives, the first call shows marker 0, the second hides it and shows marker 1,
// and the third hides marker 1 and stops at n >= count.
void PLX_GameController::ActivateObjective() {
  auto& objectives = ActiveLevelData().Objectives;
  if (objectives.empty()) return;
  const int32_t n = ObjectiveMarkerCount;
  const int32_t count = static_cast<int32_t>(objectives.size());
  if (n > 0) {
    if (n - 1 < count) Show(objectives[static_cast<size_t>(n - 1)].ObjectiveMarker, false);
    if (n >= count) return;
  }
  const auto& objective = objectives[static_cast<size_t>(n)];
  Show(objective.ObjectiveMarker, true);
  SetText(Interface.ObjectiveText, objective.Instruction);
  ObjectiveMarkerCount = n + 1;
  // Only the first objective brings up the briefing; once one has been completed, the next
  // instruction appears without interrupting play.
  if (EnableBriefing && CompletedObjectives == 0) ShowBrief(ActiveLevelData().LevelBrief);
}

// Stops time while the text is read. HideLevelBrief is the counterpart that restores the time
// scale and the game state, so whatever shows the brief must offer a way to call it.
void PLX_GameController::ShowBrief(const std::string& text) {
  SetText(Interface.BriefingText, text);
  Show(Interface.LevelBrief, true);
  world().SetTimeScale(PLXSettings::GetPauseTimeScale());
  PLX_GameManager::Instance().CurrentGameState = GameState::GamePaused;
}

// Prepares SurvivalLevel in place of a numbered level. The objective text's parent is hidden and
// no objective is handed out, so ObjectiveMarkerCount stays 0 until a report arrives while
// objectives remain.
void PLX_GameController::ActivateSurvival() {
  EnableReason = false;
  if (auto* t = Interface.ObjectiveText.Get())
    if (auto* parent = t->transform().parent()) parent->gameObject().SetActive(false);
  TotalObjectives = static_cast<int32_t>(SurvivalLevel.Objectives.size());
  CompletedObjectives = 0;
  RemainingObjectives = TotalObjectives;
  PLX_GameManager::Instance().Objectives = TotalObjectives;
  StartTimer(SurvivalLevel);
  for (auto& level : Levels)
    if (auto* o = level.LevelObject.Get()) world().Destroy(o);
  Show(SurvivalLevel.LevelObject, true);
  for (const auto& item : SurvivalLevel.Items)
    Place(item.Item.Get(), item.SpawnPoint.Get());
  if (EnableSurvivalBriefing) ShowBrief(SurvivalLevel.LevelBrief);
}

void PLX_GameController::ActivateSandbox() {
  auto& sb = SandboxLevel;
  // Written as a negated comparison so that NaN is caught along with zero and negative values;
  // infinity needs the second test. The value is a divisor just below.
  if (!(sb.GameplayMinutes > 0) || !std::isfinite(sb.GameplayMinutes)) {
    engine::LogWarning("Sandbox GameplayMinutes must be above 0; using 4");
    sb.GameplayMinutes = 4;
  }
  // A day has 1440 minutes, and the timer ticks once a second. With 4 real minutes per day, each
  // tick adds 360 game seconds, and 240 ticks add up to 86400, one full day.
  sb.secondsPerSecond = 1440.0 / sb.GameplayMinutes;
  Show(Interface.GameTimer, true);
  Repeat("SandboxTimer");
  ActivateTask();
}

// Picks the next task and shows only that one. The task number lives in the game manager and
// counts from 1; it must end up within 1 to n, because it indexes the list as number - 1.
void PLX_GameController::ActivateTask() {
  auto& tasks = SandboxLevel.TaskData;
  if (tasks.empty()) {
    engine::LogError("No sandbox tasks have been defined in the inspector !");
    return;
  }
  PLX_GameManager& gm = PLX_GameManager::Instance();
  const int32_t n = static_cast<int32_t>(tasks.size());
  if (SandboxLevel.TaskSequence == Controllers::Sequences::Random) {
    gm.SandboxLevel = engine::Random::Range(1, n + 1);
  } else {
    // In sequence, the number wraps at the end: with 3 tasks it runs 1, 2, 3, 1. A stored number
    // that does not fit this list also starts again at 1.
    gm.SandboxLevel += 1;
    if (gm.SandboxLevel > n || gm.SandboxLevel < 1) gm.SandboxLevel = 1;
  }
  currentSandboxLevel = gm.SandboxLevel;
  for (auto& t : tasks)
    Show(t.TaskObject, false);
  const auto& task = tasks[static_cast<size_t>(currentSandboxLevel - 1)];
  Show(task.TaskObject, true);
  if (EnableSandboxBriefing) ShowBrief(task.TaskBrief);
}

// ----------------------------------------------------------------------------- timers

void PLX_GameController::GameTimer() {
  PLX_GameManager& gm = PLX_GameManager::Instance();
  // Read once at the start of the tick, so the countdown step and the expiry check below agree. A
  // lost game, or one with no objectives left, neither loses time nor expires.
  const bool counting = gm.CurrentGameState != GameState::GameLoose && gm.Objectives >= 1;
  // Never below 0: a countdown that starts at 0 ends at its first tick instead of running on.
  if (LevelTime > 0 && counting) --LevelTime;
  // The display is derived from LevelTime on every tick: 125 gives 2 and 5, shown as "02:05".
  // Changing minutes or seconds alone would last only until the next tick.
  minutes = LevelTime / 60;
  seconds = LevelTime % 60;
  currentTime = FormatClock(minutes, seconds);
  SetText(Interface.TimerText, currentTime);
  // The last 15 seconds turn the text red and sound once per tick. 0 is left out because expiry is
  // handled below.
  if (LevelTime >= 1 && LevelTime <= 15) {
    if (auto* t = Interface.TimerText.Get()) t->color = {1, 0, 0, 1};
    PlaySound(SoundType::CountDown);
  }
  // Expiry comes in the same tick that reaches 0. A level is lost with reason 0, the first entry
  // in Reasons.
  if (LevelTime <= 0 && counting) {
    switch (gm.CurrentGameMode) {
      case GameMode::LevelMode:
        gm.GameLoose(0);
        break;
      case GameMode::SurvivalMode:
        // Outlasting the survival countdown is the survival win.
        gm.Objectives = 0;
        gm.ObjectiveComplete();
        break;
      case GameMode::SandboxMode:
        break;
    }
  }
}

// The fields hold running totals, not clock parts; only the displayed text wraps, at 24 hours and
// 60 minutes. After 5400 game seconds, hours is 1.5 and minutes is 90, shown as "01:30". A month
// counts as 30 days and a year as 12 such months.
void PLX_GameController::SandboxTimer() {
  auto& sb = SandboxLevel;
  sb.totalGameSeconds += sb.secondsPerSecond;
  sb.seconds = sb.totalGameSeconds;
  sb.minutes = sb.totalGameSeconds / 60;
  sb.hours = sb.totalGameSeconds / 3600;
  sb.days = sb.hours / 24;
  sb.months = sb.days / 30;
  sb.years = sb.months / 12;
  sb.GameTime = FormatClock(static_cast<int32_t>(std::fmod(std::floor(sb.hours), 24.0)),
                            static_cast<int32_t>(std::fmod(std::floor(sb.minutes), 60.0)));
  SetText(Interface.TimerText, sb.GameTime);
}

void PLX_GameController::IncreaseTime() {
  // The test comes before the addition because signed overflow is undefined; near the limit the
  // time stays at INT32_MAX.
  LevelTime = LevelTime > INT32_MAX - 30 ? INT32_MAX : LevelTime + 30;
}

// ----------------------------------------------------------------------------- reports

void PLX_GameController::CheckLevelStatus(int reasonIndex) {
  PLX_GameManager& gm = PLX_GameManager::Instance();
  const GameMode mode = gm.CurrentGameMode;
  if (mode == GameMode::SandboxMode) return;
  if (resultLatched_) {
    // The session state marks a loss before it asks; a loss after a win leaves the win alone.
    if (resultWon_ && gm.CurrentGameState == GameState::GameLoose)
      gm.CurrentGameState = stateAtResult_;
    engine::LogWarning("Level result already decided; report ignored (reason " + Str(reasonIndex) +
                       ")");
    return;
  }
  LevelData* level = mode == GameMode::SurvivalMode ? &SurvivalLevel : CurrentLevelData();
  lastReasonIndex = reasonIndex;
  if (!level) {
    engine::LogError("Level status check without a level to play (level " + Str(currentLevel) +
                     ")");
    return;
  }
  const bool lost = gm.CurrentGameState == GameState::GameLoose;
  // A failure completes no objective, so its listeners (doors, cutscenes) do not run.
  if (!lost && CompletedObjectives != TotalObjectives &&
      CompletedObjectives < static_cast<int32_t>(level->Objectives.size())) {
    // The event is copied and the count raised before the listeners run, so a listener that
    // reports again finds this objective already completed and moves on to the next.
    engine::Event<> done =
        level->Objectives[static_cast<size_t>(CompletedObjectives)].OnObjectiveComplete;
    CompletedObjectives += 1;
    done.Invoke();
    if (resultLatched_) return;  // a listener ended the level meanwhile
  }

  SoundType sound = SoundType::LevelFailed;
  if (lost) {
    if (EnableReason) ShowReason(reasonIndex);
  } else {
    // Objectives remain, so this is progress and not a result. The game manager's count decides
    // this, not CompletedObjectives.
    if (gm.Objectives >= 1) {
      RemainingObjectives = gm.Objectives;
      if (level->Objectives.empty())
        engine::LogWarning("No Objectives have been defined in the inspector !");
      else
        ActivateObjective();
      return;
    }
    if (gm.Objectives < 0) {
      engine::LogWarning("Level status check with a negative objective count (" +
                         Str(gm.Objectives) + "); no result");
      return;
    }
    RemainingObjectives = 0;
    if (level->Objectives.empty())
      engine::LogWarning("No Objectives have been defined in the inspector !");
    else if (ObjectiveMarkerCount > 0)  // hides the last marker; hands out nothing new
      ActivateObjective();
    // Rewards are granted before the result is latched and before the coroutine starts, so the
    // amounts and their labels are ready when the rewards panel appears.
    if (level->IsRewardsEnabled()) GiveRewards();
    sound = SoundType::LevelComplete;
  }
  if (SoundAvailable()) {
    Music(LevelLinks::Get().stopMusicLoop, &PLX_SFXController::StopMusicLoop);
    PlaySound(sound);
  }
  BeginResult(!lost);
}

// Ends a sandbox day, always as a win. It needs no objective count and grants no rewards, but it
// uses the same latch, so a second report is ignored.
void PLX_GameController::DayComplete() {
  PLX_GameManager& gm = PLX_GameManager::Instance();
  if (gm.CurrentGameMode != GameMode::SandboxMode) return;
  if (resultLatched_) {
    engine::LogWarning("Level result already decided; day complete ignored");
    return;
  }
  if (SoundAvailable()) {
    Music(LevelLinks::Get().stopMusicLoop, &PLX_SFXController::StopMusicLoop);
    PlaySound(SoundType::LevelComplete);
  }
  BeginResult(true);
}

void PLX_GameController::TaskComplete() {
  if (PLX_GameManager::Instance().CurrentGameMode != GameMode::SandboxMode) return;
  // After the day's result has been decided no further task may start, since its briefing would
  // change the time scale and game state under the result screen.
  if (resultLatched_) return;
  ActivateTask();
}

// The index counts from 1. With disableCurrent false, the previous character stays visible but
// still loses its controls. Switching to the character already in play does not deactivate it
// first.
void PLX_GameController::SwitchPlayer(int index, bool disableCurrent) {
  if (index < 1 || index > static_cast<int>(Players.size())) {
    engine::LogError("Player at index-> " + Str(index) + " does not exist !");
    return;
  }
  auto& next = Players[static_cast<size_t>(index - 1)];
  if (disableCurrent && MainPlayer && MainPlayer.Get() != next.PlayerObject.Get())
    MainPlayer->SetActive(false);
  for (auto& p : Players)
    SetControls(p, false);
  // The character switched to is the one that gets the controls.
  currentPlayer = index;
  Show(next.PlayerObject, true);
  SetControls(next, true);
  // Updated last, because the check above needs the previous character. SetPausedBody looks for
  // the body to hold under this object.
  MainPlayer = next.PlayerObject;
}

// Unlike SwitchPlayer, the index here counts from 0. An unknown reason leaves the panel hidden,
// and the loss itself goes on.
void PLX_GameController::ShowReason(int reasonIndex) {
  if (reasonIndex < 0 || reasonIndex >= static_cast<int>(Reasons.size())) {
    engine::LogError("Game over reason for index " + Str(reasonIndex) + " does not exist !");
    return;
  }
  const auto& r = Reasons[static_cast<size_t>(reasonIndex)];
  if (auto* icon = Interface.ReasonIcon.Get()) icon->sprite = r.Icon;
  SetText(Interface.ReasonText, r.Reason);
  Show(Interface.ReasonPanel, true);
}

// ----------------------------------------------------------------------------- rewards

int32_t PLX_GameController::RewardAmount(const LevelData& level, size_t j) {
  reward = 0;  // each amount is computed afresh
  if (j >= level.LevelRewards.size()) return reward;
  const int64_t total = int64_t{level.Minutes} * 60 + level.Seconds;
  // A level without a countdown length counts as 0 percent, which avoids dividing by zero.
  TimePerct =
      total == 0 ? 0.0f : static_cast<float>(LevelTime * 100.0 / static_cast<double>(total));
  double clamped = std::isfinite(TimePerct) ? TimePerct : 0.0;
  clamped = std::fmax(std::fmin(clamped, 1e9), -1e9);
  const int64_t p = static_cast<int64_t>(clamped);  // fraction cut off
  for (const auto& c : level.LevelRewards[j].RewardConditions)
    if (c.MinMaxTime.x <= static_cast<float>(p) && static_cast<float>(p) <= c.MinMaxTime.y)
      reward = c.RewardAmount;
  return reward;
}

// Fills grantedAmounts_ with one entry per reward, in the order of LevelRewards, because
// PayDoubleReward matches the two lists by index. A missing label only costs the display, not the
// reward.
void PLX_GameController::GiveRewards() {
  const bool survival = PLX_GameManager::Instance().CurrentGameMode == GameMode::SurvivalMode;
  const LevelData& level = ActiveLevelData();
  earnedCoins_ = 0;
  grantedAmounts_.clear();
  if (level.LevelRewards.empty()) {
    engine::LogError(survival ? std::string("No rewards have been defined in the inspector for "
                                            "Survival Level !")
                              : "No rewards have been defined in the inspector for Level: " +
                                    Str(currentLevel) + " !");
    return;
  }
  for (size_t j = 0; j < level.LevelRewards.size(); ++j) {
    Rewardamount = RewardAmount(level, j);
    grantedAmounts_.push_back(Rewardamount);
    if (j < Interface.RewardsText.size() && Interface.RewardsText[j])
      SetText(Interface.RewardsText[j], Str(Rewardamount));
    else
      engine::LogWarning("No reward label for reward # " + Str(static_cast<int64_t>(j)) +
                         " of level " + Str(currentLevel) + "; amount not shown");
    const auto type = level.LevelRewards[j].RewardType;
    // Only coins for which AddCoins returned true enter earnedCoins_, the sum that a rewarded
    // video may double. Other currencies are shown and logged here but not added to the save.
    if (type == Generic::CurrencyTypes::Coins && SaveData::Instance &&
        SaveData::AddCoins(Rewardamount)) {
      const int64_t sum = int64_t{earnedCoins_} + Rewardamount;
      earnedCoins_ = static_cast<int32_t>(sum > INT32_MAX ? INT32_MAX : sum);
    }
    engine::LogInfo("Reward # " + Str(static_cast<int64_t>(j)) + "-> " + Str(Rewardamount) + " " +
                    CurrencyName(type));
  }
}

// Available only after a win that really granted coins, and only once per level. The payout waits
// for the video's completion event; showing the video alone pays nothing.
void PLX_GameController::DoubleRewards() {
  if (!resultLatched_ || !resultWon_ || earnedCoins_ <= 0) {
    engine::LogWarning("Double coins: this level has granted no coins to double");
    return;
  }
  if (doubleRewardPaid_) {
    engine::LogWarning("Double coins: already paid for this level");
    return;
  }
  // One handler however often the button is pressed; it goes when it pays or the scene ends.
  if (!doubleRewardToken_) {
    engine::Handle<PLX_GameController> self(this);
    doubleRewardToken_ = Zentabi::Zentabi::OnRewardedVideoCompleteEvent.Subscribe([self] {
      if (auto* c = self.Get()) c->PayDoubleReward();
    });
  }
  AdsManager::ShowRewardedVideo(Shared::EnumName(PlacementNames::LevelComplete));
}

// Pays the earned sum a second time. With coin rewards of 50 and 30, 80 is added again and the
// labels change to 100 and 60; labels of other currencies stay as they were.
void PLX_GameController::PayDoubleReward() {
  if (doubleRewardToken_) {
    Zentabi::Zentabi::OnRewardedVideoCompleteEvent.Unsubscribe(doubleRewardToken_);
    doubleRewardToken_ = 0;
  }
  // Without a save nothing is marked as paid, so the button can be used again. Otherwise the mark
  // is set before the coins are added.
  if (doubleRewardPaid_ || !SaveData::Instance) return;
  doubleRewardPaid_ = true;
  SaveData::AddCoins(earnedCoins_);
  const LevelData& level = ActiveLevelData();
  for (size_t j = 0; j < grantedAmounts_.size() && j < level.LevelRewards.size(); ++j)
    if (level.LevelRewards[j].RewardType == Generic::CurrencyTypes::Coins &&
        j < Interface.RewardsText.size())
      SetText(Interface.RewardsText[j], Str(int64_t{grantedAmounts_[j]} * 2));
  engine::LogInfo("Double coins paid: " + Str(earnedCoins_));
}

// ----------------------------------------------------------------------------- result

void PLX_GameController::BeginResult(bool won) {
  resultLatched_ = true;
  resultWon_ = won;
  stateAtResult_ = PLX_GameManager::Instance().CurrentGameState;
  StartCoroutine(LevelStatusVerified(won));
}

engine::Routine PLX_GameController::LevelStatusVerified(bool won) {
  // Stops the repeating timers, so the clock cannot run on or expire behind the result.
  CancelInvoke();
  if (!won) {
    co_await engine::WaitForSeconds{GameLooseDelay};
    Show(Interface.LevelFailed, true);
    co_await engine::WaitForSeconds{1};
    AdsManager::ShowAds(PlacementNames::LevelFailed);
  } else {
    if (SaveData::Instance) {
      // Only winning the furthest saved level unlocks the next: with 5 saved, winning 5 stores 6,
      // while replaying 2 changes nothing. This is saved before the first wait, since a scene
      // change stops the coroutine.
      if (currentLevel == SaveData::Instance->Level) SaveData::Instance->Level = currentLevel + 1;
      PLX_SaveSystem::SaveProgress();
    }
    co_await engine::WaitForSeconds{GameWinDelay};
    Show(currentLevel == PlayableLevels ? Interface.GameComplete : Interface.LevelComplete, true);
    co_await engine::WaitForSeconds{1};
    AdsManager::ShowAds(PlacementNames::LevelComplete);
    AdsManager::ShowMRECBanner();
    AdsManager::ShowBanner();
  }
  switch (PLX_GameManager::Instance().CurrentGameMode) {
    case GameMode::LevelMode: {
      LevelData* level = CurrentLevelData();
      Show(Interface.RewardsPanel, won && level && level->IsRewardsEnabled());
      break;
    }
    case GameMode::SurvivalMode:
    case GameMode::SandboxMode:
      // A lost survival or sandbox day keeps its failure panel.
      if (won) {
        // Survival and sandbox have no last level, but currentLevel may still equal PlayableLevels
        // and have brought up the game-complete panel above, so it is swapped for the
        // level-complete one.
        Show(Interface.GameComplete, false);
        Show(Interface.LevelComplete, true);
        co_await engine::WaitForSeconds{1};
        AdsManager::ShowAds(PlacementNames::LevelComplete);
        AdsManager::ShowAds(PlacementNames::LevelComplete);
        AdsManager::ShowMRECBanner();
        AdsManager::ShowBanner();
        if (PLX_GameManager::Instance().CurrentGameMode == GameMode::SurvivalMode)
          Show(Interface.RewardsPanel, SurvivalLevel.IsRewardsEnabled());
      }
      break;
  }
  co_await engine::WaitForSeconds{0.5f};
  // Time is paused only after the last wait, once the panels are up.
  world().SetTimeScale(PLXSettings::GetPauseTimeScale());
  resultShown_ = true;
}

// ----------------------------------------------------------------------------- pause, settings

void PLX_GameController::SetPausedBody(bool paused) {
  auto& links = LevelLinks::Get();
  engine::Rigidbody* rb = links.pausedBody ? links.pausedBody()
                          : MainPlayer ? MainPlayer->GetComponentInChildren<engine::Rigidbody>(true)
                                       : nullptr;
  if (!rb) return;
  if (paused && !bodyHeld_) {
    bodyWasKinematic_ = rb->isKinematic();
    rb->SetIsKinematic(true);
    bodyHeld_ = true;
  } else if (!paused && bodyHeld_) {
    rb->SetIsKinematic(bodyWasKinematic_);
    bodyHeld_ = false;
  }
}

// Refused once a result is latched, as the result sequence then controls the panels and the time
// scale. ResumeGame undoes the body hold, time scale, music, banner and panel set here.
void PLX_GameController::PauseGame() {
  if (resultLatched_) {
    engine::LogInfo("PauseGame ignored: the level result is showing");
    return;
  }
  PlaySound(SoundType::ButtonPressed);
  AdsManager::ShowAds(PlacementNames::PauseScreen);
  AdsManager::ShowMRECBanner();
  PLX_GameManager::Instance().CurrentGameState = GameState::GamePaused;
  Show(Interface.PauseScreen, true);
  Music(LevelLinks::Get().pauseMusicLoop, &PLX_SFXController::PauseMusicLoop);
  SetPausedBody(true);
  world().SetTimeScale(PLXSettings::GetPauseTimeScale());
}

void PLX_GameController::ResumeGame() {
  SetPausedBody(false);
  world().SetTimeScale(PLXSettings::GetDefaultTimeScale());
  PlaySound(SoundType::ButtonPressed);
  AdsManager::HideMRECBanner();
  PLX_GameManager::Instance().CurrentGameState = GameState::GameResumed;
  Music(LevelLinks::Get().resumeMusicLoop, &PLX_SFXController::ResumMusicLoop);
  Show(Interface.PauseScreen, false);
}

// Marks the game as paused and pauses the music, but leaves the time scale and the character's
// body alone, unlike PauseGame. The close handler is registered before the panel opens, and
// CloseSettings reverses both changes.
void PLX_GameController::OpenSettings() {
  PLX_GameSettings* settings = PLX_GameSettings::Instance();
  if (!settings || !settings->isActiveAndEnabled()) {
    Shared::SharedUtils::Log(
        "PLX_GameSettings is not present in the scene or it is disabled: "
        "OpenSettings()",
        Shared::SharedUtils::MessageSource::PLX, Shared::SharedUtils::MessageTypes::Error);
    return;
  }
  Music(LevelLinks::Get().pauseMusicLoop, &PLX_SFXController::PauseMusicLoop);
  PLX_GameManager::Instance().CurrentGameState = GameState::GamePaused;
  // One pending handler per controller however often it opens; dropped when the controller goes.
  engine::Handle<PLX_GameController> self(this);
  settings->AddCloseHandlerOnce(*this, [self] {
    if (auto* c = self.Get()) c->CloseSettings();
  });
  settings->OpenSettings(true);
}

void PLX_GameController::CloseSettings() {
  Music(LevelLinks::Get().resumeMusicLoop, &PLX_SFXController::ResumMusicLoop);
  PLX_GameManager::Instance().CurrentGameState = GameState::GameResumed;
}

// Counterpart of ShowBrief. The state becomes GameResumed whatever it was before the brief
// appeared.
void PLX_GameController::HideLevelBrief() {
  world().SetTimeScale(PLXSettings::GetDefaultTimeScale());
  PlaySound(SoundType::ButtonPressed);
  PLX_GameManager::Instance().CurrentGameState = GameState::GameResumed;
  Show(Interface.LevelBrief, false);
}

void PLX_GameController::PlaySound(SoundType type) {
  if (!SoundAvailable()) return;
  if (LevelLinks::Get().playSound)
    LevelLinks::Get().playSound(type);
  else if (auto* sound = PLX_SFXController::Instance())
    sound->PlaySingleSFX(type);
}

// ----------------------------------------------------------------------------- scene changes

bool PLX_GameController::BeginSceneChange() {
  if (StartLoadNextScene) {
    engine::LogInfo("A scene change has already begun; ignored");
    return false;
  }
  StopAllCoroutines();
  world().SetTimeScale(PLXSettings::GetDefaultTimeScale());
  PlaySound(SoundType::ButtonPressed);
  // Not cleared again in this code, so the first request wins. Without it, a double press on the
  // next-level button would raise CurrentLevel twice.
  StartLoadNextScene = true;
  return true;
}

// An installed override takes precedence, then the fader, and a direct load is the last resort, so
// a scene without a fader still works.
void PLX_GameController::LoadScene(std::string_view name) {
  auto& links = LevelLinks::Get();
  if (links.loadScene)
    links.loadScene(name);
  else if (FadeSystem* fader = FadeSystem::Instance())
    fader->LoadScene(name);
  else
    world().LoadScene(name);
}

void PLX_GameController::LoadViaLoadingScreen(Scenes target) {
  if (EnableLoadingScreen) {
    // The target is stored before the switch, because the loading screen is the scene loaded now
    // and the real destination would otherwise be lost.
    PLX_GameManager::Instance().NextSceneToLoad = target;
    LoadScene(Generic::SceneName(Scenes::LoadingScreen));
  } else {
    LoadScene(Generic::SceneName(target));
  }
}

void PLX_GameController::LoadCurrentLevel() {
  if (!BeginSceneChange()) return;
  if (EnableLoadingScreen)
    LoadViaLoadingScreen(CurrentScene);
  else
    LoadScene(world().GetActiveScene().name);
}

void PLX_GameController::LoadNextLevel() {
  if (BeginSceneChange()) {
    PLX_GameManager& gm = PLX_GameManager::Instance();
    // Affects the next set-up: ChooseLevel then uses the level's own primary character instead of
    // an earlier choice, and InitializeController keeps the current mode instead of applying
    // ModeType.
    gm.SessionStartScene = Scenes::LoadingScreen;
    switch (gm.CurrentGameMode) {
      case GameMode::SandboxMode:
        LoadViaLoadingScreen(NextScene);
        break;
      case GameMode::SurvivalMode:
        LoadViaLoadingScreen(PreviousScene);
        break;
      case GameMode::LevelMode:
        // On the last playable level there is nothing to advance to, so the previous scene is
        // loaded and CurrentLevel stays. With 10 playable levels, 9 moves on to 10, and 10 goes
        // back.
        if (currentLevel != PlayableLevels) {
          gm.CurrentLevel += 1;
          LoadViaLoadingScreen(NextScene);
        } else {
          LoadViaLoadingScreen(PreviousScene);
        }
        break;
    }
  }
  // Outside the check above, so progress is saved even when the scene change itself was refused.
  if (SaveData::Instance) PLX_SaveSystem::SaveProgress();
}

// Goes back to the PreviousScene configured for this scene; the level number is not lowered.
void PLX_GameController::LoadPreviousLevel() {
  if (BeginSceneChange()) LoadViaLoadingScreen(PreviousScene);
}

}  // namespace VelmarGames::Pellux
