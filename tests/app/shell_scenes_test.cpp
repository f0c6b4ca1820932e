// The shell scenes as the app registers them: which scene creates the persistent services, and
// the main menu's buttons that open their panels.
#include <engine/audio.h>
#include <engine/log.h>
#include <engine/net.h>
#include <engine/resources.h>
#include <engine/tween.h>
#include <engine/ui.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/scenes.h"
#include "framework/audio/PLX_GameSettings.h"
#include "framework/audio/PLX_SFXController.h"
#include "framework/dailyreward/DailyRewardSystem.h"
#include "framework/startup/ShellServices.h"
#include "framework/store/PLX_StoreManager.h"
#include "mediation/facade/Zentabi.h"
#include "mediation/facade/ZentabiHost.h"
#include "shared/SharedConstants.h"
#include "support/session_fixture.h"

namespace {

using VelmarGames::Pellux::PLX_GameSettings;
using VelmarGames::Pellux::PLX_SFXController;
using VelmarGames::Pellux::PLX_StoreManager;
using VelmarGames::Pellux::ShellServices;
using VelmarGames::Pellux::DailyRewards::DailyRewardSystem;
using VelmarGames::Zentabi::Zentabi;

constexpr float kDt = 1.0f / 60.0f;

class ShellScenesTest : public testsupport::SessionTest {
 protected:
  ShellScenesTest() {
    Clean();
    ads = VelmarGames::Zentabi::InstallSimulatedSdks(world, "default", 1u);
    game::RegisterScenes(world, {"Tests/Startup/ShellScenes"});
  }
  ~ShellScenesTest() override {
    ads.reset();
    ClearWorld();
  }
  static void Clean() {
    ShellServices::Reset();
    Zentabi::ClearStaticEvents();
    VelmarGames::Shared::SharedConstants::CORE_URL.clear();
    // The test settings: no waits, no fades, no backend.
    PLXSettings settings;
    engine::Resources::LoadRecord("Tests/Startup/PLXSettings", settings);
    PLXSettings::SetInstance(settings);
  }
  /// Every object, the kept ones too, and the session: as a new run of the app.
  void ClearWorld() {
    std::vector<engine::GameObject*> roots;
    for (engine::GameObject* o : world.AllObjects())
      if (!o->transform().parent()) roots.push_back(o);
    for (engine::GameObject* o : roots)
      world.DestroyImmediate(o);
    ResetStatics();
    Clean();
  }
  bool StepUntil(const std::function<bool()>& done, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) {
      if (done()) return true;
      world.Step(1, kDt);
    }
    return done();
  }
  bool InScene(const char* name) const { return world.GetActiveScene().name == name; }
  /// Presses the button of that name as a player would: a pointer at its centre, which a
  /// panel on top would take instead.
  bool Press(const std::string& name) {
    game::UiClickScript script(world, {{0, name}});
    world.Step(1, kDt);
    return script.remaining() == 0;
  }
  template <class T>
  size_t Count() const {
    return world.FindObjectsOfType<T>(true).size();
  }

  engine::NetSystem net{world};
  engine::TweenSystem tweens{world};
  engine::AudioSystem audio{world, {.backend = engine::AudioBackend::Null}};
  engine::ui::UiEventSystem ui{world};
  std::unique_ptr<VelmarGames::Zentabi::SimulatedSdkHost> ads;
};

TEST_F(ShellScenesTest, TheFirstSceneCreatesThePersistentServicesOnce) {
  struct Case {
    const char* name;
    const char* first;
  };
  // The splash is the first scene of every run; a menu started on its own makes them too.
  const Case cases[] = {{"splash first", "SplashScreen"}, {"main menu first", "MainMenu"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ads.reset();  // its kept objects go with the rest
    ClearWorld();
    ads = VelmarGames::Zentabi::InstallSimulatedSdks(world, "default", 1u);
    engine::LogCapture log;
    ASSERT_TRUE(world.LoadSceneNow(c.first));
    PLX_SFXController* sound = PLX_SFXController::Instance();
    PLX_GameSettings* settings = PLX_GameSettings::Instance();
    PLX_StoreManager* store = PLX_StoreManager::Instance();
    DailyRewardSystem* drs = DailyRewardSystem::Instance();
    ASSERT_TRUE(sound && settings && store && drs);
    EXPECT_TRUE(ShellServices::SoundAvailable());
    float musicDb = 99;
    ASSERT_TRUE(audio.mixer().GetFloat("MusicVolume", musicDb));
    EXPECT_FLOAT_EQ(musicDb, 0) << "the saved full volume, not +1 dB";
    ASSERT_TRUE(StepUntil([&] { return InScene("MainMenu"); }, 5));
    // The menu scene loaded again finds them alive and adds no second copies.
    ASSERT_TRUE(world.LoadSceneNow("MainMenu"));
    world.Step(2, kDt);
    EXPECT_EQ(PLX_SFXController::Instance(), sound);
    EXPECT_EQ(PLX_GameSettings::Instance(), settings);
    EXPECT_EQ(PLX_StoreManager::Instance(), store);
    EXPECT_EQ(DailyRewardSystem::Instance(), drs);
    EXPECT_EQ(Count<PLX_SFXController>(), 1u);
    EXPECT_EQ(Count<PLX_GameSettings>(), 1u);
    EXPECT_EQ(Count<PLX_StoreManager>(), 1u);
    EXPECT_EQ(Count<DailyRewardSystem>(), 1u);
    EXPECT_FALSE(log.Contains(engine::LogLevel::Warning, "unknown component type"));
  }
}

TEST_F(ShellScenesTest, MainMenuButtonsOpenTheStoreAndTheDailyRewards) {
  ASSERT_TRUE(world.LoadSceneNow("SplashScreen"));
  DailyRewardSystem* drs = DailyRewardSystem::Instance();
  ASSERT_NE(drs, nullptr);
  drs->useLocalTime = true;  // before its first frame: no time server in a test
  ASSERT_TRUE(StepUntil([&] { return InScene("MainMenu") && drs->timeFetchComplete; }, 5));
  world.Step(2, kDt);
  // A first run has a reward waiting, so the panel is up at the menu; closed, the button
  // brings it back.
  ASSERT_TRUE(drs->rewardPanel);
  EXPECT_TRUE(drs->rewardPanel->activeSelf());
  drs->ShowRewardPanel(false, false, false);
  EXPECT_FALSE(drs->rewardPanel->activeSelf());
  ASSERT_TRUE(Press("DailyRewardButton"));
  EXPECT_TRUE(drs->rewardPanel->activeSelf());
  drs->ShowRewardPanel(false, false, false);

  PLX_StoreManager* store = PLX_StoreManager::Instance();
  ASSERT_TRUE(store && store->StorePanel);
  EXPECT_FALSE(store->StorePanel->activeSelf());
  engine::LogCapture log;
  ASSERT_TRUE(Press("StoreButton"));
  EXPECT_TRUE(store->StorePanel->activeSelf());
  EXPECT_FALSE(log.Contains(engine::LogLevel::Error, "PLX_StoreManager is not present"));
}

}  // namespace
