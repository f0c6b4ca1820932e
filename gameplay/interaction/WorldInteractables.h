#pragma once
// The small world pieces around the doors: the iron rod on the floor, pick-up items, the
// tutorial's last waypoint, an animator trigger, a spinning object, the character-preview switch
// and two components that only carry data. The rod, the items and the waypoint act once.
#include <engine/anim.h>
#include <engine/audio.h>
#include <engine/physics.h>

#include <string>
#include <vector>

#include "gameplay/interaction/Interactable.h"

/// The iron rod on the floor: its use completes the objective, shows the iron-rod button and
/// takes the rod away.
class StickInteract : public InteractableObject {
 public:
  void Interact() override;
  void Focus() override;
  void LooseFocus() override;

  template <class V>
  void Fields(V& v) {
    InteractableFields(v);
  }
};

// Delays below run on Update timers rather than routines: the step after a delay may deactivate
// the component's own hierarchy, which must not happen inside a routine of that component.

/// An item that completes the objective one second after the player walks through it.
class pickObjects : public engine::Component, public engine::ContactReceiver {
 public:
  engine::Handle<engine::BoxCollider> box;
  engine::Handle<engine::GameObject> ChildrenObject;  // the visible item
  engine::Handle<engine::AudioSource> _AudioSource;
  bool itemRotate = true;  // not read
  float rotationSpeed = 25;
  engine::Vec3 rotationAxis{0, -1, 0};

  bool IsPicked() const { return picked_; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;

  struct LayoutFields {
    std::string ChildrenObject;
    std::vector<float> rotationAxis;
  };
  LayoutFields layout;
  template <class V>
  void Fields(V& v) {
    v("ChildrenObject", layout.ChildrenObject);
    v("itemRotate", itemRotate);
    v("rotationSpeed", rotationSpeed);
    v("rotationAxis", layout.rotationAxis);
  }

 private:
  bool picked_ = false;
  double reportAt_ = -1;  // scaled time of the pending report
};

/// The tutorial's last waypoint: the player reaching it ends the tutorial (once).
class lastobject : public engine::Component, public engine::ContactReceiver {
 public:
  engine::Handle<engine::GameObject> NextObject, PreviousObject;

  void Start() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;

  struct LayoutFields {
    std::string NextObject, PreviousObject;
  };
  LayoutFields layout;
  template <class V>
  void Fields(V& v) {
    v("NextObject", layout.NextObject);
    v("PreviousObject", layout.PreviousObject);
  }

 private:
  void EndTutorial();
  bool reached_ = false;
  double endAt_ = -1;  // scaled time of the pending tutorial end
};

/// Sets one animator trigger before the first frame.
class Trigger : public engine::Component {
 public:
  std::string TriggerString;
  engine::Handle<engine::Animator> animator;

  void Awake() override;
  void Start() override;

  template <class V>
  void Fields(V& v) {
    v("TriggerString", TriggerString);
  }
};

/// Turns its object every `repeatRate` seconds through the timed call "RotateObject".
class ObjectRotation : public engine::Component {
 public:
  float rotationAmount = 5;  // degrees about y per call
  float repeatRate = 2;      // seconds

  void RotateObject();

  void Awake() override;
  void Start() override;

  template <class V>
  void Fields(V& v) {
    v("rotationAmount", rotationAmount);
    v("repeatRate", repeatRate);
  }
};

/// Shows only the model of the session's current player and points the virtual camera at it.
class OnObjectOn : public engine::Component {
 public:
  std::vector<engine::Handle<engine::GameObject>> objects;  // one per playable character
  engine::Handle<engine::GameObject> virtualCamera;         // turned to face the shown model

  void Start() override;
  void LateUpdate() override;

  struct LayoutFields {
    std::vector<std::string> objects;
    std::string virtualCamera;
  };
  LayoutFields layout;
  template <class V>
  void Fields(V& v) {
    v("objects", layout.objects);
    v("virtualCamera", layout.virtualCamera);
  }

 private:
  void Apply();
  int shownPlayer_ = -1;
  int warnedPlayer_ = -1;
};

/// Carries a door's transform for the scene; no behaviour.
class Door_Controller : public engine::Component {
 public:
  engine::Handle<engine::GameObject> Transform;
};

/// A marker with no fields and no behaviour.
class openComponent : public engine::Component {};
