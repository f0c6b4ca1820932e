/*
 * Drives the session state object PLX_GameManager through its public calls and checks what it
 * creates on first use, when it loads progress and how it passes level events on. A spy component
 * takes the place of the level controller and records what is forwarded, so a test acts on the
 * manager and then reads the spy or the captured log. The manager is one static instance, so a
 * test that needs a first use destroys it beforehand. The last two tests cover the single-instance
 * base classes with small local types.
 */
#include <engine/files.h>
#include <engine/log.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include "framework/save/PLX_SaveSystem.h"
#include "framework/startup/FadeSystem.h"
#include "mediation/facade/Zentabi.h"
#include "shared/Singleton.h"
#include "support/session_fixture.h"

using namespace VelmarGames::Pellux;
using engine::LogCapture;
using engine::LogLevel;
using Generic::GameState;

namespace {

// Records what the session state forwards to the level flow.
struct ControllerSpy : PLX_GameController {
  std::vector<int> checks;
  int days = 0, tasks = 0;
  std::vector<std::pair<int, bool>> switches;
  void CheckLevelStatus(int reason) override { checks.push_back(reason); }
  void DayComplete() override { ++days; }
  void TaskComplete() override { ++tasks; }
  void SwitchPlayer(int index, bool disable) override { switches.push_back({index, disable}); }
};

struct SessionStateTest : testsupport::SessionTest {
  ControllerSpy* spy = nullptr;
  PLX_GameManager& gm() { return PLX_GameManager::Instance(); }
  // The tag and the component are in place before InitializeGC(), so the manager meets a complete
  // controller object. The world owns the component, so spy dangles once its object is destroyed.
  void AddController() {
    engine::GameObject* o = world.CreateObject("Level");
    o->SetTag("GameController");
    spy = o->AddComponent<ControllerSpy>();
    gm().InitializeGC();
  }
};

// Counts every object of that name, where a lookup of the first match would hide a duplicate; each
// comparison adds 0 or 1.
size_t CountNamed(engine::World& w, const char* name) {
  size_t n = 0;
  for (auto* o : w.AllObjects())
    n += o->name() == name;
  return n;
}

TEST_F(SessionStateTest, FirstUseCreatesFaderAndMediationObjectsOnce) {
  struct Case {
    const char* name;
    bool zentabiPresent;
    size_t zentabiObjects;
  };
  for (Case c : {Case{"no mediation object yet", false, 1}, Case{"one already there", true, 1}}) {
    SCOPED_TRACE(c.name);
    engine::World w;
    w.MakeCurrent();
    // An instance that already exists would turn the calls below into later uses, and nothing
    // would be created in w.
    PLX_GameManager::DestroyInstance();
    if (c.zentabiPresent) w.CreateObject("Zentabi")->AddComponent<VelmarGames::Zentabi::Zentabi>();
    PLX_GameManager::Instance();
    PLX_GameManager::Instance();
    EXPECT_EQ(CountNamed(w, "FadeSystem"), 1u);
    EXPECT_EQ(CountNamed(w, "Zentabi"), c.zentabiObjects);
    ASSERT_NE(FadeSystem::Instance(), nullptr);
    EXPECT_TRUE(FadeSystem::Instance()->IsInitialized());
    EXPECT_FLOAT_EQ(FadeSystem::Instance()->fadeSpeed, PLXSettings::GetFadeSpeed());
    // Both survive a scene change.
    w.RegisterScene("Next", [](engine::World&, const engine::Scene&) {});
    w.LoadSceneNow("Next");
    EXPECT_EQ(CountNamed(w, "FadeSystem"), 1u);
    EXPECT_EQ(CountNamed(w, "Zentabi"), c.zentabiObjects);
    PLX_GameManager::DestroyInstance();
  }
  // The last w is gone by now, so the fixture's own world must be current again before teardown.
  world.MakeCurrent();
}

TEST_F(SessionStateTest, ConstructionCopiesSettingsIntoSharedState) {
  PLXSettings s;
  s.ProjectID = 77;
  s.EnableLogs = false;
  PLXSettings::SetInstance(s);
  // The copy is made on construction, so the settings are replaced first and this bare call is
  // there to construct the manager.
  gm();
  EXPECT_EQ(VelmarGames::Shared::SharedUtils::ProjectID, 77);
  EXPECT_FALSE(VelmarGames::Shared::SharedUtils::EnableLogs);
}

TEST_F(SessionStateTest, InitializeGameLoadsOnceAndRaisesEachTime) {
  int raised = 0;
  gm().OnGameInitialized.Subscribe([&] { ++raised; });
  gm().InitializeGame();
  ASSERT_TRUE(SaveData::Instance);
  SaveData* first = SaveData::Instance.get();
  // This value is set only in memory, so a second load from disk would lose the 5.
  first->Coins = 5;
  gm().InitializeGame();
  EXPECT_EQ(SaveData::Instance.get(), first) << "progress is loaded once";
  EXPECT_EQ(SaveData::Instance->Coins, 5);
  EXPECT_EQ(raised, 2);
  EXPECT_TRUE(engine::FileExists(PLX_SaveSystem::GetSavePath()));
}

TEST_F(SessionStateTest, HandshakeRunsSetupOnceAfterProgressExists) {
  int runs = 0;
  bool hadSave = false;
  gm().RunAfterInitialization([&] {
    ++runs;
    hadSave = SaveData::Instance != nullptr;
  });
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(hadSave);
  gm().InitializeGame();  // a later controller's handshake must not re-run this one
  EXPECT_EQ(runs, 1);
  // The lambda holds references to locals of this test, so a subscription left behind would reach
  // dead variables on a later raise.
  EXPECT_FALSE(gm().OnGameInitialized.HasSubscribers());
}

TEST_F(SessionStateTest, ObjectiveCountdown) {
  AddController();
  struct Case {
    const char* name;
    int objectives;
    int calls;
    int expectObjectives;
    int expectAdvance;
    size_t expectChecks;
  };
  // With 2 objectives and 3 reports the count goes 2, 1, 0 and stays at 0, so CurrentObjective
  // advances twice while all 3 reports cause a level check. At -1 a report changes nothing and
  // asks for no check.
  const Case cases[] = {
      {"two objectives, two reports", 2, 2, 0, 2, 2},
      {"a report at zero checks again", 2, 3, 0, 2, 3},
      {"negative count does nothing", -1, 1, -1, 0, 0},
      {"zero checks without counting", 0, 1, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    spy->checks.clear();
    gm().Objectives = c.objectives;
    gm().CurrentObjective = 0;
    for (int i = 0; i < c.calls; ++i)
      gm().ObjectiveComplete();
    EXPECT_EQ(gm().Objectives, c.expectObjectives);
    EXPECT_EQ(gm().CurrentObjective, c.expectAdvance);
    EXPECT_EQ(spy->checks.size(), c.expectChecks);
    for (int r : spy->checks)
      EXPECT_EQ(r, 0);
  }
}

TEST_F(SessionStateTest, LossAndDayCompleteRunOnce) {
  AddController();
  LogCapture cap;
  gm().GameLoose(3);
  gm().GameLoose(3);
  EXPECT_EQ(spy->checks, (std::vector<int>{3}));
  EXPECT_EQ(cap.Count(LogLevel::Warning, "Game loose is being called multiple times !"), 1u);
  // The day guard only looks for a win, so a day after a loss still completes.
  gm().DayComplete();
  // The first call has set GameWin, which turns this one into a warning instead of a second
  // forwarded day.
  gm().DayComplete();
  EXPECT_EQ(spy->days, 1);
  EXPECT_EQ(gm().CurrentGameState, GameState::GameWin);
  EXPECT_EQ(cap.Count(LogLevel::Warning, "Day Complete is being called multiple times !"), 1u);
  gm().TaskComplete();
  gm().SwitchPlayer(2, true);
  EXPECT_EQ(spy->tasks, 1);
  EXPECT_EQ(spy->switches, (std::vector<std::pair<int, bool>>{{2, true}}));
}

TEST_F(SessionStateTest, ReportsWithoutAGameplaySceneAreDroppedWithAWarning) {
  LogCapture cap;
  gm().ObjectiveComplete();
  gm().GameLoose(1);
  gm().TaskComplete();
  EXPECT_EQ(cap.Count(LogLevel::Warning, "without a gameplay scene controller"), 3u);
  // The controller of an unloaded scene is not used either.
  AddController();
  world.DestroyImmediate(&spy->gameObject());
  // The three earlier warnings are dropped so that the 1 below belongs to the next call alone; spy
  // must not be read from here on.
  cap.Clear();
  gm().DayComplete();
  EXPECT_EQ(cap.Count(LogLevel::Warning, "without a gameplay scene controller"), 1u);
}

TEST_F(SessionStateTest, PauseTimerChangesStateNotTimeScale) {
  gm().PauseTimer();
  EXPECT_EQ(gm().CurrentGameState, GameState::GamePaused);
  EXPECT_EQ(world.time().timeScale, 1.0f);
  gm().ResumeTimer();
  EXPECT_EQ(gm().CurrentGameState, GameState::GameResumed);
}

TEST_F(SessionStateTest, SoundControllerProbe) {
  EXPECT_FALSE(gm().IsSFXControllerAvailable());
  PLX_GameManager::SoundControllerProbe = [] { return true; };
  EXPECT_TRUE(gm().IsSFXControllerAvailable());
  // The probe is static and would otherwise still answer true in a later test.
  PLX_GameManager::SoundControllerProbe = nullptr;
}

// ---------------------------------------------------------------- single-instance bases

struct LocalThing : Singleton<LocalThing> {};
struct KeptThing : SingletonPersistent<KeptThing> {
  int awakeWork = 0;
  // The base Awake() must run first because it settles whether this object is a duplicate; without
  // the early return a copy about to be removed would still do its start-up work.
  void Awake() override {
    SingletonPersistent<KeptThing>::Awake();
    if (isDuplicate()) return;
    ++awakeWork;
  }
};

TEST_F(SessionStateTest, SceneSingletonFindsFirstActiveAndForgetsDestroyed) {
  EXPECT_EQ(LocalThing::Instance(), nullptr) << "never creates one";
  auto* a = world.CreateObject("A")->AddComponent<LocalThing>();
  EXPECT_EQ(LocalThing::Instance(), a);
  world.DestroyImmediate(&a->gameObject());
  // A remembered pointer to the first object would be invalid now, so the next lookup has to
  // search again and find b.
  auto* b = world.CreateObject("B")->AddComponent<LocalThing>();
  EXPECT_EQ(LocalThing::Instance(), b);
}

TEST_F(SessionStateTest, PersistentSingletonKeepsTheFirstAndRemovesTheCopy) {
  auto* first = world.CreateObject("First")->AddComponent<KeptThing>();
  EXPECT_EQ(KeptThing::Instance(), first);
  engine::GameObject* copyObject = world.CreateObject("Copy");
  auto* copy = copyObject->AddComponent<KeptThing>();
  EXPECT_EQ(copy->awakeWork, 0);
  // Removal is only requested here and is complete after Frame(), which is why copy can still be
  // read above.
  EXPECT_TRUE(copyObject->IsDestroyRequested());
  world.Frame(0.01f);
  EXPECT_EQ(world.Find("Copy"), nullptr);
  EXPECT_EQ(KeptThing::Instance(), first);
  EXPECT_EQ(first->awakeWork, 1);
  EXPECT_EQ(first->gameObject().scene(), world.PersistentSceneId());
}

}  // namespace
