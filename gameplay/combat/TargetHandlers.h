#pragma once
// Small scene helpers: turning towards a target and the footprint trail.
#include <engine/handle.h>
#include <engine/object.h>
#include <engine/physics.h>
#include <engine/routine.h>

#include <string>
#include <vector>

/// Turns towards the last object tagged "Enemy" that walked in.
class TargetHandler : public engine::Component, public engine::ContactReceiver {
 public:
  engine::Handle<engine::GameObject> Target;  // its transform is the target
  void OnTriggerEnter(engine::Collider& other) override;
  void Update() override;
};

/// Turns to face `target` over one second, half a second after the first frame.
class lookAt : public engine::Component {
 public:
  static constexpr float kDelay = 0.5f, kDuration = 1.0f;
  engine::Handle<engine::GameObject> target;  // its transform is the target
  void Awake() override;
  void Start() override;

  std::string targetName;  // a layout's name for target, resolved at start
  template <class V>
  void Fields(V& v) {
    v("target", targetName);
  }

 private:
  void LooksFunc();
};

/// A trail of footprints (the children, in order) that light up one at a time.
class FootSteps : public engine::Component {
 public:
  static constexpr float kStep = 0.4f;   // seconds between prints
  static constexpr float kPause = 2.0f;  // seconds dark before the trail starts again
  std::vector<engine::Handle<engine::GameObject>> footSteps;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::Routine Trail();
  void HideAll();
  RoutineId trail_ = 0;
};
