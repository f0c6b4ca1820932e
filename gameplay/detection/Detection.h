#pragma once
// What in the prison notices the player: trigger volumes that react when the player's collider
// enters them (a security camera's cone, room and yard zones, the meeting spot of two inmates, a
// melee trap, the stop at the end of a runner's path), the face scanner at a door and the alarm
// switch. The shape of each volume is the whole detection area: no view angles, no sight lines.
//
// Rules kept beyond the plain steps:
// - a player whose body carries several colliders enters a volume once, not once per collider;
// - zones, meeting spots and runner stops act once, also when their object is switched off and
//   on again or two reports arrive in one step;
// - every camera entry raises its own alarm and brings its own ring of guards;
// - the alarm switch and the face scanner are one-shot: after their use they give up the focus,
//   hide the interact button and ignore further presses;
// - a runner stop ignores tagged characters that are not runners;
// - references are handles, so nothing destroyed is ever touched.
#include <engine/anim.h>
#include <engine/audio.h>
#include <engine/event.h>
#include <engine/handle.h>
#include <engine/math.h>
#include <engine/object.h>
#include <engine/physics.h>

#include <string>
#include <vector>

#include "gameplay/interaction/Interactable.h"
#include "shared/Singleton.h"

namespace engine {
class MeshRenderer;
}
class NPCSpawner;

namespace detection {

/// The player colliders inside a volume, so a body with several colliders counts as one entry.
class PlayerPresence {
 public:
  /// Records `other` when it is the player's; true when the player was outside until now.
  bool Enter(engine::Collider& other);
  void Exit(engine::Collider& other);
  bool Inside();

 private:
  std::vector<engine::Handle<engine::Collider>> inside_;
};

/// Stops the live player for a conversation: its body at rest, the joystick hidden and inert,
/// the controls told a talk is on. Parts the level manager lacks are skipped.
void StopPlayerForTalk(std::string_view who);

}  // namespace detection

/// A security camera's translucent cone: every entry turns it red and, 2 s later, sounds the
/// alarm and brings a ring of guards around the player.
class SecurityCameraDetector : public engine::Component, public engine::ContactReceiver {
 public:
  engine::Event<> actionToInvoke;
  /// The cone's mesh; found on the object or below it before the first frame when unset.
  engine::Handle<engine::MeshRenderer> _mesh;
  engine::Handle<NPCSpawner> _NPCSpawner;
  engine::Handle<engine::AudioSource> _audioSource;

  static constexpr float kConeAlpha = 0.3f;
  static constexpr float kAlarmDelay = 2;  // seconds from the entry to the alarm
  static constexpr float kSoundTime = 2;   // seconds the alarm sounds

  void Awake() override;
  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;

  /// The alarm: sound, spawner on, a new ring of guards. The timed call "WaitForLevelFail".
  void WaitForLevelFail();
  /// Ends the alarm sound; the timed call "StopAlarmSound".
  void StopAlarmSound();

  /// Names a layout gives: `_mesh` an object below the camera, the others objects in the scene.
  struct LayoutNames {
    std::string _mesh, _NPCSpawner, _audioSource;
  };
  LayoutNames layoutNames;

  template <class V>
  void Fields(V& v) {
    v("_mesh", layoutNames._mesh);
    v("_NPCSpawner", layoutNames._NPCSpawner);
    v("_audioSource", layoutNames._audioSource);
  }

 private:
  void SetConeColour(float r, float g, float b);
  detection::PlayerPresence presence_;
};

/// The face-scan sequence at a door; it runs when its object is first activated.
class Scanning : public engine::Component {
 public:
  engine::Vec3 dooropenrotation{0, 90, 0};  // euler degrees
  engine::Handle<engine::GameObject> Door;
  /// Gets the trigger "ScanFace"; the object's own (or a child's) when unset.
  engine::Handle<engine::Animator> animator;
  engine::Handle<engine::GameObject> PoliceScanOfficerObject, PoliceObject, ScanningModel;

  static constexpr float kScanTime = 1.5f;  // seconds from the start to the door
  static constexpr float kDoorTurnTime = 1;

  void Start() override;
  void Update() override;

  /// `animator` names an object carrying the animator.
  struct LayoutNames {
    std::vector<float> dooropenrotation;
    std::string Door, animator, PoliceScanOfficerObject, PoliceObject, ScanningModel;
  };
  LayoutNames layoutNames;

  template <class V>
  void Fields(V& v) {
    v("dooropenrotation", layoutNames.dooropenrotation);
    v("Door", layoutNames.Door);
    v("animator", layoutNames.animator);
    v("PoliceScanOfficerObject", layoutNames.PoliceScanOfficerObject);
    v("PoliceObject", layoutNames.PoliceObject);
    v("ScanningModel", layoutNames.ScanningModel);
  }

 private:
  void OpenDoor();
  double openAt_ = -1;  // scaled time of the door step
};

/// The face scanner: its use starts the scan sequence on `FaceRecognization`.
class scanner : public InteractableObject {
 public:
  engine::Handle<engine::GameObject> FaceRecognization;
  engine::Handle<engine::GameObject> Door;  // no behaviour reads it

  void Start() override;
  void Interact() override;
  void Focus() override;
  void LooseFocus() override;

  struct LayoutNames {
    std::string FaceRecognization, Door;
  };
  LayoutNames layoutNames;

  template <class V>
  void Fields(V& v) {
    InteractableFields(v);
    v("FaceRecognization", layoutNames.FaceRecognization);
    v("Door", layoutNames.Door);
  }
};

/// A zone at a room or yard entrance: it stops the player and opens a dialogue, or on day 10
/// takes the player away by helicopter. It acts once.
class ZoneDetector : public engine::Component, public engine::ContactReceiver {
 public:
  engine::Handle<engine::GameObject> InstructionGameObject;  // optional dialogue object
  engine::Handle<engine::GameObject> HelicopterOff;          // optional
  engine::Handle<engine::BoxCollider> box;                   // its own, found at creation

  static constexpr int kHelicopterDay = 10;
  static constexpr float kEscapeDelay = 0.5f;  // seconds from the entry to the objective

  bool HasFired() const { return fired_; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;

  struct LayoutNames {
    std::string InstructionGameObject, HelicopterOff;
  };
  LayoutNames layoutNames;

  template <class V>
  void Fields(V& v) {
    v("InstructionGameObject", layoutNames.InstructionGameObject);
    v("HelicopterOff", layoutNames.HelicopterOff);
  }

 private:
  bool fired_ = false;
  double escapeAt_ = -1;  // scaled time of the helicopter objective
};

/// The spot where two inmates wait to talk to the player. One per scene.
class DetectthePerson : public Singleton<DetectthePerson>, public engine::ContactReceiver {
 public:
  engine::Handle<engine::GameObject> CriminalObject1, CriminalObject2;
  engine::Handle<engine::GameObject> Inst;  // the dialogue object
  std::string TalkingAnimator;              // controller resource name, e.g. "Talking"

  bool HasFired() const { return fired_; }

  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;
  /// Puts both inmates into their talk without the player: spot off, walkers and agents off.
  void SomeObjectOff();

  struct LayoutNames {
    std::string CriminalObject1, CriminalObject2, Inst;
  };
  LayoutNames layoutNames;

  template <class V>
  void Fields(V& v) {
    v("CriminalObject1", layoutNames.CriminalObject1);
    v("CriminalObject2", layoutNames.CriminalObject2);
    v("Inst", layoutNames.Inst);
    v("TalkingAnimator", TalkingAnimator);
  }

 private:
  void DisableBox();
  /// Walker (and with `agents` the navigation agent) off and the talking controller on.
  void SetTalking(bool agents);
  bool fired_ = false;
};

/// The day-6 alarm switch: its use shuts the alarm lights and completes the objective, once.
class AlarmInteraction : public InteractableObject {
 public:
  void Interact() override;
  void Focus() override;
  void LooseFocus() override;

  template <class V>
  void Fields(V& v) {
    InteractableFields(v);
  }
};

/// A melee trap: the player's entry fires `MeleAttackEvent`.
class TriggerDetection : public engine::Component, public engine::ContactReceiver {
 public:
  engine::Event<> MeleAttackEvent;

  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;

 private:
  detection::PlayerPresence presence_;
};

/// The end of a runner's path: the first runner ("NPC" or "Enemy") to arrive stops and goes.
class triggernpc : public engine::Component, public engine::ContactReceiver {
 public:
  void OnTriggerEnter(engine::Collider& other) override;

 private:
  bool done_ = false;
};

/// Marks the lights of an alarm room; no behaviour.
class closeLights : public engine::Component {};

/// Makes the detection components available to scene layouts by class name. Repeated calls
/// are harmless.
void RegisterDetectionComponentTypes();
