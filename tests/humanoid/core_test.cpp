/*
 * Tests the character core on its own, with the tests writing the move direction, axes and flags
 * that a driver would set. A test spawns a character, lets it settle on the ground, sets the
 * inputs and runs the world, then reads the body, the animator and the core's flags. The weapon
 * fixture adds recording guns and counts the core's events; the ragdoll fixture adds a recording
 * ragdoll and a single physical bone. Inputs stay set until a test changes them, so they act on
 * every later step too.
 */
#include <cmath>

#include "humanoid_fixture.h"

namespace humanoidtest {
namespace {

TEST_F(YardTest, WantedMovementMovesTheBodyAndDrivesTheAnimator) {
  struct Case {
    const char* name;
    bool run;
    float minSpeed, maxSpeed, speedParam;
  };
  const Case cases[] = {{"walk", false, 2.1f, 2.5f, 1.0f}, {"run", true, 4.3f, 4.8f, 2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Walk and run happen at different x positions, and the root is destroyed at the end of a
    // case, so the two characters never meet.
    Spawn({c.run ? 10.0f : -10.0f, 0.05f, 0});
    Run(0.5f);  // settle on the ground
    EXPECT_TRUE(core->grounded);
    EXPECT_TRUE(core->inMoveState);
    Vec3 start = bodyPos();
    // The direction moves the body, while the axis below feeds the animator's AxisY, so both are
    // set for one forward walk.
    core->moveAxis = {0, 0, 1};
    core->yAxis = 1;
    core->isRunning = c.run;
    Run(1.5f);
    Vec3 v = body().velocity();
    EXPECT_GT(v.z, c.minSpeed);
    EXPECT_LT(v.z, c.maxSpeed);
    EXPECT_NEAR(bodyPos().x, start.x, 0.05f);
    // The average includes speeding up: walking must cover at least 2.1 x 0.8 = 1.68 m in 1.5 s,
    // running 4.3 x 0.8 = 3.44 m.
    EXPECT_GT(bodyPos().z - start.z, c.minSpeed * 0.8f);
    EXPECT_TRUE(anim().GetBool("Grounded"));
    EXPECT_NEAR(anim().GetFloat("Speed"), c.speedParam, 0.05f);
    EXPECT_NEAR(anim().GetFloat("Move"), c.speedParam, 0.1f);
    EXPECT_NEAR(anim().GetFloat("AxisY"), 1.0f, 0.05f);
    EXPECT_NEAR(anim().GetFloat("AxisX"), 0.0f, 0.01f);
    EXPECT_NEAR(anim().GetFloat("State"), 1.0f, 0.01f);
    world.DestroyImmediate(parts.root);
  }
}

TEST_F(YardTest, FrictionHoldsAStandingBodyAndFreesAMovingOne) {
  Spawn();
  auto* ragdoll = parts.root->AddComponent<TestRagdoll>();
  core->humanoidRagdoll = ragdoll;
  Run(0.3f);
  struct Case {
    const char* name;
    Vec3 move;
    HumanoidRagdoll::RagdollState state;
    float friction;
  };
  // High friction is for a body that should stay put, either without input or while it blends back
  // from a ragdoll. Any nonzero input drops it to 0, so 1e-4 counts as moving.
  const Case cases[] = {
      {"standing", {}, HumanoidRagdoll::RagdollState::Animated, 3},
      {"moving", {1, 0, 0}, HumanoidRagdoll::RagdollState::Animated, 0},
      {"tiny input still moves", {1e-4f, 0, 0}, HumanoidRagdoll::RagdollState::Animated, 0},
      {"blending back from ragdoll", {1, 0, 0}, HumanoidRagdoll::RagdollState::BlendToAnim, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core->moveAxis = c.move;
    ragdoll->state = c.state;
    world.Step(1);
    const engine::PhysicMaterial& m = core->capsuleCollider->material();
    EXPECT_EQ(m.staticFriction, c.friction);
    EXPECT_EQ(m.dynamicFriction, c.friction);
  }
  // The state and the input go back to the standing case, which gave 3, so being off the ground is
  // the only reason for the 0 below.
  ragdoll->state = HumanoidRagdoll::RagdollState::Animated;
  core->moveAxis = {};
  body().SetPosition({0, 20, 0});  // off the ground
  world.Step(1);
  EXPECT_FALSE(core->grounded);
  EXPECT_EQ(core->capsuleCollider->material().staticFriction, 0);
}

TEST_F(YardTest, WallInFrontStopsAnimationOrCutsForwardAim) {
  Spawn();
  // Centred at 0.55 and 0.2 thick, the wall has its face 0.45 in front of the body.
  AddBox(world, "Wall", {0, 1.5f, 0.55f}, {4, 3, 0.2f}, engine::layers::Default);
  Run(0.3f);
  ASSERT_TRUE(core->SomethingInFront());
  core->moveAxis = {0, 0, 1};
  core->yAxis = 1;
  // The input stays full forward for the whole second, so the low values mean the wall holds the
  // walk animation down.
  Run(1.0f);
  EXPECT_LT(anim().GetFloat("Move"), 0.05f);
  EXPECT_LT(anim().GetFloat("AxisY"), 0.05f);
  core->SetAim(true);
  ASSERT_TRUE(core->isAiming);
  core->yAxis = 1;
  world.Step(1);
  // While aiming, the core cuts only the forward part of the axis, so stepping back from the wall
  // still works.
  EXPECT_EQ(core->yAxis, 0);
  core->yAxis = -0.5f;
  world.Step(1);
  EXPECT_EQ(core->yAxis, -0.5f);
}

TEST_F(YardTest, UnarmedComboTakesThreePressesAndIgnoresTheFourth) {
  Spawn();
  Run(0.2f);
  const char* bools[] = {"CanAttack", "CanAttackCombo", "CanAttackComboFinish"};
  // After press 0 only the first flag is set, after press 1 the first two, after press 2 all
  // three, and press 3 finds nothing left to set. No step runs in between, so the animator cannot
  // end a punch meanwhile.
  for (int press = 0; press < 4; ++press) {
    SCOPED_TRACE(press);
    core->UseWeapon();
    EXPECT_TRUE(core->isAttacking);
    for (int b = 0; b < 3; ++b)
      EXPECT_EQ(anim().GetBool(bools[b]), b <= press) << bools[b];
  }
}

class WeaponTest : public YardTest {
 protected:
  // Gives the character up to two guns, the size of the weapons array, and counts the core's
  // events from here on. The guns are listed but not drawn.
  void Arm(int guns) {
    Spawn();
    auto* inv = core->humanoidInventory.Get();
    for (int i = 0; i < guns; ++i) {
      engine::GameObject* g = world.CreateObject("Gun" + std::to_string(i), parts.body);
      auto* w = g->AddComponent<TestWeapon>();
      weapons[i] = w;
      inv->weapons.push_back(w);
    }
    core->OnWeaponSwitch.Subscribe([this] { ++switches; });
    core->OnWeaponShoot.Subscribe([this] { ++shootEvents; });
    Run(0.3f);
  }
  TestWeapon* weapons[2] = {};
  int switches = 0, shootEvents = 0;
};

TEST_F(WeaponTest, EmptyInventoryDrawsNothingAndLeavesEveryWeaponPathAlone) {
  Arm(0);
  core->EquipWeaponToggle();
  EXPECT_FALSE(core->equippedWeapon);
  EXPECT_EQ(switches, 0);
  core->SwitchWeapon(0);
  // No gun means no switch is started, so the timer that swaps weapons never begins.
  EXPECT_FALSE(core->switchingWeapons);
  EXPECT_FALSE(core->equippedWeapon);
  core->ReloadWeapon();
  core->SetAim(true);
  core->ToggleAim();
  Run(0.2f);  // aim and the physics step run with no gun
  EXPECT_EQ(shootEvents, 0);
  EXPECT_EQ(core->GetCurrentWeapon(), nullptr);
  // Without a drawn gun the same call takes the melee path, so it raises no shoot event.
  core->UseWeapon();  // unarmed: the melee combo starts
  EXPECT_TRUE(anim().GetBool("CanAttack"));
  EXPECT_EQ(shootEvents, 0);
}

TEST_F(WeaponTest, DrawnGunShootsReloadsAndAimsThroughTheCore) {
  Arm(1);
  core->ToggleWeapon();
  ASSERT_TRUE(core->equippedWeapon);
  EXPECT_EQ(core->currentWeapon.Get(), weapons[0]);
  EXPECT_TRUE(weapons[0]->shown);
  EXPECT_EQ(switches, 1);
  core->UseWeapon();
  core->ReloadWeapon();
  EXPECT_EQ(weapons[0]->shots, 1);
  EXPECT_EQ(weapons[0]->reloads, 1);
  // The core raises the shoot event for the shot and for the reload alike, which makes 1 + 1.
  EXPECT_EQ(shootEvents, 2);
  EXPECT_FALSE(anim().GetBool("CanAttack"));
  core->SetAim(true);
  EXPECT_EQ(weapons[0]->aimSounds, 1);
  Run(0.1f);
  EXPECT_GT(weapons[0]->moves, 0);
  // The state eases up from the standing value 1, so after 0.1 s it is still on its way.
  EXPECT_NEAR(anim().GetFloat("State"), 1.4f, 0.2f);  // easing toward the armed aim state 2
  EXPECT_TRUE(anim().GetBool("HoldingWeapon"));
  core->ToggleWeapon();
  EXPECT_FALSE(weapons[0]->shown);
  EXPECT_FALSE(core->leftHandInWeapon);
}

TEST_F(WeaponTest, SwitchSwapsAtAQuarterSecondAndEndsAtThreeQuarters) {
  Arm(2);
  core->ToggleWeapon();
  // Drawing the gun already raised one switch event, which must not count towards the swap.
  switches = 0;
  const float dt = 0.01f;
  core->SwitchWeapon(1);
  EXPECT_TRUE(core->switchingWeapons);
  EXPECT_FALSE(core->halfSwitchingWeapons);
  // The checks stay clear of the limits, since summed steps of 0.01 are not exact: 0.24 s is
  // before the swap at 0.25 s, and the two steps below reach 0.26 s.
  world.Step(24, dt);
  EXPECT_EQ(core->currentWeaponID, 0);
  EXPECT_TRUE(weapons[0]->shown);
  world.Step(2, dt);
  EXPECT_TRUE(core->halfSwitchingWeapons);
  EXPECT_EQ(core->currentWeaponID, 1);
  EXPECT_EQ(core->currentWeapon.Get(), weapons[1]);
  EXPECT_FALSE(weapons[0]->shown);
  EXPECT_TRUE(weapons[1]->shown);
  EXPECT_EQ(switches, 1);
  core->UseWeapon();  // refused mid-switch
  EXPECT_EQ(weapons[1]->shots, 0);
  world.Step(47, dt);  // 0.73 s
  EXPECT_TRUE(core->switchingWeapons);
  // This brings the total to 0.78 s, past the end at 0.75 s.
  world.Step(5, dt);
  EXPECT_FALSE(core->switchingWeapons);
}

TEST_F(WeaponTest, SwitchToTheSelectedSlotOnlyDrawsAndBadSlotsAreIgnored) {
  Arm(2);
  // Slot 0 is already selected but not drawn, so the gun comes out at once, without a timed
  // switch.
  core->SwitchWeapon(0);
  EXPECT_FALSE(core->switchingWeapons);
  EXPECT_TRUE(core->equippedWeapon);
  EXPECT_TRUE(weapons[0]->shown);
  engine::LogCapture cap;
  // With two guns the valid slots are 0 and 1, so these calls lie just outside at either end.
  core->SwitchWeapon(2);
  core->SwitchWeapon(-1);
  EXPECT_FALSE(core->switchingWeapons);
  EXPECT_EQ(core->currentWeaponID, 0);
  EXPECT_TRUE(cap.Contains(engine::LogLevel::Warning, "weapon slot -1"));
  // The gun in hand is now reloading, which makes even the valid slot 1 refused.
  weapons[0]->reloadProgress = true;
  core->SwitchWeapon(1);
  EXPECT_FALSE(core->switchingWeapons);
}

TEST_F(WeaponTest, DestroyedGunIsNeverTouched) {
  Arm(1);
  core->ToggleWeapon();
  // The inventory still has an entry for the gun, so the core must notice that its object is gone.
  // The test's own pointer dangles from here on and is not read again.
  world.DestroyImmediate(&weapons[0]->gameObject());
  core->UseWeapon();
  core->ReloadWeapon();
  core->ToggleAim();
  Run(0.1f);
  EXPECT_EQ(shootEvents, 0);
  // Putting the weapon away still works without the gun, so the core is not stuck in the armed
  // state.
  core->ToggleWeapon();
  EXPECT_FALSE(core->equippedWeapon);
}

class RagdollTest : public YardTest {
 protected:
  // Turns the hips into the single ragdoll bone. It starts kinematic, so it follows the animated
  // skeleton until the ragdoll is switched on, and its parent is kept for attaching it again.
  void WithBone() {
    Spawn({0, 0.05f, 0});
    ragdoll = parts.root->AddComponent<TestRagdoll>();
    core->humanoidRagdoll = ragdoll;
    engine::Transform* hipsTf = parts.body->transform().FindDeep("Hips");
    ASSERT_NE(hipsTf, nullptr);
    engine::GameObject* hips = &hipsTf->gameObject();
    hipsParent = &hips->transform().parent()->gameObject();
    auto* bone = hips->AddComponent<engine::Rigidbody>();
    bone->SetIsKinematic(true);
    hips->AddComponent<engine::BoxCollider>()->SetSize({0.3f, 0.2f, 0.2f});
    core->boneRb.push_back(bone);
    core->hipsParent = hipsParent;
  }
  TestRagdoll* ragdoll = nullptr;
  engine::GameObject* hipsParent = nullptr;
};

TEST_F(RagdollTest, WithoutBonesTheToggleDoesNothing) {
  Spawn();
  auto* r = parts.root->AddComponent<TestRagdoll>();
  core->humanoidRagdoll = r;
  Run(0.2f);
  core->ToggleRagdoll();
  EXPECT_EQ(r->ons, 0);
  EXPECT_FALSE(body().isKinematic());
  EXPECT_TRUE(anim().enabled());
  // A fast fall also leads to the ragdoll, so this path must be refused for a lack of bones as
  // well.
  body().SetPosition({0, 40, 0});
  body().SetVelocity({0, -20, 0});
  world.Step(1);
  EXPECT_EQ(r->ons, 0);
}

TEST_F(RagdollTest, FastFallRagdollsOnceAndTheBodyFollowsTheRoot) {
  WithBone();
  Run(0.2f);
  // At 16 m/s or more, half a second takes up only some 8 to 9 m of the 60, so the body is still
  // falling when it is checked.
  body().SetPosition({0, 60, 0});
  body().SetVelocity({0, -16, 0});
  Run(0.5f);
  EXPECT_EQ(ragdoll->ons, 1);
  EXPECT_TRUE(body().isKinematic());
  EXPECT_FALSE(core->capsuleCollider->enabled());
  EXPECT_FALSE(anim().enabled());
  engine::Rigidbody* bone = core->boneRb[0].Get();
  // The bone leaves the skeleton to move freely, and the kinematic body is carried along at its
  // height.
  EXPECT_EQ(bone->transform().parent(), nullptr);
  EXPECT_FALSE(bone->isKinematic());
  EXPECT_NEAR(bodyPos().y, bone->position().y, 0.05f);
  Run(0.5f);
  EXPECT_EQ(ragdoll->ons, 1);  // already ragdolled: nothing more
}

TEST_F(RagdollTest, GettingUpWaitsUntilTheRootHasNearlyStopped) {
  WithBone();
  Run(0.2f);
  core->ToggleRagdoll();
  ASSERT_EQ(ragdoll->ons, 1);
  engine::Rigidbody* bone = core->boneRb[0].Get();
  // Moving at 3 m/s, the bone is too fast for getting up, so the toggle leaves the ragdoll on.
  bone->SetVelocity({0, 0, 3});
  core->ToggleRagdoll();
  EXPECT_EQ(ragdoll->offs, 0);
  bone->SetVelocity({});
  bone->SetAngularVelocity({});
  bone->SetPosition(bodyPos() + Vec3{0, 0.2f, 0});
  // No step runs before SetStand, so the moved bone has to be handed to the physics scene by hand
  // for its queries to see it.
  engine::Physics(world).SyncTransforms();
  core->SetStand();
  EXPECT_EQ(ragdoll->offs, 1);
  EXPECT_TRUE(core->capsuleCollider->enabled());
  EXPECT_TRUE(bone->isKinematic());
  EXPECT_EQ(bone->transform().parent(), &hipsParent->transform());
  core->humanoidStatus = HumanoidCore::Status::Dead;
  // The state is set back to ragdolled, so being dead is the only thing that can keep the
  // character down.
  ragdoll->state = HumanoidRagdoll::RagdollState::Ragdolled;
  core->SetStand();
  EXPECT_EQ(ragdoll->offs, 1);
}

TEST_F(YardTest, NonFiniteDriverInputIsRejectedWithAWarning) {
  Spawn();
  Run(0.3f);
  engine::LogCapture cap;
  core->xAxis = std::nanf("");
  core->yAxis = INFINITY;
  core->moveAxis = {std::nanf(""), 0, 1};
  core->rotationAux = {NAN, 0, 0, 1};
  Run(0.5f);
  EXPECT_TRUE(cap.Contains(engine::LogLevel::Warning, "xAxis is not finite"));
  EXPECT_TRUE(cap.Contains(engine::LogLevel::Warning, "moveAxis is not finite"));
  EXPECT_TRUE(bodyPos().IsFinite());
  EXPECT_TRUE(body().velocity().IsFinite());
  EXPECT_TRUE(std::isfinite(anim().GetFloat("Move")));
  EXPECT_TRUE(std::isfinite(anim().GetFloat("AxisX")));
  // The axis was bad for half a second of steps, yet it is reported once and does not flood the
  // log.
  EXPECT_EQ(cap.Count(engine::LogLevel::Warning, "xAxis is not finite"), 1u);
}

TEST_F(YardTest, WhileThePlayerTalksNobodyMoves) {
  Spawn();
  Run(0.3f);
  bool talking = true;
  // The link reads the local flag on each call, so changing the flag is enough to end the talk.
  GameLinks::Get().istalkingCon = [&] { return talking; };
  Vec3 start = bodyPos();
  core->moveAxis = {0, 0, 1};
  core->yAxis = 1;
  Run(1.0f);
  EXPECT_NEAR((bodyPos() - start).Length(), 0, 0.05f);
  EXPECT_EQ(anim().GetFloat("Move"), 0);
  talking = false;
  // The input was never cleared, so the walk starts again by itself once the talk is over.
  Run(1.0f);
  EXPECT_GT(bodyPos().z - start.z, 1.5f);
}

}  // namespace
}  // namespace humanoidtest
