/*
 * Moves one gate or door. A cell gate is tweened along world z; an interior door is turned step by
 * step in Swing when used, and by tweens when a guard pushes it or it closes. Interact settles the
 * day-6 lock and hands over to Open, which starts the motion, the sound and, where set, the timed
 * close. RecloseDoor is the way back, called by that timer and by the tutorial's end. While
 * swungOpen_ is set, neither Open nor a guard moves the door; RecloseDoor clears it. Start records
 * the z a gate returns to, so it must run before the first close.
 */
#include "gameplay/interaction/CellGateOpen.h"

#include <engine/log.h>
#include <engine/random.h>
#include <engine/tween.h>
#include <engine/world.h>

#include <algorithm>
#include <cmath>

#include "framework/save/SaveData.h"
#include "framework/session/PLX_GameManager.h"
#include "gameplay/level/DadoruZadiviGameManager.h"

namespace {

constexpr const char* kWho = "CellGateOpen";
constexpr int kLockedDoorDay = 6;
constexpr float kSlideSeconds = 1;
constexpr float kRecloseSeconds = 1;
constexpr float kPushSeconds = 0.5f;
constexpr float kSoundSeconds = 1;
// Swing covers a fraction of the remaining angle per frame and so only creeps up on its target;
// this ends the loop and the rest is snapped. At openSpeed 2 and 60 frames a second a step is 1/30
// of what is left, so 90 degrees takes about 200 frames, or 3.3 s.
constexpr float kSwingDoneDegrees = 0.1f;

bool Tutorial() {
  using VelmarGames::Pellux::SaveData;
  return SaveData::Instance && SaveData::Instance->istetorial;
}

int CurrentLevel() {
  return VelmarGames::Pellux::PLX_GameManager::Instance().CurrentLevel;
}

}  // namespace

void CellGateOpen::Awake() {
  InteractableObject::Awake();
  if (!_AudioSource) _AudioSource = GetComponent<engine::AudioSource>();
  box_ = GetComponent<engine::BoxCollider>();
  const std::string who = std::string(kWho) + " '" + gameObject().name() + "'";
  interaction::ReadVector(layout.dooropenrotation, dooropenrotation, who, "dooropenrotation");
  interaction::ReadVector(layout.doorcloserotation, doorcloserotation, who, "doorcloserotation");
  // Failed loads are dropped here so that the random pick in PlayOpenSound never lands on a null
  // clip.
  for (const std::string& path : layout.cliplist) {
    if (auto clip = engine::AudioClip::Load(path))
      cliplist.push_back(std::move(clip));
    else
      engine::LogWarning(who + ": no sound at '" + path + "'; left out of cliplist");
  }
}

void CellGateOpen::Start() {
  InteractableObject::Start();
  const std::string who = std::string(kWho) + " '" + gameObject().name() + "'";
  if (!ObjectTransform && !layout.ObjectTransform.empty())
    ObjectTransform = interaction::FindSceneObject(world(), layout.ObjectTransform, who,
                                                   "ObjectTransform", &gameObject());
  if (!ObjectTransform) ObjectTransform = &gameObject();
  if (!LockedObject && !layout.LockedObject.empty())
    LockedObject = interaction::FindSceneObject(world(), layout.LockedObject, who, "LockedObject",
                                                &gameObject());
  if (!box_) box_ = ObjectTransform->GetComponent<engine::BoxCollider>();
  if (engine::Transform* body = interaction::LivePlayerBody()) player = &body->gameObject();
  // Swing clamps its step to 0..1, so a speed of zero or less would give steps of 0 and a loop
  // without end.
  if (!std::isfinite(openSpeed) || openSpeed <= 0) {
    engine::LogWarning(who + ": openSpeed " + std::to_string(openSpeed) +
                       " would never finish a swing; 2 is used");
    openSpeed = 2;
  }
  if (!std::isfinite(delaytimetoclosedoor) || delaytimetoclosedoor < 0) {
    engine::LogWarning(who + ": delaytimetoclosedoor " + std::to_string(delaytimetoclosedoor) +
                       " is not a time; 10 s is used");
    delaytimetoclosedoor = 10;
  }
  // The closed pose is read before the tutorial slide below begins; read later, startvalue would
  // hold a z along the slide and RecloseDoor would stop the gate there.
  engine::Transform& t = Moving();
  closedRotation = t.rotation();
  startvalue = t.position().z;
  // The player's cell stands open when the tutorial starts.
  if (CurrentLevel() == 1 && Tutorial() && Iscelldoor)
    engine::TweenMoveAxis(t, engine::TweenAxis::Z, cellgatemovevalue, kSlideSeconds);
}

engine::Transform& CellGateOpen::Moving() {
  engine::GameObject* o = ObjectTransform.Get();
  return o ? o->transform() : transform();
}

engine::Transform* CellGateOpen::PlayerTransform() {
  // The live body, as it is now; the tutorial swaps it in after this door started.
  if (engine::Transform* body = interaction::LivePlayerBody()) {
    player = &body->gameObject();
    return body;
  }
  // With no live body the last one seen serves, if it still exists; on null, Open keeps the
  // positive openAngle.
  engine::GameObject* p = player.Get();
  return p ? &p->transform() : nullptr;
}

void CellGateOpen::Focus() {
  interaction::ShowInteractButton(true);
}

void CellGateOpen::LooseFocus() {
  interaction::ShowInteractButton(false);
}

// On day 6 a door with a LockedObject does not open on its first use: that use sets isopenonce and
// shows the lock. Later uses open it once the manager's islocked is true, which here means that it
// may open; until then, or without a manager, they show the lock again. Without a LockedObject the
// door opens at once.
void CellGateOpen::Interact() {
  if (!CanTakeFocus()) return;  // gone, or a door standing open
  if (CurrentLevel() != kLockedDoorDay) {
    Open(true);
    return;
  }
  DadoruZadiviGameManager* m = interaction::LevelManager();
  if (!LockedObject || (isopenonce && m && m->islocked)) {
    runFun();
    return;
  }
  isopenonce = true;
  if (engine::GameObject* lock = LockedObject.Get()) lock->SetActive(true);
}

void CellGateOpen::runFun() {
  Open(false);
}

// throughInteract matters only for the timer: a button use during the tutorial starts no timed
// close, while runFun does. A cell gate never sets swungOpen_, so using it again restarts the
// slide to the same z and the delay.
void CellGateOpen::Open(bool throughInteract) {
  if (swungOpen_) return;
  engine::Transform& t = Moving();
  if (Iscelldoor) {
    engine::KillTweens(t);
    engine::TweenMoveAxis(t, engine::TweenAxis::Z, cellgatemovevalue, kSlideSeconds);
  } else {
    // Away from the player: the forward side turns the door the negative way.
    float angle = openAngle;
    // A positive dot product puts the player on the forward side. With forward (0, 0, 1), the door
    // at z 0 and the player at z 2 it is 2, so openAngle 90 becomes -90.
    if (engine::Transform* p = PlayerTransform();
        p && engine::Dot(t.forward(), p->position() - t.position()) > 0)
      angle = -openAngle;
    // A guard's push or a re-close may still be tweening the rotation and would fight the steps
    // Swing writes each frame.
    engine::KillTweens(t);
    StopCoroutine(swing_);
    swungOpen_ = true;
    SetAcceptsFocus(false);
    swing_ = StartCoroutine(Swing(angle));
    // The box stays off until the door is closed again; without isautomaticclose that takes a
    // RecloseDoor call from elsewhere.
    if (auto* b = box_.Get()) b->SetEnabled(false);
  }
  if (isautomaticclose) {
    // An older timer would cut the new sound short, so the second is counted from this use.
    StopCoroutine(soundStop_);
    soundStop_ = StartCoroutine(StopSoundLater());
    if (!throughInteract || !Tutorial()) {
      StopCoroutine(close_);
      close_ = StartCoroutine(CloseLater());
    }
  }
  PlayOpenSound();
}

engine::Routine CellGateOpen::Swing(float angle) {
  engine::Transform& t = Moving();
  isOpen = true;
  const engine::Vec3 e = t.eulerAngles();
  targetRotation = engine::Quat::Euler(e.x, e.y + angle, e.z);
  while (engine::Quat::Angle(t.rotation(), targetRotation) > kSwingDoneDegrees) {
    // The clamp keeps a long frame from overshooting: 0.6 s at speed 2 gives 1.2, which becomes 1
    // and lands on the target.
    const float step = std::clamp(world().time().deltaTime * openSpeed, 0.0f, 1.0f);
    t.SetRotation(engine::Quat::Slerp(t.rotation(), targetRotation, step));
    co_await engine::NextFrame{};
  }
  t.SetRotation(targetRotation);
}

engine::Routine CellGateOpen::StopSoundLater() {
  co_await engine::WaitForSeconds{kSoundSeconds};
  if (auto* s = _AudioSource.Get()) s->Stop();
}

engine::Routine CellGateOpen::CloseLater() {
  co_await engine::WaitForSeconds{delaytimetoclosedoor};
  close_ = 0;  // RecloseDoor must not stop the routine it runs in
  if (auto* b = box_.Get()) b->SetEnabled(true);
  RecloseDoor();
}

// Can be called at any point of a swing or wait: the running swing is stopped so it can't
// overwrite the tween, and a pending timed close so it doesn't follow this one. Focus is accepted
// again at once, while the closing tween still runs.
void CellGateOpen::RecloseDoor() {
  StopCoroutine(swing_);
  StopCoroutine(close_);
  swing_ = close_ = 0;
  engine::Transform& t = Moving();
  engine::KillTweens(t);
  if (Iscelldoor)
    engine::TweenMoveAxis(t, engine::TweenAxis::Z, startvalue, kRecloseSeconds);
  else
    engine::TweenRotate(t, doorcloserotation, kRecloseSeconds);
  if (auto* b = box_.Get()) {
    b->SetEnabled(true);
    b->SetIsTrigger(false);
  }
  swungOpen_ = false;
  guardsInside_ = 0;
  SetAcceptsFocus(true);
}

void CellGateOpen::PlayOpenSound() {
  engine::AudioSource* source = _AudioSource.Get();
  if (!source) return;
  if (cliplist.empty()) {
    if (!warnedNoClips_)
      engine::LogWarning(std::string(kWho) + " '" + gameObject().name() +
                         "': cliplist is empty; the door opens silently");
    warnedNoClips_ = true;
    return;
  }
  source->clip = cliplist[static_cast<size_t>(engine::Random::Range(0, int(cliplist.size())))];
  source->Play();
}

bool CellGateOpen::IsGuard(const engine::Collision& collision) {
  auto tagged = [](const engine::GameObject* o) {
    return o && (o->CompareTag("NPC") || o->CompareTag("Enemy"));
  };
  return tagged(collision.gameObject) ||
         (collision.rigidbody && tagged(&collision.rigidbody->gameObject()));
}

void CellGateOpen::OnCollisionEnter(const engine::Collision& collision) {
  // Cell gates slide; only doors are pushed. A door the player swung open stays as it is.
  if (Iscelldoor || swungOpen_ || !IsGuard(collision)) return;
  // Only the first guard moves the door. With two guards the count goes 1 (opens), 2 (nothing),
  // then 1 (stays open) and 0 (falls shut) as they leave.
  if (++guardsInside_ > 1) return;
  engine::Transform& t = Moving();
  engine::KillTweens(t);
  engine::TweenRotate(t, dooropenrotation, kPushSeconds);
}

void CellGateOpen::OnCollisionExit(const engine::Collision& collision) {
  // RecloseDoor resets the count, so a guard still touching the door then leaves with it at 0; the
  // test keeps it from going negative.
  if (Iscelldoor || !IsGuard(collision) || guardsInside_ == 0) return;
  if (--guardsInside_ > 0 || swungOpen_) return;
  engine::Transform& t = Moving();
  engine::KillTweens(t);
  engine::TweenRotate(t, doorcloserotation, kPushSeconds);
}
