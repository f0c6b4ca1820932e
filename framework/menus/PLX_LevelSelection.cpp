/*
 * Numbers the buttons found under LevelsPanel, gives each a selection handler and locks those
 * beyond the playable count or the saved progress. Selecting a level writes it to the game
 * manager's CurrentLevel, which carries the choice out of this scene, then updates the info text
 * and the button states. Set-up is queued on the game manager's initialization and reads the
 * settings and the save. LevelButtons and labels_ are parallel lists, so one index serves both.
 * Level numbers start at 1, list indices at 0.
 */
#include "framework/menus/PLX_LevelSelection.h"

#include <engine/log.h>

#include <algorithm>

#include "framework/facades/AdsManager.h"
#include "framework/save/SaveData.h"
#include "framework/session/PLX_GameManager.h"
#include "framework/settings/PLXSettings.h"
#include "framework/startup/SceneChange.h"
#include "framework/startup/ShellServices.h"
#include "shared/SharedUtils.h"

namespace VelmarGames::Pellux::Controllers {
namespace {
using Shared::SharedUtils;

// Without save data the level counts as 1, which leaves just the first button open when levels are
// locked.
int SavedLevel() {
  return SaveData::Instance ? SaveData::Instance->Level : 1;
}

engine::GameObject* Child(engine::GameObject& o, size_t i) {
  engine::Transform* t = o.transform().GetChild(i);
  return t ? &t->gameObject() : nullptr;
}
}  // namespace

void PLX_LevelSelection::Awake() {
  engine::Handle<PLX_LevelSelection> self(this);
  // The callback may run later, so it holds a handle and does nothing if this component is gone by
  // then.
  PLX_GameManager::Instance().RunAfterInitialization([self] {
    if (PLX_LevelSelection* s = self.Get()) s->InitializeController();
  });
  AdsManager::ShowAds(Shared::PlacementNames::LevelSelection);
}

void PLX_LevelSelection::Start() {
  ShellServices::Music(Generic::SoundType::MenusMusic);
}

void PLX_LevelSelection::InitializeController() {
  if (auto* h = HighlightState.Get()) h->SetActive(false);
  if (auto* info = InfoPanel.Get()) info->SetActive(EnableLevelInfo);
  BuildLevelButtons();
}

// The playable count applies even when level locking is off. With locking on, a saved level of 3
// opens indices 0 to 2, and index 3, the button for level 4, is locked.
bool PLX_LevelSelection::IsLocked(int index) {
  if (index >= PLXSettings::GetPlayableLevels()) return true;
  return PLXSettings::GetLockLevels() && index >= SavedLevel();
}

void PLX_LevelSelection::BuildLevelButtons() {
  LevelButtons.clear();
  labels_.clear();
  engine::GameObject* panel = LevelsPanel.Get();
  std::vector<engine::ui::Button*> found;
  if (panel) panel->GetComponentsInChildren(found, true);
  if (found.empty())
    engine::LogError("PLX_LevelSelection: no level buttons under LevelsPanel; nothing to select");
  // Named by position, so the list is already in the order of the numbers in the names.
  for (size_t i = 0; i < found.size(); ++i) {
    found[i]->gameObject().SetName(std::to_string(i + 1));
    LevelButtons.emplace_back(found[i]);
    engine::GameObject* first = Child(found[i]->gameObject(), 0);
    // A button without a text on its first child still adds an empty handle, which keeps labels_
    // aligned with LevelButtons.
    labels_.emplace_back(first ? first->GetComponent<engine::ui::Text>() : nullptr);
  }
  engine::Handle<PLX_LevelSelection> self(this);
  for (size_t i = 0; i < LevelButtons.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    engine::ui::Button* button = LevelButtons[i].Get();
    if (engine::ui::Text* label = labels_[i].Get()) {
      if (EnableDynamicLabels) label->text = std::to_string(n);
      label->SetEnabled(EnableDynamicLabels);
    }
    // Clearing first keeps a second set-up from stacking handlers; it also drops handlers attached
    // elsewhere, so others must subscribe after this.
    button->onClick.Clear();
    button->onClick.Subscribe([self, n] {
      if (PLX_LevelSelection* s = self.Get()) s->SelectLevel(n);
    });
    if (ShellServices::SoundAvailable())
      button->onClick.Subscribe([] { ShellServices::Play(Generic::SoundType::ButtonPressed); });
    // Provisional: CurrentLevel holds n only until the final SelectLevel below. A refresh enables
    // the open buttons other than the selected one, so with two or more buttons these passes leave
    // each open one enabled.
    SelectLevel(n);
  }
  // A saved level of 12 with 10 playable levels starts at 10; with locking off the selection
  // starts at 1.
  int level =
      PLXSettings::GetLockLevels() ? std::min(SavedLevel(), PLXSettings::GetPlayableLevels()) : 1;
  // The saved level may name a button this scene does not have (or be below 1).
  const int buttons = static_cast<int>(LevelButtons.size());
  // Skipped when there are no buttons, since std::clamp needs its lower bound not to exceed the
  // upper one. With 6 buttons, level 10 becomes 6.
  if (buttons > 0 && (level < 1 || level > buttons)) {
    engine::LogWarning("PLX_LevelSelection: level " + std::to_string(level) + " has no button (" +
                       std::to_string(buttons) + " exist); selecting the nearest");
    level = std::clamp(level, 1, buttons);
  }
  SelectLevel(std::max(level, 1));
}

void PLX_LevelSelection::SelectLevel(int Level) {
  PLX_GameManager::Instance().CurrentLevel = Level;
  ShowLevelInfo(Level);
  RefreshButtons(Level);
}

void PLX_LevelSelection::ShowLevelInfo(int level) {
  if (!EnableLevelInfo) return;
  // Fewer texts than playable levels leave the info text unchanged; extra texts are accepted.
  if (static_cast<int64_t>(LevelInfo.size()) < PLXSettings::GetPlayableLevels()) {
    SharedUtils::Log("LevelInfo text string must be equal to the number of levels defined.",
                     SharedUtils::MessageSource::PLX, SharedUtils::MessageTypes::Error);
    return;
  }
  engine::ui::Text* text = InfoText.Get();
  if (!text) return;
  if (level < 1 || level > static_cast<int>(LevelInfo.size())) {
    engine::LogWarning("PLX_LevelSelection: no LevelInfo text for level " + std::to_string(level));
    return;
  }
  text->text = LevelInfo[static_cast<size_t>(level - 1)];
}

void PLX_LevelSelection::RefreshButtons(int level) {
  for (size_t i = 0; i < LevelButtons.size(); ++i) {
    engine::ui::Button* button = LevelButtons[i].Get();
    if (!button) continue;
    engine::GameObject& o = button->gameObject();
    // The overlay is fetched as child 1 on every refresh, so the label and the overlay have to
    // remain the first two children.
    engine::GameObject* overlay = Child(o, 1);
    engine::ui::Text* label = labels_[i].Get();
    // A locked button leaves the loop pass before the highlight code, so the highlight stays where
    // it was if a locked level is selected.
    if (IsLocked(static_cast<int>(i))) {
      button->interactable = false;
      if (overlay) overlay->SetActive(true);
      if (label) label->SetEnabled(false);
      continue;
    }
    if (overlay) overlay->SetActive(false);
    if (label) label->SetEnabled(EnableDynamicLabels);
    if (static_cast<int>(i) + 1 == level) {
      if (engine::GameObject* h = HighlightState.Get()) {
        h->SetActive(true);
        // Appended rather than first: the engine has no sibling reordering, and the label and
        // lock overlay are found through handles, not by child position.
        h->transform().SetParent(&o.transform(), false);
        if (auto* rt = h->GetComponent<engine::ui::RectTransform>()) {
          rt->SetAnchors({0, 0}, {1, 1});
          rt->pivot = {0.5f, 0.5f};
          rt->anchoredPosition = {0, 0};
          // With the anchors stretched over the button, sizeDelta is the size beyond it: an offset
          // of 8 adds 16 in width and height, 8 on each side.
          rt->sizeDelta = {2 * HighlightOffset, 2 * HighlightOffset};
        }
      }
    } else {
      button->interactable = true;
    }
  }
}

void PLX_LevelSelection::Leave(Scenes target) {
  if (StartLoadNextScene) return;
  PLX_GameManager::Instance().SessionStartScene = Scenes::LevelSelection;
  ShellServices::Play(Generic::SoundType::ButtonPressed);
  // Latches only if ChangeScene returns true, so after a refused change the buttons still respond.
  StartLoadNextScene = ChangeScene(target, EnableLoadingScreen);
}

void PLX_LevelSelection::NextButton() {
  Leave(NextScene);
}

void PLX_LevelSelection::BackButton() {
  Leave(PreviousScene);
}

}  // namespace VelmarGames::Pellux::Controllers
