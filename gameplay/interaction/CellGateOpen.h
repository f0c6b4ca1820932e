#pragma once
// Cell gates that slide along world z and interior doors that swing, opened by the interact
// button, pushed open by guards walking through, and closed again by a timer or the tutorial's
// end. On day 6 a door with a `LockedObject` is locked on its first use: it shows the lock and
// opens on a later use once the level manager was told it may (`islocekdtrue`).
//
// Beyond the plain rules:
// - a door swings away from the player every time it opens, also after a re-close;
// - a door that is swinging or standing open ignores further uses until it closes;
// - only interior doors swing for guards, and they fall shut when the last guard has left.
#include <engine/audio.h>
#include <engine/physics.h>
#include <engine/routine.h>

#include <memory>
#include <string>
#include <vector>

#include "gameplay/interaction/Interactable.h"

class CellGateOpen : public InteractableObject, public engine::ContactReceiver {
 public:
  engine::Handle<engine::GameObject> ObjectTransform;  // what moves; own object by default
  engine::Handle<engine::GameObject> LockedObject;     // day 6: shown on the first use
  float cellgatemovevalue = 13.5f;                     // world z of an open cell gate
  engine::Handle<engine::GameObject> player;           // for the swing side; the live body
  float startvalue = 0;                                // world z of a closed cell gate
  float delaytimetoclosedoor = 10;                     // seconds
  bool Iscelldoor = false;
  bool isinteriordoor = false;
  bool isautomaticclose = false;
  engine::Vec3 dooropenrotation{0, 90, 0};  // euler degrees, pushed open by a guard
  engine::Vec3 doorcloserotation{0, 0, 0};  // euler degrees, closed
  std::vector<std::shared_ptr<const engine::AudioClip>> cliplist;
  engine::Handle<engine::AudioSource> _AudioSource;
  engine::Quat closedRotation;
  engine::Quat targetRotation;
  bool isopenonce = false;
  float openAngle = 90;  // degrees
  float openSpeed = 2;   // slerp factor per second
  bool isOpen = false;   // has swung open once

  void Interact() override;
  void Focus() override;
  void LooseFocus() override;

  /// Opens without the day-6 lock; the automatic re-close always starts.
  void runFun();
  /// Slides a cell gate back to `startvalue` or turns a door to `doorcloserotation` (1 s), and
  /// makes its box collider solid again.
  void RecloseDoor();

  /// A door is swinging or stands open after a swing, until it is closed again.
  bool IsSwungOpen() const { return swungOpen_; }

  void Awake() override;
  void Start() override;
  void OnCollisionEnter(const engine::Collision& collision) override;
  void OnCollisionExit(const engine::Collision& collision) override;

  struct LayoutFields {
    std::string ObjectTransform, LockedObject;
    std::vector<float> dooropenrotation, doorcloserotation;
    std::vector<std::string> cliplist;  // resource paths
  };
  LayoutFields layout;
  template <class V>
  void Fields(V& v) {
    InteractableFields(v);
    v("ObjectTransform", layout.ObjectTransform);
    v("LockedObject", layout.LockedObject);
    v("cellgatemovevalue", cellgatemovevalue);
    v("delaytimetoclosedoor", delaytimetoclosedoor);
    v("Iscelldoor", Iscelldoor);
    v("isinteriordoor", isinteriordoor);
    v("isautomaticclose", isautomaticclose);
    v("dooropenrotation", layout.dooropenrotation);
    v("doorcloserotation", layout.doorcloserotation);
    v("cliplist", layout.cliplist);
    v("openAngle", openAngle);
    v("openSpeed", openSpeed);
  }

 private:
  void Open(bool throughInteract);
  engine::Transform& Moving();
  engine::Transform* PlayerTransform();
  engine::Routine Swing(float angle);
  engine::Routine StopSoundLater();
  engine::Routine CloseLater();
  void PlayOpenSound();
  static bool IsGuard(const engine::Collision& collision);

  engine::Handle<engine::BoxCollider> box_;
  RoutineId swing_ = 0, close_ = 0, soundStop_ = 0;
  bool swungOpen_ = false;
  int guardsInside_ = 0;
  bool warnedNoClips_ = false;
};
