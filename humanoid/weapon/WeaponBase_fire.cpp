// The gun's shots, reloads and hits.
#include <engine/log.h>
#include <engine/prefab.h>
#include <engine/random.h>
#include <engine/render/effects.h>
#include <engine/world.h>

#include <algorithm>
#include <string>

#include "humanoid/camera/CameraCore.h"
#include "humanoid/core/CombatInterfaces.h"
#include "humanoid/player/HumanoidCore.h"
#include "humanoid/weapon/ProjectileBase.h"
#include "humanoid/weapon/WeaponBase.h"
#include "humanoid/weapon/WeaponTemplates.h"

namespace Zerezevo_Zezezo::Weapon {

using engine::Quat;
using engine::Vec3;
using Player::HumanoidCore;

namespace {

// Trigger volumes (detection zones, pickups) do not stop bullets.
constexpr auto kShotTriggers = engine::QueryTriggerInteraction::Ignore;
constexpr uint32_t kShotLayers = engine::kDefaultRaycastLayers;
constexpr float kNotAimingGrace = 0.25f;  // seconds a shot waits for the aim to come up

// Falls back to the main camera when there is no camera rig or its camera handle is empty, so a
// null result means neither source has one; AimRay then aims along the barrel.
engine::Camera* AimCamera() {
  if (Camera::CameraCore* rig = Camera::CameraCore::Instance())
    if (engine::Camera* c = rig->cameraObject.Get()) return c;
  return engine::Camera::main();
}

// HandleHit looks for a victim only when the struck object itself carries one of these tags.
// Anything else goes straight to the particles and decal.
bool Hittable(const engine::GameObject& o) {
  return o.CompareTag("Npc") || o.CompareTag("Enemy") || o.CompareTag("Player") ||
         o.CompareTag("PunchCollider");
}

constexpr float kTracerReach = 60;  // metres a missing shot's tracer flies

// The character a hit lands on: the first object named "Npc" above the hit with a core.
engine::GameObject* StruckCharacter(const engine::RaycastHit& hit) {
  // The walk starts at the struck object itself. An "Npc" object without a core is passed over and
  // the climb goes on, whereas HandleHit stops at the first core-less one.
  for (engine::Transform* t = hit.transform(); t; t = t->parent())
    if (t->gameObject().name() == "Npc" && t->gameObject().GetComponent<HumanoidCore>())
      return &t->gameObject();
  return nullptr;
}

// Sparks off hard things, dust off the ground, a splash off water, blood off a character.
void ImpactParticles(engine::World& world, const engine::RaycastHit& hit) {
  // The object is used unchecked, so callers must first make sure the hit has one, as ShotVisuals
  // does. The character test comes before the layers, so a character on the ground or water layer
  // still bleeds.
  const engine::GameObject* o = hit.gameObject();
  // A normal shorter than about 1e-6 has no usable direction, so straight up stands in for it.
  const Vec3 normal = hit.normal.SqrLength() > 1e-12f ? hit.normal.Normalized() : Vec3::Up();
  if (StruckCharacter(hit)) {
    engine::SpawnParticleBurst(world, "Blood", hit.point, normal);
  } else if (o->layer() == engine::layers::Water) {
    engine::SpawnParticleBurst(world, "Splash", hit.point, Vec3::Up());
  } else if (o->layer() == engine::layers::Ground) {
    engine::SpawnParticleBurst(world, "Dust", hit.point, normal);
  } else {
    engine::SpawnParticleBurst(world, "Sparks", hit.point, normal);
    engine::SpawnParticleBurst(world, "Dust", hit.point, normal, 3);
  }
}

// Used when no projectile prefab can be spawned. Its layer keeps shot rays from stopping at it,
// and with gravity off it does not drop on its way.
engine::GameObject* BuildDefaultProjectile(engine::World& world, const Vec3& at, const Quat& rot) {
  engine::GameObject* o = world.CreateObject("Projectile");
  o->SetLayer(engine::layers::IgnoreRaycast);
  o->transform().SetPositionAndRotation(at, rot);
  auto* body = o->AddComponent<engine::Rigidbody>();
  body->SetUseGravity(false);
  o->AddComponent<engine::SphereCollider>()->SetRadius(0.1f);
  o->AddComponent<ProjectileBase>();
  return o;
}

}  // namespace

Vec3 WeaponBase::BarrelPosition() const {
  engine::GameObject* b = barrel.Get();
  return b ? b->transform().position() : transform().position();
}

Quat WeaponBase::BarrelRotation() const {
  engine::GameObject* b = barrel.Get();
  return b ? b->transform().rotation() : transform().rotation();
}

void WeaponBase::SetHolder(engine::Component* holder) {
  // Null passes this test and clears the holder. A component of the wrong kind is refused, and the
  // previous holder stays in place.
  if (holder && !dynamic_cast<IGunHolder*>(holder)) {
    WarnOnce(1u << 7, "holder '" + holder->gameObject().name() +
                          "' cannot hold a gun (no IGunHolder); ignored");
    return;
  }
  holder_ = holder;
}

IGunHolder* WeaponBase::Holder() const {
  engine::Component* c = holder_.Get();
  // A disabled holder counts as none, so a gun without a core stops firing while its holder is
  // switched off.
  return c && c->enabled() ? dynamic_cast<IGunHolder*>(c) : nullptr;
}

void WeaponBase::Shoot() {
  if (!humanoidCore && !Holder()) {
    WarnOnce(1u << 4, "Shoot without an owner; ignored");
    return;
  }
  const int ammo = weaponSettings.currentAmmo;
  // Both flags hold off a new shot: shootProgress stays set through the aim wait and the fire-rate
  // pause, reloadProgress until the clip is refilled.
  if (shootProgress || reloadProgress) return;
  if (ammo > 0) {
    shotRoutine_ = StartCoroutine(ShotRoutine());
  } else if (ammo == 0) {
    engine::AudioSource* s = audioS.Get();
    // The empty click waits until the source is silent, so repeated calls on an empty clip do not
    // pile up sounds. Reload is still tried each time and refuses by itself when the reserve is
    // empty.
    if (!(s && (s->isPlaying() || s->PlayingOneShots() > 0))) PlayOnce(audioSettings.noAmmoAudio);
    Reload();
  }
}

engine::Routine WeaponBase::ShotRoutine() {
  shootProgress = true;
  auto aiming = [this] {
    HumanoidCore* core = humanoidCore.Get();
    // A holder has no aiming state here, so its mere presence counts as aiming and its shots skip
    // the grace wait.
    return core ? core->isAiming : Holder() != nullptr;
  };
  if (!aiming()) {
    co_await engine::WaitForSeconds{kNotAimingGrace};
    // The aim is tested again after the wait. If it is still down the shot is dropped before any
    // effect, sound or ammunition is spent.
    if (!aiming()) {
      shootProgress = false;
      co_return;
    }
  }
  if (engine::Animator* a = animator.Get()) {
    a->Rebind();
    a->Play("Shoot");
  }
  if (effects.useMuzzleEffects)
    for (auto* fx : {&effects.muzzleFlashFX, &effects.muzzleSmokeFX, &effects.bulletTracerFX})
      if (WeaponEffect* e = fx->Get()) e->Play();
  const float recoil = weaponSettings.recoil;
  if (HumanoidCore* core = humanoidCore.Get())
    core->recoil = engine::Random::Range(recoil, 2 * recoil);
  if (effects.ejectShellType == EjectShellType::EjectShellDirectly)
    Invoke("ShellEjection", effects.shellEjectDelay);
  PlayOnce(audioSettings.shotAudio);
  // One bullet goes per shot, whatever raysPerShot is, and before the rays or projectile are sent.
  weaponSettings.currentAmmo -= 1;
  ++shotsFired_;
  if (weaponSettings.shootingMode == ShootingMode::Projectile)
    ProjectileShoot();
  else
    RaycastShoot();
  // Spread grows after the shot, so this shot used the old value. The test precedes the addition,
  // so the sum can pass the limit: with recoil 0.05 it goes 0.02, 0.04, 0.06 and then stays.
  if (currentRecoil < recoil) currentRecoil += 0.02f;
  // shootProgress is still true during this pause, and that is what enforces the fire rate: at 0.3
  // seconds, Shoot gets through about three times a second at most.
  co_await engine::WaitForSeconds{weaponSettings.fireRate};
  shootProgress = false;
  shotRoutine_ = 0;
  RestoreHands();
}

void WeaponBase::Reload() {
  const WeaponSettings& s = weaponSettings;
  if (s.currentAmmo >= s.maxInClipBullets || s.reloadBullets <= 0 || reloadProgress) return;
  // A shot still waiting for the aim would otherwise spend a bullet in the middle of the reload.
  if (shotRoutine_) StopCoroutine(shotRoutine_);
  shotRoutine_ = 0;
  reloadRoutine_ = StartCoroutine(ReloadRoutine());
}

engine::Routine WeaponBase::ReloadRoutine() {
  const int toRefill = weaponSettings.maxInClipBullets - weaponSettings.currentAmmo;
  // Reload may have stopped a shot routine before it could clear this flag. Left set, it would
  // block Shoot after the reload.
  shootProgress = false;
  reloadProgress = true;
  if (engine::Animator* a = animator.Get()) a->Play("Reload");
  PlayOnce(audioSettings.reloadAudio);
  if (effects.ejectShellType == EjectShellType::EjectShellWhenReload)
    StartCoroutine(DelayedShellEjection());
  // The ejection delays run beside the reload wait and do not lengthen it.
  StartCoroutine(DelayedMagEjection());
  co_await engine::WaitForSeconds{weaponSettings.reloadTime};
  WeaponSettings& s = weaponSettings;
  // Bullets move only after the wait, so a reload stopped earlier changes neither count. With 5 of
  // 12 in the clip, toRefill is 7: a reserve of 36 gives 12 and 29, a reserve of 3 gives 8 and 0.
  const int n = std::min(s.reloadBullets, toRefill);
  s.reloadBullets -= n;
  s.currentAmmo += n;
  reloadProgress = false;
  reloadRoutine_ = 0;
  RestoreHands();
}

engine::Routine WeaponBase::DelayedShellEjection() {
  co_await engine::WaitForSeconds{effects.shellEjectDelay};
  ShellEjection();
}

engine::Routine WeaponBase::DelayedMagEjection() {
  co_await engine::WaitForSeconds{effects.magEjectDelay};
  MagEjection();
}

engine::Ray WeaponBase::AimRay(const Vec3& spread, bool& fromCamera) {
  fromCamera = false;
  HumanoidCore* core = humanoidCore.Get();
  if (core && core->humanoidType == HumanoidCore::Type::Player) {
    if (engine::Camera* cam = AimCamera()) {
      fromCamera = true;
      const engine::Transform& t = cam->transform();
      // Spread is added to a unit vector, so its length sets the cone: 0.02 turns the ray by at
      // most about 1.1 degrees.
      return {t.position(), (t.forward() + spread).Normalized()};
    }
    WarnOnce(1u << 5, "the player's gun finds no camera; aiming along the barrel");
  }
  const Vec3 origin = BarrelPosition();
  if (core && core->humanoidType == HumanoidCore::Type::Npc)
    if (Npc::INpcTargeting* hunter = Npc::FindNpcTargeting(core->gameObject()))
      if (engine::GameObject* target = hunter->GetTarget()) {
        // The spread is added to the unit direction, so it is the same angle at any distance.
        const Vec3 toTarget = (target->transform().position() - origin).Normalized();
        // A target exactly at the barrel gives no direction; the ray then falls through to the
        // barrel's own forward at the end.
        if (toTarget.SqrLength() > 0) return {origin, (toTarget + spread).Normalized()};
      }
  if (!core)
    if (IGunHolder* holder = Holder()) {
      Vec3 at;
      // The holder is asked only when there is no core. If it has no aim point, the barrel's
      // direction is used.
      if (holder->AimPoint(at)) {
        const Vec3 toTarget = (at - origin).Normalized();
        if (toTarget.SqrLength() > 0) return {origin, (toTarget + spread).Normalized()};
      }
    }
  return {origin, (BarrelRotation() * Vec3::Forward() + spread).Normalized()};
}

void WeaponBase::WarnIfNoBarrel() {
  if (!barrel) WarnOnce(1u << 0, "no \"Barrel\" below the gun; shots leave from the gun itself");
}

void WeaponBase::RaycastShoot() {
  WarnIfNoBarrel();
  engine::PhysicsWorld& physics = engine::Physics(world());
  const float range = weaponSettings.range;
  for (int i = 0; i < weaponSettings.raysPerShot; ++i) {
    // Later rays scatter wider, while the first two share the base spread. Five rays at a
    // currentRecoil of 0.02 get radii 0.02, 0.02, 0.04, 0.06 and 0.08.
    const float scale = static_cast<float>(i == 0 ? 1 : i);
    const Vec3 spread = engine::Random::InsideUnitSphere() * (currentRecoil * scale);
    bool fromCamera = false;
    const engine::Ray aim = AimRay(spread, fromCamera);
    engine::RaycastHit hit;
    // Each ray draws its tracer from the barrel to where it ends.
    const bool tracer = effects.useMuzzleEffects && effects.bulletTracerFX;
    // On a miss the tracer end is capped, since an unlimited range gives no usable end point:
    // range 25 draws 25 metres, range 200 draws 60.
    if (!physics.Raycast(aim.origin, aim.direction, hit, range, kShotLayers, kShotTriggers)) {
      if (tracer)
        engine::SpawnTracer(world(), BarrelPosition(),
                            aim.origin + aim.direction * std::min(range, kTracerReach));
      continue;
    }
    // Without the camera the ray already started at the barrel, so its first hit is final and
    // needs no second cast.
    if (!fromCamera) {
      if (tracer) engine::SpawnTracer(world(), BarrelPosition(), hit.point);
      HandleHit(hit);
      continue;
    }
    // The bullet leaves the barrel: a wall between it and the aimed point takes the shot.
    const Vec3 from = BarrelPosition();
    engine::RaycastHit fromBarrel;
    // This cast uses the full range, not the distance to the aimed point, so it can land beyond
    // that point. If it lands on nothing, the tracer still ends at the aimed point but no hit is
    // handled.
    const bool landed =
        physics.Raycast(from, hit.point - from, fromBarrel, range, kShotLayers, kShotTriggers);
    if (tracer) engine::SpawnTracer(world(), from, landed ? fromBarrel.point : hit.point);
    if (landed) HandleHit(fromBarrel);
  }
}

ProjectileBase* WeaponBase::SpawnProjectile() {
  const Vec3 at = BarrelPosition();
  const Quat rot = BarrelRotation();
  engine::GameObject* o = nullptr;
  if (!useDefaultProjectile_)
    if (const engine::json::Json* tpl = FindTemplate(weaponSettings.projectile))
      o = engine::Instantiate(world(), *tpl, at, rot);
  // Reached when the default is forced, the template is not found or instantiating it gives
  // nothing, so a projectile shot still has an object to launch.
  if (!o) o = BuildDefaultProjectile(world(), at, rot);
  auto* p = o->GetComponent<ProjectileBase>();
  if (!p) {
    WarnOnce(1u << 6, "projectile prefab '" + weaponSettings.projectile +
                          "' has no ProjectileBase; adding one with its defaults");
    p = o->AddComponent<ProjectileBase>();
  }
  // The shooter is null when a holder without a core fires.
  p->SetShooter(humanoidCore.Get());
  return p;
}

void WeaponBase::ProjectileShoot() {
  WarnIfNoBarrel();
  bool fromCamera = false;
  const engine::Ray aim = AimRay({}, fromCamera);
  engine::RaycastHit hit;
  // The ray is cast before the projectile exists, so the new projectile's collider cannot be what
  // it strikes. No spread is applied in this mode.
  const bool didHit = engine::Physics(world()).Raycast(
      aim.origin, aim.direction, hit, weaponSettings.range, kShotLayers, kShotTriggers);
  ProjectileBase* p = SpawnProjectile();
  HumanoidCore* core = humanoidCore.Get();
  if (didHit && (core ? core->isAiming : Holder() != nullptr)) {
    // Without a hit the projectile keeps the barrel's rotation from its spawn.
    p->transform().LookAt(hit.point);
    HandleHit(hit);
  }
}

void WeaponBase::HandleHit(const engine::RaycastHit& hit) {
  engine::GameObject* hitObject = hit.gameObject();
  if (!hitObject) return;
  HumanoidCore* shooter = humanoidCore.Get();
  // A holder's own rule (the player's damage receiver) sees every ray that lands; it only
  // counts damage, so the hit stays valid for the gun's rule below.
  if (!shooter)
    if (IGunHolder* holder = Holder()) holder->OnShotHit(hit);
  if (Hittable(*hitObject)) {
    for (engine::Transform* t = hit.transform(); t; t = t->parent()) {
      engine::GameObject& npc = t->gameObject();
      if (npc.name() != "Npc") continue;
      // A struck object tagged "Npc" turns on whoever shot it. This needs a core as shooter, so
      // shots from a holder leave its target unchanged.
      if (npc.CompareTag("Npc") && shooter)
        if (Npc::INpcTargeting* hunter = Npc::FindNpcTargeting(npc))
          if (engine::GameObject* shooterBody = shooter->body()) hunter->SetTarget(shooterBody);
      auto* victim = npc.GetComponent<HumanoidCore>();
      if (!victim || victim == shooter) return;  // no damage and no decal
      // A character without a damage receiver takes no damage but still gets the hit visuals.
      if (Player::IDamageable* health = Player::FindDamageable(npc)) {
        health->Damage(weaponSettings.damage);
        engine::FlashHit(npc);
      }
      // Only the nearest "Npc" object above the hit is considered, so nested characters are not
      // damaged twice by one hit.
      break;
    }
  }
  ShotVisuals(hit);
}

void WeaponBase::ShotVisuals(const engine::RaycastHit& hit) {
  engine::GameObject* hitObject = hit.gameObject();
  if (!hitObject) return;
  ImpactParticles(world(), hit);
  const std::string& tag = hitObject->tag();
  // Particles have already played by now; these tags only rule out the bullet hole. The test reads
  // the struck object's own tag, not its parents'.
  if (tag.empty() || tag == "Weapon" || tag == "Player" || tag == "Npc") return;
  const engine::json::Json* decal = FindTemplate(kBulletHoleResource);
  if (!decal) return;
  const Vec3 normal = hit.normal.SqrLength() > 1e-12f ? hit.normal.Normalized() : Vec3::Up();
  // The 2 cm offset along the normal keeps the mark from flickering against the surface, and the
  // rotation turns its up axis onto the normal.
  engine::GameObject* o = engine::Instantiate(world(), *decal, hit.point + normal * 0.02f,
                                              Quat::FromToRotation(Vec3::Up(), normal));
  if (!o) return;
  const float s = engine::Random::Range(0.1f, 0.2f);
  // Up is the normal, so x and z set the mark's size on the surface and y stays 1.
  o->transform().SetLocalScale({s, 1, s});
  // As a child, the mark follows the struck object when it moves.
  o->transform().SetParent(&hitObject->transform(), true);
}

}  // namespace Zerezevo_Zezezo::Weapon
