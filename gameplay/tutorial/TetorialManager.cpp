/*
 * Runs the guided tutorial as a state machine that other code drives through the GameLinks hooks.
 * Awake installs the hooks; Start resolves the references and either opens the current step or
 * ends the tutorial at once. For each step the caller reports the action with
 * deactivateCurrentTutorialObject, then uses RequestState, RequestIndex and checkState in that
 * order, since an index is accepted only between an accepted state and the next check.
 * ReturnObjectOn is the shared end for a finished and a skipped tutorial: it brings the controls
 * back, sets the level's objective text and saves the cleared tutorial flag.
 */
#include <engine/log.h>
#include <engine/tween.h>
#include <engine/world.h>

#include <string>

#include "framework/level/PLX_GameController.h"
#include "framework/save/PLX_SaveSystem.h"
#include "framework/save/SaveData.h"
#include "framework/session/PLX_GameManager.h"
#include "gameplay/interaction/Camera_Raycast.h"
#include "gameplay/level/DadoruZadiviGameManager.h"
#include "gameplay/tutorial/Tutorial.h"
#include "gameplay/tutorial/TutorialSupport.h"
#include "humanoid/player/GameLinks.h"

using VelmarGames::Pellux::PLX_GameManager;
using VelmarGames::Pellux::PLX_SaveSystem;
using VelmarGames::Pellux::SaveData;
using Zerezevo_Zezezo::Player::GameLinks;

namespace {

constexpr float kPunchPulseScale = 1.5f;
constexpr float kPunchPulseSeconds = 0.5f;
// The joystick step's own wait is 2.5 s; a step acted on that has not moved on well after that
// lost its routine (the controls went away mid-wait), so it waits for the player again.
constexpr double kLostStepAfter = 4.0;

}  // namespace

// ----------------------------------------------------------------------------- life

void TetorialManager::Awake() {
  // Installed at creation so the level manager's start already sees a tutorial in the scene.
  InstallLinks();
}

void TetorialManager::Start() {
  ResolveLayoutReferences();
  if (SaveData::Instance && SaveData::Instance->istetorial) {
    // Comes before checkState: if a step's TetorialObjectUi is one of these controls, hiding them
    // afterwards would undo what the step has just shown.
    ReturnObjectClose();
    checkState();
    return;
  }
  tutorial::Show(NextgameObjecttoPlay, true);
  ReturnObjectOn();
}

void TetorialManager::OnDestroy() {
  // A newer manager may have installed its own hooks in Awake before this one is destroyed; those
  // must stay.
  if (linkOwner_.Get() != this) return;
  GameLinks& l = GameLinks::Get();
  l.getTutorialState = nullptr;
  l.setTutorialState = nullptr;
  l.deactivateCurrentTutorialObject = nullptr;
  l.setTetorialindex = nullptr;
  l.checkState = nullptr;
  linkOwner_.Reset();
}

void TetorialManager::InstallLinks() {
  linkOwner_ = this;
  // The hooks read the owner when called: a stale one answers "absent".
  GameLinks& l = GameLinks::Get();
  // A missing manager gives the same -1 as a step whose action has already happened.
  l.getTutorialState = [] {
    TetorialManager* m = linkOwner_.Get();
    return m ? m->WaitingState() : -1;
  };
  l.setTutorialState = [](int s) {
    if (TetorialManager* m = linkOwner_.Get()) m->RequestState(s);
  };
  l.deactivateCurrentTutorialObject = [] {
    if (TetorialManager* m = linkOwner_.Get()) m->deactivateCurrentTutorialObject();
  };
  l.setTetorialindex = [](int i) {
    if (TetorialManager* m = linkOwner_.Get()) m->RequestIndex(i);
  };
  l.checkState = [] {
    if (TetorialManager* m = linkOwner_.Get()) m->checkState();
  };
}

void TetorialManager::ResolveLayoutReferences() {
  engine::World& w = world();
  const LayoutReferences& r = layoutReferences;
  const char* who = "TetorialManager";
  tutorial::Resolve(w, UiJoystick, r.UiJoystick, who, "UiJoystick");
  tutorial::Resolve(w, UITouchpad, r.UITouchpad, who, "UITouchpad");
  tutorial::Resolve(w, UIpuch, r.UIpuch, who, "UIpuch");
  tutorial::Resolve(w, SprintButton, r.SprintButton, who, "SprintButton");
  tutorial::Resolve(w, NextgameObjecttoPlay, r.NextgameObjecttoPlay, who, "NextgameObjecttoPlay");
  tutorial::Resolve(w, _Camera_Raycast, r._Camera_Raycast, who, "_Camera_Raycast");
  // Steps set by code win over the layout. An entry whose objects are not found is still added, so
  // positions in the list keep matching Tetorialindex.
  if (TetorialObject.empty()) {
    for (const TetorialDetailNames& n : r.TetorialObject) {
      TetorialDetail d;
      tutorial::Resolve(w, d.TetorialObject, n.TetorialObject, who, "TetorialObject");
      tutorial::Resolve(w, d.TetorialObjectUi, n.TetorialObjectUi, who, "TetorialObjectUi");
      d.TetorialObjectInstruction = n.TetorialObjectInstruction;
      TetorialObject.push_back(std::move(d));
    }
  }
}

// ----------------------------------------------------------------------------- steps

int TetorialManager::WaitingState() {
  if (ended_) return static_cast<int>(Tutorial_State::Completed);
  if (stepActed_) {
    // An action at 10.0 s answers -1 until 14.0 s; the first call from then on reopens the step.
    if (world().time().time - actedAt_ < kLostStepAfter) return -1;
    engine::LogWarning("TetorialManager: step " +
                       std::to_string(static_cast<int>(_Tutorial_State)) +
                       " did not move on after its action; it waits for the player again");
    stepActed_ = false;
    // Called directly because checkState would return early: state and index are still the ones it
    // last applied, yet the marker has been hidden since.
    OpenObects(Tetorialindex);
  }
  return static_cast<int>(_Tutorial_State);
}

void TetorialManager::deactivateCurrentTutorialObject() {
  if (ended_) return;
  if (Tetorialindex >= 0 && Tetorialindex < static_cast<int>(TetorialObject.size()))
    tutorial::Show(TetorialObject[static_cast<size_t>(Tetorialindex)].TetorialObject, false);
  // Only the first report sets the time. Repeated ones would keep pushing the timeout back, and a
  // lost step would never reopen.
  if (!stepActed_) actedAt_ = world().time().time;
  stepActed_ = true;
}

void TetorialManager::RequestState(int state) {
  const int current = static_cast<int>(_Tutorial_State);
  // At TouchPad (1) only 2 is accepted; 1 and 3 are refused. A refusal also closes indexOpen_, so
  // the index sent along with a refused state is dropped too.
  if (ended_ || state != current + 1) {
    engine::LogWarning("TetorialManager: state " + std::to_string(state) + " asked for at state " +
                       std::to_string(current) + "; only the next step moves it, ignored");
    indexOpen_ = false;
    return;
  }
  _Tutorial_State = static_cast<Tutorial_State>(state);
  // From here WaitingState reports the new step instead of -1, even before checkState has shown
  // it.
  stepActed_ = false;
  indexOpen_ = true;
}

void TetorialManager::RequestIndex(int index) {
  if (!indexOpen_) {
    engine::LogWarning("TetorialManager: Tetorialindex " + std::to_string(index) +
                       " asked for without a state change; ignored");
    return;
  }
  // One index per accepted state; a second one is refused until the state moves again.
  indexOpen_ = false;
  Tetorialindex = index;
}

void TetorialManager::checkState() {
  if (ended_) return;
  // Closes the window even if no index came; the new state then shows with the old Tetorialindex.
  indexOpen_ = false;
  const int state = static_cast<int>(_Tutorial_State);
  // Either value differing counts as new. appliedState_ starts at -1, which is no state, so the
  // first call gets through.
  if (state == appliedState_ && Tetorialindex == appliedIndex_) return;  // nothing new to show
  appliedState_ = state;
  appliedIndex_ = Tetorialindex;
  switch (_Tutorial_State) {
    case Tutorial_State::Joystick:
    case Tutorial_State::TouchPad:
      OpenObects(Tetorialindex);
      break;
    case Tutorial_State::PunchButton: {
      OpenObects(Tetorialindex);
      DadoruZadiviGameManager* m = DadoruZadiviGameManager::Instance.Get();
      engine::GameObject* button = m ? m->PunchButton.Get() : nullptr;
      if (!button) {
        engine::LogWarning(
            "TetorialManager: no level manager PunchButton to pulse for the punch step");
        break;
      }
      // Ends any tween already running on the button, so that two do not fight over its scale. The
      // new pulse repeats until ReturnObjectOn kills it.
      engine::KillTweens(button->transform());
      engine::TweenScale(button->transform(),
                         {kPunchPulseScale, kPunchPulseScale, kPunchPulseScale}, kPunchPulseSeconds)
          .SetEase(engine::Ease::Linear)
          .SetLoops(-1);
      break;
    }
    case Tutorial_State::Completed:
      ReturnObjectOn();
      break;
  }
}

void TetorialManager::OpenObects(int index) {
  // Only warns and does not return: the loop below then matches nothing and hides all steps, so no
  // old hint is left standing.
  if (index < 0 || index >= static_cast<int>(TetorialObject.size()))
    engine::LogWarning("TetorialManager: no step at Tetorialindex " + std::to_string(index) + " (" +
                       std::to_string(TetorialObject.size()) + " steps); no hint shows");
  for (size_t i = 0; i < TetorialObject.size(); ++i) {
    const bool shown = static_cast<int>(i) == index;
    tutorial::Show(TetorialObject[i].TetorialObject, shown);
    tutorial::Show(TetorialObject[i].TetorialObjectUi, shown);
    if (shown) SetObjectiveText(TetorialObject[i].TetorialObjectInstruction);
  }
}

void TetorialManager::SetObjectiveText(const std::string& text) {
  // When the text cannot be reached, ObjectiveText logs which link is missing and the step goes on
  // without it.
  if (engine::ui::Text* t = tutorial::ObjectiveText()) t->text = text;
}

// ----------------------------------------------------------------------------- start and end

void TetorialManager::ReturnObjectClose() {
  tutorial::Show(UiJoystick, false);
  tutorial::Show(UITouchpad, false);
  tutorial::Show(UIpuch, false);
  tutorial::Show(SprintButton, false);
  if (Camera_Raycast* ray = _Camera_Raycast.Get()) ray->SetEnabled(false);
}

void TetorialManager::ReturnObjectOn() {
  if (ended_) return;  // the last step and a skip both end here; it happens once
  // Set first: from here on state requests are refused, checkState does nothing and WaitingState
  // answers Completed.
  ended_ = true;
  stepActed_ = false;
  tutorial::Show(UiJoystick, true);
  tutorial::Show(UITouchpad, true);
  tutorial::Show(UIpuch, true);
  tutorial::Show(SprintButton, true);
  tutorial::Show(NextgameObjecttoPlay, true);
  // Nothing of the tutorial stays on screen, also when its pieces live outside its object.
  for (const TetorialDetail& d : TetorialObject) {
    tutorial::Show(d.TetorialObject, false);
    tutorial::Show(d.TetorialObjectUi, false);
  }
  if (Camera_Raycast* ray = _Camera_Raycast.Get()) ray->SetEnabled(true);

  // The steps wrote their own instructions into this text, so the level's current objective is put
  // back. A non-null result also means the game manager exists, which makes the Instance call
  // below valid.
  if (engine::ui::Text* t = tutorial::ObjectiveText()) {
    auto& gm = PLX_GameManager::Instance();
    const auto* level = tutorial::CurrentLevelData();
    const int k = gm.CurrentObjective;
    // CurrentObjective counts from 0, unlike the level number, which CurrentLevelData takes from
    // 1.
    if (level && k >= 0 && k < static_cast<int>(level->Objectives.size()))
      t->text = level->Objectives[static_cast<size_t>(k)].Instruction;
    else
      engine::LogWarning("TetorialManager: level " + std::to_string(gm.CurrentLevel) +
                         " has no objective " + std::to_string(k) + "; objective text unchanged");
  }

  // Cleared before SaveProgress runs below; the other way round, the save would come before the
  // change.
  if (SaveData::Instance) {
    SaveData::Instance->istetorial = false;
  } else {
    engine::LogWarning("TetorialManager: no saved progress; the tutorial flag stays as it is");
  }
  if (engine::GameObject* punch = UIpuch.Get()) {
    engine::KillTweens(punch->transform());
    // Killing a tween can leave the object at whatever size the pulse had reached, so the scale is
    // set back by hand.
    punch->transform().SetLocalScale({1, 1, 1});
  }
  if (DadoruZadiviGameManager* m = DadoruZadiviGameManager::Instance.Get())
    if (engine::GameObject* b = m->PunchButton.Get()) engine::KillTweens(b->transform());
  if (SaveData::Instance) PLX_SaveSystem::SaveProgress();
  // Last, because it switches off the object this manager sits on. The hooks are removed in
  // OnDestroy, not here, so they can still answer Completed.
  gameObject().SetActive(false);
}
