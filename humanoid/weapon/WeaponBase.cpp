// The gun's start-up, definition checks, poses and ejected parts.
#include "humanoid/weapon/WeaponBase.h"

#include <engine/log.h>
#include <engine/prefab.h>
#include <engine/random.h>
#include <engine/world.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "humanoid/player/HumanoidCore.h"
#include "humanoid/player/LayoutRefs.h"
#include "humanoid/weapon/WeaponTemplates.h"

namespace Zerezevo_Zezezo::Weapon {

using engine::Quat;
using engine::Vec3;

namespace {

constexpr float kMaxShellSpin = 7;  // rad/s

/// Spherical interpolation of two vectors: the direction turns, the length blends linearly.
Vec3 SlerpVector(const Vec3& a, const Vec3& b, float t) {
  // Callers pass a step time multiplied by a rate; clamping makes a long frame land on the target
  // instead of going past it.
  t = std::clamp(t, 0.0f, 1.0f);
  const float la = a.Length(), lb = b.Length();
  // A vector of nearly zero length has no direction to turn, so the blend is a straight line.
  if (la < 1e-6f || lb < 1e-6f) return engine::Lerp(a, b, t);
  const Vec3 na = a / la, nb = b / lb;
  const float cosom = std::clamp(engine::Dot(na, nb), -1.0f, 1.0f);
  const float length = la + (lb - la) * t;
  // For nearly parallel or opposite directions the sine used as a divisor below comes close to
  // zero.
  if (cosom > 0.9995f || cosom < -0.9995f) return engine::Lerp(na, nb, t).Normalized() * length;
  const float omega = std::acos(cosom), sinom = std::sin(omega);
  // Halfway from (1, 0, 0) to (0, 3, 0) the angle is 90 degrees and both weights are about 0.707.
  // With the blended length 2 the result is about (1.41, 1.41, 0).
  const Vec3 dir = na * (std::sin((1 - t) * omega) / sinom) + nb * (std::sin(t * omega) / sinom);
  return dir * length;
}

engine::GameObject* FindPart(engine::GameObject& under, const char* name) {
  // The plain lookup goes first, so its match wins over one of the same name found by the deep
  // search.
  engine::Transform* t = under.transform().Find(name);
  if (!t) t = under.transform().FindDeep(name);
  return t ? &t->gameObject() : nullptr;
}

}  // namespace

void WeaponBase::WarnOnce(uint32_t bit, const std::string& what) {
  // Each kind of warning needs its own bit; two kinds sharing one would silence each other.
  if (warned_ & bit) return;
  warned_ |= bit;
  engine::LogWarning("WeaponBase on '" + gameObject().name() + "': " + what);
}

void WeaponBase::Awake() {
  // Invoke finds methods by these names, so the string MagEjection passes must match the one
  // registered here.
  RegisterMethod("ShellEjection", &WeaponBase::ShellEjection);
  RegisterMethod("FullMagAppear", &WeaponBase::FullMagAppear);
}

// Repairs the settings in place and returns false if anything had to change. It also decides
// useDefaultProjectile_, so it must run again if the shooting mode or the projectile prefab
// changes.
bool WeaponBase::ValidateDefinition() {
  WeaponSettings& s = weaponSettings;
  const WeaponSettings fallback;
  const std::string who = "WeaponBase on '" + gameObject().name() + "': ";
  bool ok = true;
  auto fix = [&](bool bad, const std::string& what, auto& field, auto value) {
    if (!bad) return;
    engine::LogWarning(who + what + "; using " + std::to_string(value));
    field = value;
    ok = false;
  };
  // Negating the whole requirement also catches NaN, for which every comparison is false.
  fix(!(std::isfinite(s.fireRate) && s.fireRate > 0), "fireRate must be above 0 seconds",
      s.fireRate, fallback.fireRate);
  fix(s.maxInClipBullets <= 0, "maxInClipBullets must be above 0", s.maxInClipBullets,
      fallback.maxInClipBullets);
  fix(s.reloadBullets < 0, "reloadBullets must not be negative", s.reloadBullets, 0);
  fix(s.raysPerShot < 1, "raysPerShot must be at least 1", s.raysPerShot, 1);
  fix(s.damage < 0, "damage must not be negative", s.damage, 0);
  fix(!(std::isfinite(s.recoil) && s.recoil >= 0), "recoil must be 0 or more", s.recoil, 0.0f);
  fix(!(std::isfinite(s.reloadTime) && s.reloadTime >= 0), "reloadTime must be 0 or more",
      s.reloadTime, fallback.reloadTime);
  // An infinite range is the unlimited shot; only NaN and 0 or less are wrong.
  if (std::isnan(s.range) || s.range <= 0) {
    engine::LogWarning(who + "range must be above 0; using an unlimited range");
    // Unlike the other numbers, a bad range becomes unlimited rather than a default from the
    // settings.
    s.range = engine::kUnlimitedDistance;
    ok = false;
  }
  Effects& e = effects;
  fix(!(std::isfinite(e.shellEjectDelay) && e.shellEjectDelay >= 0),
      "shellEjectDelay must be 0 or more", e.shellEjectDelay, 0.1f);
  fix(!(std::isfinite(e.magEjectDelay) && e.magEjectDelay >= 0), "magEjectDelay must be 0 or more",
      e.magEjectDelay, 0.1f);
  fix(!(std::isfinite(e.fullMagAppearDelay) && e.fullMagAppearDelay >= 0),
      "fullMagAppearDelay must be 0 or more", e.fullMagAppearDelay, 0.5f);
  fix(e.shellCount < 0, "shellCount must not be negative", e.shellCount, 0);

  // Cleared first, so a definition that has since been corrected stops using the default
  // projectile.
  useDefaultProjectile_ = false;
  if (s.shootingMode == ShootingMode::Projectile) {
    if (s.projectile.empty()) {
      engine::LogWarning(who +
                         "projectile mode without a projectile prefab; firing the default "
                         "projectile");
      useDefaultProjectile_ = true;
      ok = false;
    } else if (!FindTemplate(s.projectile)) {
      engine::LogWarning(who + "projectile prefab '" + s.projectile +
                         "' is missing; firing the default projectile");
      // The configured path is left as it was; only this flag selects the default.
      useDefaultProjectile_ = true;
      ok = false;
    }
  } else if (s.shootingMode != ShootingMode::Raycast) {
    engine::LogWarning(who + "unknown shootingMode " +
                       std::to_string(static_cast<int>(s.shootingMode)) + "; using Raycast");
    s.shootingMode = ShootingMode::Raycast;
    ok = false;
  }
  return ok;
}

// Fills only what is still unset, so references assigned beforehand win over lookups by name. The
// animator has to be resolved before the parts, because its object is the first place they are
// searched for.
void WeaponBase::FindParts() {
  engine::GameObject& self = gameObject();
  if (!rb) rb = GetComponent<engine::Rigidbody>();
  if (!bc) bc = GetComponent<engine::BoxCollider>();
  if (!audioS) audioS = GetComponent<engine::AudioSource>();
  // Added when absent, so sounds have a source even on a gun that was set up without one.
  if (!audioS) audioS = self.AddComponent<engine::AudioSource>();

  if (!Gun_animator.animator && !Gun_animator.animatorName.empty())
    if (engine::GameObject* o =
            Player::FindBelow(self, Gun_animator.animatorName, "WeaponBase", "Gun_animator"))
      Gun_animator.animator = o->GetComponent<engine::Animator>();
  // Reached when no animator name was given or the named object gave none; any animator on or
  // below the gun will then do.
  if (!Gun_animator.animator)
    Gun_animator.animator = GetComponentInChildren<engine::Animator>(true);
  animator = Gun_animator.animator;
  // The model's parts hang under the animator's object; without one, under the gun itself.
  engine::GameObject& model = animator ? animator->gameObject() : self;
  auto part = [&](engine::Handle<engine::GameObject>& field, const char* name) {
    if (!field) field = FindPart(model, name);
    // The second search covers parts placed beside the animated model instead of under it.
    if (!field) field = FindPart(self, name);
  };
  part(mesh, "Mesh");
  part(barrel, "Barrel");
  part(leftHand, "LeftHand");
  part(rightHand, "RightHand");
  // Gun_animator holds its own copies of these handles, so they are copied only after the lookups
  // have finished.
  Gun_animator.mesh = mesh;
  Gun_animator.barrel = barrel;
  Gun_animator.leftHand = leftHand;
  Gun_animator.rightHand = rightHand;
  Gun_animator.bc = bc;

  Effects& e = effects;
  auto fx = [&](engine::Handle<WeaponEffect>& field, const std::string& name, const char* what) {
    if (field || name.empty()) return;
    // The named object must itself carry a WeaponEffect; otherwise the field stays unset.
    if (engine::GameObject* o = Player::FindBelow(self, name, "WeaponBase", what))
      field = o->GetComponent<WeaponEffect>();
  };
  fx(e.bulletTracerFX, e.names.bulletTracerFX, "bulletTracerFX");
  fx(e.muzzleFlashFX, e.names.muzzleFlashFX, "muzzleFlashFX");
  fx(e.muzzleSmokeFX, e.names.muzzleSmokeFX, "muzzleSmokeFX");
  auto obj = [&](engine::Handle<engine::GameObject>& field, const std::string& name,
                 const char* what) {
    if (!field && !name.empty()) field = Player::FindBelow(self, name, "WeaponBase", what);
  };
  obj(e.emptyShellPosRot, e.names.emptyShellPosRot, "emptyShellPosRot");
  obj(e.currentMag, e.names.currentMag, "currentMag");
  obj(e.fullMag, e.names.fullMag, "fullMag");

  AudioSettings& a = audioSettings;
  auto clip = [](std::shared_ptr<const engine::AudioClip>& field, const std::string& path) {
    // An empty path leaves the clip null, which PlayOnce treats as silence.
    if (!field && !path.empty()) field = engine::AudioClip::Load(path);
  };
  clip(a.pickUpAudio, a.paths.pickUpAudio);
  clip(a.shotAudio, a.paths.shotAudio);
  clip(a.noAmmoAudio, a.paths.noAmmoAudio);
  clip(a.reloadAudio, a.paths.reloadAudio);
  clip(a.aimAudio, a.paths.aimAudio);
  clip(a.switchAudio, a.paths.switchAudio);
}

// The order matters. Validation comes before the magazine is filled, so currentAmmo starts from a
// corrected clip size, and the grips must be found before their rest poses can be stored.
void WeaponBase::Start() {
  if (!humanoidCore)
    if (engine::GameObject* p = gameObject().transform().parent()
                                    ? &gameObject().transform().parent()->gameObject()
                                    : nullptr)
      humanoidCore = p->GetComponentInParent<Player::HumanoidCore>();
  ValidateDefinition();
  FindParts();
  if (positionSettings.useLeftHand == UseLeftHand::Yes) usingLeftHand = true;
  weaponSettings.currentAmmo = weaponSettings.maxInClipBullets;
  const engine::Handle<engine::GameObject>* grips[2] = {&leftHand, &rightHand};
  for (size_t i = 0; i < 2; ++i)
    if (engine::GameObject* g = grips[i]->Get()) {
      // RestoreHands returns to these poses and uses the same order: left is index 0, right is
      // index 1.
      startPos[i] = g->transform().localPosition();
      startRot[i] = g->transform().localRotation();
    }
}

// Recoil settles for every gun, in hand or not, since that happens before the early return. With
// one ray a recoil of 1 drops to 0.98 after one step and to about 0.36 after fifty. With more rays
// it eases toward 0.025 instead of zero.
void WeaponBase::FixedUpdate() {
  if (weaponSettings.raysPerShot > 1)
    currentRecoil += (0.025f - currentRecoil) * 0.03f;  // a shotgun keeps a base spread
  else
    currentRecoil += (0 - currentRecoil) * 0.02f;

  Player::HumanoidCore* core = humanoidCore.Get();
  // Guns other than the current one stop here and keep their last isColliding and usingLeftHand
  // values.
  if (!core || core->currentWeapon.Get() != this) return;
  // Under the No setting the left hand is still used, but only while aiming.
  if (positionSettings.useLeftHand == UseLeftHand::No) usingLeftHand = core->isAiming;
  engine::BoxCollider* box = bc.Get();
  if (!box) {
    isColliding = false;
    return;
  }
  const engine::Transform& t = transform();
  // The box length in world units sets the reach of the wall test. A length of 0.5 m checks from 1
  // m behind the gun's position to 0.5 m ahead, so a wall the gun has already been pushed through
  // still counts.
  const float a = box->size().z * t.lossyScale().z;
  const Vec3 f = t.forward();
  isColliding = engine::Physics(world()).Linecast(t.position() - f * (2 * a), t.position() + f * a,
                                                  nullptr, 1u << engine::layers::Default);
}

void WeaponBase::Update() {
  PositionSettings& p = positionSettings;
  // updatePreset is a one-time request, cleared below. Until it is set again, poses given through
  // SetDefaultPositioning are left alone.
  if (!p.updatePreset) return;
  switch (p.positioningPreset) {
    case PositioningPresets::PistolPreset:
      p.currentPositioning = PistolPositioning;
      break;
    case PositioningPresets::RiflePreset:
      p.currentPositioning = RiflePositioning;
      break;
    case PositioningPresets::RpgPreset:
      p.currentPositioning = RpgPositioning;
      break;
    // Custom keeps whatever is in currentPositioning, yet still uses up the request.
    case PositioningPresets::Custom:
      break;
  }
  p.updatePreset = false;
  engine::LogInfo("Preset Updated");
}

void WeaponBase::OnDisable() {
  // Its routines stop with it; a flag left set would lock the gun for good.
  shootProgress = false;
  reloadProgress = false;
  shotRoutine_ = reloadRoutine_ = 0;
}

// Only the mesh object is switched, so the gun itself stays active. Hiding also snaps the gun to
// its inventory pose, and the next draw starts from there.
void WeaponBase::ToggleRenderer(bool value) {
  if (engine::GameObject* m = mesh.Get()) m->SetActive(value);
  if (value)
    PlayOnce(audioSettings.switchAudio);
  else
    SetAwayPosition();
}

// Picks a target pose in the parent's space and eases toward it, so it has to be called
// repeatedly. The inventory pose comes before aiming and reloading: until halfSwitchingWeapons is
// set, neither has an effect. The reference argument is ignored.
void WeaponBase::MoveTo(engine::Transform* /*reference*/) {
  Player::HumanoidCore* core = humanoidCore.Get();
  if (!core) return;
  const CurrentPositioning& cp = positionSettings.currentPositioning;
  Vec3 pos;
  Quat rot;
  if (!core->halfSwitchingWeapons) {
    pos = inventoryPos;
    rot = inventoryRot;
  } else if (core->isAiming || reloadProgress) {
    // Reloading turns the left hand on even for guns that otherwise use it only while aiming.
    if (reloadProgress) usingLeftHand = true;
    pos = cp.aimingPosition;
    rot = cp.aimingRotation;
  } else {
    pos = cp.defaultPosition;
    rot = cp.defaultRotation;
    // In the air the relaxed pose moves up 0.3 and forward 0.1; the aiming pose is not shifted.
    if (!core->grounded) pos += Vec3{0, 0.3f, 0.1f};
  }
  // Added to whichever pose was chosen, the inventory pose included, whereas SetAwayPosition
  // places the gun without it.
  pos.z += core->advancedSettings.bellyOffset;
  const float dt = core->DeltaTime();
  engine::Transform& t = transform();
  // At a step of 0.02 s the position covers 12 percent of the remaining way and the rotation 16
  // percent. The position swings around the parent's origin instead of cutting straight across.
  t.SetLocalPosition(SlerpVector(t.localPosition(), pos, dt * 6));
  t.SetLocalRotation(Quat::Slerp(t.localRotation(), rot.Normalized(), dt * 8));
}

void WeaponBase::AimAudio() {
  PlayOnce(audioSettings.aimAudio);
}

void WeaponBase::SetAwayPosition() {
  // Placed at once, without the easing MoveTo applies.
  transform().SetLocalPosition(inventoryPos);
  transform().SetLocalRotation(inventoryRot.Normalized());
}

void WeaponBase::RemoveFromInventory() {
  if (!rb) rb = GetComponent<engine::Rigidbody>();
  // The gun leaves with a rigid body in any case, because one is added if none is found.
  if (!rb) rb = gameObject().AddComponent<engine::Rigidbody>();
  if (engine::BoxCollider* box = bc.Get()) box->SetEnabled(true);
}

void WeaponBase::SetDefaultPositioning(const Vec3& defaultPos, const Quat& defaultRot,
                                       const Vec3& aimPos, const Quat& aimRot) {
  positionSettings.currentPositioning = {defaultPos, defaultRot, aimPos, aimRot};
}

void WeaponBase::RestoreHands() {
  const engine::Handle<engine::GameObject>* grips[2] = {&leftHand, &rightHand};
  for (size_t i = 0; i < 2; ++i)
    if (engine::GameObject* g = grips[i]->Get()) {
      // Relies on Start having stored the rest poses; before that the arrays hold no recorded
      // pose.
      g->transform().SetLocalPosition(startPos[i]);
      g->transform().SetLocalRotation(startRot[i]);
    }
}

void WeaponBase::PlayOnce(const std::shared_ptr<const engine::AudioClip>& clip) {
  // A missing source or clip simply means no sound, so callers need no checks of their own.
  if (engine::AudioSource* s = audioS.Get(); s && clip) s->PlayOneShot(clip);
}

// ---------------------------------------------------------------- ejected parts

void WeaponBase::ShellEjection() {
  const Effects& e = effects;
  if (!e.useShellEjection) return;
  // Looked up once before the loop, so a missing prefab gives one warning and not one per shell.
  const engine::json::Json* shell = FindTemplate(e.emptyShell);
  if (!shell) {
    WarnOnce(1u << 1, "shell prefab '" + e.emptyShell + "' is missing; no shells ejected");
    return;
  }
  engine::Transform* at = Player::Tf(e.emptyShellPosRot);
  // Without a marker for the ejection port, shells appear at the gun's own position and rotation.
  if (!at) at = &transform();
  Player::HumanoidCore* core = humanoidCore.Get();
  engine::Rigidbody* ownerBody = core ? core->rb.Get() : nullptr;
  for (int i = 0; i < e.shellCount; ++i) {
    engine::GameObject* o = engine::Instantiate(world(), *shell, at->position(), at->rotation());
    if (!o) continue;
    engine::Rigidbody* body = o->GetComponent<engine::Rigidbody>();
    if (!body) continue;
    // Starting with the owner's velocity keeps shells from trailing behind a running shooter.
    body->SetVelocity(ownerBody ? ownerBody->velocity() : Vec3{});
    // The force acts along the shell's own axes, so the rotation it was spawned with decides which
    // way it flies.
    body->AddRelativeForce(e.shellEjectPosition);
    Vec3 spin{static_cast<float>(engine::Random::Range(-100, 100)),
              static_cast<float>(engine::Random::Range(-100, 100)),
              static_cast<float>(engine::Random::Range(200, 500))};
    // The solver does not cap spin; hundreds of radians a second would make a tiny box tunnel
    // and jitter, so the kick keeps its direction and tumbles at a few turns a second.
    if (spin.Length() > kMaxShellSpin) spin = spin.Normalized() * kMaxShellSpin;
    // VelocityChange ignores mass and inertia, so the limited value is the added spin in radians
    // per second.
    body->AddRelativeTorque(spin, engine::ForceMode::VelocityChange);
  }
}

// Swaps the magazine on the gun for a loose copy: the fitted one is hidden, the copy is spawned at
// its pose, and the fitted one returns after a delay.
void WeaponBase::MagEjection() {
  const Effects& e = effects;
  if (!e.useMagEjection) return;
  engine::GameObject* mag = e.currentMag.Get();
  if (!mag) {
    WarnOnce(1u << 2, "magazine ejection without a currentMag; nothing ejected");
    return;
  }
  mag->SetActive(false);
  if (const engine::json::Json* dropped = FindTemplate(e.emptyMag)) {
    engine::Transform& t = mag->transform();
    if (engine::GameObject* o = engine::Instantiate(world(), *dropped, t.position(), t.rotation()))
      if (engine::Rigidbody* body = o->GetComponent<engine::Rigidbody>()) {
        Player::HumanoidCore* core = humanoidCore.Get();
        engine::Rigidbody* ownerBody = core ? core->rb.Get() : nullptr;
        // The copy falls with the owner's motion, or from rest when the gun has no owner body.
        body->SetVelocity(ownerBody ? ownerBody->velocity() : Vec3{});
      }
  } else {
    WarnOnce(1u << 3, "magazine prefab '" + e.emptyMag + "' is missing; none dropped");
  }
  // Scheduled even when no copy could be dropped, because the fitted magazine is already hidden
  // and has to come back.
  Invoke("FullMagAppear", e.fullMagAppearDelay);
}

void WeaponBase::FullMagAppear() {
  // The handle is read again since the magazine may have been destroyed during the delay.
  if (engine::GameObject* mag = effects.currentMag.Get()) mag->SetActive(true);
}

}  // namespace Zerezevo_Zezezo::Weapon
