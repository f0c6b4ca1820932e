// A turn of the screen rebuilds the menu on show from its other template and keeps what the
// player had open and chosen; and when the game wants the pointer held for mouse-look.
#include <engine/audio.h>
#include <engine/input.h>
#include <engine/log.h>
#include <engine/net.h>
#include <engine/resources.h>
#include <engine/tween.h>
#include <engine/ui.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/pointer_capture.h"
#include "app/scenes.h"
#include "framework/menus/PLX_LevelSelection.h"
#include "framework/menus/PLX_MainMenu.h"
#include "framework/menus/PLX_PlayerSelection.h"
#include "framework/save/SaveData.h"
#include "framework/startup/ShellServices.h"
#include "mediation/facade/Zentabi.h"
#include "mediation/facade/ZentabiHost.h"
#include "shared/SharedConstants.h"
#include "support/session_fixture.h"

namespace {

using engine::ui::UiOrientation;
using VelmarGames::Pellux::PLX_GameManager;
using VelmarGames::Pellux::SaveData;
using VelmarGames::Pellux::ShellServices;
using VelmarGames::Pellux::Controllers::PLX_LevelSelection;
using VelmarGames::Pellux::Controllers::PLX_MainMenu;
using VelmarGames::Pellux::Controllers::PLX_PlayerSelection;

constexpr float kDt = 1.0f / 60.0f;

// Runs the real menu scenes with simulated ads. The services, ad events, core URL and settings it
// touches are static and outlive a test, so both the constructor and the destructor call Clean().
class MenuOrientationTest : public testsupport::SessionTest {
 protected:
  MenuOrientationTest() {
    // Comes first so that the SDKs are installed and the scenes registered under the test's own
    // settings record.
    Clean();
    ads = VelmarGames::Zentabi::InstallSimulatedSdks(world, "default", 1u);
    game::RegisterScenes(world, {"Tests/Startup/ShellScenes"});
  }
  ~MenuOrientationTest() override {
    // The ad host goes while the world still has its objects. The objects follow in the
    // destructor's body, when the systems held as members are still alive.
    ads.reset();
    // The roots are gathered first, so nothing is destroyed during the walk over the world's
    // objects. Children aren't listed, since they go with their parent.
    std::vector<engine::GameObject*> roots;
    for (engine::GameObject* o : world.AllObjects())
      if (!o->transform().parent()) roots.push_back(o);
    for (engine::GameObject* o : roots)
      world.DestroyImmediate(o);
    game::RegisterScenes(world);  // back to the project's orientation for later tests
    ResetStatics();
    Clean();
  }
  static void Clean() {
    ShellServices::Reset();
    VelmarGames::Zentabi::Zentabi::ClearStaticEvents();
    VelmarGames::Shared::SharedConstants::CORE_URL.clear();
    // Filled anew from the record and installed whole, so a change a test made to the shared
    // settings doesn't reach the next one.
    PLXSettings settings;
    engine::Resources::LoadRecord("Tests/Startup/PLXSettings", settings);
    PLXSettings::SetInstance(settings);
  }
  /// Where and how big the live object of that name is laid out: the templates differ there.
  std::pair<engine::Vec2, engine::Vec2> Layout(const char* name) {
    // After a rebuild, objects of the old menu can still be waiting for destruction under the same
    // names, so those are skipped here and in the helpers below.
    for (engine::ui::RectTransform* r : world.FindObjectsOfType<engine::ui::RectTransform>())
      if (r->gameObject().name() == name && !r->gameObject().IsDestroyRequested())
        return {r->anchorMin, r->sizeDelta};
    return {};
  }
  template <class T>
  T* Live() {
    for (T* c : world.FindObjectsOfType<T>(true))
      if (!c->gameObject().IsDestroyRequested()) return c;
    return nullptr;
  }
  // Finds the object whether it is active or not, so the caller must ask activeInHierarchy()
  // itself. The exit panel's check relies on this when it looks the panel up after closing it.
  engine::GameObject* Shown(const char* name) {
    for (engine::GameObject* o : world.AllObjects())
      if (o->name() == name && !o->IsDestroyRequested()) return o;
    return nullptr;
  }
  template <class T>
  int LiveCount() {
    int n = 0;
    for (T* c : world.FindObjectsOfType<T>(true))
      n += c->gameObject().IsDestroyRequested() ? 0 : 1;
    return n;
  }

  engine::NetSystem net{world};
  engine::TweenSystem tweens{world};
  engine::AudioSystem audio{world, {.backend = engine::AudioBackend::Null}};
  engine::ui::UiEventSystem ui{world};
  // Declared last, so it would be destroyed before the systems above anyway; the destructor resets
  // it earlier still, ahead of the world's objects.
  std::unique_ptr<VelmarGames::Zentabi::SimulatedSdkHost> ads;
};

// Takes each menu from landscape to portrait and back. The player's choice is made on the old
// controller and checked on the one that replaced it, so the lambdas look the controller up when
// they run and keep no pointer to it.
TEST_F(MenuOrientationTest, TurningRebuildsTheMenuFromTheOtherTemplateKeepingItsState) {
  struct Case {
    const char* scene;
    const char* object;                              // laid out differently by the two templates
    std::pair<engine::Vec2, engine::Vec2> portrait;  // its anchor and size in the portrait one
    std::function<void()> choose;                    // what the player does before turning
    std::function<void()> check;                     // what must still hold after
  };
  const Case cases[] = {
      {"MainMenu",
       "LevelsButton",
       {{0.5f, 0.6f}, {700, 130}},
       [&] { Live<PLX_MainMenu>()->OpenExitScreen(); },
       [&] {
         // A failed ASSERT in here leaves only this lambda; the test itself goes on to turn the
         // screen back.
         ASSERT_NE(Shown("ExitScreen"), nullptr);
         EXPECT_TRUE(Shown("ExitScreen")->activeInHierarchy()) << "the open panel stays open";
         // The new buttons work the new controller: its "no" closes the new panel. (Clicked
         // directly: the first run's daily reward panel covers the menu.)
         engine::ui::Button* no = nullptr;
         for (engine::ui::Button* b : world.FindObjectsOfType<engine::ui::Button>())
           if (b->gameObject().name() == "ExitNoButton") no = b;
         ASSERT_NE(no, nullptr);
         no->onClick.Invoke();
         EXPECT_FALSE(Shown("ExitScreen")->activeInHierarchy());
       }},
      {"LevelSelection",
       "LevelsPanel",
       {{0.5f, 0.55f}, {600, 810}},
       [&] {
         SaveData::Instance->Level = 3;  // the default selection would be level 3
         // Level 2 differs from that default on purpose: a rebuilt menu that chose afresh would
         // set CurrentLevel to 3 and fail the check.
         Live<PLX_LevelSelection>()->SelectLevel(2);
       },
       [&] { EXPECT_EQ(PLX_GameManager::Instance().CurrentLevel, 2); }},
      {"PlayerSelection",
       "AttributeBars",
       {{0.5f, 0.3f}, {500, 240}},
       [&] { Live<PLX_PlayerSelection>()->SelectNext(); },
       [&] { EXPECT_EQ(Live<PLX_PlayerSelection>()->currentPlayer, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    ASSERT_TRUE(world.LoadSceneNow(c.scene));
    world.Step(2, kDt);
    // Measured from the running scene instead of listed in the table, then compared again after
    // the turn back.
    const auto landscape = Layout(c.object);
    // Without this, a scene that started in portrait would pass the layout check below even if the
    // turn did nothing.
    ASSERT_NE(landscape, c.portrait) << "the scene did not start from the landscape template";
    c.choose();
    // Starts after the player's choice, so only messages logged from the turn onwards count.
    engine::LogCapture log;
    ASSERT_TRUE(game::RebuildMenuForOrientation(world, UiOrientation::Portrait));
    world.Step(2, kDt);
    EXPECT_EQ(Layout(c.object), c.portrait);
    // Adding up all three kinds also catches a controller of a different menu, not just a second
    // one of the same kind.
    EXPECT_EQ(LiveCount<PLX_MainMenu>() + LiveCount<PLX_LevelSelection>() +
                  LiveCount<PLX_PlayerSelection>(),
              1)
        << "one controller, the new one";
    EXPECT_FALSE(log.Contains(engine::LogLevel::Error, ""));
    // Must run before the turn back, because the main menu's check closes the panel that the turn
    // was meant to keep open.
    c.check();
    // And back: the landscape template again.
    ASSERT_TRUE(game::RebuildMenuForOrientation(world, UiOrientation::Landscape));
    world.Step(2, kDt);
    EXPECT_EQ(Layout(c.object), landscape);
  }
}

TEST_F(MenuOrientationTest, OutsideAMenuTheTurnOnlyChoosesLaterTemplates) {
  ASSERT_TRUE(world.LoadSceneNow("SplashScreen"));
  // False because there is no menu to rebuild, yet the orientation is remembered for the scenes
  // loaded next.
  EXPECT_FALSE(game::RebuildMenuForOrientation(world, UiOrientation::Portrait));
  ASSERT_TRUE(world.LoadSceneNow("MainMenu"));
  world.Step(2, kDt);
  // 700 by 130 is the button's size in the portrait template, as in the table of the test above,
  // so the menu came up in portrait without being rebuilt.
  EXPECT_EQ(Layout("LevelsButton").second, (engine::Vec2{700, 130}));
}

// ---------------------------------------------------------------- pointer capture

class PointerWishTest : public testsupport::SessionTest {
 protected:
  PointerWishTest() {
    // Both scenes load empty, so the only panels that can be open are the ones a test creates.
    for (const char* name : {"GamePlay", "MainMenu"})
      world.RegisterScene(name, [](engine::World&, const engine::Scene&) {});
  }
};

TEST_F(PointerWishTest, OnlyAPlayedDayWithNothingOpenWantsThePointer) {
  using State = PLX_GameManager::GameState;
  struct Case {
    const char* name;
    const char* scene;
    float timeScale;
    State state;
    const char* panel;  // shown under a HUD canvas, or nullptr
    bool hiddenParent;  // the panel's parent is hidden
    bool wanted;
  };
  // The first two rows want the pointer, and every unwanted row differs from one of them in a
  // single condition, so a failure points at the condition at fault. The last row repeats the
  // keypad row under a hidden parent.
  const Case cases[] = {
      {"playing", "GamePlay", 1, State::GameResumed, nullptr, false, true},
      {"day just started", "GamePlay", 1, State::None, nullptr, false, true},
      {"in a menu", "MainMenu", 1, State::None, nullptr, false, false},
      {"paused: time crawls", "GamePlay", 0.01f, State::GameResumed, nullptr, false, false},
      {"paused state", "GamePlay", 1, State::GamePaused, nullptr, false, false},
      {"won", "GamePlay", 1, State::GameWin, nullptr, false, false},
      {"lost", "GamePlay", 1, State::GameLoose, nullptr, false, false},
      {"dialogue up", "GamePlay", 1, State::GameResumed, "InstructionPanel", false, false},
      {"keypad up", "GamePlay", 1, State::GameResumed, "KeypadPanel", false, false},
      {"settings up", "GamePlay", 1, State::GameResumed, "SettingsPanel", false, false},
      {"a panel under a hidden canvas", "GamePlay", 1, State::GameResumed, "KeypadPanel", true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(world.LoadSceneNow(c.scene));
    world.time().timeScale = c.timeScale;
    PLX_GameManager::Instance().CurrentGameState = c.state;
    engine::GameObject* canvas = world.CreateObject("HUD");
    if (c.panel) world.CreateObject(c.panel, canvas);
    // Only the canvas is hidden; the panel's own active flag stays set. The last row thus fails if
    // the panel is judged by its own flag and not by its parents' as well.
    canvas->SetActive(!c.hiddenParent);
    EXPECT_EQ(game::WantsPointerCapture(world), c.wanted);
    // Removed at once, so a panel from this row can't be found in the next.
    world.DestroyImmediate(canvas);
  }
}

TEST_F(PointerWishTest, TheDriverTellsTheInputSystemEveryFrame) {
  engine::InputSystem input(world);
  game::PointerCaptureDriver driver(world);
  ASSERT_TRUE(world.LoadSceneNow("GamePlay"));
  // The driver does its work during a step, so each change here is followed by one before the flag
  // is read.
  world.Step(1, kDt);
  EXPECT_TRUE(input.pointerCaptured());
  // Created without a canvas above it, which shows that the panel counts wherever it sits in the
  // scene.
  engine::GameObject* dialogue = world.CreateObject("InstructionPanel");
  world.Step(1, kDt);
  EXPECT_FALSE(input.pointerCaptured());
  // Hidden but not destroyed, as a closed panel would be, and that is enough for the pointer to be
  // captured again.
  dialogue->SetActive(false);
  world.Step(1, kDt);
  EXPECT_TRUE(input.pointerCaptured());
}

}  // namespace
