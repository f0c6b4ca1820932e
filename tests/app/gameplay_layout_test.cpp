// The gameplay screen laid out on every supported display, both ways up: every control a thumb
// can reach (the HUD's and the prison's buttons, the panels' buttons, the panels the days open,
// code boxes while a close-up shows them, the top banner, the touch kit's joystick and
// buttons) is big enough, apart from the others, on the screen, clear of the objective panel and
// the timer, and takes a tap at its centre.
#include <engine/camera.h>
#include <engine/input.h>
#include <engine/log.h>
#include <engine/nav.h>
#include <engine/physics_components.h>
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
#include "gameplay/dialogue/InstructionManager.h"
#include "gameplay/interaction/Interactable.h"
#include "gameplay/locks/CodeLock.h"
#include "gameplay/locks/LockSystem.h"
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
constexpr int kDay = 5;  // the first day with the gun shop's button, and the keypad's day
constexpr int kDialDay = 4;
constexpr int kDialogueDay = 8;  // the first day with a dialogue and the gun shop's button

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

  void Load(Orientation orientation, int day = kDay) {
    VelmarGames::Zentabi::Sdk::SimAdSurfaces::DestroyView(banner_);
    PLXSettings::Instance().ProjectOrientation = orientation;
    SharedUtils::GameOrientation = orientation;
    game::SetGameplayControls(GameplayControls::Mobile);
    if (!SaveData::Instance) PLX_SaveSystem::LoadProgress();
    SaveData::Instance->Level = day;
    PLX_GameManager::Instance().CurrentLevel = day;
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
  /// (the iron rod's, the interact button) and the panels the days open hidden.
  void Show(std::initializer_list<const char*> panels) {
    for (const char* name :
         {"LevelBrief", "PauseScreen", "LevelComplete", "GameComplete", "RewardsPanel",
          "LevelFailed", "ReasonPanel", "TaskPanel", "RevivalPanel", "IronRodButton",
          "InteractButton", "GunShop", "GuardRoomKeypadPanel", "CabinetDialPanel",
          "InstructionPanel", "DialogueOkButton", "KeypadCloseUp"})
      if (engine::GameObject* o = Find(name)) o->SetActive(false);
    for (const char* name : panels) {
      engine::GameObject* o = Find(name);
      ASSERT_NE(o, nullptr) << name;
      o->SetActive(true);
    }
  }

  /// The day under way, its briefing read, with the things named used in turn as the player
  /// would: each is a marker that shows once the one before it is done.
  void Use(std::initializer_list<const char*> things) {
    Show({});
    if (gc()) gc()->HideLevelBrief();
    for (const char* name : things) {
      engine::GameObject* o = Find(name);
      ASSERT_NE(o, nullptr) << name;
      for (int i = 0; i < 300 && !o->activeInHierarchy(); ++i)
        world.Step(1, kDt);
      auto* used = o->GetComponent<Interactable>();
      ASSERT_TRUE(used && o->activeInHierarchy()) << name << " is not there to use";
      used->Interact();
      world.Step(1, kDt);
    }
  }
  void Press(const char* name) {
    engine::GameObject* o = Find(name);
    auto* b = o ? o->GetComponent<engine::ui::Button>() : nullptr;
    ASSERT_NE(b, nullptr) << name;
    EXPECT_TRUE(b->Click()) << name;
    world.Step(1, kDt);
  }
  /// Waits until the dial lock has played its sequence and takes it back.
  void WaitForDialInput() {
    auto ready = [this] {
      for (LockDialSequence* l : world.FindObjectsOfType<LockDialSequence>())
        if (!l->IsPlaying() && !l->currentSequence.empty()) return true;
      return false;
    };
    for (int i = 0; i < 600 && !ready(); ++i)
      world.Step(1, kDt);
    EXPECT_TRUE(ready()) << "the dial lock never took input";
  }
  /// Runs the dialogue `name` and ends it as its last line does, with every HUD button shown.
  void EndDialogue(const char* name) {
    Show({});
    if (gc()) gc()->HideLevelBrief();
    engine::GameObject* o = Find(name);
    auto* talk = o ? o->GetComponent<InstructionManager>() : nullptr;
    ASSERT_NE(talk, nullptr) << name;
    o->SetActive(true);
    world.Step(1, kDt);
    talk->StopChatCoroutine();
    world.Step(1, kDt);
    // Shown last: nothing is in the player's reach here to keep them up.
    for (const char* shown : {"IronRodButton", "InteractButton"}) {
      engine::GameObject* button = Find(shown);
      ASSERT_NE(button, nullptr) << shown;
      button->SetActive(true);
    }
  }

  /// The screen rect of a box collider seen through `camera` on a screen of `screen` pixels.
  static Rect OnScreen(const engine::BoxCollider& box, engine::Camera& camera,
                       engine::Vec2 screen) {
    camera.aspect = screen.x / screen.y;  // as the renderer keeps it
    float x0 = screen.x, y0 = screen.y, x1 = 0, y1 = 0;
    for (int corner = 0; corner < 8; ++corner) {
      const engine::Vec3 half = box.size() * 0.5f;
      const engine::Vec3 local =
          box.center() + engine::Vec3{corner & 1 ? half.x : -half.x, corner & 2 ? half.y : -half.y,
                                      corner & 4 ? half.z : -half.z};
      const engine::Vec3 v = camera.WorldToViewportPoint(box.transform().TransformPoint(local));
      x0 = std::min(x0, v.x * screen.x);
      x1 = std::max(x1, v.x * screen.x);
      y0 = std::min(y0, v.y * screen.y);
      y1 = std::max(y1, v.y * screen.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
  }

  /// Lays the screen out and lists what a press at its centre reaches: live buttons no other
  /// element covers, the code boxes of a close-up where no UI lies over them, the banner, and the
  /// kit's controls where the UI lets the press through.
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
    // A code box takes any press over its collider, so UI over it would take the same press.
    for (InputSystemLockedBoxed* b : world.FindObjectsOfType<InputSystemLockedBoxed>()) {
      auto* box = b->GetComponent<engine::BoxCollider>();
      auto* keypad = b->GetComponentInParent<CodeInteractableObject>();
      engine::GameObject* closeUp = keypad ? keypad->LockedCamera.Get() : nullptr;
      auto* camera = closeUp && closeUp->activeInHierarchy()
                         ? closeUp->GetComponentInChildren<engine::Camera>()
                         : nullptr;
      if (!box || !box->enabled() || !camera) continue;
      const Rect r = OnScreen(*box, *camera, screen);
      if (events_.Raycast(r.center()).graphic)
        covered.push_back(b->gameObject().name());
      else
        out.push_back({b->gameObject().name(), r, r});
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
    int day;  // on which it shows
    std::function<void(GameplayLayoutTest&)> show;
    std::vector<std::string> reachable;  // must take a tap at their centres
    bool kit;                            // the kit's controls take presses
  };
  const std::vector<State> states = {
      {"playing, every button shown",
       kDay,
       [](GameplayLayoutTest& t) {
         t.Show({"IronRodButton", "InteractButton"});
       },
       {"PauseButton", "IronRodButton", "InteractButton", "GunSelectionButton"},
       true},
      {"briefing",
       kDay,
       [](GameplayLayoutTest& t) { t.Show({"LevelBrief"}); },
       {"BriefOkButton", "GunSelectionButton"},
       false},
      {"paused",
       kDay,
       [](GameplayLayoutTest& t) { t.Show({"PauseScreen"}); },
       {"ResumeButton", "SettingsButton", "RetryButton", "HomeButton"},
       false},
      {"won with rewards",
       kDay,
       [](GameplayLayoutTest& t) {
         t.Show({"LevelComplete", "RewardsPanel"});
       },
       {"NextButton", "RetryButton", "HomeButton", "DoubleCoinsButton"},
       false},
      {"every day won",
       kDay,
       [](GameplayLayoutTest& t) {
         t.Show({"GameComplete", "RewardsPanel"});
       },
       {"NextButton", "RetryButton", "DoubleCoinsButton"},
       false},
      {"lost",
       kDay,
       [](GameplayLayoutTest& t) {
         t.Show({"LevelFailed", "ReasonPanel"});
       },
       {"RetryButton", "HomeButton"},
       false},
      {"task done",
       kDay,
       [](GameplayLayoutTest& t) { t.Show({"TaskPanel"}); },
       {"TaskConfirmButton"},
       false},
      {"down, offered a revival",
       kDay,
       [](GameplayLayoutTest& t) { t.Show({"RevivalPanel"}); },
       {"ReviveButton", "DeclineButton"},
       false},
      {"gun shop open",
       kDay,
       [](GameplayLayoutTest& t) {
         t.Show({});
         t.Press("GunSelectionButton");
       },
       {"GunPreviousButton", "GunSelectButton", "GunNextButton", "GunShopCloseButton"},
       false},
      {"keypad up",
       kDay,
       [](GameplayLayoutTest& t) {
         t.Use({"GuardNote", "GuardRoomKeypad"});
       },
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "Enter"},
       false},
      {"dial lock taking its sequence back",
       kDialDay,
       [](GameplayLayoutTest& t) {
         t.Use({"DialScrawl", "CabinetLock"});
         t.WaitForDialInput();
       },
       {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
       false},
      {"a dialogue over, its OK button up",
       kDialogueDay,
       [](GameplayLayoutTest& t) { t.EndDialogue("OldTimerTalk"); },
       {"DialogueOkButton", "PauseButton", "IronRodButton", "InteractButton", "GunSelectionButton"},
       true},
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
    int day = 0;
    for (const State& s : states) {
      SCOPED_TRACE(s.name);
      if (s.day != day) {
        day = s.day;
        game::RegisterScenes(world);  // a new run, in the project's orientation
        if (c.turnedBefore) game::RebuildMenuForOrientation(world, *c.turnedBefore);
        Load(c.project, day);
        if (HasFatalFailure()) return;
        if (c.turnedDuring) {
          ASSERT_TRUE(game::TurnGameplayScreen(world, *c.turnedDuring));
          world.Step(1, kDt);
        }
      }
      s.show(*this);
      if (HasFatalFailure()) return;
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
