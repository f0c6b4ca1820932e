#pragma once
// The day-1 tutorial and the small UI pieces around it.
//
// `TetorialManager` holds the guided steps (joystick, touch pad, punch) and shows each step's
// marker, hint and objective text; the player controls detect the player's actions and advance
// it through the GameLinks tutorial hooks, which the manager installs when it is created and
// clears when it goes (only while they are still its own). Beyond the plain rules:
// - the state only moves one step forward from where it is; a late or repeated request (a second
//   routine of the joystick step, a step that already happened) changes nothing;
// - while a step's action has happened and its state has not yet moved on, the hooks report no
//   waiting step, so the controls start one joystick routine, not one per frame;
// - the tutorial end (`ReturnObjectOn`) runs once.
//
// Scene references are handles code can set, plus names from JSON layouts resolved in Start
// only where the handle is still unset.
#include <engine/anim.h>
#include <engine/handle.h>
#include <engine/nav.h>
#include <engine/object.h>
#include <engine/physics.h>
#include <engine/physics_components.h>
#include <engine/routine.h>
#include <engine/ui.h>

#include <string>
#include <vector>

#include "humanoid/player/ThirdPersonControls.h"
#include "shared/Singleton.h"

class Camera_Raycast;

enum class Tutorial_State : int { Joystick = 0, TouchPad = 1, PunchButton = 2, Completed = 3 };

/// One tutorial step: its world marker, its UI hint and the objective text it shows.
struct TetorialDetail {
  engine::Handle<engine::GameObject> TetorialObject, TetorialObjectUi;
  std::string TetorialObjectInstruction;
};

/// A step as a layout gives it: the marker's and hint's object names and the text.
struct TetorialDetailNames {
  std::string TetorialObject, TetorialObjectUi, TetorialObjectInstruction;
  template <class V>
  void Fields(V& v) {
    v("TetorialObject", TetorialObject);
    v("TetorialObjectUi", TetorialObjectUi);
    v("TetorialObjectInstruction", TetorialObjectInstruction);
  }
};

class TetorialManager : public Singleton<TetorialManager> {
 public:
  engine::Handle<engine::GameObject> UiJoystick, UITouchpad, UIpuch, SprintButton;
  engine::Handle<engine::GameObject> NextgameObjecttoPlay;
  engine::Handle<Camera_Raycast> _Camera_Raycast;
  Tutorial_State _Tutorial_State = Tutorial_State::Joystick;
  std::vector<TetorialDetail> TetorialObject;
  int Tetorialindex = 0;

  void checkState();
  void OpenObects(int index);
  void ReturnObjectOn();
  void ReturnObjectClose();

  // What the player controls call (through the GameLinks hooks).
  /// The state whose action the tutorial waits for, as its integer; -1 while none waits (a
  /// step's action happened and its state has not moved on yet).
  int WaitingState();
  /// Moves to `state` when it is the one right after the current one; otherwise nothing.
  void RequestState(int state);
  /// Sets the shown step with the state change just made; ignored without one.
  void RequestIndex(int index);
  /// Hides the current step's marker: the player did what the step asked.
  void deactivateCurrentTutorialObject();

  /// True once the tutorial has ended (or was skipped).
  bool IsOver() const { return ended_; }

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  struct LayoutReferences {
    std::string UiJoystick, UITouchpad, UIpuch, SprintButton, NextgameObjecttoPlay, _Camera_Raycast;
    std::vector<TetorialDetailNames> TetorialObject;
  };
  LayoutReferences layoutReferences;

  template <class V>
  void Fields(V& v) {
    auto& r = layoutReferences;
    v("UiJoystick", r.UiJoystick);
    v("UITouchpad", r.UITouchpad);
    v("UIpuch", r.UIpuch);
    v("SprintButton", r.SprintButton);
    v("NextgameObjecttoPlay", r.NextgameObjecttoPlay);
    v("_Camera_Raycast", r._Camera_Raycast);
    v("TetorialObject", r.TetorialObject);
    v("Tetorialindex", Tetorialindex);
  }

 private:
  void ResolveLayoutReferences();
  void InstallLinks();
  void SetObjectiveText(const std::string& text);

  static inline engine::Handle<TetorialManager> linkOwner_;  // whose hooks are installed
  bool ended_ = false;
  bool indexOpen_ = false;  // a state change was just accepted; its index may follow
  bool stepActed_ = false;  // the current step's action happened; waiting for its move
  double actedAt_ = 0;      // scaled time of that action
  int appliedState_ = -1;   // the state and index checkState last showed
  int appliedIndex_ = -1;
};

/// One hint panel of an instruction queue.
struct Tutorial {
  int QueueID = 0;  // from 1
  engine::Handle<engine::GameObject> Instruction;
  engine::Handle<engine::GameObject> TargetObject;  // the element to highlight
  engine::Handle<engine::GameObject> ParentCache;   // its parent before the queue moved it
};

struct TutorialNames {
  int QueueID = 0;
  std::string Instruction, TargetObject;
  template <class V>
  void Fields(V& v) {
    v("QueueID", QueueID);
    v("Instruction", Instruction);
    v("TargetObject", TargetObject);
  }
};

/// A series of hint panels, each dismissed by its own button; after the last one an objective
/// is reported to the session.
class GameTutorial : public engine::Component {
 public:
  float InstructionDelay = 1;  // seconds
  float TimeScale;             // the project's default at construction
  std::vector<Tutorial> Instructions;
  engine::Handle<engine::GameObject> TutorialPanel;
  int count = 0;
  engine::Handle<engine::GameObject> CacheParent;  // not read

  GameTutorial();

  void QueueInstruction();
  /// `QueueID` = position + 1 for every instruction.
  void SpecifyIndex();

  void Start() override;

  struct LayoutReferences {
    std::string TutorialPanel;
    std::vector<TutorialNames> Instructions;
  };
  LayoutReferences layoutReferences;

  template <class V>
  void Fields(V& v) {
    v("InstructionDelay", InstructionDelay);
    v("TimeScale", TimeScale);
    v("TutorialPanel", layoutReferences.TutorialPanel);
    v("Instructions", layoutReferences.Instructions);
  }

 private:
  engine::Routine ShowNext();
  bool reported_ = false;
  RoutineId showing_ = 0;
  std::vector<engine::SubscriptionId> buttonSubs_;
};

/// A short scripted walk along waypoints, on the tutorial run only.
class CutsceneController : public engine::Component {
 public:
  std::vector<engine::Handle<engine::GameObject>> waypoints;
  float stopDistance = 1;
  engine::Handle<engine::Animator> animator;
  engine::Handle<engine::NavMeshAgent> agent;
  int currentWaypointIndex = 0;
  engine::Handle<engine::GameObject> LookAfterObejct, NextObject, PreviousObject;
  bool isreached = true;  // still walking

  void Start() override;
  void Update() override;

  struct LayoutReferences {
    std::vector<std::string> waypoints;
    std::string LookAfterObejct, NextObject, PreviousObject;
  };
  LayoutReferences layoutReferences;

  template <class V>
  void Fields(V& v) {
    v("waypoints", layoutReferences.waypoints);
    v("stopDistance", stopDistance);
    v("LookAfterObejct", layoutReferences.LookAfterObejct);
    v("NextObject", layoutReferences.NextObject);
    v("PreviousObject", layoutReferences.PreviousObject);
  }

 private:
  void GotoNextWaypoint();
  bool walking_ = false;  // the walk was started (tutorial run)
};

/// Blocks the controls for a second with a fixed objective text when the player walks in.
class ApplyCanvasGroup : public engine::Component, public engine::ContactReceiver {
 public:
  engine::Handle<engine::ui::CanvasGroup> joystickCanvasGroup;

  void Awake() override;
  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;

  std::string joystickCanvasGroupName;
  template <class V>
  void Fields(V& v) {
    v("joystickCanvasGroup", joystickCanvasGroupName);
  }

 private:
  void ReleaseControls();
  bool fired_ = false;
};

/// The music and sound-effect volume sliders of the settings.
class ChangeVolumeScript : public engine::Component {
 public:
  engine::Handle<engine::ui::Slider> Music, Volume;

  void changevolumesfx();
  void changemusic();

  void Start() override;
  void OnDestroy() override;

  struct LayoutReferences {
    std::string Music, Volume;
  };
  LayoutReferences layoutReferences;
  template <class V>
  void Fields(V& v) {
    v("Music", layoutReferences.Music);
    v("Volume", layoutReferences.Volume);
  }

 private:
  engine::SubscriptionId musicSub_ = 0, sfxSub_ = 0;
};

/// The view-sensitivity slider: 3 to 10.
class Testing : public engine::Component {
 public:
  engine::Handle<engine::ui::Slider> mousesenstivity;
  engine::Handle<Zerezevo_Zezezo::Player::ThirdPersonControls> _tpscontrols;
  engine::Handle<engine::Component> _humanoidcore;  // not read
  engine::Handle<engine::ui::Text> senvalue;

  void Changesenstivity();

  void Start() override;
  void OnDestroy() override;

  struct LayoutReferences {
    std::string mousesenstivity, _tpscontrols, senvalue;
  };
  LayoutReferences layoutReferences;
  template <class V>
  void Fields(V& v) {
    v("mousesenstivity", layoutReferences.mousesenstivity);
    v("_tpscontrols", layoutReferences._tpscontrols);
    v("senvalue", layoutReferences.senvalue);
  }

 private:
  engine::SubscriptionId sub_ = 0;
};

/// A marker drawn in the scene editor only; nothing at run time.
class PointGizmo : public engine::Component {
 public:
  float sphereRadius = 0.5f;
  template <class V>
  void Fields(V& v) {
    v("sphereRadius", sphereRadius);
  }
};

/// Makes the tutorial's components available to scene layouts by name (repeat calls harmless).
void RegisterTutorialComponentTypes();
