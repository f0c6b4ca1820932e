// Ammunition, timings, spread, recoil, poses, the shipped prefabs and bad definitions.
#include <cmath>

#include "weapon_fixture.h"

namespace weapontest {
namespace {

using Settings_t = WeaponBase::WeaponSettings;

// Pulls the trigger on every frame, as if it were held down, and counts the bullets that left the
// clip. In the second row 0.05 s is 2.5 frames, so shots come every third frame, at 0, 3, 6, 9 and
// 12; then the clip of 5 is empty and the other 37 pulls do nothing.
TEST_F(WeaponYard, FireRateAndClipLimitTheShots) {
  struct Case {
    const char* name;
    int clip, reserve;
    float fireRate, seconds;
    int shots;  // bullets spent
    int reloads;
  };
  // 0.25 s is 12.5 frames of 0.02 s, so shots land on frames 0, 13, 26 and 39.
  const Case cases[] = {
      {"fire rate paces the trigger", 30, 0, 0.25f, 1.0f, 4, 0},
      {"an empty clip without reserve stops", 5, 0, 0.05f, 1.0f, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HumanoidParts shooter = Character("Shooter", {0, 0.05f, 0}, HumanoidCore::Type::Npc, "Enemy");
    WeaponBase* gun = Mount(shooter, Settings(c.clip, c.reserve, c.fireRate));
    // The step inside Mount has filled the clip. Without a full clip the subtraction below would
    // not give the shots fired.
    ASSERT_EQ(gun->weaponSettings.currentAmmo, c.clip);
    // Adding a half rounds to the nearest frame, so a quotient such as 49.99 still gives 50.
    const int frames = static_cast<int>(c.seconds / kDt + 0.5f);
    for (int i = 0; i < frames; ++i) {
      gun->Shoot();
      world.Step(1, kDt);
    }
    EXPECT_EQ(c.clip - gun->weaponSettings.currentAmmo, c.shots);
    // With no reserve, pulling the trigger on an empty clip must not start a reload that could
    // bring nothing.
    EXPECT_FALSE(gun->isReloading());
    world.DestroyImmediate(shooter.root);
  }
}

// A reload moves the smaller of the room in the clip and the reserve. With 7 of 12 loaded and 3 in
// reserve, room is 5 but only 3 move, giving 10 and 0; an empty clip with 30 in reserve takes 12
// and leaves 18. A full clip or an empty reserve starts no reload.
TEST_F(WeaponYard, ReloadFillsFromReserveAfterReloadTime) {
  struct Case {
    const char* name;
    int clip, inClip, reserve;
    bool reloads;
    int clipAfter, reserveAfter;
  };
  const Case cases[] = {
      {"partial reserve", 12, 7, 3, true, 10, 0},
      {"plenty of reserve", 12, 0, 30, true, 12, 18},
      {"full clip", 12, 12, 30, false, 12, 30},
      {"no reserve", 12, 5, 0, false, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HumanoidParts shooter = Character("Shooter", {0, 0.05f, 0}, HumanoidCore::Type::Npc, "Enemy");
    WeaponBase* gun = Mount(shooter, Settings(c.clip, c.reserve, 0.1f, 1.0f));
    // Written after Mount, whose step fills the clip and would overwrite an earlier value.
    gun->weaponSettings.currentAmmo = c.inClip;
    gun->Reload();
    EXPECT_EQ(gun->isReloading(), c.reloads);
    Run(0.9f);
    EXPECT_EQ(gun->weaponSettings.currentAmmo, c.inClip);  // nothing before reloadTime
    if (c.reloads) {
      // The fire rate of 0.1 s has long passed, so only the reload can be what holds this shot
      // back. Rows without a reload skip the pull, since their gun may fire.
      gun->Shoot();  // refused while reloading
      EXPECT_EQ(gun->weaponSettings.currentAmmo, c.inClip);
    }
    // Brings the total to 1.1 s, just past the reload time of 1 s.
    Run(0.2f);
    EXPECT_FALSE(gun->isReloading());
    if (c.reloads) {
      EXPECT_EQ(gun->weaponSettings.currentAmmo, c.clipAfter);
      EXPECT_EQ(gun->weaponSettings.reloadBullets, c.reserveAfter);
    }
    world.DestroyImmediate(shooter.root);
  }
}

// A pull on an empty clip starts the reload and is used up by it: afterwards the clip holds all 3
// bullets, so no delayed shot follows. The reserve drops from 6 to 3.
TEST_F(WeaponYard, EmptyClipReloadsOnTheTrigger) {
  HumanoidParts shooter = Character("Shooter", {0, 0.05f, 0}, HumanoidCore::Type::Npc, "Enemy");
  WeaponBase* gun = Mount(shooter, Settings(3, 6, 0.1f, 0.5f));
  gun->weaponSettings.currentAmmo = 0;
  gun->Shoot();
  EXPECT_TRUE(gun->isReloading());
  Run(0.6f);
  EXPECT_EQ(gun->weaponSettings.currentAmmo, 3);
  EXPECT_EQ(gun->weaponSettings.reloadBullets, 3);
}

// A shot asked for while the gun is down stays pending, with isShooting true and no bullet spent,
// until the aim comes up, the wait runs out or a reload drops it. From 6 bullets this leaves 5, 6
// or 12; in the last row a surviving shot would have left the clip one short.
TEST_F(WeaponYard, ShotWaitsForTheAimAndReloadCancelsIt) {
  struct Case {
    const char* name;
    float aimAfter;  // seconds; negative: never
    bool reloadMeanwhile;
    int clipAfter;
  };
  const Case cases[] = {
      {"aim comes up in time", 0.1f, false, 5},
      {"aim never comes up", -1, false, 6},
      {"a reload cancels the waiting shot", 0.1f, true, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HumanoidParts shooter = Character("Shooter", {0, 0.05f, 0}, HumanoidCore::Type::Npc, "Enemy");
    WeaponBase* gun = Mount(shooter, Settings(12, 30, 0.1f, 0.5f));
    gun->weaponSettings.currentAmmo = 6;
    // Mounting the gun turns aiming on, so it is turned off here, before the trigger.
    shooter.core->isAiming = false;
    gun->Shoot();
    EXPECT_TRUE(gun->isShooting());
    EXPECT_EQ(gun->weaponSettings.currentAmmo, 6);
    if (c.reloadMeanwhile) gun->Reload();
    // A negative time means the aim stays down, and the run below is then long enough for the gun
    // to give up waiting.
    if (c.aimAfter >= 0) {
      Run(c.aimAfter);
      shooter.core->isAiming = true;
    }
    Run(1.0f);
    EXPECT_EQ(gun->weaponSettings.currentAmmo, c.clipAfter);
    EXPECT_FALSE(gun->isShooting());
    world.DestroyImmediate(shooter.root);
  }
}

// Follows one shot and one reload of the pistol prefab over time: animator state and flash at
// once, the shell within 0.2 s, then the magazine hidden and shown again. The runs add up, so
// changing one moves the later checks.
TEST_F(WeaponYard, GunPlaysItsAnimatorStatesAndEjectsParts) {
  HumanoidParts shooter = Character("Shooter", {0, 0.05f, 0}, HumanoidCore::Type::Npc, "Enemy");
  WeaponBase* gun = MountPrefab(shooter, "Weapons/Pistol");
  ASSERT_NE(gun, nullptr);
  engine::Animator* a = gun->animator.Get();
  ASSERT_NE(a, nullptr);
  gun->Shoot();
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Shoot"));
  EXPECT_EQ(gun->effects.muzzleFlashFX->playCount, 1);
  Run(0.2f);
  EXPECT_EQ(CountNamed(world, "Shell"), 1u);

  // Lets the shot finish before the reload, so the two do not compete for the animator.
  Run(0.5f);
  gun->Reload();
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Reload"));
  // The gun's own magazine is switched off and on again, not destroyed, so this pointer holds
  // through the reload.
  engine::GameObject* mag = gun->effects.currentMag.Get();
  ASSERT_NE(mag, nullptr);
  Run(0.4f);  // past magEjectDelay
  EXPECT_FALSE(mag->activeSelf());
  // The count by name includes inactive objects, so the hidden magazine is one of the two.
  EXPECT_EQ(CountNamed(world, "Magazine"), 2u);  // the one in the gun and the dropped one
  Run(0.7f);                                     // past fullMagAppearDelay
  EXPECT_TRUE(mag->activeSelf());
}

// Measures the sideways spread of each ray over 30 shots as a ratio to its forward distance. The
// fixture seeds the random generator, so a run repeats.
TEST_F(WeaponYard, SpreadStaysWithinItsBoundsPerRay) {
  // A shotgun at its base spread: rays 0 and 1 by up to 0.025, ray k by up to 0.025 k.
  HumanoidParts shooter = Character("Shooter", {0, 0.05f, 0}, HumanoidCore::Type::Npc, "Enemy");
  engine::GameObject* mark = world.CreateObject("Mark");
  mark->transform().SetPosition({0, 1.4f, 40});
  shooter.root->AddComponent<FakeHunter>()->target = mark;
  const float depth = 20;
  AddBox(world, "Backstop", {0, 1.4f, depth + 0.5f}, {60, 60, 1});
  // 1000 bullets outlast 30 shots without a reload, and a fire rate shorter than one frame lets
  // each pull fire. Settings leaves recoil at 0, so shots do not widen the spread.
  Settings_t s = Settings(1000, 0, 0.01f);
  s.raysPerShot = 6;
  WeaponBase* gun = Mount(shooter, s);
  gun->currentRecoil = 0.025f;  // the shotgun's base, which the recovery keeps
  const Vec3 barrel = gun->barrel->transform().position();
  float worst[6] = {};
  for (int shot = 0; shot < 30; ++shot) {
    gun->Shoot();
    world.Step(1, kDt);
    std::vector<engine::GameObject*> holes;
    for (engine::GameObject* o : world.AllObjects())
      if (o && !o->IsDestroyRequested() && o->name() == "BulletHole") holes.push_back(o);
    // One hole for each ray. The holes are removed after measuring, so the next shot again finds
    // exactly its own six, and the index in the list stands for the ray number.
    ASSERT_EQ(holes.size(), 6u);
    for (size_t k = 0; k < 6; ++k) {
      Vec3 p = holes[k]->transform().position();
      // Dividing by the forward distance makes the ratio independent of where the ray ended, so a
      // low ray that meets the ground before the backstop is still measured correctly.
      float lateral = std::hypot(p.x - barrel.x, p.y - barrel.y) / (p.z - barrel.z);
      worst[k] = std::max(worst[k], lateral);
      world.DestroyImmediate(holes[k]);
    }
  }
  for (size_t k = 0; k < 6; ++k) {
    SCOPED_TRACE("ray " + std::to_string(k));
    // Ray 0 shares the bound of ray 1, because k = 0 would allow no spread at all.
    const float r = 0.025f * static_cast<float>(k == 0 ? 1 : k);
    // An offset of r can push the ray r sideways and also take r off its forward part, hence r /
    // (1 - r). For ray 5, r is 0.125 and the bound about 0.143.
    EXPECT_LE(worst[k], r / (1 - r) + 1e-3f);
  }
  // Without this check a gun that gave all its rays the narrow spread would pass the upper bounds
  // too.
  EXPECT_GT(worst[5], 0.025f / (1 - 0.025f));  // wider rays really do spread wider
}

// A single ray keeps 98% of its recoil at each step, so 0.1 falls to about 0.036 after 50. With
// several rays the gap to 0.025 shrinks by 3% a step, so from 0 it climbs to about 0.0195.
TEST_F(WeaponYard, RecoilRecoversEveryPhysicsStep) {
  struct Case {
    const char* name;
    int rays;
    float start, expected;  // after 50 steps
  };
  const Case cases[] = {
      {"single ray recovers to nothing", 1, 0.1f, 0.1f * std::pow(0.98f, 50.0f)},
      {"shotgun settles at its base spread", 6, 0.0f, 0.025f * (1 - std::pow(0.97f, 50.0f))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HumanoidParts shooter = Character("Shooter", {0, 0.05f, 0}, HumanoidCore::Type::Npc, "Enemy");
    Settings_t s = Settings();
    s.raysPerShot = c.rays;
    WeaponBase* gun = Mount(shooter, s);
    // Set after Mount, because the step in there already runs one recovery.
    gun->currentRecoil = c.start;
    world.Step(50, kDt);
    EXPECT_NEAR(gun->currentRecoil, c.expected, 1e-4f);
    world.DestroyImmediate(shooter.root);
  }
}

// No step runs between the shot and the checks, so recovery has not yet lowered either value. The
// owner's kick lies between one and two times the gun's recoil setting of 0.05.
TEST_F(WeaponYard, ShotKicksTheOwnerAndWidensTheSpread) {
  HumanoidParts shooter = Character("Shooter", {0, 0.05f, 0}, HumanoidCore::Type::Npc, "Enemy");
  Settings_t s = Settings();
  s.recoil = 0.05f;
  WeaponBase* gun = Mount(shooter, s);
  gun->Shoot();
  EXPECT_GE(shooter.core->recoil, 0.05f);
  EXPECT_LE(shooter.core->recoil, 0.1f);
  EXPECT_NEAR(gun->currentRecoil, 0.02f, 1e-3f);
}

// Each row changes the owner's state and lets the gun ease from the previous row's pose to the new
// one, so the order of rows sets the starting points but not the results.
TEST_F(WeaponYard, MoveToEasesIntoThePoseOfTheOwnersState) {
  HumanoidParts shooter = Character("Shooter", {0, 0.05f, 0}, HumanoidCore::Type::Npc, "Enemy");
  WeaponBase* gun = Mount(shooter, Settings());
  const auto& pistol = WeaponBase::PistolPositioning;
  gun->positionSettings.currentPositioning = pistol;
  HumanoidCore& core = *shooter.core;
  // Not zero, so that a pose which leaves out the belly offset misses its expected z by 0.05.
  core.advancedSettings.bellyOffset = 0.05f;
  struct Case {
    const char* name;
    bool aiming, grounded, halfSwitched;
    Vec3 pose;
  };
  const Vec3 belly{0, 0, 0.05f};
  const Case cases[] = {
      {"aiming", true, true, true, pistol.aimingPosition + belly},
      {"hip", false, true, true, pistol.defaultPosition + belly},
      {"hip in the air", false, false, true, pistol.defaultPosition + Vec3{0, 0.3f, 0.1f} + belly},
      {"first half of a switch", true, true, false, WeaponBase::inventoryPos + belly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core.isAiming = c.aiming;
    core.grounded = c.grounded;
    core.halfSwitchingWeapons = c.halfSwitched;
    // MoveTo covers part of the way on each call, so it is repeated until what is left is below
    // the tolerance of 0.001.
    for (int i = 0; i < 300; ++i)
      gun->MoveTo(nullptr);
    Vec3 p = gun->transform().localPosition();
    EXPECT_NEAR(p.x, c.pose.x, 1e-3f);
    EXPECT_NEAR(p.y, c.pose.y, 1e-3f);
    EXPECT_NEAR(p.z, c.pose.z, 1e-3f);
  }
}

// Loads each prefab without an owner and lets it start, then checks that the definition needs no
// repair and that the pose preset matches the gun.
TEST_F(WeaponYard, ShippedGunsLoadCleanly) {
  struct Case {
    const char* resource;
    WeaponBase::ShootingMode mode;
    WeaponBase::CurrentPositioning preset;
  };
  const Case cases[] = {
      {"Weapons/Pistol", WeaponBase::ShootingMode::Raycast, WeaponBase::PistolPositioning},
      {"Weapons/Rifle", WeaponBase::ShootingMode::Raycast, WeaponBase::RiflePositioning},
      {"Weapons/Rpg", WeaponBase::ShootingMode::Projectile, WeaponBase::RpgPositioning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resource);
    // Opened before loading, so warnings from the prefab loader count as well as those from the
    // gun's start.
    engine::LogCapture log;
    engine::GameObject* o = engine::InstantiateResource(world, c.resource);
    ASSERT_NE(o, nullptr);
    auto* gun = o->GetComponent<WeaponBase>();
    ASSERT_NE(gun, nullptr);
    world.Step(1, kDt);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0u);
    EXPECT_TRUE(gun->ValidateDefinition());
    EXPECT_EQ(gun->weaponSettings.shootingMode, c.mode);
    EXPECT_EQ(gun->weaponSettings.currentAmmo, gun->weaponSettings.maxInClipBullets);
    EXPECT_TRUE(gun->animator && gun->barrel && gun->mesh && gun->leftHand && gun->rightHand);
    // The preset is applied during loading or the first step and leaves this line; the two
    // position checks below confirm that it was the right one.
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Preset Updated"));
    EXPECT_EQ(gun->positionSettings.currentPositioning.aimingPosition, c.preset.aimingPosition);
    EXPECT_EQ(gun->positionSettings.currentPositioning.defaultPosition, c.preset.defaultPosition);
    ASSERT_NE(gun->bc.Get(), nullptr);
    EXPECT_FALSE(gun->bc->enabled());  // off while carried
    world.DestroyImmediate(o);
  }
}

// A spoiled setting is repaired when the gun starts, with a warning that contains the field or
// prefab name. The rows then fire one shot, so a replacement value that passes its check but
// leaves the gun unable to shoot still fails.
TEST_F(WeaponYard, BadDefinitionsAreLoggedAndMadeSafe) {
  struct Case {
    const char* name;
    void (*spoil)(Settings_t&);
    const char* logged;
    bool (*fixed)(const Settings_t&);
  };
  const Case cases[] = {
      {"zero fire rate", [](Settings_t& s) { s.fireRate = 0; }, "fireRate",
       [](const Settings_t& s) { return s.fireRate > 0; }},
      {"negative fire rate", [](Settings_t& s) { s.fireRate = -1; }, "fireRate",
       [](const Settings_t& s) { return s.fireRate > 0; }},
      {"not-a-number fire rate", [](Settings_t& s) { s.fireRate = std::nanf(""); }, "fireRate",
       [](const Settings_t& s) { return s.fireRate > 0; }},
      {"empty magazine", [](Settings_t& s) { s.maxInClipBullets = 0; }, "maxInClipBullets",
       [](const Settings_t& s) { return s.maxInClipBullets > 0 && s.currentAmmo > 0; }},
      {"negative magazine", [](Settings_t& s) { s.maxInClipBullets = -4; }, "maxInClipBullets",
       [](const Settings_t& s) { return s.maxInClipBullets > 0; }},
      {"zero range", [](Settings_t& s) { s.range = 0; }, "range",
       [](const Settings_t& s) { return s.range > 0; }},
      {"negative range", [](Settings_t& s) { s.range = -5; }, "range",
       [](const Settings_t& s) { return s.range > 0; }},
      {"no rays", [](Settings_t& s) { s.raysPerShot = 0; }, "raysPerShot",
       [](const Settings_t& s) { return s.raysPerShot == 1; }},
      {"missing projectile prefab",
       [](Settings_t& s) {
         s.shootingMode = WeaponBase::ShootingMode::Projectile;
         s.projectile = "Weapons/Projectiles/NoSuchRocket";
       },
       "NoSuchRocket", [](const Settings_t&) { return true; }},
      {"projectile mode without a prefab",
       [](Settings_t& s) { s.shootingMode = WeaponBase::ShootingMode::Projectile; },
       "without a projectile prefab", [](const Settings_t&) { return true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::LogCapture log;
    HumanoidParts shooter = Character("Shooter", {0, 0.05f, 0}, HumanoidCore::Type::Npc, "Enemy");
    Settings_t s = Settings();
    // Spoiled before Mount, because the step in there runs the gun's start and its checks.
    c.spoil(s);
    WeaponBase* gun = Mount(shooter, s);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, c.logged));
    // A comparison with a value that is not a number is false, so fireRate > 0 also rejects one
    // that was left in place.
    EXPECT_TRUE(c.fixed(gun->weaponSettings));
    // The gun still works: one shot goes out, a projectile gun fires its default projectile.
    const int before = gun->weaponSettings.currentAmmo;
    gun->Shoot();
    EXPECT_EQ(gun->weaponSettings.currentAmmo, before - 1);
    if (gun->weaponSettings.shootingMode == WeaponBase::ShootingMode::Projectile) {
      EXPECT_NE(world.FindObjectOfType<ProjectileBase>(), nullptr);
    }
    Run(0.5f);
    world.DestroyImmediate(shooter.root);
    // A projectile still in flight would satisfy the search in the next projectile row even if
    // that gun had fired nothing.
    for (ProjectileBase* p : world.FindObjectsOfType<ProjectileBase>())
      world.DestroyImmediate(&p->gameObject());
  }
}

// Two pulls must give one warning, so a trigger held on a gun without an owner does not flood the
// log. The refused shots spend no ammunition and leave nothing pending.
TEST_F(WeaponYard, ShootWithoutOwnerIsRefusedWithALogLine) {
  engine::LogCapture log;
  engine::GameObject* o = world.CreateObject("LooseGun");
  auto* gun = o->AddComponent<WeaponBase>();
  world.Step(1, kDt);
  gun->Shoot();
  gun->Shoot();
  EXPECT_EQ(log.Count(engine::LogLevel::Warning, "without an owner"), 1u);
  EXPECT_FALSE(gun->isShooting());
  EXPECT_EQ(gun->weaponSettings.currentAmmo, gun->weaponSettings.maxInClipBullets);
}

}  // namespace
}  // namespace weapontest

namespace weapontest {
namespace {

// Deactivating the gun 0.3 s into a 1 s reload must also clear its reloading state. A state left
// set would refuse the shots that follow, since the routine that ends the reload is gone.
TEST_F(WeaponYard, GunPutAwayMidReloadIsNotLockedForGood) {
  HumanoidParts shooter = Character("Shooter", {0, 0.05f, 0}, HumanoidCore::Type::Npc, "Enemy");
  WeaponBase* gun = Mount(shooter, Settings(12, 30, 0.1f, 1.0f));
  gun->weaponSettings.currentAmmo = 4;
  gun->Reload();
  Run(0.3f);
  gun->gameObject().SetActive(false);  // the reload routine stops with it
  Run(0.1f);
  gun->gameObject().SetActive(true);
  // Checked right after reactivation, with no step in between, so the state must be cleared by the
  // switching itself.
  EXPECT_FALSE(gun->isReloading());
  EXPECT_EQ(gun->weaponSettings.currentAmmo, 4);  // the interrupted reload refilled nothing
  // Starts from zero and not from the 0.3 s already spent: the full second passes again, then 8
  // bullets bring the clip from 4 to 12.
  gun->Reload();
  Run(1.1f);
  EXPECT_EQ(gun->weaponSettings.currentAmmo, 12);
}

}  // namespace
}  // namespace weapontest
