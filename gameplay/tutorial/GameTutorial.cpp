/*
 * Shows a queue of hint panels one after another, each closed by its own button, and reports an
 * objective when the queue is used up. QueueInstruction undoes the last panel's changes, advances
 * count and starts ShowNext, which waits and then shows the panel whose QueueID equals count. A
 * button click leads back to QueueInstruction, which closes the loop. Time runs at the default
 * scale between panels and at TimeScale from the moment one is shown.
 */
#include <engine/log.h>
#include <engine/world.h>

#include <string>

#include "framework/session/PLX_GameManager.h"
#include "framework/settings/PLXSettings.h"
#include "gameplay/tutorial/Tutorial.h"
#include "gameplay/tutorial/TutorialSupport.h"

using VelmarGames::Pellux::PLX_GameManager;

GameTutorial::GameTutorial() : TimeScale(PLXSettings::GetDefaultTimeScale()) {}

void GameTutorial::SpecifyIndex() {
  // Ids start at 1 because QueueInstruction raises count from 0 before ShowNext compares it.
  for (size_t i = 0; i < Instructions.size(); ++i)
    Instructions[i].QueueID = static_cast<int>(i) + 1;
}

void GameTutorial::Start() {
  engine::World& w = world();
  const char* who = "GameTutorial";
  tutorial::Resolve(w, TutorialPanel, layoutReferences.TutorialPanel, who, "TutorialPanel");
  if (Instructions.empty()) {
    for (const TutorialNames& n : layoutReferences.Instructions) {
      Tutorial t;
      // A layout that leaves the ids out queues the entries in their order.
      t.QueueID = n.QueueID > 0 ? n.QueueID : static_cast<int>(Instructions.size()) + 1;
      tutorial::Resolve(w, t.Instruction, n.Instruction, who, "Instruction");
      tutorial::Resolve(w, t.TargetObject, n.TargetObject, who, "TargetObject");
      Instructions.push_back(std::move(t));
    }
  }
  tutorial::Show(TutorialPanel, false);
  // The click callbacks hold a handle instead of a raw pointer, so a click after this component is
  // gone does nothing.
  engine::Handle<GameTutorial> self = this;
  for (size_t i = 0; i < Instructions.size(); ++i) {
    Tutorial& t = Instructions[i];
    engine::GameObject* panel = t.Instruction.Get();
    if (!panel) {
      engine::LogWarning("GameTutorial: instruction " + std::to_string(i) +
                         " has no Instruction object; it never shows");
      continue;
    }
    if (auto* button = panel->GetComponentInChildren<engine::ui::Button>(true)) {
      buttonSubs_.push_back(button->onClick.Subscribe([self] {
        if (GameTutorial* g = self.Get()) g->QueueInstruction();
      }));
    } else {
      engine::LogWarning("GameTutorial: instruction '" + panel->name() +
                         "' has no button; it cannot be dismissed");
    }
    panel->SetActive(false);
    engine::GameObject* target = t.TargetObject.Get();
    engine::Transform* parent = target ? target->transform().parent() : nullptr;
    // Must be recorded before the first highlight moves the target; null stands for a target at
    // the top of the scene.
    t.ParentCache = parent ? &parent->gameObject() : nullptr;
  }
  QueueInstruction();
}

void GameTutorial::QueueInstruction() {
  if (reported_) return;  // the queue is done; a stray click reports nothing more
  world().SetTimeScale(PLXSettings::GetDefaultTimeScale());
  // Without this the highlighted element would stay under TutorialPanel and be hidden along with
  // it.
  for (Tutorial& t : Instructions)
    if (engine::GameObject* target = t.TargetObject.Get()) {
      engine::GameObject* parent = t.ParentCache.Get();
      target->transform().SetParent(parent ? &parent->transform() : nullptr);
    }
  tutorial::Show(TutorialPanel, false);
  // A call made while ShowNext still waits drops that pending panel, and count moves on past it.
  if (showing_) StopCoroutine(showing_);
  showing_ = 0;
  // count is the number of panels queued so far: with three, the fourth call reports the
  // objective. An empty list reports it straight from Start.
  if (count >= static_cast<int>(Instructions.size())) {
    reported_ = true;
    PLX_GameManager::Instance().ObjectiveComplete();
    return;
  }
  ++count;
  showing_ = StartCoroutine(ShowNext());
}

engine::Routine GameTutorial::ShowNext() {
  co_await engine::WaitForSeconds{InstructionDelay};
  showing_ = 0;
  engine::GameObject* panel = TutorialPanel.Get();
  tutorial::Show(TutorialPanel, true);
  world().SetTimeScale(TimeScale);
  bool found = false;
  // Each panel is set, not just the new one, because this pass is also what hides the previous
  // one. Entries that share a QueueID show together.
  for (Tutorial& t : Instructions) {
    const bool shown = t.QueueID == count;
    found = found || shown;
    tutorial::Show(t.Instruction, shown);
    if (!shown) continue;
    engine::GameObject* target = t.TargetObject.Get();
    if (target && panel) target->transform().SetParent(&panel->transform());
  }
  if (!found)
    engine::LogWarning("GameTutorial: no instruction has QueueID " + std::to_string(count) +
                       "; none shows");
}
