#include "app/gameplay_scene.h"

#include <engine/input.h>
#include <engine/physics_components.h>
#include <engine/ui.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/level/PLX_GameController.h"
#include "framework/save/PLX_SaveSystem.h"
#include "framework/session/PLX_GameManager.h"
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
    world.RegisterScene("LoadingScreen", [](engine::World& w, const engine::Scene&) {
      w.LoadScene(SceneName(PLX_GameManager::Instance().NextSceneToLoad));
    });
    world.RegisterScene("MainMenu", [](engine::World&, const engine::Scene&) {});
    PLX_GameManager::Instance().SessionStartScene = PLX_GameController::Scenes::LevelSelection;
    EXPECT_TRUE(world.LoadSceneNow("GamePlay"));
  }

  PLX_GameController* gc() {
    engine::GameObject* o = world.FindWithTag("GameController");
    return o ? o->GetComponent<PLX_GameController>() : nullptr;
  }
  engine::InputSystem* input() { return engine::InputSystem::Of(world); }
  // Presses the shown, interactable button of that name as a tap would.
  bool Click(const std::string& name) {
    for (auto* b : world.FindObjectsOfType<engine::ui::Button>())
      if (b->gameObject().name() == name && b->gameObject().activeInHierarchy() && b->Click())
        return true;
    return false;
  }
  template <class F>
  bool StepUntil(F done, float seconds) {
    for (int i = 0; i < int(seconds / kDt); ++i) {
      if (done()) return true;
      world.Step(1, kDt);
    }
    return done();
  }
  SaveData OnDisk() {
    auto live = std::move(SaveData::Instance);
    SaveData::Instance = std::make_unique<SaveData>();
    PLX_SaveSystem::LoadProgress();
    SaveData copy = *SaveData::Instance;
    SaveData::Instance = std::move(live);
    return copy;
  }
};

TEST_F(GameplaySceneTest, WalkingThroughTheZonesWinsTheDayAndNextLevelIsSaved) {
  PLX_GameController* c = gc();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->currentLevel, 1);
  ASSERT_TRUE(c->MainPlayer);
  EXPECT_TRUE(c->Interface.LevelBrief->activeSelf());
  EXPECT_TRUE(Click("BriefOkButton"));
  world.Step(30, kDt);  // settle on the ground
  const int coins = SaveData::Instance->Coins;

  input()->SetKey(engine::KeyCode::W, true);
  EXPECT_TRUE(StepUntil([&] { return c->IsResultLatched(); }, 12));
  input()->SetKey(engine::KeyCode::W, false);
  EXPECT_EQ(c->CompletedObjectives, 2);
  EXPECT_EQ(SaveData::Instance->Coins, coins + 300);  // almost all of the 3 minutes left
  EXPECT_TRUE(StepUntil([&] { return c->IsResultShown(); }, 5));
  EXPECT_TRUE(c->Interface.LevelComplete->activeSelf());
  EXPECT_TRUE(c->Interface.RewardsPanel->activeSelf());

  engine::Handle<PLX_GameController> first(c);
  ASSERT_TRUE(Click("NextButton"));
  EXPECT_TRUE(StepUntil([&] { return !first && gc() && gc()->currentLevel == 2; }, 5));
  SaveData disk = OnDisk();
  EXPECT_EQ(disk.Level, 2);
  EXPECT_EQ(disk.Coins, coins + 300);
  EXPECT_EQ(gc()->Levels[1].LevelObject->activeSelf(), true);
  world.Step(1, kDt);
  EXPECT_FALSE(gc()->Levels[0].LevelObject);  // the other days are removed
}

TEST_F(GameplaySceneTest, RunningOutOfTimeLosesAndRetryPlaysTheSameDay) {
  PLX_GameController* c = gc();
  ASSERT_TRUE(Click("BriefOkButton"));
  c->LevelTime = 2;
  EXPECT_TRUE(StepUntil([&] { return c->IsResultShown(); }, 8));
  EXPECT_EQ(PLX_GameManager::Instance().CurrentGameState, GameState::GameLoose);
  EXPECT_TRUE(c->Interface.LevelFailed->activeSelf());
  EXPECT_TRUE(c->Interface.ReasonPanel->activeSelf());
  EXPECT_EQ(c->Interface.ReasonText->text, "The count came before you reached the gate.");
  engine::Handle<PLX_GameController> first(c);
  ASSERT_TRUE(Click("RetryButton"));
  EXPECT_TRUE(StepUntil([&] { return !first && gc(); }, 5));
  EXPECT_EQ(gc()->currentLevel, 1);
  EXPECT_EQ(PLX_GameManager::Instance().CurrentGameState, GameState::GamePaused);  // brief up
  EXPECT_EQ(OnDisk().Level, 1);
}

TEST_F(GameplaySceneTest, PauseButtonsHoldThePlayerAndTime) {
  PLX_GameController* c = gc();
  ASSERT_TRUE(Click("BriefOkButton"));
  world.Step(10, kDt);
  auto* body = c->MainPlayer->GetComponentInChildren<engine::Rigidbody>();
  ASSERT_NE(body, nullptr);
  ASSERT_TRUE(Click("PauseButton"));
  EXPECT_FLOAT_EQ(world.time().timeScale, 0.01f);
  EXPECT_TRUE(c->Interface.PauseScreen->activeSelf());
  EXPECT_TRUE(body->isKinematic());
  ASSERT_TRUE(Click("ResumeButton"));
  EXPECT_FLOAT_EQ(world.time().timeScale, 1.0f);
  EXPECT_FALSE(c->Interface.PauseScreen->activeSelf());
  EXPECT_FALSE(body->isKinematic());
}

}  // namespace
