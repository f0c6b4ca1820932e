// The armed guard's gun: shots from its barrel that cost the player's damage receiver once each,
// at the gun's fire rate, and that stop with range, a downed player and the guard's death.
#include <engine/physics.h>

#include <string>

#include "gameplay/ai/ai_fixture.h"
#include "gameplay/combat/Damage.h"
#include "humanoid/player/HumanoidHealth.h"
#include "humanoid/weapon/WeaponBase.h"

namespace {

using aitest::AiYard;
using engine::Vec3;
using Zerezevo_Zezezo::Weapon::WeaponBase;

// Places an armed guard and a player with a damage receiver in the walled yard, steps time and
// compares the gun's shot count with the player's health. ArmedGuard builds the guard and points
// shooter and gun at it, and RemoveGuard takes it away so that a loop's next case has only one
// guard firing. The player and its receiver stay for the whole test, so looped cases restore
// health first.
constexpr int kShotDamage = 10;
constexpr float kFireRate = 0.5f;

struct FireYard : AiYard {
  Damage* playerDamage = nullptr;
  NPCShooterRaycastWithAnimator* shooter = nullptr;
  WeaponBase* gun = nullptr;

  FireYard() {
    playerDamage = player->AddComponent<Damage>();
    // One frame lets the new receiver go through its first update before a test sets its health.
    world.Step(1, aitest::kDt);
  }

  /// A guard at `at` facing +z, standing on its one waypoint, with a gun whose barrel clears its
  /// body.
  void ArmedGuard(const Vec3& at, int raysPerShot = 1) {
    // The callback runs while the guard is inactive, so ranges, gun and settings are complete
    // before its behaviour first wakes.
    Character(at, "ArmedGuard", [&](engine::GameObject& o) {
      shooter = o.AddComponent<NPCShooterRaycastWithAnimator>();
      shooter->detectionRange = 8;
      shooter->shootingRange = 5;
      shooter->waypoints.push_back(Point(at));
      engine::GameObject* g = world.CreateObject("Gun", &o);
      g->SetTag("Weapon");
      engine::GameObject* barrel = world.CreateObject("Barrel", g);
      // Half a unit forward is outside the guard's own capsule, whose radius is 0.3, and a height
      // of 1.4 is within the player's 1.8.
      barrel->transform().SetLocalPosition({0, 1.4f, 0.5f});
      gun = g->AddComponent<WeaponBase>();
      gun->weaponSettings.damage = kShotDamage;
      gun->weaponSettings.fireRate = kFireRate;
      // Far more than a test can use at two shots a second, so an empty clip never explains a
      // silent gun.
      gun->weaponSettings.maxInClipBullets = 100;
      gun->weaponSettings.raysPerShot = raysPerShot;
      gun->weaponSettings.recoil = 0;
      shooter->gunObject = g;
    });
  }
  float Health() const { return playerDamage->currenthealth; }
  // The world owns these objects, so the pointers are cleared once the guard is destroyed.
  void RemoveGuard() {
    world.DestroyImmediate(&shooter->gameObject());
    shooter = nullptr;
    gun = nullptr;
  }
};

// The first shot falls within 0.1 s and the next is due about 0.5 s later. Health therefore reads
// 90 at 0.1 s, still 90 at 0.4 s and 80 at 0.7 s. With five rays a shot must cost 10 as well, not
// 50.
TEST_F(FireYard, EachShotCostsThePlayerItsDamageOnceAtTheGunsFireRate) {
  struct Case {
    const char* name;
    int rays;
  };
  const Case cases[] = {{"one ray a shot", 1}, {"a shotgun's rays count once", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    playerDamage->RestoreHealth(100, 100);
    PlacePlayer({0, 0, 3});
    ArmedGuard({0, 0, 0}, c.rays);
    StepFor(0.1f);  // gun drawn, first shot
    EXPECT_TRUE(shooter->isShooting);
    EXPECT_EQ(gun->ShotsFired(), 1);
    EXPECT_FLOAT_EQ(Health(), 100 - kShotDamage);
    StepFor(kFireRate - 0.2f);  // the gun is still cycling
    EXPECT_FLOAT_EQ(Health(), 100 - kShotDamage);
    StepFor(0.3f);
    EXPECT_EQ(gun->ShotsFired(), 2);
    EXPECT_FLOAT_EQ(Health(), 100 - 2 * kShotDamage);
    RemoveGuard();
  }
}

TEST_F(FireYard, TheGuardHoldsFireOutOfRangeForADownedPlayerAndWhenDead) {
  enum class Then { PlayerLeaves, PlayerDown, GuardDies, DamageReceiverDown };
  struct Case {
    const char* name;
    Then then;
    // The gun is put away only when the player is lost from sight; in the other cases it stays
    // visible though it no longer fires.
    bool gunShown;
  };
  const Case cases[] = {
      {"the player walks out of sight", Then::PlayerLeaves, false},
      {"the player is down", Then::PlayerDown, true},
      {"the guard's health runs out", Then::GuardDies, true},
      {"the guard's own damage receiver is down", Then::DamageReceiverDown, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    playerDamage->RestoreHealth(100, 100);
    PlacePlayer({0, 0, 3});
    ArmedGuard({0, 0, 0});
    auto* health = shooter->gameObject().AddComponent<Zerezevo_Zezezo::Player::HumanoidHealth>();
    auto* own = shooter->gameObject().AddComponent<Damage>();
    StepFor(0.1f);
    ASSERT_EQ(gun->ShotsFired(), 1);
    switch (c.then) {
      case Then::PlayerLeaves:
        // About 14 units from the guard, well beyond its detection range of 8.
        PlacePlayer({10, 0, 10});
        break;
      case Then::PlayerDown:
        // Leaves less health than one shot's 10, so a single hit is enough.
        playerDamage->RestoreHealth(100, 5);
        StepFor(kFireRate);  // the next shot downs the player
        ASSERT_TRUE(playerDamage->IsDown());
        world.SetTimeScale(1);  // the revival panel's pause would only slow the check
        break;
      case Then::GuardDies:
        health->Kill();
        break;
      case Then::DamageReceiverDown:
        // With 1 health left, one punch brings the receiver down.
        own->currenthealth = 1;
        own->ApplyPunch();
        break;
    }
    // The guard gets one frame to react before the baseline is taken. The wait after it spans
    // three firing intervals, so a guard still shooting would show up.
    world.Step(1, aitest::kDt);
    const int fired = gun->ShotsFired();
    const float left = Health();
    StepFor(3 * kFireRate);
    EXPECT_EQ(gun->ShotsFired(), fired);
    EXPECT_FLOAT_EQ(Health(), left);
    EXPECT_FALSE(shooter->isShooting);
    EXPECT_EQ(gun->gameObject().activeSelf(), c.gunShown);
    RemoveGuard();
  }
}

// Checked at 2.3 s, inside the protected time, and at 3.1 s, when it has run out and a further
// shot has landed. The shot count shows that protection, not a silent gun, kept health at 100.
TEST_F(FireYard, ARevivedPlayerIsSafeUntilTwoAndAHalfSecondsAfterTheFirstShot) {
  PlacePlayer({0, 0, 3});
  manager->isrevive = true;  // as the revival leaves it
  ArmedGuard({0, 0, 0});
  StepFor(0.1f);
  ASSERT_EQ(gun->ShotsFired(), 1);
  StepFor(2.2f);  // shots keep coming and cost nothing
  EXPECT_GT(gun->ShotsFired(), 1);
  EXPECT_FLOAT_EQ(Health(), 100);
  StepFor(0.8f);
  EXPECT_FALSE(manager->isrevive);
  EXPECT_LT(Health(), 100);
}

TEST_F(FireYard, AWallBetweenTheGuardAndThePlayerTakesTheShots) {
  PlacePlayer({0, 0, 4});
  // The wall stands halfway and reaches a height of 2, above the barrel's 1.4. At 4 units the
  // player is still within the shooting range of 5, so the guard does fire.
  AddStatic({0, 1, 2}, {3, 2, 0.2f});
  ArmedGuard({0, 0, 0});
  StepFor(1.2f);
  EXPECT_GT(gun->ShotsFired(), 1);
  EXPECT_FLOAT_EQ(Health(), 100);
}

}  // namespace
