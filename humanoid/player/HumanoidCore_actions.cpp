// The core's weapon, aim, combo and ragdoll operations. A drawn weapon is only ever a weapon the
// inventory holds: every path that uses one checks it is there.
#include <engine/log.h>
#include <engine/world.h>

#include <string>

#include "humanoid/player/HumanoidCore.h"

namespace Zerezevo_Zezezo::Player {

using engine::Vec3;
using RagdollState = HumanoidRagdoll::RagdollState;

// Looks the slot up afresh on each call, so the result can differ from currentWeapon, which the
// operations here change only when a weapon is drawn or a switch reaches its halfway point.
Weapon::WeaponBase* HumanoidCore::GetCurrentWeapon() const {
  HumanoidInventory* inv = humanoidInventory.Get();
  if (!inv || inv->WeaponCount() == 0) return nullptr;
  return inv->WeaponAt(currentWeaponID);
}

// With a weapon drawn this fires it and never reaches the melee part, even if the weapon handle
// has gone null. Unarmed, each call advances the combo by one hit.
void HumanoidCore::UseWeapon() {
  if (isClimbing || switchingWeapons || isSwimming || humanoidStatus == Status::Dead) return;
  if (equippedWeapon) {
    if (Weapon::WeaponBase* w = currentWeapon.Get()) {
      w->Shoot();
      OnWeaponShoot.Invoke();
    }
    return;
  }
  engine::Animator* a = playerAnimator.Get();
  if (!a || !playerFeatures.canMeleeAttack) return;
  bool attack = a->GetBool(CanAttackHash);
  bool combo = a->GetBool(CanAttackComboHash);
  bool finish = a->GetBool(CanAttackComboFinishHash);
  // The animator's own flags are the combo counter. With none set the first press picks
  // CanAttackHash, the second CanAttackComboHash, the third CanAttackComboFinishHash, and a fourth
  // gives 0.
  int next = !attack             ? CanAttackHash
             : !combo && !finish ? CanAttackComboHash
             : combo && !finish  ? CanAttackComboFinishHash
                                 : 0;
  if (next == 0) return;  // the three-hit combo is full until the animation clears it
  isAttacking = true;
  a->SetBool(next, true);
}

void HumanoidCore::EquipWeaponToggle() {
  Weapon::WeaponBase* w = GetCurrentWeapon();
  if (!equippedWeapon && !w) return;  // nothing to draw
  equippedWeapon = !equippedWeapon;
  if (w) {
    if (equippedWeapon) {
      currentWeapon = w;
      leftHandInWeapon = w->leftHand;
      rightHandInWeapon = w->rightHand;
    }
    // Goes through currentWeapon rather than w, so holstering hides the weapon that was actually
    // drawn even if the slot now holds another.
    if (Weapon::WeaponBase* shown = currentWeapon.Get()) shown->ToggleRenderer(equippedWeapon);
  }
  if (!equippedWeapon) leftHandInWeapon = rightHandInWeapon = nullptr;
  OnWeaponSwitch.Invoke();
}

void HumanoidCore::ReloadWeapon() {
  if (!equippedWeapon || switchingWeapons) return;
  if (Weapon::WeaponBase* w = currentWeapon.Get()) {
    w->Reload();
    // Reloading raises the same event as a shot, and the event carries no arguments, so listeners
    // cannot tell the two apart from it.
    OnWeaponShoot.Invoke();
  }
}

void HumanoidCore::SwitchWeapon(int numberPressed) {
  HumanoidInventory* inv = humanoidInventory.Get();
  int count = inv ? inv->WeaponCount() : 0;
  if (numberPressed < 0) {
    engine::LogWarning("HumanoidCore on '" + gameObject().name() + "': weapon slot " +
                       std::to_string(numberPressed) + " does not exist; ignored");
    return;
  }
  // Without an inventory count is 0, so every slot number is turned away here.
  if (isSwimming || numberPressed >= count) return;
  if (Weapon::WeaponBase* w = currentWeapon.Get(); w && w->isReloading()) return;
  if (numberPressed != currentWeaponID && !switchingWeapons)
    switchRoutine_ = StartCoroutine(SwitchWeaponRoutine(numberPressed));
  // Choosing a slot while holstered also draws. The routine changes currentWeaponID only after its
  // first wait, so the old slot's weapon appears first and is swapped halfway through.
  if (!equippedWeapon) EquipWeaponToggle();
}

// With switchWeaponTime at 0.5 the swap happens after 0.25 s and the switch ends at 0.75 s. Until
// then switchingWeapons blocks firing, reloading and a second switch. halfSwitchingWeapons stays
// true afterwards, until the next switch resets it.
engine::Routine HumanoidCore::SwitchWeaponRoutine(int n) {
  switchingWeapons = true;
  halfSwitchingWeapons = false;
  co_await engine::WaitForSeconds{advancedSettings.switchWeaponTime * 0.5f};
  halfSwitchingWeapons = true;
  if (Weapon::WeaponBase* old = currentWeapon.Get()) old->ToggleRenderer(false);
  currentWeaponID = n;
  currentWeapon = GetCurrentWeapon();
  OnWeaponSwitch.Invoke();
  // Tested after the wait because the weapon may have been drawn or holstered in the meantime; a
  // holstered one changes slot without being shown.
  if (equippedWeapon) {
    if (Weapon::WeaponBase* w = currentWeapon.Get()) {
      w->ToggleRenderer(true);
      leftHandInWeapon = w->leftHand;
      rightHandInWeapon = w->rightHand;
    } else {
      // The slot emptied while switching: holster rather than hold nothing.
      equippedWeapon = false;
      leftHandInWeapon = rightHandInWeapon = nullptr;
    }
  }
  co_await engine::WaitForSeconds{advancedSettings.switchWeaponTime};
  switchingWeapons = false;
}

// The guards apply to lowering the aim as well as raising it. Climbing, swimming and ragdolling
// therefore clear isAiming directly instead of calling this.
void HumanoidCore::SetAim(bool newAim) {
  if (newAim == isAiming || isClimbing || !grounded || isSwimming ||
      ragdollState() != RagdollState::Animated)
    return;
  isAiming = newAim;
  if (equippedWeapon)
    if (Weapon::WeaponBase* w = currentWeapon.Get()) w->AimAudio();
}

void HumanoidCore::ToggleAim() {
  Weapon::WeaponBase* w = equippedWeapon ? currentWeapon.Get() : nullptr;
  // During a reload or a shot the toggle can only raise or keep the aim, never drop it.
  if (w && (w->isReloading() || w->isShooting()))
    SetAim(true);
  else
    SetAim(!isAiming);
}

void HumanoidCore::Aim() {
  if (!equippedWeapon || humanoidStatus == Status::Dead) return;
  Weapon::WeaponBase* w = currentWeapon.Get();
  if (!w) return;
  engine::Transform* helper = Tf(aimHelper);
  w->MoveTo(helper);
  if (helper) helper->SetRotation(aimRotationAux);
}

void HumanoidCore::ToggleRagdoll() {
  if (boneRb.empty()) return;
  engine::Rigidbody* root = boneRb[0].Get();
  // A root bone moving faster than 1 unit per second blocks the toggle in both directions, so a
  // tumbling body cannot stand up yet. Swimming lifts this limit.
  if (root && root->velocity().Length() > 1.0f && !isSwimming) return;
  HumanoidRagdoll* ragdoll = humanoidRagdoll.Get();
  if (!ragdoll) {
    engine::LogWarning("HumanoidCore on '" + gameObject().name() +
                       "': ragdoll bones without a HumanoidRagdoll; ragdoll toggle ignored");
    return;
  }
  engine::Rigidbody* body = rb.Get();
  engine::CapsuleCollider* capsule = capsuleCollider.Get();
  engine::Animator* anim = playerAnimator.Get();
  // Read once before the loop, so every bone goes the same way whatever SetRagdolled does to the
  // state during the first pass.
  const bool ragdolled = ragdoll->state != RagdollState::Animated;
  for (size_t i = 0; i < boneRb.size(); ++i) {
    engine::Rigidbody* bone = boneRb[i].Get();
    if (ragdolled) {
      if (capsule) capsule->SetEnabled(true);
      ragdoll->SetRagdolled(false);
      if (bone) {
        bone->SetVelocity({});
        bone->SetIsKinematic(true);
      }
      if (root) root->transform().SetParent(Tf(hipsParent));
    } else {
      // The toggle clears equippedWeapon, so later passes of the loop skip it and the weapon is
      // not drawn again.
      if (equippedWeapon) EquipWeaponToggle();
      ragdoll->SetRagdolled(true);
      isAiming = false;
      if (TransformPathMaker* path = pathMaker.Get()) path->Reset();
      if (body) body->SetUseGravity(true);
      if (bone) {
        bone->SetIsKinematic(false);
        bone->SetVelocity(body ? body->velocity() * 1.5f : Vec3{});
      }
      if (anim) {
        anim->SetFloat(MoveHash, 0);
        // An enabled animator would keep posing the bones that physics now has to move.
        anim->SetEnabled(false);
      }
      if (body) {
        body->SetVelocity({});
        body->SetIsKinematic(true);
      }
      if (capsule) capsule->SetEnabled(false);
      // Detached so that the hips fall freely instead of following the character's transform;
      // getting up puts them back under hipsParent.
      if (root) root->transform().SetParent(nullptr);
    }
  }
}

void HumanoidCore::SetStand() {
  if (humanoidStatus == Status::Dead || ragdollState() == RagdollState::Animated) return;
  engine::GameObject* b = body();
  if (!b) return;
  engine::Transform& t = b->transform();
  engine::RaycastHit hit;
  // Starts one unit above the body and reaches about two below it, so the character gets up only
  // with ground close beneath. ToggleRagdoll may still refuse if the root bone is moving fast.
  if (engine::Physics(world()).SphereCast(t.position() + t.up(), 0.2f, -t.up(), hit, 3.0f))
    ToggleRagdoll();
}

}  // namespace Zerezevo_Zezezo::Player
