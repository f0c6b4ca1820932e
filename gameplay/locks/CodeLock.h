#pragma once
// The three-digit code box of the locked day. The player uses the keypad object
// (CodeInteractableObject) through the interact button; the close-up camera comes on and the
// number boxes (InputSystemLockedBoxed) take pointer presses on their colliders. The right code
// swaps the day's doors, switches the close-up off and completes the objective once.
//
// Rules beyond the plain taps:
// - after a wrong code every tap is ignored until the delayed clear has run, so the count and the
//   display never drift apart; a clear that cannot run any more (its box went away) runs at once;
// - a code whose length differs from `InputSize` is a log line and falls back to the default;
// - the digits entered so far are shared by all boxes and start at 0 in every loaded level.
#include <engine/camera.h>
#include <engine/handle.h>
#include <engine/object.h>
#include <engine/physics_components.h>
#include <engine/routine.h>
#include <engine/ui.h>

#include <string>
#include <vector>

#include "gameplay/interaction/Interactable.h"

/// The checking part of each code box.
class InputSystemChecker : public engine::Component {
 public:
  static constexpr int kDefaultKey = 472;
  static constexpr int kDefaultInputSize = 3;

  int InputSize = kDefaultInputSize;
  /// Digits entered so far, shared by all code boxes.
  static inline int InputCount = 0;
  engine::Handle<engine::ui::Text> display;  // the shared code display (rich text)
  int KEY = kDefaultKey;
  engine::Vec3 rotpos{0, 90, 0};                  // not read
  engine::Vec3 rotposback{};                      // not read
  engine::Handle<engine::GameObject> DoorObject;  // not read

  /// Runs the check when the count is complete: the right code opens the way, a wrong one turns
  /// the display red and clears it 0.5 s later.
  void KeyCheck();
  /// The objective report of a right code, 1 s after it starts; once per level.
  engine::Routine CompleteObjectiveAfterDelay();

  /// A wrong code's clear is still to run; taps wait for it.
  static bool IsClearPending() { return clearPending_; }
  /// A right code was entered in this level.
  static bool IsSolved() { return solved_; }
  /// The level's starting state: no digits, no pending clear, not solved.
  static void ResetShared();

  void Awake() override;
  void OnDisable() override;

  template <class V>
  void CheckerFields(V& v) {
    v("InputSize", InputSize);
    v("KEY", KEY);
    v("display", displayName);
  }
  std::string displayName;  // a layout's name for display

 protected:
  /// The display when it is still there.
  engine::ui::Text* Display() const { return display.Get(); }

 private:
  engine::Routine ClearLater();
  void ClearAfterWrongCode();
  void ValidateCode();

  static inline bool clearPending_ = false;
  static inline bool solved_ = false;
  static inline bool objectiveReported_ = false;
  static inline engine::Handle<InputSystemChecker> levelOwner_;  // a live box of the level
  bool ownsClear_ = false;  // this box scheduled the pending clear
};

/// One tappable number box.
class InputSystemLockedBoxed : public InputSystemChecker {
 public:
  int value = 0;  // the box's digit
  std::string text, numtext;

  /// A pointer press on the box's collider (also what the autoplay uses).
  void OnMouseDown();

  void Awake() override;
  void Update() override;

  template <class V>
  void Fields(V& v) {
    CheckerFields(v);
    v("value", value);
  }

 private:
  engine::Camera* PointerCamera() const;
};

/// The keypad object of the locked day, used through the interact button.
class CodeInteractableObject : public InteractableObject {
 public:
  engine::Handle<engine::GameObject> LockedCamera;              // the close-up camera
  std::vector<engine::Handle<engine::BoxCollider>> _colliders;  // the number boxes'

  void Focus() override;
  void LooseFocus() override;
  void Interact() override;

  void Awake() override;
  void Start() override;

  std::string LockedCameraName;
  std::vector<std::string> colliderNames;
  template <class V>
  void Fields(V& v) {
    InteractableFields(v);
    v("LockedCamera", LockedCameraName);
    v("_colliders", colliderNames);
  }
};

/// Completes the current objective `waitfordelay` seconds after `StartCompleteAfterDelay`.
class CodePaneloff : public engine::Component {
 public:
  float waitfordelay = 3;

  /// Starts the delayed report; a second start while one waits or after it ran does nothing.
  void StartCompleteAfterDelay();
  bool HasReported() const { return reported_; }

  void OnDisable() override;

  template <class V>
  void Fields(V& v) {
    v("waitfordelay", waitfordelay);
  }

 private:
  engine::Routine CompleteAfterDelay();
  bool started_ = false, reported_ = false;
};
