/*
 * Plays levels of a small generated scene through the game controller and checks its state,
 * panels, sounds, scene loads and saved progress. The fixture replaces the sound and scene-loading
 * links with recorders, and Build() fills in an inactive controller before switching it on. Tests
 * then drive the level with reports to the game manager, calls on the controller and world steps,
 * so waits are counted in frames. Progress is compared both in the live SaveData and in the file.
 * The manager and the save outlive a scene, so a test that builds several has to clear the old one
 * and reset what it changed.
 */
#include <engine/log.h>
#include <engine/physics.h>
#include <engine/physics_components.h>
#include <engine/ui.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/audio/PLX_GameSettings.h"
#include "framework/level/LevelLinks.h"
#include "framework/level/PLX_GameController.h"
#include "framework/level/PLX_GamePlayInterface.h"
#include "framework/save/PLX_SaveSystem.h"
#include "mediation/facade/Zentabi.h"
#include "support/session_fixture.h"

using namespace VelmarGames::Pellux;
using engine::LogCapture;
using engine::LogLevel;
using Generic::CurrencyTypes;
using Generic::GameMode;
using Generic::GameState;
using Generic::Scenes;
using Generic::SoundType;

namespace {

// A quarter is exact in binary, so whole seconds convert to frames without rounding: `int(4 /
// kDt)` is 16.
constexpr float kDt = 0.25f;  // four frames a second keep the countdown tests short

// A gameplay scene with `levelCount` levels of `objectiveCount` objectives, two characters with
// bodies, and the shipped panels. Set-up runs when Start() activates the controller.
struct LevelFlowTest : testsupport::SessionTest {
  PLX_GameController* gc = nullptr;
  engine::GameObject* controllerObject = nullptr;
  std::vector<engine::GameObject*> levelObjects;
  // Indexed by level and then by objective, both from 0, while the game's own level numbers start
  // at 1.
  std::vector<std::vector<engine::GameObject*>> markers;
  std::vector<engine::GameObject*> characters;
  std::vector<SoundType> sounds;
  std::vector<std::string> loads;
  // Zero-based objective numbers, in the order their completion listeners ran. Neither Build() nor
  // ClearScene() empties this list.
  std::vector<int> objectiveEvents;

  // The links are reset first and hooked afterwards, so the reset cannot take the recorders away
  // again. The hooks only record: no sound plays and no scene is loaded.
  LevelFlowTest() {
    engine::ui::RegisterUiComponentTypes();
    engine::Physics(world);
    LevelLinks::Reset();
    PLX_GameManager::SoundControllerProbe = [] { return true; };
    LevelLinks::Get().playSound = [this](SoundType t) { sounds.push_back(t); };
    LevelLinks::Get().loadScene = [this](std::string_view s) { loads.emplace_back(s); };
  }
  // Both hooks capture this fixture, so they must go before it does. The probe and the static ad
  // events are process-wide too and would otherwise reach the next test.
  ~LevelFlowTest() override {
    LevelLinks::Reset();
    PLX_GameManager::SoundControllerProbe = nullptr;
    VelmarGames::Zentabi::Zentabi::ClearStaticEvents();
  }

  PLX_GameManager& gm() { return PLX_GameManager::Instance(); }
  SaveData& save() { return *SaveData::Instance; }

  // Fills in the controller while its object is inactive, so Start() sees the finished set-up;
  // `configure` has the last word before activation. The single step at the end runs Start() and
  // already takes the first countdown tick, so a 20 s level reads 19 when this returns. With the
  // default level, a win straight afterwards has 119 of 120 s left, which is 99 % and pays 50
  // coins and 5 gems.
  void Build(int levelCount = 3, int objectiveCount = 3,
             const std::function<void(PLX_GameController&)>& configure = {}) {
    controllerObject = world.CreateObject("GameController");
    controllerObject->SetTag("GameController");
    // Has to come before the component is added, or the controller could start with no levels or
    // characters.
    controllerObject->SetActive(false);
    gc = controllerObject->AddComponent<PLX_GameController>();
    auto parts = BuildGamePlayInterface(world, *gc, engine::ui::UiOrientation::Landscape);
    gc->EnableBriefing = false;
    gc->GameWinDelay = 1;
    gc->GameLooseDelay = 1;
    for (int p = 0; p < 2; ++p) {
      engine::GameObject* c = world.CreateObject("Inmate " + std::to_string(p + 1));
      engine::GameObject* body = world.CreateObject("Body", c);
      body->AddComponent<engine::Rigidbody>();
      characters.push_back(c);
      // Both characters share one set of touch controls.
      gc->Players.push_back({c, parts.touchControls});
    }
    markers.assign(static_cast<size_t>(levelCount), {});
    for (int l = 0; l < levelCount; ++l) {
      engine::GameObject* level = world.CreateObject("Level " + std::to_string(l + 1));
      levelObjects.push_back(level);
      // Spawn points get a holder of their own outside the level object, so a test can tell
      // whether the controller removed the level, the holder or both. The x position equals the
      // level's index, which shows whose spawn was used.
      engine::GameObject* holder = world.CreateObject("Spawns " + std::to_string(l + 1));
      engine::GameObject* spawn = world.CreateObject("Spawn", holder);
      spawn->transform().SetPosition({float(l), 0, 2});
      Controllers::LevelData d;
      d.LevelName = "Day " + std::to_string(l + 1);
      d.LevelObject = level;
      d.LevelBrief = "Brief of day " + std::to_string(l + 1);
      // The character index counts from 0 here, whereas SwitchPlayer() counts from 1.
      d.PrimaryPlayer = {0, spawn};
      for (int k = 0; k < objectiveCount; ++k) {
        engine::GameObject* m = world.CreateObject("Marker " + std::to_string(k + 1), level);
        markers[static_cast<size_t>(l)].push_back(m);
        Controllers::ObjectivesInfo o;
        o.Instruction = "Objective " + std::to_string(k + 1);
        o.ObjectiveMarker = m;
        // `k` is copied into the listener, so each one reports its own objective after the loop
        // has moved on.
        o.OnObjectiveComplete.Subscribe([this, k] { objectiveEvents.push_back(k); });
        d.Objectives.push_back(std::move(o));
      }
      d.EnableTimer = true;
      d.Minutes = 2;
      d.EnableRewards = true;
      // The ranges are percentages of the countdown still left, with both ends included.
      d.LevelRewards = {
          {CurrencyTypes::Coins, {{{0, 40}, 10}, {{41, 100}, 50}}},
          {CurrencyTypes::Gems, {{{0, 100}, 5}}},
      };
      gc->Levels.push_back(std::move(d));
    }
    if (configure) configure(*gc);
    controllerObject->SetActive(true);
    world.Step(1, kDt);
  }

  void Report(int n) {
    for (int i = 0; i < n; ++i)
      gm().ObjectiveComplete();
  }
  // Takes the count from the controller, so it also fits levels built with a different number of
  // objectives.
  void Win() { Report(gc->TotalObjectives); }
  // Long enough for the slower result (the delay, 1 s, 0.5 s) at the default time scale.
  void RunResult() { world.Step(int((gc->GameWinDelay + gc->GameLooseDelay + 3) / kDt), kDt); }
  // Looks at the object's own switch only, so a panel under a hidden parent still counts as
  // active.
  bool Active(const engine::Handle<engine::GameObject>& o) { return o && o->activeSelf(); }
  std::string Text(const engine::Handle<engine::ui::Text>& t) { return t ? t->text : "<none>"; }

  // What the save file holds now.
  SaveData OnDisk() {
    // Loading writes into the global instance, so the live data is set aside and a fresh one takes
    // its place. Values missing from the file then show as defaults instead of live values. Only
    // the pointer moves, so references obtained from save() stay valid afterwards.
    auto live = std::move(SaveData::Instance);
    SaveData::Instance = std::make_unique<SaveData>();
    PLX_SaveSystem::LoadProgress();
    SaveData copy = *SaveData::Instance;
    SaveData::Instance = std::move(live);
    return copy;
  }
  // Removes the scene's objects so a case can build the next one.
  void ClearScene() {
    for (auto* o : world.RootObjects(world.GetActiveScene().id))
      world.DestroyImmediate(o);
    // These lists hold raw pointers to objects just destroyed. `gc` and `controllerObject` dangle
    // as well until the next Build(), so don't touch them in between. The recorded sounds, loads
    // and objective events are kept.
    levelObjects.clear();
    characters.clear();
    markers.clear();
  }
  // Sets the level after initializing, so that initializing cannot replace it, and writes it to
  // disk so the next Build() starts from it.
  void SaveLevel(int level) {
    gm().InitializeGame();
    save().Level = level;
    PLX_SaveSystem::SaveProgress();
  }
};

TEST_F(LevelFlowTest, ShippedPanelsFillTheInterfaceInBothOrientations) {
  for (auto o : {engine::ui::UiOrientation::Landscape, engine::ui::UiOrientation::Portrait}) {
    SCOPED_TRACE(engine::ui::OrientationName(o));
    engine::GameObject* holder = world.CreateObject("Holder");
    // Keeps the controller from starting, since only the binding of its interface is under test
    // and it has no levels.
    holder->SetActive(false);
    auto* c = holder->AddComponent<PLX_GameController>();
    LogCapture cap;
    auto parts = BuildGamePlayInterface(world, *c, o);
    EXPECT_EQ(cap.Count(LogLevel::Warning), 0u);
    EXPECT_EQ(parts.boundButtons, 14);
    EXPECT_NE(parts.touchControls, nullptr);
    const auto& ui = c->Interface;
    for (bool set :
         {bool(ui.PauseScreen), bool(ui.LevelBrief), bool(ui.LevelComplete), bool(ui.LevelFailed),
          bool(ui.GameComplete), bool(ui.RewardsPanel), bool(ui.ReasonPanel), bool(ui.ReasonIcon),
          bool(ui.ReasonText), bool(ui.GameTimer), bool(ui.TimerText), bool(ui.BriefingText),
          bool(ui.ObjectiveText)})
      EXPECT_TRUE(set);
    EXPECT_EQ(ui.RewardsText.size(), 2u);
    ClearScene();
  }
}

TEST_F(LevelFlowTest, ObjectivesHandOutInOrderThenTheWinLeavesTheResultUp) {
  Build(3, 3, [](PLX_GameController& c) { c.EnableBriefing = true; });
  auto& ui = gc->Interface;
  auto& m = markers[0];
  EXPECT_EQ(Text(ui.ObjectiveText), "Objective 1");
  EXPECT_TRUE(m[0]->activeSelf());
  EXPECT_FALSE(m[1]->activeSelf());
  EXPECT_TRUE(Active(ui.LevelBrief));
  EXPECT_EQ(Text(ui.BriefingText), "Brief of day 1");
  // Pausing slows time to a hundredth instead of stopping it.
  EXPECT_FLOAT_EQ(world.time().timeScale, 0.01f);
  EXPECT_EQ(gm().CurrentGameState, GameState::GamePaused);
  gc->HideLevelBrief();
  EXPECT_FLOAT_EQ(world.time().timeScale, 1.0f);
  EXPECT_FALSE(Active(ui.LevelBrief));
  EXPECT_EQ(gm().CurrentGameState, GameState::GameResumed);

  for (int k = 1; k < 3; ++k) {
    SCOPED_TRACE(k);
    Report(1);
    EXPECT_EQ(Text(ui.ObjectiveText), "Objective " + std::to_string(k + 1));
    EXPECT_FALSE(m[size_t(k - 1)]->activeSelf());
    EXPECT_TRUE(m[size_t(k)]->activeSelf());
    EXPECT_FALSE(Active(ui.LevelBrief));  // the brief comes with the first objective only
  }
  const int coins = save().Coins;
  Report(1);
  EXPECT_FALSE(m[2]->activeSelf());
  EXPECT_EQ(objectiveEvents, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(save().Coins, coins + 50);
  EXPECT_EQ(sounds.back(), SoundType::LevelComplete);
  EXPECT_EQ(save().Level, 2);
  // 2.4 s is cut to 9 frames, or 2.25 s, which is just short of the result. The next step adds one
  // frame and reaches 2.5 s: the 1 s win delay, then 1 s, then 0.5 s.
  world.Step(int(2.4f / kDt), kDt);
  EXPECT_FALSE(gc->IsResultShown());
  world.Step(int(0.2f / kDt) + 1, kDt);
  EXPECT_TRUE(gc->IsResultShown());
  EXPECT_TRUE(Active(ui.LevelComplete));
  EXPECT_TRUE(Active(ui.RewardsPanel));
  EXPECT_FALSE(Active(ui.GameComplete));
  EXPECT_FALSE(Active(ui.LevelFailed));
  EXPECT_FLOAT_EQ(world.time().timeScale, 0.01f);
  SaveData disk = OnDisk();
  EXPECT_EQ(disk.Level, 2);
  EXPECT_EQ(disk.Coins, coins + 50);
}

TEST_F(LevelFlowTest, AResultLatchesOnceItStarts) {
  enum Step { Objective, Lose };
  // Each row gives the reports sent and what must be left after the result: the panel shown, the
  // change in coins, the level on disk and the number of listeners that ran.
  struct Case {
    const char* name;
    std::vector<Step> steps;  // after the first three objectives when `winFirst`
    bool winFirst;
    bool wonPanel, lostPanel;
    int coinsDelta;
    int savedLevel;
    size_t objectiveEvents;
  };
  const Case cases[] = {
      {"objective reports after a win pay nothing",
       {Objective, Objective},
       true,
       true,
       false,
       50,
       2,
       3},
      {"a failure after a win is ignored", {Lose}, true, true, false, 50, 2, 3},
      {"objective reports after a loss are ignored",
       {Lose, Objective, Objective, Objective},
       false,
       false,
       true,
       0,
       1,
       0},
      {"a failure runs no objective listener", {Objective, Lose}, false, false, true, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The manager survives ClearScene(), so the previous case's win or loss would still be in
    // force.
    gm().CurrentGameState = GameState::None;
    Build();
    objectiveEvents.clear();
    const int coins = save().Coins;
    if (c.winFirst) Win();
    for (Step s : c.steps)
      s == Objective ? gm().ObjectiveComplete() : gm().GameLoose(0);
    RunResult();
    EXPECT_EQ(Active(gc->Interface.LevelComplete), c.wonPanel);
    EXPECT_EQ(Active(gc->Interface.LevelFailed), c.lostPanel);
    EXPECT_EQ(save().Coins - coins, c.coinsDelta);
    EXPECT_EQ(OnDisk().Level, c.savedLevel);
    EXPECT_EQ(objectiveEvents.size(), c.objectiveEvents);
    if (c.winFirst) {
      // A late failure must not even change the state, besides leaving the panels alone.
      EXPECT_NE(gm().CurrentGameState, GameState::GameLoose);
    }
    ClearScene();
    // A won case has saved level 2; without this the next one would start there and its expected
    // level would be off by one. Coins are not put back, which is why the table holds differences.
    save().Level = 1;
    PLX_SaveSystem::SaveProgress();
  }
}

TEST_F(LevelFlowTest, CountdownTurnsRedCountsDownAndLosesAtZero) {
  Build(1, 2, [](PLX_GameController& c) {
    c.Levels[0].Minutes = 0;
    c.Levels[0].Seconds = 20;
  });
  // Already one second down from 20, because Build() ran the first tick.
  EXPECT_EQ(Text(gc->Interface.TimerText), "00:19");
  EXPECT_TRUE(Active(gc->Interface.GameTimer));
  world.Step(int(4 / kDt), kDt);
  EXPECT_EQ(gc->LevelTime, 15);
  EXPECT_EQ(gc->Interface.TimerText->color, (engine::ui::Color{1, 0, 0, 1}));
  // Adds 30 s. Setting the time back to 15 afterwards leaves 15 ticks to zero, which the next 60
  // frames supply.
  gc->IncreaseTime();
  EXPECT_EQ(gc->LevelTime, 45);
  gc->LevelTime = 15;
  world.Step(int(15 / kDt), kDt);
  EXPECT_EQ(gc->LevelTime, 0);
  EXPECT_EQ(gm().CurrentGameState, GameState::GameLoose);
  // Once at 15 on the first pass, then 14 down to 1.
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), SoundType::CountDown), 15);
  EXPECT_EQ(sounds.back(), SoundType::LevelFailed);
  RunResult();
  EXPECT_TRUE(Active(gc->Interface.LevelFailed));
  EXPECT_EQ(gc->LevelTime, 0);  // the timer stopped with the result
}

TEST_F(LevelFlowTest, ACountdownOfZeroEndsAtItsFirstTick) {
  Build(1, 1, [](PLX_GameController& c) { c.Levels[0].Minutes = 0; });
  // Build() takes the first tick itself, so the level is lost before the test does anything.
  EXPECT_EQ(gm().CurrentGameState, GameState::GameLoose);
  EXPECT_EQ(Text(gc->Interface.TimerText), "00:00");
}

TEST_F(LevelFlowTest, RewardAmountsByRemainingTime) {
  Build(1, 1);
  using Row = Controllers::RewardInfo;
  struct Case {
    const char* name;
    int total, left;
    std::vector<Row> rows;
    int amount;
  };
  // 60 of 120 s is 50 %, which lies in both 0-60 and 40-100, so the later row's 30 is paid. 49 of
  // 120 s is 40.8 %, cut to 40, so the row for exactly 40 applies and the one from 41 does not.
  const Case cases[] = {
      {"half the time left picks the upper row", 120, 60, {{{0, 40}, 10}, {{41, 100}, 50}}, 50},
      {"the last matching row wins", 120, 60, {{{0, 60}, 20}, {{40, 100}, 30}}, 30},
      {"no match pays 0, not the previous amount", 120, 60, {{{0, 10}, 99}}, 0},
      {"a fraction is cut off", 120, 49, {{{40, 40}, 7}, {{41, 100}, 8}}, 7},  // 40.8 %
      {"a level of no time counts as 0 %", 0, 0, {{{0, 0}, 4}}, 4},
  };
  Controllers::LevelData level;
  level.Minutes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    level.Seconds = c.total;
    // The first reward pays 1000 at any percentage. An amount carried over from one call to the
    // next would therefore show up as 1000 in the row that expects 0.
    level.LevelRewards = {{CurrencyTypes::Coins, {{{0, 100}, 1000}}},
                          {CurrencyTypes::Coins, c.rows}};
    gc->LevelTime = c.left;
    gc->RewardAmount(level, 0);  // a first reward that matches
    EXPECT_EQ(gc->RewardAmount(level, 1), c.amount);
  }
  // The level lists two rewards, so index 7 is out of range and pays nothing.
  EXPECT_EQ(gc->RewardAmount(level, 7), 0);
}

TEST_F(LevelFlowTest, RewardsCreditCoinsShowGemsAndCheckTheirLabels) {
  Build(1, 1, [](PLX_GameController& c) {
    // The interface has two reward labels, so this third reward can't be displayed. It is still
    // credited: 50 + 7 = 57 coins.
    c.Levels[0].LevelRewards.push_back({CurrencyTypes::Coins, {{{0, 100}, 7}}});  // no label
  });
  const int coins = save().Coins, gems = save().Gems;
  LogCapture cap;
  Win();
  EXPECT_EQ(Text(gc->Interface.RewardsText[0]), "50");
  EXPECT_EQ(Text(gc->Interface.RewardsText[1]), "5");
  // Gems are only shown on their label; unlike coins, they are not added to the save.
  EXPECT_EQ(save().Gems, gems);
  EXPECT_EQ(save().Coins, coins + 57);
  EXPECT_EQ(gc->EarnedCoins(), 57);
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "No reward label for reward # 2"));
  EXPECT_TRUE(cap.Contains(LogLevel::Info, "Reward # 1-> 5 Gems"));
  EXPECT_EQ(OnDisk().Coins, coins + 57);
}

TEST_F(LevelFlowTest, SavedLevelOutsideTheSceneIsClamped) {
  struct Case {
    const char* name;
    int saved;
    int played;
    bool warns;
  };
  const Case cases[] = {
      {"past the last level", 7, 3, true},
      {"below the first", 0, 1, true},
      {"an existing level", 2, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveLevel(c.saved);
    LogCapture cap;
    Build();
    EXPECT_EQ(gc->currentLevel, c.played);
    EXPECT_EQ(gm().CurrentLevel, c.played);
    // Played levels count from 1 and the vector from 0.
    EXPECT_TRUE(levelObjects[size_t(c.played - 1)]->activeSelf());
    EXPECT_EQ(cap.Contains(LogLevel::Warning, "playing level"), c.warns);
    ClearScene();
  }
}

TEST_F(LevelFlowTest, WinningPastTheSavedLevelKeepsItAndTheLastLevelCompletesTheGame) {
  // Level 7 is clamped to level 3, the last in the scene. Winning it would suggest 4 as the next
  // level, but the save must not drop below 7.
  SaveLevel(7);
  Build();
  EXPECT_EQ(gc->PlayableLevels, 3);  // the settings' 10 cut to the scene's levels
  Win();
  RunResult();
  EXPECT_EQ(OnDisk().Level, 7);
  EXPECT_TRUE(Active(gc->Interface.GameComplete));
  EXPECT_FALSE(Active(gc->Interface.LevelComplete));
  gc->LoadNextLevel();
  EXPECT_EQ(gm().NextSceneToLoad, gc->PreviousScene);
  EXPECT_EQ(gm().CurrentLevel, 3);  // not raised past the last level
}

TEST_F(LevelFlowTest, NextLevelGoesThroughTheLoadingScreenOnceAndSavesEveryTime) {
  Build();
  Win();
  RunResult();
  gc->LoadNextLevel();
  EXPECT_EQ(loads, (std::vector<std::string>{"LoadingScreen"}));
  EXPECT_EQ(gm().NextSceneToLoad, Scenes::GamePlay);
  EXPECT_EQ(gm().SessionStartScene, Scenes::LoadingScreen);
  EXPECT_EQ(gm().CurrentLevel, 2);
  EXPECT_FLOAT_EQ(world.time().timeScale, 1.0f);
  // Changed after the first press, so finding 4321 on disk proves that the second press saves even
  // though it loads nothing.
  save().Coins = 4321;
  gc->LoadNextLevel();
  EXPECT_EQ(loads.size(), 1u);
  EXPECT_EQ(gm().CurrentLevel, 2);
  EXPECT_EQ(OnDisk().Coins, 4321);
}

TEST_F(LevelFlowTest, RetryAndBackTargets) {
  struct Case {
    const char* name;
    bool loadingScreen;
    bool retry;  // else back
    std::string loaded;
    Scenes next;
  };
  const Case cases[] = {
      {"retry via the loading screen", true, true, "LoadingScreen", Scenes::GamePlay},
      {"retry reloads the scene", false, true, "", Scenes::SplashScreen},
      {"back via the loading screen", true, false, "LoadingScreen", Scenes::MainMenu},
      {"back straight to the menu", false, false, "MainMenu", Scenes::SplashScreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loads.clear();
    // No case here leads to the splash screen, so finding it unchanged shows that a direct load
    // never set a target for the loading screen.
    gm().NextSceneToLoad = Scenes::SplashScreen;
    Build(1, 1, [&](PLX_GameController& g) { g.EnableLoadingScreen = c.loadingScreen; });
    gm().GameLoose(0);
    for (int press = 0; press < 2; ++press)  // a second press changes nothing
      c.retry ? gc->LoadCurrentLevel() : gc->LoadPreviousLevel();
    ASSERT_EQ(loads.size(), 1u);
    // An empty name in the table stands for the active scene, whose name is only known at run
    // time.
    EXPECT_EQ(loads[0], c.loaded.empty() ? world.GetActiveScene().name : c.loaded);
    EXPECT_EQ(gm().NextSceneToLoad, c.next);
    EXPECT_FLOAT_EQ(world.time().timeScale, 1.0f);
    ClearScene();
  }
}

TEST_F(LevelFlowTest, PauseHoldsTheBodyAndSlowsTimeUntilResumed) {
  Build();
  auto* body = characters[0]->GetComponentInChildren<engine::Rigidbody>();
  // The second pass catches a resume that simply frees the body: one that was kinematic before the
  // pause has to stay so.
  for (bool wasKinematic : {false, true}) {
    SCOPED_TRACE(wasKinematic ? "a kinematic body stays kinematic" : "a free body");
    body->SetIsKinematic(wasKinematic);
    gc->PauseGame();
    EXPECT_FLOAT_EQ(world.time().timeScale, 0.01f);
    EXPECT_TRUE(Active(gc->Interface.PauseScreen));
    EXPECT_EQ(gm().CurrentGameState, GameState::GamePaused);
    EXPECT_TRUE(body->isKinematic());
    gc->ResumeGame();
    EXPECT_FLOAT_EQ(world.time().timeScale, 1.0f);
    EXPECT_FALSE(Active(gc->Interface.PauseScreen));
    EXPECT_EQ(gm().CurrentGameState, GameState::GameResumed);
    EXPECT_EQ(body->isKinematic(), wasKinematic);
  }
  Win();
  gc->PauseGame();  // the result owns the time scale now
  EXPECT_FALSE(Active(gc->Interface.PauseScreen));
}

TEST_F(LevelFlowTest, DoubleCoinsPaysOnceWithOneHandler) {
  using VelmarGames::Zentabi::Zentabi;
  Build();
  LogCapture cap;
  gc->DoubleRewards();  // nothing won yet
  EXPECT_FALSE(gc->IsDoubleRewardPending());
  Win();
  RunResult();
  const int coins = save().Coins;
  // Two requests before the video ends must leave a single handler, or one video would pay twice.
  gc->DoubleRewards();
  gc->DoubleRewards();
  EXPECT_EQ(Zentabi::OnRewardedVideoCompleteEvent.SubscriberCount(), 1u);
  // The first event pays the 50 coins earned and removes the handler, so the second finds nobody
  // listening. The label then shows the doubled total of 100.
  Zentabi::OnRewardedVideoCompleteEvent.Invoke();
  Zentabi::OnRewardedVideoCompleteEvent.Invoke();
  EXPECT_EQ(save().Coins, coins + 50);
  EXPECT_EQ(OnDisk().Coins, coins + 50);
  EXPECT_EQ(Text(gc->Interface.RewardsText[0]), "100");
  EXPECT_EQ(Zentabi::OnRewardedVideoCompleteEvent.SubscriberCount(), 0u);
  gc->DoubleRewards();
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "already paid"));
  EXPECT_EQ(Zentabi::OnRewardedVideoCompleteEvent.SubscriberCount(), 0u);
}

TEST_F(LevelFlowTest, AnUnwatchedDoubleCoinsRequestGoesWithTheScene) {
  using VelmarGames::Zentabi::Zentabi;
  Build();
  Win();
  gc->DoubleRewards();
  // The static event outlives the scene, so a handler left on it would call into a destroyed
  // controller.
  EXPECT_EQ(Zentabi::OnRewardedVideoCompleteEvent.SubscriberCount(), 1u);
  world.DestroyImmediate(controllerObject);
  EXPECT_EQ(Zentabi::OnRewardedVideoCompleteEvent.SubscriberCount(), 0u);
}

TEST_F(LevelFlowTest, SettingsCloseHandlerIsAddedOnceAndGoesWithTheController) {
  Build();
  {
    LogCapture cap;
    gc->OpenSettings();
    EXPECT_TRUE(cap.Contains(LogLevel::Error,
                             "PLX_GameSettings is not present in the scene or it "
                             "is disabled: OpenSettings()"));
  }
  PLX_GameSettings* settings = PLX_GameSettings::Create(world);
  ASSERT_NE(settings, nullptr);
  gc->OpenSettings();
  gc->OpenSettings();
  EXPECT_EQ(gm().CurrentGameState, GameState::GamePaused);
  EXPECT_EQ(settings->PendingCloseHandlers(), 1u);
  settings->CloseSettings();
  EXPECT_EQ(gm().CurrentGameState, GameState::GameResumed);
  gc->OpenSettings();
  world.DestroyImmediate(controllerObject);
  // Set by hand after the controller is gone: a surviving close handler would turn it into
  // GameResumed.
  gm().CurrentGameState = GameState::GamePaused;
  settings->CloseSettings();
  EXPECT_EQ(gm().CurrentGameState, GameState::GamePaused);  // the handler went with its owner
}

TEST_F(LevelFlowTest, FailureReasonOutsideTheListIsReportedAndTheLossStillShows) {
  Build(1, 2, [](PLX_GameController& c) {
    c.EnableReason = true;
    // With one reason listed, only index 0 exists, and the failure below asks for index 5.
    c.Reasons = {{"Sprites/Caught", "A guard saw you"}};
  });
  LogCapture cap;
  gm().GameLoose(5);
  RunResult();
  EXPECT_TRUE(cap.Contains(LogLevel::Error, "Game over reason for index 5 does not exist !"));
  EXPECT_TRUE(Active(gc->Interface.LevelFailed));
  EXPECT_FALSE(Active(gc->Interface.ReasonPanel));
}

TEST_F(LevelFlowTest, SwitchPlayerHandsTheControlsToTheNewCharacter) {
  Build();
  EXPECT_TRUE(characters[0]->activeSelf());
  EXPECT_FALSE(characters[1]->activeSelf());
  EXPECT_EQ(gc->MainPlayer.Get(), characters[0]);
  EXPECT_EQ(characters[0]->transform().position(), (engine::Vec3{0, 0, 2}));
  // Character numbers start at 1 here, so 2 selects `characters[1]`.
  gc->SwitchPlayer(2, true);
  EXPECT_FALSE(characters[0]->activeSelf());
  EXPECT_TRUE(characters[1]->activeSelf());
  EXPECT_EQ(gc->MainPlayer.Get(), characters[1]);
  EXPECT_EQ(gc->currentPlayer, 2);
  EXPECT_FLOAT_EQ(gc->Players[1].PlayerControls->alpha, 1.0f);
  // The values just outside the range of 1 to 2; a refused switch keeps the current character.
  for (int bad : {0, 3}) {
    SCOPED_TRACE(bad);
    LogCapture cap;
    gc->SwitchPlayer(bad, true);
    EXPECT_TRUE(cap.Contains(LogLevel::Error,
                             "Player at index-> " + std::to_string(bad) + " does not exist !"));
    EXPECT_EQ(gc->MainPlayer.Get(), characters[1]);
  }
}

TEST_F(LevelFlowTest, ActivationRemovesOtherLevelsAndSpawnHoldersButNeverThePlayedLevel) {
  engine::GameObject* innerSpawn = nullptr;
  Build(2, 1, [&](PLX_GameController& c) {
    // Level 1's spawn point sits straight under the level object.
    innerSpawn = world.CreateObject("Spawn", c.Levels[0].LevelObject.Get());
    // The parent of this spawn point is the level being played, so clearing away spawn holders by
    // their parent would delete the level itself.
    c.Levels[0].PrimaryPlayer.SpawnPoint = innerSpawn;
  });
  // Gives the removals requested during set-up one more frame to take effect.
  world.Step(1, kDt);
  EXPECT_NE(world.Find("Level 1"), nullptr);
  EXPECT_EQ(world.Find("Level 2"), nullptr);
  EXPECT_EQ(world.Find("Spawns 2"), nullptr);
  EXPECT_NE(world.Find("Spawns 1"), nullptr);  // not referenced any more, so not removed
}

TEST_F(LevelFlowTest, SurvivalIsWonByOutlastingItsCountdown) {
  Build(1, 1, [&](PLX_GameController& c) {
    c.ModeType = GameMode::SurvivalMode;
    c.EnableSurvivalBriefing = false;
    c.SurvivalLevel.LevelObject = world.CreateObject("Survival");
    c.SurvivalLevel.Objectives.resize(2);
    c.SurvivalLevel.Objectives[0].Instruction = "Hold out";
    c.SurvivalLevel.Objectives[1].Instruction = "Keep holding out";
    c.SurvivalLevel.EnableTimer = true;
    c.SurvivalLevel.Seconds = 3;
    c.SurvivalLevel.EnableRewards = true;
    // The row spans the whole range, so it pays 25 even with no time left.
    c.SurvivalLevel.LevelRewards = {{CurrencyTypes::Coins, {{{0, 100}, 25}}}};
  });
  EXPECT_EQ(gm().CurrentGameMode, GameMode::SurvivalMode);
  EXPECT_TRUE(world.Find("Survival")->activeSelf());
  EXPECT_EQ(world.Find("Level 1"), nullptr);
  const int coins = save().Coins;
  // Build() has used one of the three ticks, and these 13 frames cover the rest. No objective is
  // reported, so the win comes from the countdown alone.
  world.Step(int(3 / kDt) + 1, kDt);
  EXPECT_TRUE(gc->IsResultLatched());
  EXPECT_EQ(save().Coins, coins + 25);
  RunResult();
  world.Step(int(1.5f / kDt), kDt);
  EXPECT_TRUE(Active(gc->Interface.LevelComplete));
  EXPECT_TRUE(Active(gc->Interface.RewardsPanel));
}

TEST_F(LevelFlowTest, SandboxClockTasksAndDayEnd) {
  std::vector<engine::GameObject*> tasks;
  Build(1, 1, [&](PLX_GameController& c) {
    c.ModeType = GameMode::SandboxMode;
    c.EnableSandboxBriefing = false;
    for (int i = 0; i < 2; ++i) {
      tasks.push_back(world.CreateObject("Task " + std::to_string(i + 1)));
      c.SandboxLevel.TaskData.push_back({tasks.back(), "Task brief"});
    }
  });
  EXPECT_EQ(gc->currentSandboxLevel, 1);
  EXPECT_TRUE(tasks[0]->activeSelf());
  EXPECT_FALSE(tasks[1]->activeSelf());
  // Nine seconds give nine ticks, and Build() gave one before them. Ten times 360 game seconds is
  // 3600, so the clock shows one hour.
  world.Step(int(9 / kDt), kDt);  // ten ticks of 360 game seconds
  EXPECT_EQ(Text(gc->Interface.TimerText), "01:00");
  gm().TaskComplete();
  EXPECT_EQ(gc->currentSandboxLevel, 2);
  EXPECT_TRUE(tasks[1]->activeSelf());
  gm().TaskComplete();
  // Completing the last of the two tasks wraps round to the first instead of running past the
  // list.
  EXPECT_EQ(gc->currentSandboxLevel, 1);
  gm().DayComplete();
  RunResult();
  world.Step(int(1.5f / kDt), kDt);
  EXPECT_TRUE(Active(gc->Interface.LevelComplete));
  EXPECT_FLOAT_EQ(world.time().timeScale, 0.01f);
}

TEST_F(LevelFlowTest, ConfigurationErrorsAreReportedAndTheSceneStillRuns) {
  struct Case {
    const char* name;
    std::function<void(PLX_GameController&)> configure;
    const char* line;
    LogLevel level = LogLevel::Error;
  };
  // The character index 5 is reported as 6, because messages count from 1. 50000000 minutes are
  // 3000000000 seconds, more than a 32-bit int can hold, so that countdown has to be cut with a
  // warning.
  const Case cases[] = {
      {"no levels", [](PLX_GameController& c) { c.Levels.clear(); },
       "You have not defined any levels in the editor!"},
      {"no characters", [](PLX_GameController& c) { c.Players.clear(); },
       "No Players have been assigned in the inspector !"},
      {"no objectives",
       [](PLX_GameController& c) {
         for (auto& l : c.Levels)
           l.Objectives.clear();
       },
       "No Objectives have been defined in the inspector !"},
      {"rewards on but none listed",
       [](PLX_GameController& c) { c.Levels[0].LevelRewards.clear(); },
       "No Rewards have been defined in the inspector !"},
      {"a chosen character that does not exist",
       [](PLX_GameController& c) { c.Levels[0].PrimaryPlayer.PlayerIndex = 5; },
       "Player->6 has not been assigned in the inspector !"},
      {"a countdown of overflowing length",
       [](PLX_GameController& c) { c.Levels[0].Minutes = 50000000; },
       "has a countdown of 50000000 min 0 s; using the longest", LogLevel::Warning},
      {"a negative countdown",
       [](PLX_GameController& c) {
         // The default 2 minutes must go as well, since 120 - 30 would still be a valid 90 s.
         c.Levels[0].Minutes = 0;
         c.Levels[0].Seconds = -30;
       },
       "using 0 s", LogLevel::Warning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture cap;
    Build(1, 1, c.configure);
    EXPECT_TRUE(cap.Contains(c.level, c.line));
    // Sends more reports than there are objectives, then a loss, and runs out the result. Nothing
    // is asserted about this part; it passes by reaching the end with the faulty set-up.
    Report(3);
    gm().GameLoose(0);
    RunResult();
    ClearScene();
  }
}

}  // namespace
