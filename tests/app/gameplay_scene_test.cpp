/*
 * Runs days of the GamePlay scene in a stepped world and checks winning, losing, pausing and
 * buying a gun, from the button press to the state and save it leaves. Load() puts the day into
 * the live save, the disk and the game manager before it loads the scene; the tests then press
 * buttons by name and step until the outcome shows. Next and Retry replace the controller, so a
 * pointer from gc() must be fetched again after them. The helpers and the game share
 * SaveData::Instance, which must exist before a test writes to it.
 */
#include "app/gameplay_scene.h"

#include <engine/input.h>
#include <engine/nav.h>
#include <engine/physics_components.h>
#include <engine/tween.h>
#include <engine/ui.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/level/PLX_GameController.h"
#include "framework/save/PLX_SaveSystem.h"
#include "framework/session/PLX_GameManager.h"
#include "gameplay/days/AutoplayBot.h"
#include "humanoid/player/HumanoidInventory.h"
#include "support/session_fixture.h"

namespace {

using VelmarGames::Pellux::PLX_GameController;
using VelmarGames::Pellux::PLX_GameManager;
using VelmarGames::Pellux::PLX_SaveSystem;
using VelmarGames::Pellux::SaveData;
using VelmarGames::Pellux::Generic::GameState;
using VelmarGames::Pellux::Generic::SceneName;

constexpr float kDt = 1.0f / 60.0f;

// The gameplay scene headless, with a loading screen that goes straight to its target.
struct GameplaySceneTest : testsupport::SessionTest {
  GameplaySceneTest() {
    game::RegisterGameplayScenes(world);
    // NextSceneToLoad is read when the loading screen opens, not when it is registered, so one
    // handler serves both Next and Retry.
    world.RegisterScene("LoadingScreen", [](engine::World& w, const engine::Scene&) {
      w.LoadScene(SceneName(PLX_GameManager::Instance().NextSceneToLoad));
    });
    world.RegisterScene("MainMenu", [](engine::World&, const engine::Scene&) {});
    PLX_GameManager::Instance().SessionStartScene = PLX_GameController::Scenes::LevelSelection;
  }
  static engine::NavigationWorldDef Navigation() {
    engine::NavigationWorldDef d;
    d.bake.agentRadius = 0.45f;  // as the game bakes it
    return d;
  }
  // These systems hold on to the world of the base class, which is built before them and destroyed
  // after them.
  engine::NavigationWorld navigation{world, Navigation()};
  engine::ui::UiEventSystem ui{world};  // the autoplay taps through it
  engine::TweenSystem tweens{world};    // gates and doors move by tweens

  // Plays `day` as the level selection leaves it: saved as the current level.
  void Load(int day, GameplayControls controls = GameplayControls::Mobile) {
    game::SetGameplayControls(controls);
    // A save that already exists is kept, so a test can prepare it before calling Load(), as the
    // gun shop test does with its weapons.
    if (!SaveData::Instance) PLX_SaveSystem::LoadProgress();
    SaveData::Instance->Level = day;
    // Written to disk too, so OnDisk() finds this day even when the day itself ends without a
    // save.
    PLX_SaveSystem::SaveProgress();
    PLX_GameManager::Instance().CurrentLevel = day;
    EXPECT_TRUE(world.LoadSceneNow("GamePlay"));
  }

  // Looks the controller up anew by its tag on each call, so it follows a change of scene. Null
  // when no object has the tag.
  PLX_GameController* gc() {
    engine::GameObject* o = world.FindWithTag("GameController");
    return o ? o->GetComponent<PLX_GameController>() : nullptr;
  }
  engine::InputSystem* input() { return engine::InputSystem::Of(world); }
  // Presses the shown, interactable button of that name as a tap would.
  bool Click(const std::string& name) {
    // A hidden button, or one whose Click() returns false, is passed over and the search goes on,
    // so another button of the same name can still take the press.
    for (auto* b : world.FindObjectsOfType<engine::ui::Button>())
      if (b->gameObject().name() == name && b->gameObject().activeInHierarchy() && b->Click())
        return true;
    return false;
  }
  template <class F>
  bool StepUntil(F done, float seconds) {
    // The limit is in simulated time, not real time: 5 seconds come to about 300 steps.
    for (int i = 0; i < int(seconds / kDt); ++i) {
      if (done()) return true;
      world.Step(1, kDt);
    }
    // Asked once more, because the last step may be the one that brought the condition about.
    return done();
  }
  // Reads the save file into a blank SaveData put in the live one's place, then puts the live one
  // back. A value the game changed but never saved therefore doesn't show up here, and the live
  // object itself stays the same one, with its unsaved changes.
  SaveData OnDisk() {
    auto live = std::move(SaveData::Instance);
    SaveData::Instance = std::make_unique<SaveData>();
    PLX_SaveSystem::LoadProgress();
    SaveData copy = *SaveData::Instance;
    SaveData::Instance = std::move(live);
    return copy;
  }
};

TEST_F(GameplaySceneTest, TheAutoplayWinsTheSecondDayAndTheNextLevelIsSaved) {
  Load(2);
  PLX_GameController* c = gc();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->currentLevel, 2);
  ASSERT_EQ(c->Levels.size(), 10u);  // every day's record, only today's objects
  ASSERT_TRUE(c->MainPlayer);
  EXPECT_TRUE(c->Interface.LevelBrief->activeSelf());
  const int coins = SaveData::Instance->Coins;

  // Declared before the bot, whose callback writes to it by reference. Each report replaces the
  // one before, so it ends up holding the last.
  std::string line;
  prison::AutoplayBot bot(world, {0, [&](const std::string& l) { line = l; }, 600});
  EXPECT_TRUE(StepUntil([&] { return bot.done(); }, 240));
  EXPECT_TRUE(bot.won()) << line;
  EXPECT_EQ(line.rfind("day 2: won in ", 0), 0u) << line;
  EXPECT_GE(bot.timeLeftShare(), 0.25);
  // Levels counts from zero, so day 2 is Levels[1] and, further down, day 3 is Levels[2].
  EXPECT_EQ(c->CompletedObjectives, static_cast<int>(c->Levels[1].Objectives.size()));
  EXPECT_GT(SaveData::Instance->Coins, coins);
  EXPECT_TRUE(StepUntil([&] { return c->IsResultShown(); }, 5));
  EXPECT_TRUE(c->Interface.LevelComplete->activeSelf());

  // The handle turns null once the old controller is destroyed. Waiting for that matters, since
  // gc() alone could still return the old one, and c must not be used after the click.
  engine::Handle<PLX_GameController> first(c);
  ASSERT_TRUE(Click("NextButton"));
  EXPECT_TRUE(StepUntil([&] { return !first && gc() && gc()->currentLevel == 3; }, 5));
  EXPECT_EQ(OnDisk().Level, 3);
  EXPECT_EQ(gc()->Levels[2].LevelObject->activeSelf(), true);
  EXPECT_FALSE(gc()->Levels[1].LevelObject);  // only the day being played has objects
}

TEST_F(GameplaySceneTest, RunningOutOfTimeLosesAndRetryPlaysTheSameDay) {
  Load(2);
  PLX_GameController* c = gc();
  ASSERT_TRUE(Click("BriefOkButton"));
  // Cut short so that the day runs out well inside the 8 seconds waited for below.
  c->LevelTime = 2;
  EXPECT_TRUE(StepUntil([&] { return c->IsResultShown(); }, 8));
  EXPECT_EQ(PLX_GameManager::Instance().CurrentGameState, GameState::GameLoose);
  EXPECT_TRUE(c->Interface.LevelFailed->activeSelf());
  EXPECT_TRUE(c->Interface.ReasonPanel->activeSelf());
  EXPECT_EQ(c->Interface.ReasonText->text, "The count came before you were done.");
  engine::Handle<PLX_GameController> first(c);
  ASSERT_TRUE(Click("RetryButton"));
  EXPECT_TRUE(StepUntil([&] { return !first && gc(); }, 5));
  EXPECT_EQ(gc()->currentLevel, 2);
  EXPECT_EQ(PLX_GameManager::Instance().CurrentGameState, GameState::GamePaused);  // brief up
  EXPECT_EQ(OnDisk().Level, 2);
}

TEST_F(GameplaySceneTest, PauseButtonsHoldThePlayerAndTime) {
  Load(2);
  PLX_GameController* c = gc();
  ASSERT_TRUE(Click("BriefOkButton"));
  world.Step(10, kDt);
  auto* body = c->MainPlayer->GetComponentInChildren<engine::Rigidbody>();
  ASSERT_NE(body, nullptr);
  ASSERT_TRUE(Click("PauseButton"));
  // Time slows to a hundredth instead of stopping, so the player is held separately: a kinematic
  // body isn't moved by forces or gravity.
  EXPECT_FLOAT_EQ(world.time().timeScale, 0.01f);
  EXPECT_TRUE(c->Interface.PauseScreen->activeSelf());
  EXPECT_TRUE(body->isKinematic());
  ASSERT_TRUE(Click("ResumeButton"));
  EXPECT_FLOAT_EQ(world.time().timeScale, 1.0f);
  EXPECT_FALSE(c->Interface.PauseScreen->activeSelf());
  EXPECT_FALSE(body->isKinematic());
}

}  // namespace

namespace {

TEST_F(GameplaySceneTest, TheGunShopOpensFromDayFiveAndSellsAGunThatTheInmateThenCarries) {
  struct Case {
    int day;
    bool shopShown;
  };
  // Both days run in the same world with the same save, so the guns are locked again at the start
  // of each round.
  for (const Case c : {Case{2, false}, Case{5, true}}) {
    SCOPED_TRACE(c.day);
    if (!SaveData::Instance) PLX_SaveSystem::LoadProgress();
    SaveData::Instance->PlayersWeaponData.assign(
        3, VelmarGames::Pellux::WeaponInventoryClass(true));  // three guns, all in the shop
    Load(c.day);
    world.Step(2, kDt);
    engine::GameObject* button = world.Find("GunSelectionButton");
    EXPECT_EQ(button != nullptr, c.shopShown);
    if (!c.shopShown) continue;
    ASSERT_TRUE(Click("BriefOkButton"));
    world.Step(2, kDt);
    ASSERT_TRUE(Click("GunSelectionButton"));
    world.Step(2, kDt);
    ASSERT_NE(world.Find("GunShopPanel"), nullptr);
    const int coins = SaveData::Instance->Coins;
    // Makes sure the next click is a sale. With a gun already owned the coins would stay as they
    // are, as the second purchase below shows.
    ASSERT_TRUE(SaveData::Instance->PlayersWeaponData[0].isLocked);
    ASSERT_TRUE(Click("GunSelectButton"));  // the first card: the pistol
    world.Step(2, kDt);
    EXPECT_EQ(SaveData::Instance->Coins, coins - 500);
    EXPECT_FALSE(SaveData::Instance->PlayersWeaponData[0].isLocked);
    EXPECT_EQ(world.Find("GunShopPanel"), nullptr);  // closed after the sale
    auto* inventory =
        gc()->MainPlayer->GetComponentInChildren<Zerezevo_Zezezo::Player::HumanoidInventory>(true);
    ASSERT_NE(inventory, nullptr);
    EXPECT_EQ(inventory->WeaponCount(), 1);
    // Buying it again takes nothing: it is handed over, not sold twice.
    ASSERT_TRUE(Click("GunSelectionButton"));
    world.Step(2, kDt);
    ASSERT_TRUE(Click("GunSelectButton"));
    world.Step(2, kDt);
    EXPECT_EQ(SaveData::Instance->Coins, coins - 500);
    EXPECT_EQ(inventory->WeaponCount(), 1);
  }
}

}  // namespace
