/*
 * Takes objective reports, the fall of the player and rewarded videos to their results. A report
 * is either completed at once or first holds play behind the task panel, and RunCompleteObjective
 * then passes it to the session. The task panel and the fall share one pause, tracked by
 * taskPaused_ and downPaused_, and play resumes when neither holds it. A fall ends in ResumeHealth
 * or in CloseGame, which loses the day. IsDayDecided guards these paths so that a result is not
 * overwritten.
 */
#include <engine/log.h>
#include <engine/world.h>

#include <algorithm>
#include <climits>
#include <string>

#include "framework/audio/PLX_SFXController.h"
#include "framework/facades/AdsManager.h"
#include "framework/level/LevelLinks.h"
#include "framework/level/PLX_GameController.h"
#include "framework/save/SaveData.h"
#include "framework/session/PLX_GameManager.h"
#include "framework/settings/PLXSettings.h"
#include "gameplay/level/DadoruZadiviGameManager.h"
#include "humanoid/player/HumanoidHealth.h"
#include "mediation/facade/Zentabi.h"

using VelmarGames::Pellux::AdsManager;
using VelmarGames::Pellux::LevelLinks;
using VelmarGames::Pellux::PLX_GameController;
using VelmarGames::Pellux::PLX_GameManager;
using VelmarGames::Pellux::PLX_SFXController;
using VelmarGames::Pellux::SaveData;
using VelmarGames::Pellux::Generic::GameState;
using ZentabiFacade = VelmarGames::Zentabi::Zentabi;

namespace {

constexpr const char* kVideoPlacement = "PauseScreen";
constexpr int32_t kVideoCoins = 500;
// Passed to RestoreHealth for both of its values.
constexpr float kRevivedHealth = 100;

void Show(const engine::Handle<engine::GameObject>& o, bool on) {
  if (engine::GameObject* g = o.Get()) g->SetActive(on);
}

void PauseMusic() {
  if (!PLX_GameManager::Instance().IsSFXControllerAvailable()) return;
  // An installed hook replaces the sound controller, so the music is not paused twice.
  if (LevelLinks::Get().pauseMusicLoop)
    LevelLinks::Get().pauseMusicLoop();
  else if (PLX_SFXController* sound = PLX_SFXController::Instance())
    sound->PauseMusicLoop();
}

}  // namespace

// ----------------------------------------------------------------------------- helpers

PLX_GameController* DadoruZadiviGameManager::Controller(const char* operation) const {
  PLX_GameController* gc = PLX_GameManager::Instance().GC.Get();
  if (!gc)
    engine::LogError(std::string("DadoruZadiviGameManager.") + operation +
                     ": no level flow controller in the scene");
  return gc;
}

VelmarGames::Pellux::Controllers::LevelData* DadoruZadiviGameManager::CurrentLevelData(
    const char* operation) const {
  PLX_GameController* gc = Controller(operation);
  if (!gc) return nullptr;
  const int level = PLX_GameManager::Instance().CurrentLevel;
  // Levels are numbered from 1: with 7 levels, 1 maps to entry 0 and 7 to entry 6, while 0 and 8
  // are refused with a log line.
  if (level < 1 || level > static_cast<int>(gc->Levels.size())) {
    engine::LogError(std::string("DadoruZadiviGameManager.") + operation + ": level " +
                     std::to_string(level) + " is not among the " +
                     std::to_string(gc->Levels.size()) + " levels of the scene");
    return nullptr;
  }
  return &gc->Levels[static_cast<size_t>(level - 1)];
}

bool DadoruZadiviGameManager::IsDayDecided() const {
  PLX_GameManager& gm = PLX_GameManager::Instance();
  if (gm.CurrentGameState == GameState::GameLoose || gm.CurrentGameState == GameState::GameWin)
    return true;
  // The controller's latch counts too, because the state alone may still read as paused or playing
  // once a result is settled.
  PLX_GameController* gc = gm.GC.Get();
  return gc && gc->IsResultLatched();
}

// Freezes the live body for a pause and remembers its earlier kinematic flag. The early return
// matters when a fall comes on top of the task panel: a second pass would store true, and the body
// would stay frozen after release.
void DadoruZadiviGameManager::HoldBody() {
  if (heldBody_) return;  // already held by the other pause of this manager
  engine::Rigidbody* rb = LiveRigidbody();
  if (!rb) return;
  heldBodyWasKinematic_ = rb->isKinematic();
  rb->SetIsKinematic(true);
  heldBody_ = rb;
}

void DadoruZadiviGameManager::ReleaseBody() {
  // Works on the body that was held, not the one live now, so a change of Player_index during the
  // pause does not leave the old body frozen.
  if (engine::Rigidbody* rb = heldBody_.Get()) rb->SetIsKinematic(heldBodyWasKinematic_);
  heldBody_.Reset();
}

// Overwrites the game state without asking, so callers must check IsDayDecided first. It does not
// record who paused; the caller sets its own flag.
void DadoruZadiviGameManager::PausePlay() {
  PLX_GameManager::Instance().CurrentGameState = GameState::GamePaused;
  PauseMusic();
  HoldBody();
  world().SetTimeScale(PLXSettings::GetPauseTimeScale());
}

void DadoruZadiviGameManager::ResumeOwnedPause() {
  // A caller has to clear its own flag before calling, or this returns without doing anything.
  if (taskPaused_ || downPaused_) return;  // the other one still holds play
  // Done before the controller is looked up, so the body is freed even in a scene that has none.
  ReleaseBody();
  PLX_GameController* gc = Controller("resume");
  if (!gc) return;
  if (IsDayDecided()) {
    // The state is the result's; only the crawl this pause put on is lifted, so the result
    // sequence (which waits in game time) reaches its panel.
    if (!gc->IsResultShown()) world().SetTimeScale(PLXSettings::GetDefaultTimeScale());
    return;
  }
  gc->ResumeGame();
}

// ----------------------------------------------------------------------------- objectives

void DadoruZadiviGameManager::CompleteObjective() {
  PLX_GameManager& gm = PLX_GameManager::Instance();
  if (IsDayDecided()) {
    engine::LogWarning(
        "DadoruZadiviGameManager: objective reported after the day is decided; "
        "ignored");
    return;
  }
  auto* level = CurrentLevelData("CompleteObjective");
  if (!level) return;
  const int index = gm.CurrentObjective;
  const int count = static_cast<int>(level->Objectives.size());
  // With 3 objectives, indexes 0 to 2 pass and 3 is refused. The session's own count must also be
  // at least 1, and the index is checked before it is used below.
  if (gm.Objectives < 1 || index < 0 || index >= count) {
    engine::LogWarning("DadoruZadiviGameManager: objective " + std::to_string(index + 1) +
                       " reported but the day has " + std::to_string(count) +
                       " objectives and none left; ignored");
    return;
  }
  if (level->Objectives[static_cast<size_t>(index)].isTaskPanelObjective)
    OpenTaskPanel();
  else
    RunCompleteObjective();
}

void DadoruZadiviGameManager::OpenTaskPanel() {
  if (taskPaused_) {
    engine::LogInfo("DadoruZadiviGameManager: the task panel is already open");
    return;
  }
  if (IsDayDecided()) {
    engine::LogWarning(
        "DadoruZadiviGameManager: task panel asked for after the day is decided; "
        "ignored");
    return;
  }
  // Comes after the check for a decided day, since it would replace a won or lost state with a
  // paused one.
  PausePlay();
  taskPaused_ = true;
  Show(TaskPanel, true);
}

void DadoruZadiviGameManager::RunCompleteObjective() {
  PLX_GameManager& gm = PLX_GameManager::Instance();
  // Remembered before the flag is cleared, because ResumeOwnedPause does nothing while the flag is
  // set. It is false when CompleteObjective comes straight here, and then no pause is touched.
  const bool closesTaskPanel = taskPaused_;
  taskPaused_ = false;
  Show(TaskPanel, false);
  // Checked again because the day may have been decided while the panel was open. The panel's
  // pause still has to end, or play would stay slowed.
  if (IsDayDecided()) {
    if (closesTaskPanel) ResumeOwnedPause();
    engine::LogWarning(
        "DadoruZadiviGameManager: objective completed after the day is decided; "
        "ignored");
    return;
  }
  if (gm.Objectives < 1) {
    if (closesTaskPanel) ResumeOwnedPause();
    engine::LogWarning(
        "DadoruZadiviGameManager: objective completed after the last objective; "
        "ignored");
    return;
  }
  // Only the task panel's own pause ends here; a pause screen, a brief or a fall stays.
  if (closesTaskPanel) ResumeOwnedPause();
  Currentnpc = 0;
  engine::LogInfo("Objective NotComplete");
  // Last, so that whatever state the session sets for this objective is not followed by this
  // method's resume.
  gm.ObjectiveComplete();
}

// ----------------------------------------------------------------------------- revival

void DadoruZadiviGameManager::OpenRevivalPanel() {
  // Further hits on a player already down do not pause again, and after a declined revival the
  // panel does not come back.
  if (downPaused_ || isclosegametrue || IsDayDecided()) return;
  PausePlay();
  downPaused_ = true;
  Show(RevivalPanel, true);
}

void DadoruZadiviGameManager::showrewardedvideonrevival() {
  if (isclosegametrue || IsDayDecided()) {
    engine::LogWarning(
        "DadoruZadiviGameManager: revival asked for after the day is decided; "
        "ignored");
    return;
  }
  AskForReward(PendingReward::Revival);
}

void DadoruZadiviGameManager::showrewardedvideo() {
  AskForReward(PendingReward::Coins);
}

void DadoruZadiviGameManager::AskForReward(PendingReward reward) {
  // One handler however often the buttons are pressed; the last request decides what it pays.
  pending_ = reward;
  // A token of 0 means not subscribed. Asking for coins and then for a revival keeps the one
  // subscription and pays the revival. The handler holds a handle rather than a bare pointer, so
  // an event that outlives the manager finds nothing to call.
  if (!rewardToken_) {
    engine::Handle<DadoruZadiviGameManager> self(this);
    rewardToken_ = ZentabiFacade::OnRewardedVideoCompleteEvent.Subscribe([self] {
      if (DadoruZadiviGameManager* m = self.Get()) m->OnRewardedVideoComplete();
    });
  }
  AdsManager::ShowRewardedVideo(kVideoPlacement);
}

void DadoruZadiviGameManager::DropRewardSubscription() {
  if (rewardToken_) ZentabiFacade::OnRewardedVideoCompleteEvent.Unsubscribe(rewardToken_);
  rewardToken_ = 0;
  pending_ = PendingReward::None;
}

void DadoruZadiviGameManager::OnRewardedVideoComplete() {
  // Copied first, because dropping the subscription resets pending_. Dropping it before paying
  // means a repeated event cannot pay twice.
  const PendingReward reward = pending_;
  DropRewardSubscription();
  if (reward == PendingReward::Coins)
    WatchVideo();
  else if (reward == PendingReward::Revival)
    ResumeHealth();
}

void DadoruZadiviGameManager::WatchVideo() {
  if (!SaveData::Instance) {
    engine::LogWarning("DadoruZadiviGameManager: no saved progress to add the video's coins to");
    return;
  }
  // Saved at once: a reward the player watched for must survive the app being closed.
  SaveData::AddCoins(kVideoCoins);
}

void DadoruZadiviGameManager::ResumeHealth() {
  if (isclosegametrue || IsDayDecided()) {
    engine::LogWarning("DadoruZadiviGameManager: revival after the day is decided; ignored");
    // A revival that comes too late still has to close the panel and give up its pause, although
    // it restores nothing.
    if (downPaused_) {
      downPaused_ = false;
      Show(RevivalPanel, false);
      ResumeOwnedPause();
    }
    return;
  }
  // Health is kept in two places: the damage receiver found from the animated body, and the
  // framework's HumanoidHealth below the player's root. Both are brought back.
  if (engine::GameObject* body = LiveAnimatorPlayers()) {
    if (IRevivableHealth* health = FindRevivableHealth(*body))
      health->RestoreHealth(kRevivedHealth, kRevivedHealth);
    else
      engine::LogWarning(
          "DadoruZadiviGameManager: the live body has no damage receiver to "
          "revive");
  }
  // A body shot dead by the framework's own health gets up too, or it would stay dead.
  if (engine::GameObject* player = LivePlayersGameObject())
    if (auto* health =
            player->GetComponentInChildren<Zerezevo_Zezezo::Player::HumanoidHealth>(true);
        health && health->isDead)
      health->Revive();
  if (auto* bar = Fillbar.Get()) bar->SetFillAmount(1);
  if (PLX_GameController* gc = Controller("ResumeHealth")) {
    auto* level = CurrentLevelData("ResumeHealth");
    // A day without a countdown has nothing to show or restore.
    if (!level || level->IsTimerEnabled()) {
      Show(gc->Interface.GameTimer, true);
      // The day's full time is given back, not what was left: 2 minutes 30 seconds become 150. The
      // sum is made in 64 bits so that large minutes cannot overflow before the clamp, and a
      // negative total becomes 0.
      const int64_t total = int64_t{Minutes} * 60 + Seconds;
      gc->LevelTime = static_cast<int32_t>(std::clamp<int64_t>(total, 0, INT32_MAX));
      gc->minutes = Minutes;
      gc->seconds = Seconds;
      gc->currentTime = PLX_GameController::FormatClock(Minutes, Seconds);
      if (auto* t = gc->Interface.TimerText.Get()) t->text = gc->currentTime;
    }
  }
  Show(RevivalPanel, false);
  downPaused_ = false;
  // The fall's pause ends here whoever started it; a task panel still open keeps play held.
  if (!taskPaused_) {
    ReleaseBody();
    if (PLX_GameController* gc = Controller("ResumeHealth")) gc->ResumeGame();
  }
  // Set just on the path that really revives; the refusal above returns before it.
  isrevive = true;
}

void DadoruZadiviGameManager::CloseGame() {
  if (isclosegametrue) {
    engine::LogInfo("DadoruZadiviGameManager: revival already declined");
    return;
  }
  // Not reset in these methods, so for the rest of this manager's life no fall opens the panel and
  // no revival is granted.
  isclosegametrue = true;
  if (pending_ == PendingReward::Revival) DropRewardSubscription();  // a late video pays nothing
  Show(RevivalPanel, false);
  downPaused_ = false;
  if (auto* bar = Fillbar.Get()) bar->SetFillAmount(0);
  if (IsDayDecided()) {
    // downPaused_ is already cleared, so this ends the pause unless the task panel still holds it.
    ResumeOwnedPause();
    engine::LogWarning(
        "DadoruZadiviGameManager: revival declined after the day is decided; the "
        "result stands");
    return;
  }
  // Declining loses the day, so an open task panel is dropped as well and its objective is not
  // completed.
  taskPaused_ = false;
  Show(TaskPanel, false);
  ReleaseBody();
  // Play is resumed before the loss is declared, so the resume does not run on top of the lost
  // state.
  if (PLX_GameController* gc = Controller("CloseGame")) gc->ResumeGame();
  PLX_GameManager::Instance().GameLoose(0);
}
