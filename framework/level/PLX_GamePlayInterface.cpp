/*
 * Instantiates the gameplay panels from prefabs chosen by orientation, finds their elements by
 * name, stores them in the controller's Interface and routes each button's click to the controller
 * method listed for the button's object name. When the screen turns, the live panels stay: a
 * temporary copy of the other prefab supplies rects, so the references and click subscriptions
 * made at build time remain in use. Both paths rest on object names, which have to agree between
 * this code, the prefabs and the two orientations. A failed lookup gives null, and building goes
 * on with the remaining elements.
 */
#include "framework/level/PLX_GamePlayInterface.h"

#include <engine/log.h>
#include <engine/prefab.h>
#include <engine/resources.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VelmarGames::Pellux {
namespace {

using engine::GameObject;
using engine::Handle;

GameObject* Load(engine::World& world, const char* pattern, engine::ui::UiOrientation o) {
  const std::string path = engine::ui::OrientationPath(pattern, o);
  GameObject* root = engine::InstantiateResource(world, path);
  if (!root) engine::LogWarning("Gameplay interface: no prefab at '" + path + "'");
  return root;
}

// A null root returns without a warning because Load has already reported the missing prefab;
// otherwise each absent element of that panel would be logged as well.
GameObject* Child(GameObject* root, std::string_view name) {
  if (!root) return nullptr;
  engine::Transform* t = root->transform().FindDeep(name);
  if (!t) {
    engine::LogWarning("Gameplay interface: '" + root->name() + "' has no element '" +
                       std::string(name) + "'");
    return nullptr;
  }
  return &t->gameObject();
}

// Returns null both when the element is absent and when it lacks a T, but logs just one warning:
// Child reports the first case, the check on o and c the second.
template <class T>
T* ChildComponent(GameObject* root, std::string_view name) {
  GameObject* o = Child(root, name);
  T* c = o ? o->GetComponent<T>() : nullptr;
  if (o && !c)
    engine::LogWarning("Gameplay interface: element '" + std::string(name) +
                       "' lacks the expected component");
  return c;
}

using Action = void (PLX_GameController::*)();

// Matches the whole name exactly, so "PauseButton2" gives null. A new button needs an entry here
// as well as an object in the prefab.
Action ActionFor(std::string_view button) {
  static const std::pair<std::string_view, Action> kActions[] = {
      {"PauseButton", &PLX_GameController::PauseGame},
      {"ResumeButton", &PLX_GameController::ResumeGame},
      {"SettingsButton", &PLX_GameController::OpenSettings},
      {"BriefOkButton", &PLX_GameController::HideLevelBrief},
      {"RetryButton", &PLX_GameController::LoadCurrentLevel},
      {"NextButton", &PLX_GameController::LoadNextLevel},
      {"HomeButton", &PLX_GameController::LoadPreviousLevel},
      {"DoubleCoinsButton", &PLX_GameController::DoubleRewards},
  };
  for (const auto& [name, action] : kActions)
    if (name == button) return action;
  return nullptr;
}

// Returns how many buttons got an action; those with unknown names are warned about and not
// counted. Each call adds subscriptions without clearing earlier ones, so a root should pass
// through here once, or a click runs its action twice.
int BindButtons(GameObject* root, PLX_GameController& controller) {
  if (!root) return 0;
  std::vector<engine::ui::Button*> buttons;
  root->GetComponentsInChildren(buttons, true);
  int bound = 0;
  Handle<PLX_GameController> target(&controller);
  for (engine::ui::Button* b : buttons) {
    Action action = ActionFor(b->gameObject().name());
    if (!action) {
      engine::LogWarning("Gameplay interface: button '" + b->gameObject().name() +
                         "' has no action");
      continue;
    }
    // The button and the controller share the scene; the handle covers the end of it.
    b->onClick.Subscribe([target, action] {
      if (auto* c = target.Get()) (c->*action)();
    });
    ++bound;
  }
  return bound;
}

// Copies the rects of `from` onto `to`, and on down through children of the same names.
void CopyRects(const engine::Transform& from, engine::Transform& to) {
  auto* src = from.gameObject().GetComponent<engine::ui::RectTransform>();
  auto* dst = to.gameObject().GetComponent<engine::ui::RectTransform>();
  // An element without a rect on either side is skipped, but its children are still visited, so a
  // plain grouping object does not cut off the layout below it.
  if (src && dst) {
    dst->anchorMin = src->anchorMin;
    dst->anchorMax = src->anchorMax;
    dst->pivot = src->pivot;
    dst->anchoredPosition = src->anchoredPosition;
    dst->sizeDelta = src->sizeDelta;
  }
  // The first live child with the same name takes the rect, so sibling names need to be unique.
  // Children found on one side only are left alone.
  for (GameObject* child : from.children())
    for (GameObject* match : to.children())
      if (match->name() == child->name()) {
        CopyRects(child->transform(), match->transform());
        break;
      }
}

}  // namespace

bool RelayoutFromPrefab(engine::World& world, std::string_view resourcePath) {
  std::optional<engine::json::Json> prefab = engine::Resources::LoadJson(resourcePath);
  if (!prefab || !prefab->is_object() || !prefab->contains("name") ||
      !(*prefab)["name"].is_string()) {
    engine::LogWarning("Gameplay interface: no prefab to lay out again at '" +
                       std::string(resourcePath) + "'");
    return false;
  }
  const std::string name = (*prefab)["name"].get<std::string>();
  GameObject* live = nullptr;
  // Matching uses the prefab's own "name" field, not its path, so both orientation prefabs need
  // the same root name for the live panel to be found. Roots already marked for destruction are
  // passed over; if several others match, the last one wins.
  for (GameObject* o : world.AllObjects())
    if (o->name() == name && !o->transform().parent() && !o->IsDestroyRequested()) live = o;
  if (!live) return false;
  // Built inactive, so nothing of it wakes or draws; only its rects are read.
  (*prefab)["active"] = false;
  // The model is a parentless object with the same name as the live root, so it must be created
  // after the search above, which would otherwise pick the model itself.
  GameObject* model = engine::Instantiate(world, *prefab);
  if (!model) return false;
  CopyRects(model->transform(), live->transform());
  world.Destroy(model);
  return true;
}

// A panel that cannot be laid out adds 0 and does not stop the others: with three of four roots
// live and all prefabs present, the result is 3.
int RelayoutGamePlayInterface(engine::World& world, engine::ui::UiOrientation orientation) {
  int n = 0;
  for (const char* pattern :
       {GamePlayInterfacePaths::HUD, GamePlayInterfacePaths::PauseScreen,
        GamePlayInterfacePaths::LevelComplete, GamePlayInterfacePaths::LevelFailed})
    n += RelayoutFromPrefab(world, engine::ui::OrientationPath(pattern, orientation)) ? 1 : 0;
  return n;
}

GamePlayInterfaceParts BuildGamePlayInterface(engine::World& world, PLX_GameController& controller,
                                              engine::ui::UiOrientation orientation) {
  GamePlayInterfaceParts parts;
  parts.hud = Load(world, GamePlayInterfacePaths::HUD, orientation);
  parts.pause = Load(world, GamePlayInterfacePaths::PauseScreen, orientation);
  parts.win = Load(world, GamePlayInterfacePaths::LevelComplete, orientation);
  parts.lose = Load(world, GamePlayInterfacePaths::LevelFailed, orientation);

  // Each field is assigned even when its lookup failed, so a missing element replaces an earlier
  // reference with null instead of leaving a stale one.
  auto& ui = controller.Interface;
  ui.GameTimer = Child(parts.hud, "GameTimer");
  ui.TimerText = ChildComponent<engine::ui::Text>(parts.hud, "TimerText");
  ui.ObjectiveText = ChildComponent<engine::ui::Text>(parts.hud, "ObjectiveText");
  ui.LevelBrief = Child(parts.hud, "LevelBrief");
  ui.BriefingText = ChildComponent<engine::ui::Text>(parts.hud, "BriefingText");
  parts.touchControls = ChildComponent<engine::ui::CanvasGroup>(parts.hud, "TouchControls");
  ui.PauseScreen = Child(parts.pause, "PauseScreen");
  ui.LevelComplete = Child(parts.win, "LevelComplete");
  ui.GameComplete = Child(parts.win, "GameComplete");
  ui.RewardsPanel = Child(parts.win, "RewardsPanel");
  // Emptied first, so that building again does not append new labels behind those of an earlier
  // build and shift the reward order.
  ui.RewardsText.clear();
  if (GameObject* panel = ui.RewardsPanel.Get()) {
    // One label per reward, in reward order: "RewardText0", "RewardText1", ...
    for (int i = 0;; ++i) {
      // Uses FindDeep directly because a miss is the normal end of the series and should not log a
      // warning. The first gap ends it: with RewardText0, RewardText1 and RewardText3 present, two
      // labels are stored.
      engine::Transform* t = panel->transform().FindDeep("RewardText" + std::to_string(i));
      auto* text = t ? t->gameObject().GetComponent<engine::ui::Text>() : nullptr;
      if (!text) break;
      ui.RewardsText.emplace_back(text);
    }
  }
  ui.LevelFailed = Child(parts.lose, "LevelFailed");
  ui.ReasonPanel = Child(parts.lose, "ReasonPanel");
  ui.ReasonIcon = ChildComponent<engine::ui::Image>(parts.lose, "ReasonIcon");
  ui.ReasonText = ChildComponent<engine::ui::Text>(parts.lose, "ReasonText");

  for (GameObject* root : {parts.hud, parts.pause, parts.win, parts.lose})
    parts.boundButtons += BindButtons(root, controller);
  return parts;
}

}  // namespace VelmarGames::Pellux
