/*
 * Turns keyboard and mouse or touch input into commands for one HumanoidCore and the camera rig.
 * Each frame Update reads the axes, tests the room at both shoulders, handles keys and then turns
 * the body; each physics step FixedUpdate eases the aim and spine rotations and places the head's
 * look-at point. The two meet in the core's state, such as isAiming, and in the camera's
 * targetOffset, whose resting side is kept in originalSide. Along the way the input also moves the
 * tutorial forward through the GameLinks callbacks, which may be unset.
 */
#include "humanoid/player/ThirdPersonControls.h"

#include <engine/log.h>
#include <engine/physics.h>
#include <engine/world.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/save/SaveData.h"
#include "framework/session/PLX_GameManager.h"
#include "humanoid/player/GameLinks.h"
#include "humanoid/player/HumanoidSwim.h"
#include "humanoid/player/LayoutRefs.h"

namespace Zerezevo_Zezezo::Player {

using Camera::NLerp;
using engine::Input;
using engine::Quat;
using engine::TouchControls;
using engine::Vec3;

namespace {

// Tutorial states in order: TutorialRoutine moves 0 to 1, TutorialViewStep 1 to 2,
// TutorialPunchStep 2 to 3. Each step is taken only from the state before it.
constexpr int kTutorialJoystick = 0, kTutorialTouchPad = 1, kTutorialPunchButton = 2,
              kTutorialCompleted = 3;

bool TutorialPending() {
  return VelmarGames::Pellux::SaveData::Instance &&
         VelmarGames::Pellux::SaveData::Instance->istetorial;
}

// Without the link this gives -1, which equals none of the step constants, so no tutorial step
// fires.
int TutorialState() {
  const GameLinks& l = GameLinks::Get();
  return l.getTutorialState ? l.getTutorialState() : -1;
}

// Calling an empty std::function throws, so links that were not set are passed over.
void Call(const std::function<void()>& f) {
  if (f) f();
}

// A ray from inside the body passes its own ragdoll bones (and fists) first; only something
// else counts.
bool RayMeetsOther(engine::PhysicsWorld& physics, const engine::Transform& self, const Vec3& from,
                   const Vec3& dir, float distance) {
  // Kept between calls to reuse its storage; cleared first so that hits of the previous ray cannot
  // count for this one.
  static thread_local std::vector<engine::RaycastHit> hits;
  hits.clear();
  physics.RaycastAll(from, dir, hits, distance);
  for (const engine::RaycastHit& h : hits)
    if (h.collider && &h.collider->transform() != &self && !h.collider->transform().IsChildOf(self))
      return true;
  return false;
}

}  // namespace

void ThirdPersonControls::Start() {
  const LayoutReferences& r = layoutReferences;
  // Leaves a wired handle alone. An empty name ends quietly and an unknown one is reported by
  // FindInWorld; the warning here is for an object that exists but has no such component on itself
  // or its children.
  auto resolve = [&]<class T>(engine::Handle<T>& field, const std::string& name, const char* what) {
    if (field) return;
    engine::GameObject* o = FindInWorld(world(), name, "ThirdPersonControls", what);
    if (!o) return;
    field = o->GetComponentInChildren<T>();
    if (!field)
      engine::LogWarning("ThirdPersonControls: '" + name + "' carries no " + what + "; left unset");
  };
  resolve(humanoidCore, r.humanoidCore, "humanoidCore");
  resolve(humanoidEmotes, r.humanoidEmotes, "humanoidEmotes");
  resolve(humanoidEquipment, r.humanoidEquipment, "humanoidEquipment");
  resolve(humanoidPickup, r.humanoidPickup, "humanoidPickup");
  // Both flags are taken once, here. HandleKeyPress tests the pickup flag before the handle, so
  // wiring a pickup later also needs the flag set.
  loadedEquipmentPlugin = static_cast<bool>(humanoidEquipment);
  loadedPickupPlugin = static_cast<bool>(humanoidPickup);
  cameraCore = Camera::CameraCore::Instance();
  // The shoulder that HandleCameraTarget goes back to whenever the player is not aiming.
  if (Camera::CameraCore* cam = cameraCore.Get()) originalSide = cam->targetOffset.x;
}

// Stores the axis here for PlayerMovement and in the core. The core handle is not tested: Update
// has done so before calling. A non-finite part zeroes both parts, and the warning is given once.
void ThirdPersonControls::ReadMovement(engine::Vec2 axis) {
  if (!std::isfinite(axis.x) || !std::isfinite(axis.y)) {
    if (!warnedAxis_)
      engine::LogWarning("ThirdPersonControls: movement input is not finite; read as zero");
    warnedAxis_ = true;
    axis = {};
  }
  movementAxis = axis;
  HumanoidCore* core = humanoidCore.Get();
  core->xAxis = axis.x;
  core->yAxis = axis.y;
}

void ThirdPersonControls::Update() {
  HumanoidCore* core = humanoidCore.Get();
  if (!core) {
    if (!warnedNoCore_) engine::LogWarning("ThirdPersonControls: no humanoidCore to drive");
    warnedNoCore_ = true;
    return;
  }
  Camera::CameraCore* cam = cameraCore.Get();
  // The camera angles are running sums, so a single NaN would stay in them for good; such input is
  // dropped whole.
  auto look = [&](float x, float y) {
    if (!cam || !std::isfinite(x) || !std::isfinite(y)) return;
    cam->cameraXAxis += x * mouseSensitivity;
    cam->cameraZAxis -= y * mouseSensitivity;
  };

  if (controls == GameplayControls::Pc) {
    if (core->isAttacking) {
      core->xAxis = core->yAxis = 0;
    } else {
      // The tutorial's steps on the keyboard and mouse: W walks, the mouse turns the view.
      if (TutorialPending() && movementAxis.y >= 0.5f && TutorialState() == kTutorialJoystick)
        StartCoroutine(TutorialRoutine());
      // The tutorial test above still sees the previous frame's axis, because movementAxis is
      // refreshed only here.
      ReadMovement({Input::GetAxisRaw("Horizontal"), Input::GetAxisRaw("Vertical")});
      look(Input::GetAxisRaw("Mouse X"), Input::GetAxisRaw("Mouse Y"));
      TutorialViewStep(cam);
    }
  } else if (core->isAttacking) {
    core->xAxis = core->yAxis = 0;
  } else {
    if (istalkingCon) return;
    engine::Vec2 stick = TouchControls::GetAxis("Joystick");
    if (TutorialPending() && movementAxis.y >= 0.5f && TutorialState() == kTutorialJoystick) {
      movementAxis.y = std::isfinite(stick.y) ? stick.y : 0.0f;
      StartCoroutine(TutorialRoutine());
    } else {
      ReadMovement(stick);
    }
    engine::Vec2 pad = TouchControls::GetAxis("Touchpad");
    look(pad.x, pad.y);
    TutorialViewStep(cam);
  }
  if (istalkingCon) return;
  // The order matters: the camera step sets oppositeSideCollision, which SwitchCameraSide tests
  // when its key is handled, and the keys set isAiming, which PlayerMovement reads.
  HandleCameraTarget();
  HandleKeyPress();
  PlayerMovement();
}

void ThirdPersonControls::TutorialViewStep(Camera::CameraCore* cam) {
  const GameLinks& l = GameLinks::Get();
  // Passed once the view's running angle has reached -50 or less, on level 1 and with the tutorial
  // object active.
  if (cam && l.istetorialobjectActive && l.istetorialobjectActive() && cam->cameraXAxis <= -50 &&
      TutorialPending() && TutorialState() == kTutorialTouchPad &&
      VelmarGames::Pellux::PLX_GameManager::Instance().CurrentLevel == 1) {
    Call(l.deactivateCurrentTutorialObject);
    if (l.setTutorialState) l.setTutorialState(kTutorialPunchButton);
    if (l.setTetorialindex) l.setTetorialindex(2);
    Call(l.checkState);
  }
}

engine::Routine ThirdPersonControls::TutorialRoutine() {
  const GameLinks& l = GameLinks::Get();
  Call(l.deactivateCurrentTutorialObject);
  co_await engine::WaitForSeconds{2.5f};
  // Fetched anew, since the links may have changed during the 2.5 seconds the routine was
  // suspended.
  const GameLinks& now = GameLinks::Get();
  if (now.setTutorialState) now.setTutorialState(kTutorialTouchPad);
  if (now.setTetorialindex) now.setTetorialindex(1);
  Call(now.checkState);
}

void ThirdPersonControls::HandleCameraTarget() {
  HumanoidCore* core = humanoidCore.Get();
  Camera::CameraCore* cam = cameraCore.Get();
  if (!core || !cam) return;
  engine::Camera* eye = cam->cameraObject.Get();
  engine::GameObject* pivot = cam->cameraPivot[0].Get();
  if (!eye || !pivot) return;
  const Vec3 f = eye->transform().forward(), r = eye->transform().right();
  const Vec3 p = pivot->transform().position();
  // With the offset off this is 0, and both sweeps below go straight back. With 0.5 they lean half
  // as far sideways as back, one to each side of the pivot.
  const float o = cam->useTargetOffset ? cam->targetOffset.x : 0.0f;
  engine::PhysicsWorld& physics = engine::Physics(world());
  engine::RaycastHit hit;
  const float length = cam->targetDistance * 0.5f;
  // Ragdoll bones sit on the Humanoid layer, the player's own among them, right beside the
  // pivot: only walls and props push the camera to the other shoulder.
  const uint32_t walls = engine::kDefaultRaycastLayers & ~(1u << engine::layers::Humanoid);
  currentSideCollision = physics.SphereCast(p, 0.2f, r * o - f, hit, length, walls);
  oppositeSideCollision = physics.SphereCast(p, 0.2f, r * -o - f, hit, length, walls);

  if (core->isAiming) {
    sideCollision = currentSideCollision;
    // Swaps shoulders only when the other one is free; with both blocked the camera stays put. An
    // offset of 0.4 becomes -0.4 and 0.4 is remembered, to be restored when aiming ends.
    if (currentSideCollision && !oppositeSideCollision) {
      originalSide = cam->targetOffset.x;
      cam->targetOffset.x = -cam->targetOffset.x;
    }
    cam->targetDistanceModifier = aimCameraDifference;
  } else {
    sideCollision = false;
    // Written on every frame without aiming, so a lasting change of side has to go into
    // originalSide too, as SwitchCameraSide does.
    cam->targetOffset.x = originalSide;
    cam->targetDistanceModifier = HumanoidSwim::InWater(*core) ? swimCameraDifference : 0.0f;
  }

  // Only compared with the camera's target: the first ragdoll bone while the body is not animated,
  // else the body. The new target comes from the link, and without the link, or when it returns
  // null, the camera keeps the one it has.
  engine::Transform* reference = nullptr;
  if (core->ragdollState() != HumanoidRagdoll::RagdollState::Animated && !core->boneRb.empty() &&
      core->boneRb[0])
    reference = &core->boneRb[0]->transform();
  else if (engine::GameObject* b = core->body())
    reference = &b->transform();
  const GameLinks& l = GameLinks::Get();
  if (cam->GetTarget() != reference && l.playerCameraTarget)
    if (engine::Transform* t = l.playerCameraTarget()) cam->SetTarget(t);
}

void ThirdPersonControls::HandleKeyPress() {
  HumanoidCore* core = humanoidCore.Get();
  if (!core) return;
  const GameLinks& l = GameLinks::Get();
  // Shared by both control schemes. A key's position in its list is the weapon slot or emote
  // number passed on, so reordering a list changes what its keys do.
  auto slotsAndEmotes = [&] {
    for (size_t i = 0; i < keyCodes.size(); ++i)
      if (Input::GetKeyDown(keyCodes[i])) core->SwitchWeapon(static_cast<int>(i));
    for (size_t i = 0; i < numKeys.size(); ++i)
      if (Input::GetKeyDown(numKeys[i]))
        if (HumanoidEmotes* e = humanoidEmotes.Get()) e->PlayEmote(static_cast<int>(i));
  };

  if (controls == GameplayControls::Pc) {
    if (Input::GetKeyDown(switchAimSideKey) && canSwitchAimSide) SwitchCameraSide();
    slotsAndEmotes();
    if (runMode == RunMode::Hold)
      core->isRunning = Input::GetKey(runKey);
    else if (Input::GetKeyDown(runKey))
      core->ToggleRun();
    // In hold mode the fire key also raises an equipped weapon, so firing without the aim key
    // still aims. This runs ahead of UseWeapon below.
    if (aimMode == AimMode::Hold)
      core->SetAim(Input::GetKey(aimKey) || (Input::GetKey(shootKey) && core->equippedWeapon));
    else if (Input::GetKeyDown(aimKey))
      core->ToggleAim();
    if (Input::GetKeyDown(equipWeaponKey)) core->ToggleWeapon();
    // An equipped weapon is used on every frame the key is held; bare hands strike once per press.
    if ((Input::GetKey(shootKey) && core->equippedWeapon) ||
        (Input::GetKeyDown(shootKey) && !core->equippedWeapon)) {
      if (!core->equippedWeapon) TutorialPunchStep();  // the left button is the punch
      core->UseWeapon();
    }
    if (Input::GetKeyDown(reloadKey)) core->ReloadWeapon();
  } else {
    if (TouchControls::GetButtonDown("SwitchAimSide") && canSwitchAimSide && l.playersGameObject &&
        l.getSelectedWeaponIndex && l.setSelectedWeaponIndex) {
      engine::GameObject* player = l.playersGameObject();
      HumanoidInventory* inv =
          player ? player->GetComponentInChildren<HumanoidInventory>() : nullptr;
      const int n = inv ? inv->WeaponCount() : 0;
      const int s = l.getSelectedWeaponIndex();
      if (n == 1 && s == 0) return;
      if (n >= s && (n == 2 || (n == 3 && s >= 0 && s <= 2))) {
        // With three weapons the index runs 0, 1, 2, 0; with two it goes from 0 to 1 and from
        // anything else to 0. Other counts change nothing.
        const int next = n == 3 ? (s + 1) % 3 : (s == 0 ? 1 : 0);
        l.setSelectedWeaponIndex(next);
        core->SwitchWeapon(next);
      }
    }
    slotsAndEmotes();
    if (TouchControls::GetButtonDown("Sprint") && runMode == RunMode::Toggle) core->ToggleRun();
    if (TouchControls::GetButtonDown("Aim")) {
      // Each press flips this flag, so on touch the aim stays on until the next press even in hold
      // mode, where the flag itself is handed to the core.
      Aiming = !Aiming;
      if (aimMode == AimMode::Toggle)
        core->ToggleAim();
      else
        core->SetAim(Aiming);
    }
    if (TouchControls::GetButtonClick("Drop")) {
      if (Aiming && aimMode == AimMode::Toggle) core->ToggleAim();
      Call(l.shootsButtonStartOnShoot);
      core->ToggleWeapon();
      Call(l.showGunButtons);
    }
    if ((TouchControls::GetButtonClick("Shoot") && core->equippedWeapon) ||
        (TouchControls::GetButtonDown("Shoot") && !core->equippedWeapon))
      core->UseWeapon();
    // While the link reports true, the Punch button plays the rod's animation, and neither the
    // tutorial step nor UseWeapon runs.
    const bool ironRod = l.ispicked && l.ispicked();
    if (TouchControls::GetButtonClick("Punch") && core->equippedWeapon) {
      if (ironRod) {
        Call(l.enableIronRodCollider);
        Call(l.playIronRodAnimation);
      } else {
        TutorialPunchStep();
        core->UseWeapon();
      }
    } else if (TouchControls::GetButtonDown("Punch") && !core->equippedWeapon) {
      if (ironRod) {
        Call(l.playIronRodAnimation);
      } else {
        TutorialPunchStep();
        core->UseWeapon();
      }
    }
    if (TouchControls::GetButtonClick("ReloadKey")) core->ReloadWeapon();
  }
  if (loadedPickupPlugin)
    if (HumanoidPickup* pick = humanoidPickup.Get();
        pick && !pick->automaticPickup && Input::GetKeyDown(pickUpWeaponKey))
      pick->PickUpItem();
}

// Called on each punch; it acts only while the tutorial waits for one, so ordinary punches pass
// through.
void ThirdPersonControls::TutorialPunchStep() {
  if (!TutorialPending() || TutorialState() != kTutorialPunchButton) return;
  const GameLinks& l = GameLinks::Get();
  Call(l.stopPunchButtonTweens);
  if (l.setTutorialState) l.setTutorialState(kTutorialCompleted);
  Call(l.checkState);
}

void ThirdPersonControls::PlayerMovement() {
  HumanoidCore* core = humanoidCore.Get();
  Camera::CameraCore* cam = cameraCore.Get();
  engine::Camera* eye = cam ? cam->cameraObject.Get() : nullptr;
  if (!core || !eye || core->humanoidStatus == HumanoidCore::Status::Dead) return;
  const Vec3 f = eye->transform().forward(), r = eye->transform().right();
  const float mx = movementAxis.x, my = movementAxis.y;
  // Input relative to the view, flattened to the ground but not normalized: a camera looking along
  // (0, -0.6, 0.8) with full forward input gives (0, 0, 0.8).
  core->moveAxis = {f.x * my + r.x * mx, 0, f.z * my + r.z * mx};
  // A swimmer's animator is out of its locomotion state, yet he turns as he swims.
  if (core->isClimbing || (!core->inMoveState && !HumanoidSwim::InWater(*core))) return;
  if (core->isAiming) core->rotationAux = Quat::LookRotation({f.x, 0, f.z});
  engine::GameObject* b = core->body();
  // Eases from the body's current rotation toward rotationAux; a 0.02 s frame gives a factor of
  // 0.2.
  if (engine::Transform* turn = Tf(core->transformToRotate); turn && b)
    turn->SetRotation(
        NLerp(b->transform().rotation(), core->rotationAux, world().time().deltaTime * 10));
  // Set after the turn above, so a new heading shows from the next frame. Without input it keeps
  // its last value: the character goes on facing that way, and LookRotation never gets a zero
  // vector here.
  if (core->moveAxis.SqrLength() > 0 && !core->isAiming)
    core->rotationAux = Quat::LookRotation(core->moveAxis);
}

void ThirdPersonControls::FixedUpdate() {
  HumanoidCore* core = humanoidCore.Get();
  Camera::CameraCore* cam = cameraCore.Get();
  engine::Camera* eye = cam ? cam->cameraObject.Get() : nullptr;
  if (istalkingCon || !core || !eye || core->humanoidType != HumanoidCore::Type::Player ||
      core->humanoidStatus == HumanoidCore::Status::Dead)
    return;
  const float dt = world().time().deltaTime;
  const engine::Transform& t = eye->transform();
  Vec3 f = t.forward();
  const Vec3 u = t.up();
  IKControl* ik = core->ikControl.Get();
  engine::Transform* head = ik ? Tf(ik->head) : nullptr;
  engine::Transform* spine = Tf(core->aimHelperSpine);
  const bool melee = core->playerFeatures.canMeleeAttack;
  const float recoil = core->recoil;

  if (core->isAiming) {
    if (ik && head) {
      engine::Transform* helper = Tf(core->aimHelper);
      // Armed, or with melee switched off, the head looks along the aim helper, or along the view
      // when there is none. In a melee stance it looks to the side by meleeAimOffset.
      if (core->equippedWeapon || !melee)
        ik->lookAtPosition = head->position() + (helper ? helper->forward() : f);
      else
        ik->lookAtPosition = head->position() + t.right() * core->advancedSettings.meleeAimOffset;
    }
    // A level camera (f.y 0, u.y 1) gives -0.2, already the lower limit, so looking down bends the
    // spine no further. Looking up 30 degrees gives 0.5 - 0.17 = 0.33, just under the upper limit.
    float v = std::clamp(f.y - u.y / 5, -0.2f, 0.35f);
    // With something right in front the spine is held level, and f loses any downward part before
    // the aim rotation is built from it.
    if (core->SomethingInFront()) {
      v = 0;
      f.y = std::clamp(f.y, 0.0f, 1.0f);
    }
    if (autoLean) {
      Weapon::WeaponBase* w = core->currentWeapon.Get();
      // Leans only when the way ahead is blocked but open on the camera's side, and not during a
      // reload. The sign follows the shoulder the camera is on.
      if (!SomethingInFrontAim(2))
        core->lean = 0;
      else if (w && !w->isReloading())
        core->lean = cam->targetOffset.x > 0 ? -0.2f : 0.2f;
      else
        core->lean = 0;
    }
    const float lookInput = controls == GameplayControls::Pc ? Input::GetAxisRaw("Mouse X")
                                                             : TouchControls::GetAxis("Touchpad").x;
    lookRotation = {lookInput * mouseSensitivity, 0, 0};
    core->aimRotationAux =
        NLerp(core->aimRotationAux, Quat::LookRotation(f + u * (recoil / 10)), dt * 15);
    // A melee stance leaves before the spine bone is written, so this step adds no bend to it.
    if (!core->equippedWeapon && melee) return;
    // Forward less a fifth of the camera's up, with recoil adding up again: a recoil of 1 cancels
    // the subtraction in x and z and raises y by a fifth of u.y.
    const Vec3 aim{f.x - u.x / 5 + u.x * recoil / 5, v + u.y * recoil / 5,
                   f.z - u.z / 5 + u.z * recoil / 5};
    // Read as x, y, z, w, the middle factor is a turn of about 53 degrees around y (twice the
    // arctangent of 0.5), with lean as its z part for the sideways tilt. The bone's starting
    // rotation is applied on the right, in the bone's own frame.
    const Quat spineTarget =
        Quat::LookRotation(aim) * Quat{0, 0.5f, core->lean, 1} * core->startSpineRot;
    core->aimRotationSpineAux = NLerp(core->aimRotationSpineAux, spineTarget, dt * 15);
  } else {
    core->lean = 0;
    const float y = HumanoidSwim::InWater(*core) ? targetOffsetYSwimming : targetOffsetYGrounded;
    // A 0.02 s step closes 0.12 of the gap. The clamp keeps a long step from overshooting the
    // target height.
    cam->targetOffset.y += (y - cam->targetOffset.y) * std::clamp(dt * 6, 0.0f, 1.0f);
    if (ik && head) ik->lookAtPosition = head->position() + f;
    if (spine) {
      // Follows the bone while not aiming, so that aiming starts from about the current pose and
      // does not jump from an old one.
      core->aimRotationSpineAux = NLerp(core->aimRotationSpineAux, spine->rotation(), dt * 20);
      Vec3 d;
      // Which axis of the spine bone points out of the chest depends on the rig, so the setting
      // picks it.
      switch (core->advancedSettings.spineFacingDirection) {
        case HumanoidCore::Direction::Forward:
          d = spine->forward();
          break;
        case HumanoidCore::Direction::Back:
          d = -spine->forward();
          break;
        case HumanoidCore::Direction::Up:
          d = spine->up();
          break;
        case HumanoidCore::Direction::Down:
          d = -spine->up();
          break;
        case HumanoidCore::Direction::Left:
          d = -spine->right();
          break;
        case HumanoidCore::Direction::Right:
          d = spine->right();
          break;
      }
      // The downward part is cut off: (0, -0.4, 0.9) becomes (0, 0, 0.9), so a bent spine does not
      // tip the aim rotation toward the ground.
      core->aimRotationAux =
          NLerp(core->aimRotationAux, Quat::LookRotation({d.x, std::clamp(d.y, 0.0f, 5.0f), d.z}),
                dt * 10);
    }
  }
  engine::Animator* a = core->playerAnimator.Get();
  // Written only while the animator is enabled; otherwise the bone is left as it is.
  if (spine && a && a->enabled()) spine->SetRotation(core->aimRotationSpineAux);
}

// True at the edge of cover: a ray from the body is blocked, while a second one, starting 0.75 m
// toward the camera's shoulder and angled further that way, is free. The view's pitch is left out
// of both directions. Without a camera or a transform to turn it returns false, and FixedUpdate
// then does not lean.
bool ThirdPersonControls::SomethingInFrontAim(float distance) {
  HumanoidCore* core = humanoidCore.Get();
  Camera::CameraCore* cam = cameraCore.Get();
  engine::Camera* eye = cam ? cam->cameraObject.Get() : nullptr;
  engine::Transform* turn = core ? Tf(core->transformToRotate) : nullptr;
  if (!eye || !turn) return false;
  const Vec3 o = turn->position() + turn->up() * 0.5f;
  Vec3 s = eye->transform().right() * 0.15f;
  // Makes s point away from the camera's shoulder, so that subtracting it moves the second ray
  // toward that shoulder.
  if (cam->targetOffset.x > 0) s = -s;
  const Vec3 f = eye->transform().forward();
  engine::PhysicsWorld& physics = engine::Physics(world());
  const engine::Transform& self = core->transform();
  return RayMeetsOther(physics, self, o, {f.x + s.x, s.y, f.z + s.z}, distance) &&
         !RayMeetsOther(physics, self, o - s * 5, {f.x - 5 * s.x, -5 * s.y, f.z - 5 * s.z},
                        distance);
}

void ThirdPersonControls::SwitchCameraSide() {
  Camera::CameraCore* cam = cameraCore.Get();
  // Relies on the last sweep made by HandleCameraTarget and refuses to move the camera into a
  // wall.
  if (!cam || oppositeSideCollision) return;
  cam->targetOffset.x = -cam->targetOffset.x;
  originalSide = cam->targetOffset.x;
}

}  // namespace Zerezevo_Zezezo::Player
