/*
 * A conversation is played as a coroutine: each line is typed into the speaker's text, optionally
 * followed by a randomly picked reply, and at the end the controls return and the day's outcome is
 * settled. Start resolves the layout names and goes through BeginDialogue, the one place that
 * starts the routine. The shared `running_` handle lets one conversation run at a time, and
 * `routine_` holds this object's own, with 0 for none. The natural end and an early stop both pass
 * through StopChatCoroutine into OkButtonOnClick, which undoes what OpenDialogue hid.
 */
#include "gameplay/dialogue/InstructionManager.h"

#include <engine/anim.h>
#include <engine/log.h>
#include <engine/prefab.h>
#include <engine/random.h>
#include <engine/world.h>

#include "framework/session/PLX_GameManager.h"
#include "gameplay/guidance/Guidance.h"
#include "gameplay/level/DadoruZadiviGameManager.h"

namespace {

constexpr float kTypingStep = 0.05f;  // seconds per typed character

void SetActiveIf(const engine::Handle<engine::GameObject>& h, bool on) {
  if (engine::GameObject* o = h.Get()) o->SetActive(on);
}

// Length of the UTF-8 character starting at `i`, so typing never shows half a character.
size_t NextCharacterEnd(const std::string& s, size_t i) {
  // For a two-byte character with bytes C3 A9, a start at 0 steps to 1, sees a continuation byte
  // (top bits 10) and returns 2. At the end of the string the size is returned, so the caller
  // never passes it.
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
    ++i;
  return i;
}

}  // namespace

void InstructionManager::ResolveLayoutReferences() {
  engine::World& w = world();
  auto object = [&](engine::Handle<engine::GameObject>& field, const std::string& name) {
    // A reference set by code wins over the layout name, and an empty name leaves the field alone
    // without a warning.
    if (field.Get() || name.empty()) return;
    if (engine::GameObject* o = FindSceneObject(w, name))
      field = o;
    else
      engine::LogWarning("InstructionManager '" + gameObject().name() + "': no object named '" +
                         name + "'");
  };
  auto component = [&]<class T>(engine::Handle<T>& field, const std::string& name) {
    if (field.Get() || name.empty()) return;
    engine::GameObject* o = FindSceneObject(w, name);
    // A missing object and an object without the component end in the same warning, and the field
    // stays unset.
    T* c = o ? o->GetComponent<T>() : nullptr;
    if (c)
      field = c;
    else
      engine::LogWarning("InstructionManager '" + gameObject().name() + "': '" + name +
                         "' names no object with the component it needs");
  };
  const LayoutReferences& r = layoutReferences;
  object(ThirdFigther, r.ThirdFigther);
  object(npc, r.npc);
  object(instructionGameObject, r.instructionGameObject);
  component(GuardinstructionText, r.GuardinstructionText);
  component(PlayerinstructionText, r.PlayerinstructionText);
  component(okButton, r.okButton);
  object(CriminalObject, r.CriminalObject);
  object(CriminalObject2, r.CriminalObject2);
  object(CriminalCameraObject, r.CriminalCameraObject);
  component(CriminalAnimator, r.CriminalAnimator);
}

DadoruZadiviGameManager* InstructionManager::Manager() const {
  // An explicitly set manager comes before the shared instance. The result can be null, so callers
  // test it.
  if (DadoruZadiviGameManager* m = _PrisonerGameManager.Get()) return m;
  return DadoruZadiviGameManager::Instance.Get();
}

engine::GameObject* InstructionManager::PlayerBody() const {
  DadoruZadiviGameManager* m = Manager();
  return m ? m->LiveAnimatorPlayers() : nullptr;
}

void InstructionManager::FacePlayer(engine::GameObject* who) {
  engine::GameObject* body = PlayerBody();
  if (who && body) who->transform().LookAt(body->transform().position());
}

void InstructionManager::PlayerFacesSpeaker() {
  engine::GameObject* body = PlayerBody();
  engine::GameObject* speaker = CriminalObject.Get();
  if (body && speaker) body->transform().LookAt(speaker->transform().position());
}

bool InstructionManager::IsRunning() const {
  // The id alone proves nothing, because a routine can have ended while its id is still stored;
  // both tests are needed.
  return routine_ != 0 && IsRoutineRunning(routine_);
}

bool InstructionManager::BeginDialogue(const char* operation) {
  InstructionManager* other = running_.Get();
  // Only another dialogue that is really running blocks this one. A handle left by a destroyed or
  // finished dialogue is simply replaced further down.
  if (other && other != this && other->IsRunning()) {
    engine::LogWarning(std::string("InstructionManager '") + gameObject().name() +
                       "': " + operation + " refused, the dialogue '" + other->gameObject().name() +
                       "' is still running");
    return false;
  }
  if (IsRunning()) {
    engine::LogWarning(std::string("InstructionManager '") + gameObject().name() +
                       "': " + operation + " refused, this dialogue is already running");
    return false;
  }
  // A dialogue refused at its start opens when it is started later.
  if (!opened_) {
    // Set once and not cleared, so a second run of the same dialogue skips OpenDialogue and relies
    // on DialogueRoutine to show its object.
    opened_ = true;
    OpenDialogue();
  }
  // The controls ignore input for as long as the conversation lasts; its end clears this.
  if (DadoruZadiviGameManager* m = Manager())
    if (auto* c = m->playerController.Get()) c->istalkingCon = true;
  running_ = this;
  routine_ = StartCoroutine(DialogueRoutine());
  return true;
}

void InstructionManager::Start() {
  ResolveLayoutReferences();
  if (!instructionGameObject.Get())
    engine::LogError("InstructionManager '" + gameObject().name() +
                     "': instructionGameObject is not set");
  if (!CriminalObject.Get())
    engine::LogError("InstructionManager '" + gameObject().name() + "': CriminalObject is not set");
  if (!Manager())
    engine::LogWarning("InstructionManager '" + gameObject().name() + "': no level manager");
  // Missing references are logged but do not prevent the start, since the routine skips the parts
  // it lacks.
  BeginDialogue("start");
}

void InstructionManager::OpenDialogue() {
  DadoruZadiviGameManager* m = Manager();
  if (m) {
    SetActiveIf(m->PauseButton, false);
    SetActiveIf(m->SettingButton, false);
  }
  engine::ui::Text* guard = GuardinstructionText.Get();
  engine::ui::Text* player = PlayerinstructionText.Get();
  // Both texts are emptied before the panel is shown, so words left from before do not flash up.
  // This happens only when both fields are set.
  if (guard && player) {
    guard->text.clear();
    player->text.clear();
  }
  SetActiveIf(instructionGameObject, true);
  if (m) SetActiveIf(m->ObjectivePanel, false);
  FacePlayer(CriminalObject.Get());
  FacePlayer(CriminalObject2.Get());
  PlayerFacesSpeaker();
}

void InstructionManager::StartTheObjectiveInstruction() {
  BeginDialogue("StartTheObjectiveInstruction");
}

void InstructionManager::OnDisable() {
  // Gives up the shared slot, so a dialogue that was switched off does not block the next one.
  // CompletionRoutine also comes through here when it puts the object away.
  if (running_.Get() == this) running_ = {};
  routine_ = 0;
}

engine::Routine InstructionManager::DialogueRoutine() {
  co_await engine::WaitForSeconds{instructionDelay};
  // Needed for a repeated run: OkButtonOnClick switched this object off at the last end, and
  // OpenDialogue is not called twice.
  SetActiveIf(instructionGameObject, true);
  for (size_t i = 0; i < instructionAttributeList.size(); ++i) {
    // Copied: a line must not move under the routine if the list is edited meanwhile.
    const InstructionAttribute line = instructionAttributeList[i];
    // Objects are looked up again for every line, because they may be destroyed during the waits
    // in between.
    if (CriminalCameraObject.Get()) {
      SetActiveIf(CriminalCameraObject, true);
      if (DadoruZadiviGameManager* m = Manager())
        if (PlayerRequiredData* p = m->LivePlayer()) SetActiveIf(p->PlayerVirtualCamera, true);
    }
    if (CriminalObject.Get()) {
      FacePlayer(CriminalObject.Get());
      FacePlayer(CriminalObject2.Get());
      if (engine::Animator* a = CriminalAnimator.Get()) a->SetTrigger("Talking");
    }
    if (GuardinstructionText.Get())
      co_await AnimateBriefing(line.bossInstruction, GuardinstructionText);
    // A reading pause of 3 s follows each guard line, also when no answer comes. A 20-character
    // line with a 10-character reply takes 1.05 + 3 + 0.55 + 2 = 6.6 s.
    for (int s = 0; s < 3; ++s)
      co_await engine::WaitForSeconds{1};
    if (!line.isReplay) continue;
    // An empty list must be skipped before the pick, as there would be no valid index to draw.
    if (line.replayMessage.empty()) {
      engine::LogWarning("InstructionManager '" + gameObject().name() + "': line " +
                         std::to_string(i) + " wants an answer but replayMessage is empty");
      continue;
    }
    PlayerFacesSpeaker();
    if (engine::GameObject* body = PlayerBody())
      if (auto* a = body->GetComponent<engine::Animator>()) a->SetTrigger("Talking");
    // The upper bound is relied on to be excluded: three replies give 0, 1 or 2.
    const int pick = engine::Random::Range(0, static_cast<int>(line.replayMessage.size()));
    if (PlayerinstructionText.Get())
      co_await AnimateBriefing(line.replayMessage[static_cast<size_t>(pick)],
                               PlayerinstructionText);
    for (int s = 0; s < 2; ++s)
      co_await engine::WaitForSeconds{1};
  }
  routine_ = 0;  // ending from inside must not stop the routine that is ending
  StopChatCoroutine();
}

engine::Routine InstructionManager::AnimateBriefing(std::string fullText,
                                                    engine::Handle<engine::ui::Text> UIText) {
  // Starts with nothing shown and waits after each step, so a 5-character text makes six steps and
  // takes 0.3 s. An empty text still passes once, which clears the field. `fullText` is held by
  // value, so it outlasts the caller's line across the waits.
  for (size_t n = 0;; n = NextCharacterEnd(fullText, n)) {
    currentText = fullText.substr(0, n);
    // The field is checked at each step; if it is destroyed midway, typing runs on unseen and
    // keeps its timing.
    if (engine::ui::Text* t = UIText.Get()) t->text = currentText;
    co_await engine::WaitForSeconds{kTypingStep};
    if (n >= fullText.size()) break;
  }
}

void InstructionManager::StopChatCoroutine() {
  // Nonzero only when the stop comes from outside. DialogueRoutine clears the id before calling
  // here, so it does not stop itself.
  if (routine_ != 0) {
    StopCoroutine(routine_);
    routine_ = 0;
  }
  // The slot is freed only if this dialogue holds it; another one that is running keeps its claim.
  if (running_.Get() == this) running_ = {};
  OkButtonOnClick();
  if (engine::ui::Button* b = okButton.Get()) b->gameObject().SetActive(true);
}

void InstructionManager::OkButtonOnClick() {
  // This can run more than once for a dialogue, so its steps set fixed end states, and the
  // objective is guarded separately by `completionStarted_`.
  DadoruZadiviGameManager* m = Manager();
  if (m) {
    SetActiveIf(m->PauseButton, true);
    SetActiveIf(m->SettingButton, true);
  }
  SetActiveIf(CriminalCameraObject, false);
  if (m)
    if (PlayerRequiredData* p = m->LivePlayer()) SetActiveIf(p->PlayerVirtualCamera, false);
  if (DadoruZadiviGameManager* pm = _PrisonerGameManager.Get())
    if (engine::GameObject* cam = pm->MainCamera.Get()) {
      engine::Transform& t = cam->transform();
      // The local values are set last and are the ones that stand: the camera ends at its parent's
      // origin, unrotated and at scale 1.
      t.SetPosition({0, 0, 0});
      t.SetLocalPosition({0, 0, 0});
      t.SetRotation(engine::Quat{});
      t.SetLocalRotation(engine::Quat{});
      t.SetLocalScale({1, 1, 1});
    }
  DialogueLinks& links = DialogueLinks::Get();
  // The links are optional hooks, so each is tested before it is called.
  if (engine::GameObject* o = npc.Get(); o && links.npcTalkingToFighting)
    links.npcTalkingToFighting(*o);

  const int level = VelmarGames::Pellux::PLX_GameManager::Instance().CurrentLevel;
  // Days 1 and 2 get the punch button; from day 3 on, all but 6 and 8 complete the objective. Day
  // 3 thus starts CompletionRoutine, while day 6 does neither.
  if (level > 2) {
    // Days 6 and 8 keep their dialogue object; the others complete once and put it away.
    if (level != 6 && level != 8) {
      if (completionStarted_)
        engine::LogInfo("InstructionManager '" + gameObject().name() +
                        "': dialogue already completed its objective");
      else {
        // Set before the routine starts, so another call during its one-second wait cannot
        // complete the objective twice.
        completionStarted_ = true;
        StartCoroutine(CompletionRoutine());
      }
    }
  } else if (level == 1 || level == 2) {
    if (m) SetActiveIf(m->PunchButton, true);
  }
  // On day 2 both inmates are marked as done talking, and this happens only when the second one
  // exists.
  if (level == 2 && CriminalObject2.Get()) {
    if (links.setConversationComplete) {
      links.setConversationComplete(*CriminalObject2.Get());
      if (engine::GameObject* c = CriminalObject.Get()) links.setConversationComplete(*c);
    }
    FacePlayer(CriminalObject2.Get());
    FacePlayer(CriminalObject.Get());
  }
  if (m) SetActiveIf(m->ObjectivePanel, true);
  SetActiveIf(instructionGameObject, false);
  if (engine::GameObject* o = ThirdFigther.Get(); o && links.enableNpcRunner)
    links.enableNpcRunner(*o);
  if (m) {
    // The counterpart of detection::StopPlayerForTalk: joystick visible and usable again, talk
    // flag cleared. Without it the player would stay frozen after the conversation.
    if (engine::ui::CanvasGroup* g = m->Joystickgroup.Get()) {
      g->alpha = 1;
      g->interactable = true;
      g->blocksRaycasts = true;
    }
    if (auto* c = m->playerController.Get()) c->istalkingCon = false;
  }
}

engine::Routine InstructionManager::CompletionRoutine() {
  co_await engine::WaitForSeconds{1};
  if (DadoruZadiviGameManager* pm = Manager())
    pm->CompleteObjective();
  else
    engine::LogWarning("InstructionManager '" + gameObject().name() +
                       "': no level manager to complete the objective");
  // Comes after the objective call, because switching the object off also ends what runs on it.
  gameObject().SetActive(false);
}

void RegisterDialogueComponentTypes() {
  // Layouts refer to the component by this string, so it has to stay as they spell it.
  engine::ComponentTypes::Register<InstructionManager>("InstructionManager");
}
