#pragma once
// What tells the player where to go next: the objective panel that closes itself, the arrow
// that points at the target, the path line to the next waypoint and the marker that completes
// an objective when the player reaches it.
#include <engine/handle.h>
#include <engine/nav.h>
#include <engine/object.h>
#include <engine/physics.h>

#include <string>
#include <string_view>

namespace engine {
class LineRenderer;
class World;
}  // namespace engine

/// The object named `name` anywhere in the world, inactive ones included (waypoints and panels
/// wait hidden), preferring an active one; null when there is none.
engine::GameObject* FindSceneObject(const engine::World& world, std::string_view name);

/// Shows the objective panel once per run of the program, then closes it every 10 seconds;
/// `Instructionbutton` reopens it.
class DeactivateObjectivePanel : public engine::Component {
 public:
  static constexpr float kClosePeriod = 10;  // seconds

  engine::Handle<engine::GameObject> ObjectivePanel;
  bool isInstructionpaneltrue = false;  // declared; nothing reads it
  engine::Handle<engine::GameObject> Instructionbutton;
  /// Set by the first component that opens the panel; outlives scene changes.
  static inline bool isInstructionpanelfalse = false;

  void OpenObjectivePanel();
  void CloseObjectivePanel();
  bool HasStartedClosing() const { return closing_; }

  void Awake() override;
  void Start() override;
  void Update() override;

  std::string ObjectivePanelName, InstructionbuttonName;  // layout names, resolved at start
  template <class V>
  void Fields(V& v) {
    v("ObjectivePanel", ObjectivePanelName);
    v("isInstructionpaneltrue", isInstructionpaneltrue);
    v("Instructionbutton", InstructionbuttonName);
  }

 private:
  void StartClosing(float firstDelay);
  bool closing_ = false;
};

/// Turns `arrow` to look along the level direction from `player` to `target`.
class DirectionalArrow : public engine::Component {
 public:
  engine::Handle<engine::GameObject> player, target;  // their transforms
  engine::Handle<engine::GameObject> arrow;

  void Update() override;

  std::string playerName, targetName, arrowName;  // layout names, resolved at start
  void Start() override;
  template <class V>
  void Fields(V& v) {
    v("player", playerName);
    v("target", targetName);
    v("arrow", arrowName);
  }
};

/// A waypoint: draws the line from the player to itself every frame (along the navmesh path
/// when the world has a navmesh) and hands over to `NextObject` when the player reaches it.
class ConnectLineToNextposition : public engine::Component, public engine::ContactReceiver {
 public:
  engine::Handle<engine::LineRenderer> lineRenderer;
  engine::Handle<engine::GameObject> Player;
  engine::Handle<engine::GameObject> NextObject;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;

  /// The line is hidden because no navmesh path leads from the player here.
  bool IsPathMissing() const { return pathMissing_; }

  std::string PlayerName, NextObjectName;  // layout names, resolved at start
  template <class V>
  void Fields(V& v) {
    v("Player", PlayerName);
    v("NextObject", NextObjectName);
  }

 private:
  void ResolvePlayer();
  void ShowPath(bool shown);
  engine::NavMeshPath path_;  // reused every frame
  bool pathMissing_ = false;
  bool reached_ = false;
  bool warnedNoPlayer_ = false;
};

/// A marker that reports the current objective once when the player enters it.
class completeObjective : public engine::Component, public engine::ContactReceiver {
 public:
  void OnTriggerEnter(engine::Collider& other) override;
  bool HasReported() const { return reported_; }

 private:
  bool reported_ = false;
};

/// Declared by the scenes; it does nothing.
class PathDrawer : public engine::Component {};

/// Makes the guidance components available to scene layouts by name.
void RegisterGuidanceComponentTypes();
