// The gameplay screen laid out on every supported display, both ways up: every control a thumb
// can reach (the HUD's and the prison's buttons, the panels' buttons, the top banner, the touch
// kit's joystick and buttons) is big enough, apart from the others, on the screen, clear of the
// objective panel and the timer, and takes a tap at its centre.
#include <engine/input.h>
#include <engine/log.h>
#include <engine/nav.h>
#include <engine/render.h>
#include <engine/render/touch_layout.h>
#include <engine/tween.h>
#include <engine/ui.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/gameplay_scene.h"
#include "app/scenes.h"
#include "framework/level/PLX_GameController.h"
#include "framework/level/PLX_GamePlayInterface.h"
#include "framework/save/PLX_SaveSystem.h"
#include "framework/session/PLX_GameManager.h"
#include "framework/startup/FadeSystem.h"
#include "mediation/sdk/DirectAdSdk.h"
#include "mediation/sdk/SimAdSurface.h"
#include "support/session_fixture.h"

namespace {

using engine::render::DisplayProfile;
using engine::render::kMinTouchGapDp;
using engine::render::kMinTouchTargetDp;
using engine::render::TouchControlKind;
using engine::render::TouchControlRect;
using engine::ui::Rect;
using engine::ui::UiOrientation;
using VelmarGames::Pellux::PLX_GameController;
using VelmarGames::Pellux::PLX_GameManager;
using VelmarGames::Pellux::PLX_SaveSystem;
using VelmarGames::Pellux::SaveData;
using VelmarGames::Pellux::Generic::SceneName;
using VelmarGames::Shared::Orientation;
using VelmarGames::Shared::SharedUtils;

constexpr float kDt = 1.0f / 60.0f;
constexpr int kDay = 5;  // the first day with the gun shop's button

float Gap(const Rect& a, const Rect& b) {
  float dx = std::max(b.x - a.xMax(), a.x - b.xMax());
  float dy = std::max(b.y - a.yMax(), a.y - b.yMax());
  return std::max(dx, dy);  // negative when they overlap
}

bool IsUnder(const engine::GameObject* o, const engine::GameObject& root) {
  for (const engine::Transform* t = o ? &o->transform() : nullptr; t; t = t->parent())
    if (&t->gameObject() == &root) return true;
  return false;
}

struct Target {
  std::string name;
  Rect drawn;         // for the size
  Rect area;          // what takes presses: for the gaps and the screen's edges
  bool sized = true;  // the game sizes it (an ad network sizes its banner)
};

// The gameplay scene headless, with a loading screen that goes straight to its target.
struct GameplayLayoutTest : testsupport::SessionTest {
  GameplayLayoutTest() {
    game::RegisterGameplayScenes(world);
    world.RegisterScene("LoadingScreen", [](engine::World& w, const engine::Scene&) {
      w.LoadScene(SceneName(PLX_GameManager::Instance().NextSceneToLoad));
    });
    world.RegisterScene("MainMenu", [](engine::World&, const engine::Scene&) {});
    PLX_GameManager::Instance().SessionStartScene = PLX_GameController::Scenes::LevelSelection;
    // The session's fader fades in first, as it does over the splash, and lets presses through.
    using VelmarGames::Pellux::FadeSystem;
    for (int i = 0; i < 600 && FadeSystem::Instance() && FadeSystem::Instance()->alpha() > 0; ++i)
      world.Step(1, kDt);
  }
  ~GameplayLayoutTest() override {
    game::RegisterScenes(world);  // forgets the turn, for later tests
  }
  static engine::NavigationWorldDef Navigation() {
    engine::NavigationWorldDef d;
    d.bake.agentRadius = 0.45f;
    return d;
  }

  void Load(Orientation orientation) {
    VelmarGames::Zentabi::Sdk::SimAdSurfaces::DestroyView(banner_);
    PLXSettings::Instance().ProjectOrientation = orientation;
    SharedUtils::GameOrientation = orientation;
    game::SetGameplayControls(GameplayControls::Mobile);
    if (!SaveData::Instance) PLX_SaveSystem::LoadProgress();
    SaveData::Instance->Level = kDay;
    PLX_GameManager::Instance().CurrentLevel = kDay;
    ASSERT_TRUE(world.LoadSceneNow("GamePlay"));
    world.Step(2, kDt);
    ASSERT_NE(gc(), nullptr);
    // The simulated networks' banner: 320x50 dp at the top centre, over every canvas.
    banner_ = ads_.CreateView(
        "Layout", VelmarGames::Zentabi::Sdk::AdFormat::Banner,
        VelmarGames::Zentabi::Sdk::AnchorOf(VelmarGames::Zentabi::Sdk::ViewPosition::Top),
        {320, 50});
    VelmarGames::Zentabi::Sdk::SimAdSurfaces::SetViewVisible(banner_, true);
  }
  PLX_GameController* gc() {
    engine::GameObject* o = world.FindWithTag("GameController");
    return o ? o->GetComponent<PLX_GameController>() : nullptr;
  }
  engine::GameObject* Find(const char* name) {
    for (engine::GameObject* o : world.AllObjects())
      if (o->name() == name && !o->IsDestroyRequested()) return o;
    return nullptr;
  }
  /// Shows only the panels named over the day's HUD, with the buttons a day shows on occasion
  /// (the iron rod's, the interact button) hidden.
  void Show(std::initializer_list<const char*> panels) {
    for (const char* name : {"LevelBrief", "PauseScreen", "LevelComplete", "GameComplete",
                             "RewardsPanel", "LevelFailed", "ReasonPanel", "TaskPanel",
                             "RevivalPanel", "IronRodButton", "InteractButton"})
      if (engine::GameObject* o = Find(name)) o->SetActive(false);
    for (const char* name : panels) {
      engine::GameObject* o = Find(name);
      ASSERT_NE(o, nullptr) << name;
      o->SetActive(true);
    }
  }

  /// Lays the screen out and lists what a press at its centre reaches: live buttons no other
  /// element covers, the banner, and the kit's controls where the UI lets the press through.
  std::vector<Target> Targets(const DisplayProfile& d, std::vector<std::string>& covered) {
    const engine::Vec2 screen{d.width, d.height};
    engine::MatchCanvasOrientation(world, screen);  // as the renderer does on a turn
    engine::ui::LayoutCanvases(world, screen);
    events_.SetScreenSize(screen);
    std::vector<Target> out;
    for (engine::ui::Button* b : world.FindObjectsOfType<engine::ui::Button>()) {
      engine::GameObject& o = b->gameObject();
      auto* rect = o.GetComponent<engine::ui::RectTransform>();
      if (!rect || !o.activeInHierarchy() || !b->IsInteractable()) continue;
      const Rect r = rect->ScreenRect();
      if (IsUnder(events_.Raycast(r.center()).object, o))
        out.push_back({o.name(), r, r});
      else
        covered.push_back(o.name());
    }
    if (engine::GameObject* ad = banner_.Get()) {
      const Rect r = ad->GetComponent<engine::ui::RectTransform>()->ScreenRect();
      out.push_back({"banner", r, r, false});
    }
    for (const TouchControlRect& c : engine::render::LayoutTouchControls(screen, d.pixelsPerDp)) {
      if (c.kind == TouchControlKind::TouchPad) continue;
      if (events_.Raycast(c.pixels.center()).graphic)
        covered.push_back("kit " + c.name);
      else
        out.push_back({"kit " + c.name, c.pixels, c.area});
    }
    return out;
  }

  engine::NavigationWorld navigation{world, Navigation()};
  engine::TweenSystem tweens{world};
  engine::ui::UiEventSystem events_{world};
  VelmarGames::Zentabi::Sdk::SimAdSurfaces ads_{world, "Layout", 0};
  engine::Handle<engine::GameObject> banner_;
};

TEST_F(GameplayLayoutTest, EveryControlIsBigApartOnScreenAndClearOfTheObjectiveAndTimer) {
  struct State {
    const char* name;
    std::function<void(GameplayLayoutTest&)> show;
    std::vector<std::string> reachable;  // must take a tap at their centres
    bool kit;                            // the kit's controls take presses
  };
  const std::vector<State> states = {
      {"playing, every button shown",
       [](GameplayLayoutTest& t) {
         t.Show({"IronRodButton", "InteractButton"});
       },
       {"PauseButton", "IronRodButton", "InteractButton", "GunSelectionButton"},
       true},
      {"briefing",
       [](GameplayLayoutTest& t) { t.Show({"LevelBrief"}); },
       {"BriefOkButton", "GunSelectionButton"},
       false},
      {"paused",
       [](GameplayLayoutTest& t) { t.Show({"PauseScreen"}); },
       {"ResumeButton", "SettingsButton", "RetryButton", "HomeButton"},
       false},
      {"won with rewards",
       [](GameplayLayoutTest& t) {
         t.Show({"LevelComplete", "RewardsPanel"});
       },
       {"NextButton", "RetryButton", "HomeButton", "DoubleCoinsButton"},
       false},
      {"every day won",
       [](GameplayLayoutTest& t) {
         t.Show({"GameComplete", "RewardsPanel"});
       },
       {"NextButton", "RetryButton", "DoubleCoinsButton"},
       false},
      {"lost",
       [](GameplayLayoutTest& t) {
         t.Show({"LevelFailed", "ReasonPanel"});
       },
       {"RetryButton", "HomeButton"},
       false},
      {"task done",
       [](GameplayLayoutTest& t) { t.Show({"TaskPanel"}); },
       {"TaskConfirmButton"},
       false},
      {"down, offered a revival",
       [](GameplayLayoutTest& t) { t.Show({"RevivalPanel"}); },
       {"ReviveButton", "DeclineButton"},
       false},
  };
  struct Case {
    const char* name;
    Orientation project;
    std::optional<UiOrientation> turnedBefore;  // the screen turned before the day
    std::optional<UiOrientation> turnedDuring;  // and while it is played
    bool portraitScreen;
  };
  const Case cases[] = {
      {"landscape", Orientation::Landscape, std::nullopt, std::nullopt, false},
      {"portrait", Orientation::Portrait, std::nullopt, std::nullopt, true},
      {"landscape game, turned upright before the day", Orientation::Landscape,
       UiOrientation::Portrait, std::nullopt, true},
      {"landscape game, turned upright during the day", Orientation::Landscape, std::nullopt,
       UiOrientation::Portrait, true},
      {"portrait game, turned on its side during the day", Orientation::Portrait, std::nullopt,
       UiOrientation::Landscape, false},
  };
  std::vector<DisplayProfile> displays;
  for (const DisplayProfile& d : engine::render::SupportedDisplays()) {
    displays.push_back(d);
    displays.push_back({d.name, d.height, d.width, d.pixelsPerDp});  // turned a quarter
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game::RegisterScenes(world);  // a new run, in the project's orientation
    if (c.turnedBefore) game::RebuildMenuForOrientation(world, *c.turnedBefore);
    Load(c.project);
    if (HasFatalFailure()) return;
    if (c.turnedDuring) {
      ASSERT_TRUE(game::TurnGameplayScreen(world, *c.turnedDuring));
      world.Step(1, kDt);
    }
    for (const State& s : states) {
      SCOPED_TRACE(s.name);
      s.show(*this);
      for (const DisplayProfile& d : displays) {
        if ((d.height > d.width) != c.portraitScreen) continue;
        SCOPED_TRACE(std::string(d.name) + " as " + std::to_string(static_cast<int>(d.width)) +
                     "x" + std::to_string(static_cast<int>(d.height)));
        const float dp = d.pixelsPerDp;
        std::vector<std::string> covered;
        const std::vector<Target> targets = Targets(d, covered);
        for (const std::string& name : s.reachable)
          EXPECT_NE(std::find_if(targets.begin(), targets.end(),
                                 [&](const Target& t) { return t.name == name; }),
                    targets.end())
              << name << " does not take a tap at its centre";
        std::vector<Rect> labels;
        if (s.kit) {
          for (const std::string& name : covered)
            EXPECT_EQ(name.rfind("kit ", 0), std::string::npos) << name << " is under the UI";
          for (engine::GameObject* o : {Find("ObjectivePanel"), Find("GameTimer")}) {
            ASSERT_NE(o, nullptr);
            labels.push_back(o->GetComponent<engine::ui::RectTransform>()->ScreenRect());
          }
        }
        for (size_t i = 0; i < targets.size(); ++i) {
          const Target& t = targets[i];
          SCOPED_TRACE(t.name);
          if (t.sized) {
            EXPECT_GE(t.drawn.width / dp, kMinTouchTargetDp - 1e-3f);
            EXPECT_GE(t.drawn.height / dp, kMinTouchTargetDp - 1e-3f);
          }
          EXPECT_GE(t.area.x, -1e-3f);
          EXPECT_GE(t.area.y, -1e-3f);
          EXPECT_LE(t.area.xMax(), d.width + 1e-3f);
          EXPECT_LE(t.area.yMax(), d.height + 1e-3f);
          for (size_t j = i + 1; j < targets.size(); ++j)
            EXPECT_GE(Gap(t.area, targets[j].area) / dp, kMinTouchGapDp - 1e-3f)
                << "too close to " << targets[j].name;
          for (const Rect& label : labels)
            EXPECT_GE(Gap(t.area, label), 0) << "covers the objective panel or the timer";
        }
      }
    }
  }
}

TEST_F(GameplayLayoutTest, ATurnWithoutItsTemplateOrOutsideADayChangesNothing) {
  EXPECT_FALSE(game::TurnGameplayScreen(world, UiOrientation::Portrait));  // no day yet
  Load(Orientation::Landscape);
  if (HasFatalFailure()) return;
  auto* pause = Find("PauseButton")->GetComponent<engine::ui::RectTransform>();
  const engine::Vec2 at = pause->anchoredPosition;
  engine::LogCapture log;
  EXPECT_FALSE(VelmarGames::Pellux::RelayoutFromPrefab(world, "Prison/Prefabs/NoSuchHUD"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "'Prison/Prefabs/NoSuchHUD'"));
  // A prefab whose root is not on screen lays nothing out.
  EXPECT_FALSE(VelmarGames::Pellux::RelayoutFromPrefab(
      world, "VelmarGames/Pellux/Templates/Rate-Dialog (Portrait)"));
  EXPECT_EQ(pause->anchoredPosition, at);
}

}  // namespace
