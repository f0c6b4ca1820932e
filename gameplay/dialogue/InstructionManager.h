#pragma once
// Typed chat dialogues between the player and an inmate or guard. A dialogue runs when its
// object is first activated: the speaker's lines and the player's answers are typed out over
// scaled time, then play is given back and, on most days, the current objective completes.
//
// Rules it keeps beyond the plain flow:
// - one dialogue runs at a time; a second one is refused with a log line;
// - a dialogue's end runs its completion at most once, however often it is ended;
// - a line that wants an answer but has no answers skips the answer with a log line.
#include <engine/handle.h>
#include <engine/object.h>
#include <engine/routine.h>
#include <engine/ui.h>

#include <functional>
#include <string>
#include <vector>

class DadoruZadiviGameManager;
namespace engine {
class Animator;
}

enum class IsObjectiveBase { Objective = 0, NonObjective = 1 };

/// One dialogue line: the speaker's line and, with `isReplay`, the player's possible answers.
struct InstructionAttribute {
  std::string bossInstruction;
  bool isReplay = false;
  std::vector<std::string> replayMessage;

  template <class V>
  void Fields(V& v) {
    v("bossInstruction", bossInstruction);
    v("isReplay", isReplay);
    v("replayMessage", replayMessage);
  }
};

/// Where a dialogue's end reaches the guards and inmates (their components live with the AI);
/// an unset link does nothing.
struct DialogueLinks {
  // `npc`: its `Aistate` goes from `Talking` to `Fighting`.
  std::function<void(engine::GameObject&)> npcTalkingToFighting;
  // `ThirdFigther`: enable its `NpcRunner`.
  std::function<void(engine::GameObject&)> enableNpcRunner;
  // Day 2: set `isConversationComplete` on the object's `NpcTeaseBehave`.
  std::function<void(engine::GameObject&)> setConversationComplete;

  static DialogueLinks& Get() {
    static DialogueLinks links;
    return links;
  }
  static void Reset() { Get() = DialogueLinks{}; }
};

class InstructionManager : public engine::Component {
 public:
  engine::Handle<engine::GameObject> ThirdFigther;
  engine::Handle<engine::GameObject> npc;                        // carries the speaker's AI
  IsObjectiveBase isObjectiveBase = IsObjectiveBase::Objective;  // declared; nothing reads it
  engine::Handle<engine::GameObject> instructionGameObject;
  engine::Handle<engine::ui::Text> GuardinstructionText, PlayerinstructionText;
  engine::Handle<engine::ui::Button> okButton;
  std::string currentText;
  float instructionDelay = 1;  // seconds
  std::vector<InstructionAttribute> instructionAttributeList;
  engine::Handle<DadoruZadiviGameManager> _PrisonerGameManager;
  engine::Handle<engine::Component> _DetectthePerson;  // declared; nothing reads it
  engine::Handle<engine::GameObject> CriminalObject, CriminalObject2;
  engine::Handle<engine::GameObject> CriminalCameraObject;
  engine::Handle<engine::Animator> CriminalAnimator;

  /// Starts the dialogue routine again; refused while this or another dialogue runs.
  void StartTheObjectiveInstruction();
  /// Ends the dialogue: stops its routine, restores play, shows `okButton`.
  void StopChatCoroutine();
  /// Restores play after a dialogue; the objective part runs once per dialogue object.
  void OkButtonOnClick();

  bool IsRunning() const;
  /// The dialogue that runs now, or null.
  static InstructionManager* Running() { return running_.Get(); }

  void Start() override;
  void OnDisable() override;

  /// Names of the referenced objects as layouts give them, resolved at start where unset
  /// `GuardinstructionText`, `PlayerinstructionText`, `okButton` and `CriminalAnimator` name
  /// objects carrying those components.
  struct LayoutReferences {
    std::string ThirdFigther, npc, instructionGameObject, GuardinstructionText,
        PlayerinstructionText, okButton, CriminalObject, CriminalObject2, CriminalCameraObject,
        CriminalAnimator;
  };
  LayoutReferences layoutReferences;

  template <class V>
  void Fields(V& v) {
    auto& r = layoutReferences;
    v("ThirdFigther", r.ThirdFigther);
    v("npc", r.npc);
    v("instructionGameObject", r.instructionGameObject);
    v("GuardinstructionText", r.GuardinstructionText);
    v("PlayerinstructionText", r.PlayerinstructionText);
    v("okButton", r.okButton);
    v("instructionDelay", instructionDelay);
    v("instructionAttributeList", instructionAttributeList);
    v("CriminalObject", r.CriminalObject);
    v("CriminalObject2", r.CriminalObject2);
    v("CriminalCameraObject", r.CriminalCameraObject);
    v("CriminalAnimator", r.CriminalAnimator);
  }

 private:
  engine::Routine DialogueRoutine();
  engine::Routine AnimateBriefing(std::string fullText, engine::Handle<engine::ui::Text> UIText);
  engine::Routine CompletionRoutine();
  void ResolveLayoutReferences();
  bool BeginDialogue(const char* operation);
  void OpenDialogue();
  void FacePlayer(engine::GameObject* who);
  void PlayerFacesSpeaker();
  engine::GameObject* PlayerBody() const;
  DadoruZadiviGameManager* Manager() const;

  static inline engine::Handle<InstructionManager> running_;
  RoutineId routine_ = 0;
  bool opened_ = false;             // buttons hidden, panel shown, people turned
  bool completionStarted_ = false;  // the objective part of the end has run
};

/// Makes "InstructionManager" available to scene layouts by name.
void RegisterDialogueComponentTypes();
