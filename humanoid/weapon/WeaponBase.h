#pragma once
// A gun: ammunition, hit-scan or projectile fire, spread and recoil, reloads, ejected shells and
// magazines, decals at hits, and the holster / hip / aiming poses under its owner's aim helper.
// The character core drives it through Shoot, Reload, ToggleRenderer, MoveTo and AimAudio and
// never assumes one is held.
//
// Sections of the implementation: WeaponBase.cpp (start-up, definition checks, poses, effects),
// WeaponBase_fire.cpp (shots, reloads, hits), WeaponTypes.cpp (prefab types and templates).
#include <engine/anim.h>
#include <engine/audio.h>
#include <engine/camera.h>
#include <engine/handle.h>
#include <engine/math.h>
#include <engine/object.h>
#include <engine/physics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "humanoid/weapon/WeaponEffect.h"
#include "humanoid/weapon/WeaponJson.h"

namespace Zerezevo_Zezezo::Player {
class HumanoidCore;
}

namespace Zerezevo_Zezezo::Weapon {

class ProjectileBase;
class IGunHolder;

class WeaponBase : public engine::Component {
 public:
  enum class ShootingMode : int32_t { Raycast = 0, Projectile = 1 };
  enum class PositioningPresets : int32_t {
    PistolPreset = 0,
    RiflePreset = 1,
    RpgPreset = 2,
    Custom = 3
  };
  enum class EjectShellType : int32_t { EjectShellDirectly = 0, EjectShellWhenReload = 1 };
  enum class UseLeftHand : int32_t { No = 0, Yes = 1 };

  struct WeaponSettings {
    std::string weapon;  // the gun's name
    ShootingMode shootingMode = ShootingMode::Raycast;
    int raysPerShot = 1;     // more than 1 makes a shotgun
    std::string projectile;  // resource path of the prefab spawned in projectile mode
    int damage = 20;
    int maxInClipBullets = 12;                 // clip size, > 0
    int reloadBullets = 36;                    // reserve, only falls
    float fireRate = 0.3f;                     // seconds between shots, > 0
    float recoil = 0.02f;                      // spread and kick scale
    float reloadTime = 1.5f;                   // seconds
    int currentAmmo = 0;                       // bullets in the clip; filled at start
    float range = engine::kUnlimitedDistance;  // metres a shot reaches, > 0
    template <class V>
    void Fields(V& v) {
      v("weapon", weapon);
      v("shootingMode", shootingMode);
      v("raysPerShot", raysPerShot);
      v("projectile", projectile);
      v("damage", damage);
      v("maxInClipBullets", maxInClipBullets);
      v("reloadBullets", reloadBullets);
      v("fireRate", fireRate);
      v("recoil", recoil);
      v("reloadTime", reloadTime);
      v("range", range);
    }
  };

  struct CurrentPositioning {
    engine::Vec3 defaultPosition{};
    engine::Quat defaultRotation{};
    engine::Vec3 aimingPosition{};
    engine::Quat aimingRotation{};
    static constexpr CurrentPositioning DefaultSettings() { return {}; }
    template <class V>
    void Fields(V& v) {
      VectorField(v, "defaultPosition", defaultPosition);
      RotationField(v, "defaultRotation", defaultRotation);
      VectorField(v, "aimingPosition", aimingPosition);
      RotationField(v, "aimingRotation", aimingRotation);
    }
  };

  struct PositionSettings {
    bool previewHands = false;  // editor preview; not used in play
    UseLeftHand useLeftHand = UseLeftHand::Yes;
    bool updatePreset = false;
    PositioningPresets positioningPreset = PositioningPresets::PistolPreset;
    CurrentPositioning currentPositioning = CurrentPositioning::DefaultSettings();
    template <class V>
    void Fields(V& v) {
      v("useLeftHand", useLeftHand);
      v("updatePreset", updatePreset);
      v("positioningPreset", positioningPreset);
      v("currentPositioning", currentPositioning);
    }
  };

  struct Effects {
    bool useMuzzleEffects = true;
    engine::Handle<WeaponEffect> bulletTracerFX, muzzleFlashFX, muzzleSmokeFX;
    bool useShellEjection = false;
    EjectShellType ejectShellType = EjectShellType::EjectShellDirectly;
    float shellEjectDelay = 0.1f;
    std::string emptyShell;  // resource path of the shell prefab
    int shellCount = 1;
    engine::Handle<engine::GameObject> emptyShellPosRot;
    engine::Vec3 shellEjectPosition{};  // the ejection force, in the shell's own axes
    bool useMagEjection = false;
    float magEjectDelay = 0.1f;
    engine::Handle<engine::GameObject> currentMag;
    std::string emptyMag;  // resource path of the dropped magazine prefab
    engine::Handle<engine::GameObject> fullMag;
    float fullMagAppearDelay = 0.5f;

    /// Names below the gun for the references above, as prefabs give them.
    struct Names {
      std::string bulletTracerFX, muzzleFlashFX, muzzleSmokeFX, emptyShellPosRot, currentMag,
          fullMag;
    } names;
    template <class V>
    void Fields(V& v) {
      v("useMuzzleEffects", useMuzzleEffects);
      v("bulletTracerFX", names.bulletTracerFX);
      v("muzzleFlashFX", names.muzzleFlashFX);
      v("muzzleSmokeFX", names.muzzleSmokeFX);
      v("useShellEjection", useShellEjection);
      v("ejectShellType", ejectShellType);
      v("shellEjectDelay", shellEjectDelay);
      v("emptyShell", emptyShell);
      v("shellCount", shellCount);
      v("emptyShellPosRot", names.emptyShellPosRot);
      VectorField(v, "shellEjectPosition", shellEjectPosition);
      v("useMagEjection", useMagEjection);
      v("magEjectDelay", magEjectDelay);
      v("currentMag", names.currentMag);
      v("emptyMag", emptyMag);
      v("fullMag", names.fullMag);
      v("fullMagAppearDelay", fullMagAppearDelay);
    }
  };

  struct AudioSettings {
    std::shared_ptr<const engine::AudioClip> pickUpAudio, shotAudio, noAmmoAudio, reloadAudio,
        aimAudio, switchAudio;
    /// Resource paths of the clips, loaded at start.
    struct Paths {
      std::string pickUpAudio, shotAudio, noAmmoAudio, reloadAudio, aimAudio, switchAudio;
    } paths;
    template <class V>
    void Fields(V& v) {
      v("pickUpAudio", paths.pickUpAudio);
      v("shotAudio", paths.shotAudio);
      v("noAmmoAudio", paths.noAmmoAudio);
      v("reloadAudio", paths.reloadAudio);
      v("aimAudio", paths.aimAudio);
      v("switchAudio", paths.switchAudio);
    }
  };

  struct Extras {
    std::string icon, centerCross;  // images of the weapon display
    template <class V>
    void Fields(V& v) {
      v("icon", icon);
      v("centerCross", centerCross);
    }
  };

  struct GunAnimator {
    engine::Handle<engine::Animator> animator;  // the only one read
    engine::Handle<engine::GameObject> mesh, leftHand, rightHand, barrel;
    engine::Handle<engine::BoxCollider> bc;
    std::string animatorName;  // object below the gun that carries the animator
    template <class V>
    void Fields(V& v) {
      v("animator", animatorName);
    }
  };

  // Fields, in the order the character framework lists them.
  /// The owner; when unset at start, the nearest core above the gun.
  engine::Handle<Player::HumanoidCore> humanoidCore;
  engine::Handle<engine::GameObject> mesh;
  engine::Handle<engine::Rigidbody> rb;
  engine::Handle<engine::BoxCollider> bc;
  engine::Handle<engine::GameObject> barrel;
  WeaponSettings weaponSettings;
  PositionSettings positionSettings;
  Effects effects;
  bool usingLeftHand = true;  // the left hand holds the gun (read by IK)
  bool canShoot = false;      // not read
  /// Grip targets for the hands; null until the gun model provides them.
  engine::Handle<engine::GameObject> leftHand, rightHand;
  engine::Handle<engine::Animator> animator;
  bool shootProgress = false;   // a shot routine runs
  bool reloadProgress = false;  // a reload runs
  bool isColliding = false;     // the barrel line is blocked; nothing reads it
  static constexpr engine::Vec3 inventoryPos{0, -0.5f, 0.2f};
  static constexpr engine::Quat inventoryRot{0.5f, -0.35f, 0, 1};
  std::array<engine::Vec3, 2> startPos{};  // rest local pose of the left [0] and right [1] grips
  std::array<engine::Quat, 2> startRot{};
  static constexpr CurrentPositioning PistolPositioning{
      {0, -0.7f, 0.2f}, {0.45f, -0.47f, 0.25f, 1}, {0.2f, -0.15f, 0.55f}, {}};
  static constexpr CurrentPositioning RiflePositioning{
      {0, -0.45f, 0.2f}, {0.35f, -0.7f, 0.25f, 1}, {0.2f, -0.15f, 0.35f}, {}};
  static constexpr CurrentPositioning RpgPositioning{
      {0.1f, -0.05f, 0.25f}, {}, {0.1f, -0.05f, 0.5f}, {}};
  float currentRecoil = 0;  // current spread
  engine::Handle<engine::AudioSource> audioS;
  AudioSettings audioSettings;
  Extras extras;
  GunAnimator Gun_animator;

  bool isReloading() const { return reloadProgress; }
  bool isShooting() const { return shootProgress; }
  /// Shots fired since the gun started; a shot of several rays counts once.
  int ShotsFired() const { return shotsFired_; }

  /// Hands the gun to a holder that is not a humanoid core (`holder` implements IGunHolder; null
  /// clears it). The gun keeps a handle, so a holder that goes reads as absent.
  void SetHolder(engine::Component* holder);
  IGunHolder* Holder() const;

  // Operations the core calls; virtual so a stand-in gun can take their place in tests.
  /// Fires, or reloads when the clip is empty.
  virtual void Shoot();
  /// Starts a reload when the clip is not full, there is reserve and none runs.
  virtual void Reload();
  /// Shows the model (drawn) or hides it and puts it in its holster pose.
  virtual void ToggleRenderer(bool value);
  /// Eases into the pose for the owner's state; called every physics step while drawn. The
  /// argument is not used.
  virtual void MoveTo(engine::Transform* reference);
  virtual void AimAudio();

  void SetAwayPosition();
  void PutInPhysicalInventory() { SetAwayPosition(); }
  /// A dropped gun: its own rigid body and its box collider on.
  void RemoveFromInventory();
  void SetDefaultPositioning(const engine::Vec3& defaultPos, const engine::Quat& defaultRot,
                             const engine::Vec3& aimPos, const engine::Quat& aimRot);
  void ShellEjection();
  void MagEjection();
  void FullMagAppear();
  void RaycastShoot();
  void ProjectileShoot();
  void HandleHit(const engine::RaycastHit& hit);
  void ShotVisuals(const engine::RaycastHit& hit);

  /// Puts a bad definition right: each value that cannot work (a fire rate, clip or range of 0
  /// or less, a missing projectile prefab, ...) is logged and replaced by a safe default. Runs at
  /// start; true when nothing had to change.
  bool ValidateDefinition();

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void Update() override;
  void OnDisable() override;

  template <class V>
  void Fields(V& v) {
    v("weaponSettings", weaponSettings);
    v("positionSettings", positionSettings);
    v("effects", effects);
    v("audioSettings", audioSettings);
    v("extras", extras);
    v("Gun_animator", Gun_animator);
  }

 private:
  engine::Routine ShotRoutine();
  engine::Routine ReloadRoutine();
  engine::Routine DelayedShellEjection();
  engine::Routine DelayedMagEjection();
  void FindParts();
  void RestoreHands();
  void PlayOnce(const std::shared_ptr<const engine::AudioClip>& clip);
  /// Where a shot starts and where it points: the camera's aim ray for the player, the barrel
  /// towards the hunted target (or straight ahead) for an NPC. `spread` is added to the
  /// direction.
  engine::Ray AimRay(const engine::Vec3& spread, bool& fromCamera);
  void WarnIfNoBarrel();
  engine::Vec3 BarrelPosition() const;
  engine::Quat BarrelRotation() const;
  ProjectileBase* SpawnProjectile();
  void WarnOnce(uint32_t bit, const std::string& what);

  RoutineId shotRoutine_ = 0, reloadRoutine_ = 0;
  engine::Handle<engine::Component> holder_;
  int shotsFired_ = 0;
  bool useDefaultProjectile_ = false;
  uint32_t warned_ = 0;
};

/// Makes "WeaponBase", "ProjectileBase", "WeaponEffect" and "WeaponPhysics" (a rigid body with a
/// box or sphere collider, for projectiles, shells and magazines; a gun's own box collider
/// when it has "gunCollider") available to prefabs by name.
void RegisterComponentTypes();

}  // namespace Zerezevo_Zezezo::Weapon
