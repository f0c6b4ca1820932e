/*
 * Checks how the level manager runs a prison day: reporting objectives, pausing, reviving, picking
 * the live body and setting up doors, lights and guns. Build prepares the save first, then a
 * controller and a manager that stay inactive until their fields are filled, and steps one frame
 * so that the manager starts. The tests call the manager directly and read the results from the
 * controller, the save and the shared game state. Much of that state is static, so table tests
 * call TearDownScene after each case. The last test builds its manager from a layout instead.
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

#include <engine/prefab.h>

#include "framework/level/LevelLinks.h"
#include "framework/level/PLX_GameController.h"
#include "framework/level/PLX_GamePlayInterface.h"
#include "framework/save/PLX_SaveSystem.h"
#include "gameplay/level/DadoruZadiviGameManager.h"
#include "humanoid/player/GameLinks.h"
#include "humanoid/player/HumanoidFactory.h"
#include "humanoid/player/HumanoidHealth.h"
#include "mediation/facade/Zentabi.h"
#include "support/prison_day_fixture.h"

using namespace VelmarGames::Pellux;
using engine::LogCapture;
using engine::LogLevel;
using Generic::GameState;
using Zerezevo_Zezezo::Player::GameLinks;
using Zerezevo_Zezezo::Player::HumanoidHealth;
using Zerezevo_Zezezo::Player::HumanoidInventory;
using Zerezevo_Zezezo::Weapon::WeaponBase;
using ZentabiFacade = VelmarGames::Zentabi::Zentabi;

namespace {

// A quarter of a second per step is coarse, but these tests wait for state changes and timers and
// do not follow motion: 12 steps are 3 s.
constexpr float kDt = 0.25f;

// The player's damage receiver as far as the revival reaches it.
class FakeHealth : public engine::Component, public IRevivableHealth {
 public:
  // Starts at zero, as a dead player would. The test counts the restores rather than comparing
  // health values.
  float maxhealth = 100, currenthealth = 0;
  int restores = 0;
  void RestoreHealth(float max, float current) override {
    maxhealth = max;
    currenthealth = current;
    ++restores;
  }
};

struct DayOptions {
  int day = 2;
  // The save and this option count from 1, the level data and Player_index from 0, so Build passes
  // player - 1 on.
  int player = 1;  // the session's current player, 1-based
  // One entry for each objective of the day; true means that it must be confirmed on the task
  // panel before it counts.
  std::vector<bool> taskObjectives = {false, false, false};
  int doorsOpen = 0, doorsClosed = 0;
  // True means locked. The position in this list is matched with the position of the gun model on
  // the body.
  std::vector<bool> savedGunsLocked{};  // the saved weapon list
  // The number of models for each body; it may be smaller than the saved list, which leaves saved
  // guns without a model.
  int gunsOnBody = 0;
  bool tutorialInScene = false;
};

// A prison day: the level flow with seven days, two prepared bodies, the manager's panels and
// buttons. The manager starts at the first frame, as in a scene.
struct LevelManagerTest : testsupport::PrisonDayTest {
  PLX_GameController* gc = nullptr;
  DadoruZadiviGameManager* m = nullptr;
  std::vector<engine::GameObject*> bodies;  // the characters' roots
  std::vector<engine::GameObject*> doorsOpen, doorsClosed, lights;
  std::vector<std::vector<WeaponBase*>> guns;

  // Searches inactive objects too, because on a tutorial day the bodies are not active yet.
  engine::Rigidbody* BodyOf(int i) {
    return bodies[size_t(i)]->GetComponentInChildren<engine::Rigidbody>(true);
  }
  engine::GameObject* Panel(const char* name) {
    for (auto* o : world.AllObjects())
      if (o->name() == name) return o;
    return nullptr;
  }
  // An empty handle counts as not shown. It reads the object's own flag and not that of its
  // parents.
  bool Shown(const engine::Handle<engine::GameObject>& o) { return o && o->activeSelf(); }

  void Build(const DayOptions& o = {}) {
    // Comes first, because the day and the current player are taken from the save when the manager
    // starts.
    PrepareSave(o.day, o.savedGunsLocked, o.player);
    // A link that is set tells the manager that the scene has a tutorial, so it has to be in place
    // before the first frame.
    if (o.tutorialInScene) GameLinks::Get().getTutorialState = [] { return 0; };

    engine::GameObject* controller = world.CreateObject("GameController");
    controller->SetTag("GameController");
    // Inactive until the players, the interface and the days are filled in.
    controller->SetActive(false);
    gc = controller->AddComponent<PLX_GameController>();
    auto parts = BuildGamePlayInterface(world, *gc, engine::ui::UiOrientation::Landscape);
    gc->EnableBriefing = false;
    for (int p = 0; p < 2; ++p) {
      Zerezevo_Zezezo::Player::HumanoidDef def;
      def.name = "Inmate " + std::to_string(p + 1);
      // Three metres apart, so that the two bodies do not push each other.
      def.position = {float(p) * 3, 0, 0};
      // The health is added below; a ragdoll would hold the body kinematic on its own.
      def.withHealth = false;
      def.withRagdoll = false;
      bodies.push_back(Zerezevo_Zezezo::Player::BuildHumanoid(world, def));
      bodies.back()->AddComponent<HumanoidHealth>()->humanoidCore =
          bodies.back()->GetComponent<DadoruZadiviGameManager::HumanoidCore>();
      gc->Players.push_back({bodies.back(), parts.touchControls});
    }
    // Seven days, so that the special days six and seven exist. The limit of 2 min 30 s is the 150
    // s that the revival test expects back.
    AddTimedDays(*gc, 7, o.player - 1, o.taskObjectives, 2, 30);
    controller->SetActive(true);

    engine::GameObject* holder = world.CreateObject("DadoruZadiviGameManager");
    holder->SetActive(false);
    m = holder->AddComponent<DadoruZadiviGameManager>();
    engine::GameObject* hud = world.CreateObject("PrisonHUD");
    auto child = [&](const std::string& name, bool active = true) {
      engine::GameObject* c = world.CreateObject(name, hud);
      c->SetActive(active);
      return c;
    };
    // Both panels start hidden, so finding one shown proves that the manager opened it.
    m->TaskPanel = child("TaskPanel", false);
    m->RevivalPanel = child("RevivalPanel", false);
    m->Fillbar = child("HealthFill")->AddComponent<engine::ui::Image>();
    m->PunchButton = child("PunchButton");
    m->IrodRodButtonObject = child("IronRodButton");
    m->ShootObject = child("ShootButton");
    m->EquipButton = child("EquipButton", false);
    guns.assign(2, {});
    // Players, bodies and weapon lists are filled in the same order, because one index has to pick
    // the matching entry in each.
    for (int p = 0; p < 2; ++p) {
      auto* core = bodies[size_t(p)]->GetComponent<DadoruZadiviGameManager::HumanoidCore>();
      PlayerRequiredData d;
      d.PlayersGameObject = bodies[size_t(p)];
      d.AnimatorPlayers = core->body();
      // Placed on the object the record names as AnimatorPlayers, since HealthOf looks for it
      // there.
      d.AnimatorPlayers->AddComponent<FakeHealth>();
      d.PlayerCameraTarget = bodies[size_t(p)];
      m->PlayerDatas.push_back(d);
      Weapon_Manager w;
      for (int g = 0; g < o.gunsOnBody; ++g) {
        // Never activated: only the hand-over is under test, not the gun.
        engine::GameObject* gun = world.CreateObject("Gun " + std::to_string(g), hud);
        gun->SetActive(false);
        guns[size_t(p)].push_back(gun->AddComponent<WeaponBase>());
        w.WeaponObject.push_back(guns[size_t(p)].back());
      }
      // Added even when it is empty, so that the weapon lists stay in step with the players.
      m->_Weapon.push_back(w);
    }
    // The open models start hidden and the closed ones shown, the reverse of what day seven sets,
    // so each pair the manager touches can be told from one it leaves alone.
    for (int i = 0; i < o.doorsOpen; ++i)
      doorsOpen.push_back(child("Open " + std::to_string(i), false));
    for (int i = 0; i < o.doorsClosed; ++i)
      doorsClosed.push_back(child("Closed " + std::to_string(i), true));
    for (auto* d : doorsOpen)
      m->DoorOpen.push_back(d);
    for (auto* d : doorsClosed)
      m->DoorClose.push_back(d);
    // Off at first, so a light that is on after Build was switched on by the manager.
    for (int i = 0; i < 2; ++i) {
      lights.push_back(child("Light " + std::to_string(i), false));
      m->AnimatedDetectedLight.push_back(lights.back());
    }
    holder->SetActive(true);
    // The manager starts on this frame; before it, the day's doors, lights and body are not set
    // up.
    world.Step(1, kDt);
  }

  // Removes the scene and the session so a case can build the next day.
  void TearDownScene() {
    // The roots are listed first because destroying objects changes the list being walked. Their
    // children go with them.
    std::vector<engine::GameObject*> roots;
    for (auto* o : world.AllObjects())
      if (!o->transform().parent()) roots.push_back(o);
    for (auto* o : roots)
      world.DestroyImmediate(o);
    // These hold plain pointers to objects that no longer exist. Build appends to them, so
    // leftovers would also take index 0 in the next case.
    bodies.clear();
    doorsOpen.clear();
    doorsClosed.clear();
    lights.clear();
    guns.clear();
    gc = nullptr;
    m = nullptr;
    // Comes after the objects are gone, so that nothing they do on destruction ends up in the
    // fresh state.
    ResetStatics();
    PLXSettings::SetInstance(PLXSettings{});
    LevelLinks::Reset();
    GameLinks::Reset();
    ZentabiFacade::ClearStaticEvents();
    // A case that ends paused leaves the time scale at 0.01, which would slow the next one to a
    // crawl.
    world.SetTimeScale(1);
  }

  // Goes through the manager's record, the same path the revival takes to the health component.
  FakeHealth* HealthOf(int p) {
    return m->PlayerDatas[size_t(p)].AnimatorPlayers->GetComponent<FakeHealth>();
  }
};

// ----------------------------------------------------------------------------- objectives

TEST_F(LevelManagerTest, ObjectiveReports) {
  struct Case {
    const char* name;
    std::function<void(LevelManagerTest&)> before;
    int counted;          // objectives counted by the report
    const char* warning;  // expected warning fragment, or null
    GameState stateAfter;
  };
  const Case cases[] = {
      {"a plain objective counts at once", [](LevelManagerTest&) {}, 1, nullptr, GameState::None},
      {"after the last objective",
       [](LevelManagerTest& t) {
         // The default day has three objectives, so the report under test is the fourth and must
         // be ignored.
         for (int i = 0; i < 3; ++i)
           t.m->CompleteObjective();
       },
       0, "ignored", GameState::None},
      {"after the day is lost", [](LevelManagerTest& t) { t.gm().GameLoose(0); }, 0,
       "after the day is decided", GameState::GameLoose},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build();
    c.before(*this);
    // Read after the case's preparation, so the difference covers the one report under test and
    // not those before it.
    const int completed = gc->CompletedObjectives;
    const int coins = save().Coins;
    // Any value but zero would do: a counted report resets it to 0, an ignored one must leave the
    // 4 alone.
    m->Currentnpc = 4;
    // Starts here so that messages from the preparation are not taken for those of the report.
    LogCapture cap;
    m->CompleteObjective();
    EXPECT_EQ(gc->CompletedObjectives - completed, c.counted);
    EXPECT_EQ(gm().CurrentGameState, c.stateAfter);
    EXPECT_EQ(save().Coins, coins);  // never a second reward
    EXPECT_EQ(cap.Contains(LogLevel::Info, "Objective NotComplete"), c.counted == 1);
    EXPECT_EQ(m->Currentnpc, c.counted == 1 ? 0 : 4);
    if (c.warning) {
      EXPECT_TRUE(cap.Contains(LogLevel::Warning, c.warning));
    }
    TearDownScene();
  }
}

TEST_F(LevelManagerTest, ATaskPanelObjectiveCountsOnlyWhenConfirmed) {
  // The first of the two objectives asks for confirmation, so the day is still open once it has
  // been counted.
  Build({.taskObjectives = {true, false}});
  engine::Rigidbody* body = BodyOf(0);
  m->CompleteObjective();
  m->CompleteObjective();  // a second report while the panel is up opens nothing more
  EXPECT_EQ(gc->CompletedObjectives, 0);
  EXPECT_TRUE(Shown(m->TaskPanel));
  EXPECT_TRUE(m->IsTaskPanelOpen());
  EXPECT_EQ(gm().CurrentGameState, GameState::GamePaused);
  // A pause slows time to a hundredth instead of stopping it.
  EXPECT_FLOAT_EQ(world.time().timeScale, 0.01f);
  EXPECT_TRUE(body->isKinematic());

  // Stands for the confirm button: it counts the objective, closes the panel and ends the pause
  // that the panel began.
  m->RunCompleteObjective();
  EXPECT_EQ(gc->CompletedObjectives, 1);
  EXPECT_FALSE(Shown(m->TaskPanel));
  EXPECT_EQ(gm().CurrentGameState, GameState::GameResumed);
  EXPECT_FLOAT_EQ(world.time().timeScale, 1.0f);
  EXPECT_FALSE(body->isKinematic());  // the hold this manager put on is taken off
}

// The manager may end a pause it began for its task panel, but not one from the pause screen or
// from a fall, and it must not reopen a day that is lost. The cases set up each situation and then
// confirm an objective.
TEST_F(LevelManagerTest, OnlyItsOwnPauseIsResumedAndADecidedDayStaysDecided) {
  struct Case {
    const char* name;
    std::vector<bool> tasks;
    std::function<void(LevelManagerTest&)> before;
    GameState state;
    float timeScale;
    int counted;
  };
  const Case cases[] = {
      {"the pause screen stays up through a plain objective",
       {false, false},
       [](LevelManagerTest& t) { t.gc->PauseGame(); },
       GameState::GamePaused,
       0.01f,
       1},
      {"a fall stays held through a plain objective",
       {false, false},
       [](LevelManagerTest& t) { t.m->OpenRevivalPanel(); },
       GameState::GamePaused,
       0.01f,
       1},
      {"a task panel closed after the day is lost keeps the loss",
       {true, false},
       [](LevelManagerTest& t) {
         // The panel is up when the day is lost. Confirming must still close it, but without
         // counting the objective or returning to the resumed state.
         t.m->CompleteObjective();
         t.gm().GameLoose(0);
       },
       GameState::GameLoose,
       1.0f,
       0},
      {"a lost day is not won by later reports",
       {false},
       [](LevelManagerTest& t) { t.gm().GameLoose(0); },
       GameState::GameLoose,
       1.0f,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build({.taskObjectives = c.tasks});
    c.before(*this);
    const int completed = gc->CompletedObjectives;
    // Called directly, so in the cases without a panel it counts an objective under a pause that
    // belongs to someone else.
    m->RunCompleteObjective();
    EXPECT_EQ(gm().CurrentGameState, c.state);
    EXPECT_FLOAT_EQ(world.time().timeScale, c.timeScale);
    EXPECT_EQ(gc->CompletedObjectives - completed, c.counted);
    EXPECT_FALSE(Shown(m->TaskPanel));
    if (c.state == GameState::GameLoose) {
      // Three seconds at a quarter second per step.
      world.Step(12, kDt);  // the failure result runs its course
      EXPECT_FALSE(Shown(gc->Interface.LevelComplete));
      EXPECT_TRUE(Shown(gc->Interface.LevelFailed));
    }
    TearDownScene();
  }
}

TEST_F(LevelManagerTest, AlarmSwitchClearsTheLightsOnDaySixAndCompletesOnAnyDay) {
  for (int day : {6, 5}) {
    SCOPED_TRACE(day);
    Build({.day = day});
    // Switched on at the start on day six only; on day five they stay as Build left them.
    EXPECT_EQ(lights[0]->activeSelf(), day == 6);
    m->ShutDownAnimatedDetectedLight();
    EXPECT_FALSE(lights[0]->activeSelf());
    EXPECT_FALSE(lights[1]->activeSelf());
    // The objective counts on both days, although on day five there is no light to put out.
    EXPECT_EQ(gc->CompletedObjectives, 1);
    TearDownScene();
  }
}

// ----------------------------------------------------------------------------- revival

TEST_F(LevelManagerTest, RevivalThroughARewardedVideo) {
  struct Case {
    const char* name;
    std::function<void(LevelManagerTest&)> answer;  // what happens after the accept press
    bool revived;
    GameState state;
  };
  const Case cases[] = {
      {"the video completes (twice)",
       [](LevelManagerTest&) {
         // The second completion finds no handler left, so the player is restored once and not
         // twice.
         ZentabiFacade::OnRewardedVideoCompleteEvent.Invoke();
         ZentabiFacade::OnRewardedVideoCompleteEvent.Invoke();
       },
       true, GameState::GameResumed},
      {"the player declines, then a late video completes",
       [](LevelManagerTest& t) {
         // Declining settles the day, so a video that completes afterwards must not bring the
         // player back.
         t.m->CloseGame();
         ZentabiFacade::OnRewardedVideoCompleteEvent.Invoke();
       },
       false, GameState::GameLoose},
      {"the ad fails and the player is left on the panel", [](LevelManagerTest&) {}, false,
       GameState::GamePaused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build();
    // Far from the full limit, so a refill to 150 cannot be mistaken for time left over.
    gc->LevelTime = 12;
    // The session plays the first body, so the death of the second must not offer a revival.
    bodies[1]->GetComponent<HumanoidHealth>()->Kill();  // not the live body: no panel
    EXPECT_FALSE(Shown(m->RevivalPanel));
    auto* shot = bodies[0]->GetComponent<HumanoidHealth>();
    shot->Kill();
    // Shown right after Kill, without a step: the death reaches the manager through a direct call.
    EXPECT_TRUE(Shown(m->RevivalPanel));
    EXPECT_EQ(gm().CurrentGameState, GameState::GamePaused);
    EXPECT_TRUE(BodyOf(0)->isKinematic());
    m->showrewardedvideonrevival();
    m->showrewardedvideonrevival();  // pressed twice: still one handler
    EXPECT_EQ(ZentabiFacade::OnRewardedVideoCompleteEvent.SubscriberCount(), 1u);
    c.answer(*this);

    EXPECT_EQ(HealthOf(0)->restores, c.revived ? 1 : 0);
    EXPECT_EQ(shot->isDead, !c.revived);
    EXPECT_EQ(m->isrevive, c.revived);
    EXPECT_EQ(gm().CurrentGameState, c.state);
    EXPECT_EQ(Shown(m->RevivalPanel), c.state == GameState::GamePaused);
    // 2 min 30 s from Build make 150. Without a revival the 12 set above must stay.
    EXPECT_EQ(gc->LevelTime, c.revived ? 150 : 12);  // the day's full limit again
    if (c.revived) {
      EXPECT_EQ(gc->Interface.TimerText->text, "02:30");
      EXPECT_FLOAT_EQ(m->Fillbar->fillAmount(), 1.0f);
      EXPECT_FALSE(BodyOf(0)->isKinematic());
      // The handler takes itself off once it has run, so a later video for another reward cannot
      // revive the player.
      EXPECT_EQ(ZentabiFacade::OnRewardedVideoCompleteEvent.SubscriberCount(), 0u);
    }
    if (c.state == GameState::GameLoose) {
      EXPECT_TRUE(m->isclosegametrue);
      EXPECT_FLOAT_EQ(m->Fillbar->fillAmount(), 0.0f);
      EXPECT_TRUE(gc->IsResultLatched());
      m->OpenRevivalPanel();  // a declined player is not offered the panel again
      EXPECT_FALSE(Shown(m->RevivalPanel));
    }
    TearDownScene();
  }
}

TEST_F(LevelManagerTest, CoinVideoPaysOnceAndItsHandlerGoesWithTheManager) {
  Build();
  const int coins = save().Coins;
  m->showrewardedvideo();
  ZentabiFacade::OnRewardedVideoCompleteEvent.Invoke();
  ZentabiFacade::OnRewardedVideoCompleteEvent.Invoke();
  EXPECT_EQ(save().Coins, coins + 500);
  // Both kinds of reward listen to the same event, so the coin video must not restore health as
  // well.
  EXPECT_EQ(HealthOf(0)->restores, 0);
  {  // the watched reward is on disk at once, not only at the next save
    // Sets the live save aside and loads the stored one into a blank object. The live one has to
    // go back afterwards, because the checks below read it.
    auto live = std::move(SaveData::Instance);
    SaveData::Instance = std::make_unique<SaveData>();
    PLX_SaveSystem::LoadProgress();
    EXPECT_EQ(SaveData::Instance->Coins, coins + 500);
    SaveData::Instance = std::move(live);
  }

  // Leaves a handler waiting, so that destroying the manager has something to remove.
  m->showrewardedvideo();
  EXPECT_EQ(ZentabiFacade::OnRewardedVideoCompleteEvent.SubscriberCount(), 1u);
  world.DestroyImmediate(&m->gameObject());
  EXPECT_EQ(ZentabiFacade::OnRewardedVideoCompleteEvent.SubscriberCount(), 0u);
  // Would call into a destroyed manager if its handler were still subscribed.
  ZentabiFacade::OnRewardedVideoCompleteEvent.Invoke();
  EXPECT_EQ(save().Coins, coins + 500);
}

// ----------------------------------------------------------------------------- the live body

TEST_F(LevelManagerTest, PlayerIndexIsSetAtCreationAndTheLiveBodyIsResolvedWhenUsed) {
  // The tutorial day: every body stays inactive until the tutorial brings the day in.
  Build({.day = 1, .player = 2, .tutorialInScene = true});
  EXPECT_EQ(DadoruZadiviGameManager::Instance.Get(), m);
  // The save holds player 2, which is index 1 in the manager's list.
  EXPECT_EQ(m->Player_index, 1);
  EXPECT_FALSE(bodies[0]->activeSelf());
  EXPECT_FALSE(bodies[1]->activeSelf());
  // The framework's pause and the controls already reach the second body.
  ASSERT_TRUE(LevelLinks::Get().pausedBody);
  EXPECT_EQ(LevelLinks::Get().pausedBody(), BodyOf(1));
  EXPECT_EQ(GameLinks::Get().playersGameObject(), bodies[1]);

  // Brings the day in as the end of the tutorial does: the current player's body goes active and
  // the other stays off.
  m->runAllRequirmentOnStart();
  EXPECT_TRUE(bodies[1]->activeSelf());
  EXPECT_FALSE(bodies[0]->activeSelf());
  EXPECT_EQ(m->Minutes, 2);
  EXPECT_EQ(m->Seconds, 30);

  // A body swapped into the record is the one used from then on.
  m->PlayerDatas[1].AnimatorPlayers = &BodyOf(0)->gameObject();
  // The link looks the record up on each call, so the swap takes effect without starting the
  // manager again.
  EXPECT_EQ(LevelLinks::Get().pausedBody(), BodyOf(0));

  LogCapture cap;
  // There are two records, so index 5 is out of range. Both lookups return null, and together they
  // log a single error.
  m->Player_index = 5;
  EXPECT_EQ(LevelLinks::Get().pausedBody(), nullptr);
  EXPECT_EQ(GameLinks::Get().playersGameObject(), nullptr);
  EXPECT_EQ(cap.Count(LogLevel::Error, "Player_index 5"), 1u);  // once, not every frame
  gc->PauseGame();  // pausing without a body holds nothing and does not fail

  // A second manager while one lives is not the Instance; the links go with the live one.
  engine::GameObject* other = world.CreateObject("Second");
  other->AddComponent<DadoruZadiviGameManager>();
  EXPECT_EQ(DadoruZadiviGameManager::Instance.Get(), m);
  // The second manager is still alive here, yet it does not take over: the Instance and the links
  // end up empty.
  world.DestroyImmediate(&m->gameObject());
  EXPECT_FALSE(DadoruZadiviGameManager::Instance);
  EXPECT_FALSE(LevelLinks::Get().pausedBody);
  EXPECT_FALSE(GameLinks::Get().playersGameObject);
}

TEST_F(LevelManagerTest, DayOneWithoutATutorialStartsAtOnce) {
  // Set up before Build, because the warning is logged while the manager starts.
  LogCapture cap;
  Build({.day = 1});
  // Waiting for a tutorial that is not there would leave the body inactive for good, so the day
  // begins anyway.
  EXPECT_TRUE(bodies[0]->activeSelf());
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "the scene has none"));
}

// ----------------------------------------------------------------------------- days 6 and 7

TEST_F(LevelManagerTest, LockedDayDoorsPairOverTheShorterList) {
  struct Case {
    const char* name;
    int day, open, closed;
    bool warns;
  };
  const Case cases[] = {
      {"day 7, more open doors", 7, 3, 2, true},
      {"day 7, more closed doors", 7, 1, 2, true},
      {"day 7, even lists", 7, 2, 2, false},
      {"another day leaves the doors", 5, 2, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Covers Build as well, since the doors are paired when the manager starts.
    LogCapture cap;
    Build({.day = c.day, .doorsOpen = c.open, .doorsClosed = c.closed});
    const bool locked = c.day == 7;
    const int pairs = std::min(c.open, c.closed);
    // With 3 open and 2 closed models there are 2 pairs: the first two of each list change
    // together, and the third open model stays hidden as Build left it. On other days every model
    // keeps its first state.
    auto check = [&](bool openShown) {
      for (int i = 0; i < c.open; ++i)
        EXPECT_EQ(doorsOpen[size_t(i)]->activeSelf(), locked && i < pairs ? openShown : false)
            << "open " << i;
      for (int i = 0; i < c.closed; ++i)
        EXPECT_EQ(doorsClosed[size_t(i)]->activeSelf(), locked && i < pairs ? !openShown : true)
            << "closed " << i;
    };
    check(true);  // the start state
    // Shuts the paired doors: the open models are hidden and the closed ones shown.
    m->DoorOpenLockedDay();
    check(false);
    EXPECT_EQ(cap.Contains(LogLevel::Warning, "pairs change"), c.warns);
    TearDownScene();
  }
}

// ----------------------------------------------------------------------------- weapons

TEST_F(LevelManagerTest, UnlockedGunsAreCarriedInOnce) {
  LogCapture cap;
  // Of four saved guns, number 1 is locked and number 3 has no model, which leaves 0 and 2 for the
  // second player.
  Build({.player = 2, .savedGunsLocked = {false, true, false, false}, .gunsOnBody = 3});
  // The guns were already handed over during Build, so this second call must not raise the count
  // above 2.
  m->runAllRequirmentOnStart();  // brought in again, as the tutorial's end does
  auto* inventory = bodies[1]->GetComponent<HumanoidInventory>();
  ASSERT_EQ(inventory->WeaponCount(), 2);
  EXPECT_EQ(inventory->WeaponAt(0), guns[1][0]);
  EXPECT_EQ(inventory->WeaponAt(1), guns[1][2]);
  // Handing a gun over also links it to the core of the body that carries it.
  EXPECT_EQ(guns[1][0]->humanoidCore.Get(),
            bodies[1]->GetComponent<DadoruZadiviGameManager::HumanoidCore>());
  EXPECT_EQ(bodies[0]->GetComponent<HumanoidInventory>()->WeaponCount(), 0);
  // The fourth saved gun has no model on the body.
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "saved weapon 3"));
}

}  // namespace

// ----------------------------------------------------------------------------- layouts

TEST_F(LevelManagerTest, ALayoutNamesItsPartsAndTheyAreFoundWhenTheDayStarts) {
  // Instantiate can build the two components by name only once their types are registered.
  RegisterLevelManagerComponentTypes();
  // This test does not use Build, so it readies the game and the save itself.
  gm().InitializeGame();
  save().Level = 2;
  engine::GameObject* panel = world.CreateObject("Task Panel");
  panel->SetActive(false);  // panels start hidden and are still found
  engine::GameObject* body = world.CreateObject("Inmate");
  world.CreateObject("Body", body)->AddComponent<engine::Rigidbody>();
  engine::GameObject* coins = world.CreateObject("Coins");
  auto* label = coins->AddComponent<engine::ui::Text>();
  // The parts are given as object names. One door does not exist, to show what a wrong name leads
  // to.
  const auto layout = engine::json::Json::parse(R"({"name": "Manager", "components": [
      {"type": "DadoruZadiviGameManager", "TaskPanel": "Task Panel", "SelectedWeaponIndex": 2,
       "PlayerDatas": [{"PlayersGameObject": "Inmate", "AnimatorPlayers": "Body"}],
       "DoorOpen": ["Task Panel", "No Such Door"]},
      {"type": "coinupdater", "coinTEXT": "Coins"}]})");
  LogCapture cap;
  engine::GameObject* o = engine::Instantiate(world, layout);
  ASSERT_NE(o, nullptr);
  // The names are looked up on the manager's first frame, not while the layout is read.
  world.Step(1, kDt);
  auto* manager = o->GetComponent<DadoruZadiviGameManager>();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->TaskPanel.Get(), panel);
  EXPECT_EQ(manager->SelectedWeaponIndex, 2);
  ASSERT_EQ(manager->PlayerDatas.size(), 1u);
  EXPECT_EQ(manager->LiveRigidbody(), body->GetComponentInChildren<engine::Rigidbody>());
  // The unknown door keeps its place as an empty handle. Dropping it would shift the later
  // entries, and doors are paired by position.
  ASSERT_EQ(manager->DoorOpen.size(), 2u);
  EXPECT_FALSE(manager->DoorOpen[1]);
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "no object 'No Such Door'"));
  EXPECT_EQ(label->text, std::to_string(save().Coins));
  // The label must follow the save on the next frame, without anyone telling it of the change.
  save().Coins += 7;
  world.Step(1, kDt);
  EXPECT_EQ(label->text, std::to_string(save().Coins));
}
