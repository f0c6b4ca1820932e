/*
 * Keeps the run's single session object and passes gameplay reports on to the controller of the
 * current scene. A scene starts through RunAfterInitialization, which makes sure progress is
 * loaded before the scene's own set-up runs. InitializeGC then has to find the controller, since
 * reports are dropped with a warning until GC is set. Win and loose reports also record themselves
 * in CurrentGameState, which is what stops a repeat.
 */
#include "framework/session/PLX_GameManager.h"

#include <engine/log.h>
#include <engine/world.h>

#include <string>

#include "framework/save/PLX_SaveSystem.h"
#include "framework/save/SaveData.h"
#include "framework/settings/PLXSettings.h"
#include "framework/startup/FadeSystem.h"
#include "mediation/facade/Zentabi.h"

namespace VelmarGames::Pellux {
namespace {
std::unique_ptr<PLX_GameManager>& Slot() {
  static std::unique_ptr<PLX_GameManager> s;
  return s;
}
}  // namespace

PLX_GameManager& PLX_GameManager::Instance() {
  auto& s = Slot();
  if (!s) {
    // The slot is filled before the service objects are created, so a nested call to Instance()
    // gets this object instead of starting a second construction.
    s.reset(new PLX_GameManager());
    s->CreateServiceObjects();
  }
  return *s;
}

bool PLX_GameManager::HasInstance() {
  return Slot() != nullptr;
}
void PLX_GameManager::DestroyInstance() {
  Slot().reset();
}

void PLX_GameManager::CreateServiceObjects() {
  // Settings go out before the world check and before the mediation object exists, so they are in
  // place when that object is added and even when there is no world.
  PLXSettings::InstallMediationQueries();
  PLXSettings::OverrideSharedData();
  engine::World* world = engine::World::Current();
  if (!world) {
    engine::LogError("PLX_GameManager: no world to create the fader and mediation objects in");
    return;
  }
  engine::GameObject* faderObject = world->CreateObject("FadeSystem");
  if (auto* fader = faderObject->AddComponent<FadeSystem>(); fader && !fader->isDuplicate())
    fader->Initialize(faderObject->transform());
  if (!world->FindObjectOfType<Zentabi::Zentabi>(true)) {
    engine::GameObject* z = world->CreateObject("Zentabi");
    z->AddComponent<Zentabi::Zentabi>();
  }
}

void PLX_GameManager::InitializeGame() {
  // A non-null SaveData marks progress as loaded: later scenes skip the load but still raise the
  // event below.
  if (!SaveData::Instance) {
    SaveData::Instance = std::make_unique<SaveData>();
    PLX_SaveSystem::LoadProgress();
  }
  if (OnGameInitialized.HasSubscribers()) OnGameInitialized.Invoke();
}

void PLX_GameManager::RunAfterInitialization(std::function<void()> init) {
  // The id is known only when Subscribe returns, after the handler has been built, so both share
  // it through this pointer; a plain captured copy would still hold 0.
  auto token = std::make_shared<engine::SubscriptionId>(0);
  *token = OnGameInitialized.Subscribe([this, token, init = std::move(init)] {
    OnGameInitialized.Unsubscribe(*token);  // first, so the set-up runs once
    init();
  });
  InitializeGame();
}

void PLX_GameManager::InitializeGC() {
  engine::World* world = engine::World::Current();
  engine::GameObject* o = world ? world->FindWithTag("GameController") : nullptr;
  // A failed search also clears GC, so the controller of an earlier scene is not kept.
  GC = o ? o->GetComponent<PLX_GameController>() : nullptr;
  if (!GC)
    engine::LogError(
        "PLX_GameManager: no PLX_GameController on an object tagged \"GameController\"");
}

bool PLX_GameManager::IsSFXControllerAvailable() const {
  return SoundControllerProbe && SoundControllerProbe();
}

PLX_GameController* PLX_GameManager::Controller(const char* operation) {
  PLX_GameController* gc = GC.Get();
  // Reports outside a gameplay scene have no controller to go to; they are dropped, not fatal.
  if (!gc)
    engine::LogWarning(std::string("PLX_GameManager.") + operation +
                       " called without a gameplay scene controller; ignored");
  return gc;
}

// With Objectives at 2 and CurrentObjective at 0, one call leaves 1 and 1 and asks for a level
// check. At 0 the counters stay but the check still runs; below 0 nothing happens.
void PLX_GameManager::ObjectiveComplete() {
  if (Objectives >= 1) {
    ++CurrentObjective;
    --Objectives;
  } else if (Objectives < 0) {
    return;
  }
  if (auto* gc = Controller("ObjectiveComplete")) gc->CheckLevelStatus(0);
}

void PLX_GameManager::GameLoose(int reasonIndex) {
  if (CurrentGameState == GameState::GameLoose) {
    engine::LogWarning("Game loose is being called multiple times !");
    return;
  }
  // Set before the controller is told, so a repeat raised from inside CheckLevelStatus already
  // meets the guard above.
  CurrentGameState = GameState::GameLoose;
  if (auto* gc = Controller("GameLoose")) gc->CheckLevelStatus(reasonIndex);
}

// Guarded like GameLoose, with GameWin as the blocking state; the new state holds even when no
// controller is there to be told.
void PLX_GameManager::DayComplete() {
  if (CurrentGameState == GameState::GameWin) {
    engine::LogWarning("Day Complete is being called multiple times !");
    return;
  }
  CurrentGameState = GameState::GameWin;
  if (auto* gc = Controller("DayComplete")) gc->DayComplete();
}

void PLX_GameManager::TaskComplete() {
  if (auto* gc = Controller("TaskComplete")) gc->TaskComplete();
}

void PLX_GameManager::SwitchPlayer(int index, bool disableCurrent) {
  if (auto* gc = Controller("SwitchPlayer")) gc->SwitchPlayer(index, disableCurrent);
}

}  // namespace VelmarGames::Pellux
