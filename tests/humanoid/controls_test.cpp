/*
 * Plays the third-person player in a loaded scene: keys or touches go in, and the core, body,
 * animator and camera are read afterwards. The base fixture loads the scene and finds its
 * controls, core, input and camera, and the touch and lean fixtures build on it. Input is set
 * between world steps and acts when the world is stepped, so the tests set, step and then check.
 * Cases in a loop share one world, so a case puts back what the next one relies on. GameLinks
 * lives outside the world and is therefore reset at both ends of a test.
 */
#include "humanoid/player/TestYard.h"
#include "humanoid/player/ThirdPersonControls.h"
#include "humanoid_fixture.h"

namespace humanoidtest {
namespace {

using engine::KeyCode;
using Zerezevo_Zezezo::Camera::CameraCore;

class TestYardRun : public ::testing::Test {
 protected:
  // GameLinks is cleared before the scene loads, so links set by an earlier test cannot reach this
  // one. The pointers are looked up only after the load, because the objects they name come with
  // the scene.
  TestYardRun() {
    world.MakeCurrent();
    GameLinks::Reset();
    RegisterHumanoidTestScene(world);
    EXPECT_TRUE(world.LoadSceneNow("HumanoidTestYard"));
    controls = world.FindObjectOfType<ThirdPersonControls>();
    core = controls->humanoidCore.Get();
    input = engine::InputSystem::Of(world);
    // Thirty steps are half a second at the default step, of which 90 make 1.5 s.
    world.Step(30);  // settle
    cam = CameraCore::Instance();
  }
  // Some tests install links that capture their own local variables by reference, so the links
  // must not outlive the test.
  ~TestYardRun() override { GameLinks::Reset(); }
  Vec3 bodyPos() { return core->body()->transform().position(); }

  engine::World world;
  // Found in the scene by the constructor, not owned here.
  ThirdPersonControls* controls = nullptr;
  HumanoidCore* core = nullptr;
  engine::InputSystem* input = nullptr;
  CameraCore* cam = nullptr;
};

TEST_F(TestYardRun, TheSceneHasItsSystemsAndParts) {
  ASSERT_NE(input, nullptr);
  ASSERT_NE(engine::FindPhysics(world), nullptr);
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(controls->cameraCore.Get(), cam);
  EXPECT_TRUE(core->grounded);
  EXPECT_TRUE(core->inMoveState);
  // The body's origin is at its feet, so standing on the ground means a height near 0.
  EXPECT_NEAR(bodyPos().y, 0, 0.05f);
}

TEST_F(TestYardRun, ForwardInputMovesThePlayerAwayFromTheCamera) {
  struct Case {
    const char* name;
    float yaw;
    Vec3 direction;
  };
  // Yaw turns from +z towards +x, so the direction is (sin yaw, 0, cos yaw): 90 gives (1, 0, 0)
  // and -90 gives (-1, 0, 0).
  const Case cases[] = {
      {"camera looking north", 0, {0, 0, 1}},
      {"camera looking east", 90, {1, 0, 0}},
      {"camera looking west", -90, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same spot, just above the ground, wherever the last walk ended.
    core->body()->GetComponent<engine::Rigidbody>()->SetPosition({0, 0.02f, 0});
    cam->cameraXAxis = c.yaw;
    // The camera gets a few steps to take up the new yaw before the start point is recorded.
    world.Step(5);
    Vec3 start = bodyPos();
    input->SetKey(KeyCode::W, true);
    world.Step(90);  // 1.5 s
    input->SetKey(KeyCode::W, false);
    Vec3 moved = bodyPos() - start;
    // At 2.3 m/s for 1.5 s the walk would cover 3.45 m; the factor 0.7 leaves room for speeding up
    // and turning, so at least about 2.4 m is required.
    EXPECT_GT(Dot(moved, c.direction), 2.3f * 1.5f * 0.7f);
    // Taking away the part along the wanted direction leaves the sideways drift. A move of (0.1,
    // 0, 3) going north leaves (0.1, 0, 0), a drift of 0.1.
    EXPECT_LT((moved - c.direction * Dot(moved, c.direction)).Length(), 0.3f);
    EXPECT_GT(core->playerAnimator->GetFloat("Move"), 0.5f);
    EXPECT_NEAR(core->playerAnimator->GetFloat("AxisY"), 1, 0.05f);
    // The body has turned toward where it walks.
    EXPECT_GT(Dot(core->body()->transform().forward(), c.direction), 0.95f);
    world.Step(60);
    // With no input for a second the capsule is back at its standing friction, which keeps the
    // body in place.
    EXPECT_EQ(core->capsuleCollider->material().staticFriction, 3);
  }
}

TEST_F(TestYardRun, RunKeyHeldRunsAndAttackingIgnoresMovement) {
  input->SetKey(KeyCode::LeftShift, true);
  input->SetKey(KeyCode::W, true);
  world.Step(60);
  EXPECT_TRUE(core->isRunning);
  EXPECT_GT(core->rb->velocity().z, 4.0f);
  // Both keys stay down, so the zero axes below can only come from the attack flag.
  core->isAttacking = true;
  world.Step(2);
  EXPECT_EQ(core->yAxis, 0);
  EXPECT_EQ(core->xAxis, 0);
}

TEST_F(TestYardRun, BlockedShoulderFlipsWhileAimingAndReturnsAfter) {
  // A post behind the right shoulder, not on the camera's collision layers.
  Vec3 pivot = cam->cameraPivot[0]->transform().position();
  // The box is centred on its position, so it fills x 0.35 to 0.75 and z -0.95 to -0.55 from the
  // pivot. With the camera looking along +z that is behind and to the right.
  AddBox(world, "Post", pivot + Vec3{0.55f, 0, -0.75f}, {0.4f, 1, 0.4f}, engine::layers::Default);
  world.Step(2);
  // A positive x offset is the right shoulder. The block is already detected here, but without
  // aiming the camera stays on its side.
  ASSERT_GT(cam->targetOffset.x, 0);
  EXPECT_TRUE(controls->currentSideCollision);
  EXPECT_FALSE(controls->oppositeSideCollision);
  input->SetKey(KeyCode::Mouse1, true);
  world.Step(2);
  ASSERT_TRUE(core->isAiming);
  // Aiming is what turns the detected block into a flip, and releasing the button below brings the
  // right shoulder back.
  EXPECT_LT(cam->targetOffset.x, 0);
  EXPECT_EQ(cam->targetDistanceModifier, controls->aimCameraDifference);
  input->SetKey(KeyCode::Mouse1, false);
  world.Step(2);
  EXPECT_FALSE(core->isAiming);
  EXPECT_GT(cam->targetOffset.x, 0);
  EXPECT_EQ(cam->targetDistanceModifier, 0);
}

TEST_F(TestYardRun, ShoulderKeyRefusesABlockedSide) {
  Vec3 pivot = cam->cameraPivot[0]->transform().position();
  // This is the mirror image of the post in the previous test, so the free side is the current one
  // and the key would lead into the block.
  AddBox(world, "Post", pivot + Vec3{-0.55f, 0, -0.75f}, {0.4f, 1, 0.4f}, engine::layers::Default);
  world.Step(2);
  ASSERT_TRUE(controls->oppositeSideCollision);
  input->SetKey(KeyCode::T, true);
  world.Step(1);
  // The key must come up before the second attempt, which needs a fresh press.
  input->SetKey(KeyCode::T, false);
  EXPECT_GT(cam->targetOffset.x, 0);
  world.DestroyImmediate(world.Find("Post"));
  // The side checks run during a step, so the flag for the removed post clears only after
  // stepping.
  world.Step(2);
  input->SetKey(KeyCode::T, true);
  world.Step(1);
  EXPECT_LT(cam->targetOffset.x, 0);
  // The side chosen with the key is also stored as the original side, not just shown.
  EXPECT_EQ(controls->originalSide, cam->targetOffset.x);
}

TEST_F(TestYardRun, CameraPullsInAgainstAWallBehindThePlayer) {
  Vec3 pivot = cam->cameraPivot[0]->transform().position();
  // The wall is 0.2 thick, so its near face is 0.7 behind the pivot. No layer is passed here,
  // unlike for the posts, and the camera does collide with this box.
  AddBox(world, "Wall", pivot + Vec3{0, 0, -0.8f}, {6, 3, 0.2f});
  world.Step(2);
  Vec3 local = cam->cameraObject->transform().localPosition();
  // Pulled in, the camera gives up its shoulder offset and sits straight behind the pivot.
  EXPECT_EQ(local.x, 0);
  // The local position starts 0.3 ahead of the pivot distance: 0.3 - 0.7 gives -0.4.
  EXPECT_NEAR(local.z, 0.3f - 0.7f, 0.05f);
}

TEST_F(TestYardRun, AScriptedWalkBackIntoAWallEndsThereWithTheCameraPulledIn) {
  // The wall's face is at z -2.9, behind the player and the camera's pivot.
  AddBox(world, "BackWall", {0, 1.5f, -3}, {6, 3, 0.2f});
  const char* script = R"([
    {"frame": 0, "key": "S", "down": true},
    {"frame": 150, "key": "S", "down": false}
  ])";
  engine::InputTimeline timeline = engine::ParseInputTimeline(script, "walk back", input);
  // The entries are used right after this, so a script that failed to parse has to end the test
  // here.
  ASSERT_TRUE(timeline.ok());
  input->AddSource(std::make_unique<engine::ScriptedInputSource>(timeline.entries));
  engine::Animator& anim = *core->playerAnimator.Get();

  // The body turns to face the camera while AxisY stays negative, so walking back is a turned walk
  // and the animator still sees the backward input.
  world.Step(40);  // walking, turned towards the camera
  EXPECT_GT(anim.GetFloat("Move"), 0.5f);
  EXPECT_LT(anim.GetFloat("AxisY"), -0.5f);
  EXPECT_LT(core->rb->velocity().z, -2.0f);
  EXPECT_GT(Dot(core->body()->transform().forward(), Vec3{0, 0, -1}), 0.95f);

  // Together with the 40 steps before, this reaches frame 150, where the script lets go of S.
  world.Step(110);                         // at the wall, still pushing
  EXPECT_LT(anim.GetFloat("Move"), 0.1f);  // blocked: the walk fades out
  world.Step(60);                          // released
  const Vec3 end = bodyPos();
  EXPECT_NEAR(end.x, 0, 0.1f);
  // The two bounds put the body between z -2.65 and -2.1. Its origin is in the capsule's middle,
  // so it stops about a radius from the face.
  EXPECT_GT(end.z, -2.9f + 0.3f - 0.05f);  // the capsule touches the wall, not through it
  EXPECT_LT(end.z, -2.9f + 0.5f + 0.3f);   // stopped by the wall, not short of it
  EXPECT_TRUE(anim.GetBool("Grounded"));
  EXPECT_NEAR(anim.GetFloat("Move"), 0, 0.05f);
  EXPECT_NEAR(anim.GetFloat("AxisY"), 0, 0.05f);

  // The camera is in front of the wall, without its shoulder offset.
  const Vec3 pivot = cam->cameraPivot[0]->transform().position();
  const Vec3 local = cam->cameraObject->transform().localPosition();
  EXPECT_EQ(local.x, 0);
  // The distance is the pivot's z minus the face's -2.9. A pivot at -2.4 would give 0.5, and with
  // the 0.3 shift a local z of -0.2.
  EXPECT_NEAR(cam->currentCamDistance, pivot.z + 2.9f, 0.02f);  // from the pivot to the wall
  EXPECT_NEAR(local.z, 0.3f - cam->currentCamDistance, 1e-4f);
  EXPECT_GT(cam->cameraObject->transform().position().z, -2.9f);
}

TEST_F(TestYardRun, NonFiniteAxesDoNotPoisonTheBody) {
  // Arithmetic on a NaN gives a NaN again, so a single one that reached the velocity or position
  // would stay there for good. Thirty steps give it time to spread.
  input->SetAxisOverride("Horizontal", std::nanf(""));
  input->SetAxisOverride("Vertical", INFINITY);
  world.Step(30);
  EXPECT_TRUE(bodyPos().IsFinite());
  EXPECT_TRUE(core->rb->velocity().IsFinite());
  EXPECT_TRUE(core->moveAxis.IsFinite());
}

TEST_F(TestYardRun, ConversationStopsTheControls) {
  // The flag is set before the key goes down, so no step reads movement first. The small tolerance
  // allows for the body settling.
  controls->istalkingCon = true;
  Vec3 start = bodyPos();
  input->SetKey(KeyCode::W, true);
  world.Step(60);
  EXPECT_LT((bodyPos() - start).Length(), 0.05f);
}

}  // namespace
}  // namespace humanoidtest

namespace humanoidtest {
namespace {

using engine::PointerPhase;

// The touch scheme on the same scene: the kit's joystick and touch pad fed as pointers, its
// buttons as scripted presses.
class TouchYardRun : public TestYardRun {
 protected:
  // The base constructor has run by now, so controls and input are set. The round screen size
  // makes normalized drags easy to turn into pixels: 0.01 across is 10, 0.02 up is 10.
  TouchYardRun() {
    controls->controls = GameplayControls::Mobile;
    input->SetScreenSize(1000, 500);
    kit = &input->touch();
  }
  // Press and release each get a step of their own, because some buttons act on the press and
  // others on the completed tap. A tap therefore costs two steps.
  void Tap(const char* button) {
    kit->PressButton(button, true);
    world.Step(1);
    kit->PressButton(button, false);
    world.Step(1);
  }
  // Adds n guns to the inventory and returns the first, or null for n = 0. The objects hang under
  // the body and stay in the world even when a test later clears the weapon list.
  TestWeapon* GiveGuns(int n) {
    TestWeapon* first = nullptr;
    for (int i = 0; i < n; ++i) {
      auto* gun =
          world.CreateObject("Gun" + std::to_string(i), core->body())->AddComponent<TestWeapon>();
      core->humanoidInventory->weapons.push_back(gun);
      if (!first) first = gun;
    }
    return first;
  }
  engine::TouchKit* kit = nullptr;
};

TEST_F(TouchYardRun, JoystickDragWalksAwayFromTheCameraAndReleaseStops) {
  const Vec3 start = bodyPos();
  // The touch goes down first to fix the stick's centre. The move is then 0.12 of the 500 pixel
  // height, 60 pixels, and the finger stays there for the whole walk.
  kit->Pointer(0, PointerPhase::Down, {0.15f, 0.25f});
  kit->Pointer(0, PointerPhase::Move, {0.15f, 0.37f});  // full deflection upwards
  world.Step(90);
  EXPECT_NEAR(controls->movementAxis.y, 1, 1e-3f);
  EXPECT_NEAR(core->yAxis, 1, 1e-3f);
  EXPECT_GT(bodyPos().z - start.z, 2.3f * 1.5f * 0.7f);
  EXPECT_NEAR(bodyPos().x, start.x, 0.2f);
  EXPECT_GT(core->playerAnimator->GetFloat("Move"), 0.5f);
  kit->Pointer(0, PointerPhase::Up, {0.15f, 0.37f});
  world.Step(1);
  // One step after the finger lifts both values are exactly zero, with no easing out.
  EXPECT_EQ(controls->movementAxis.y, 0);
  EXPECT_EQ(core->moveAxis, Vec3{});
}

TEST_F(TouchYardRun, TouchPadDragTurnsTheCamera) {
  struct Case {
    const char* name;
    engine::Vec2 drag;  // normalized screen, over one frame
    float yaw, pitch;   // change of cameraXAxis, cameraZAxis
  };
  // 1000 x 500 pixels at 0.1 per pixel, times the sensitivity 3; pitch goes against the drag.
  const Case cases[] = {
      {"right", {0.01f, 0}, 3, 0},
      {"left", {-0.02f, 0}, -6, 0},
      {"down", {0, -0.02f}, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The camera keeps its angles from case to case, so only the change is compared.
    const float yaw = cam->cameraXAxis, pitch = cam->cameraZAxis;
    kit->Pointer(1, PointerPhase::Down, {0.6f, 0.5f});
    // The touch is seen at its starting point first, so the following move counts as a drag from
    // there.
    world.Step(1);
    kit->Pointer(1, PointerPhase::Move, engine::Vec2{0.6f, 0.5f} + c.drag);
    world.Step(1);
    // Lifting at the point already reached adds no further turn.
    kit->Pointer(1, PointerPhase::Up, engine::Vec2{0.6f, 0.5f} + c.drag);
    world.Step(1);
    EXPECT_NEAR(cam->cameraXAxis - yaw, c.yaw, 1e-3f);
    EXPECT_NEAR(cam->cameraZAxis - pitch, c.pitch, 1e-3f);
  }
}

TEST_F(TouchYardRun, AttackingOrTalkingIgnoresTheSticksForTheFrame) {
  // The overrides stay in force for the whole test, so what changes between the steps is only
  // which flag blocks them.
  kit->SetAxisOverride("Joystick", engine::Vec2{0, 1});
  kit->SetAxisOverride("Touchpad", engine::Vec2{2, 0});
  core->isAttacking = true;
  const float yaw = cam->cameraXAxis;
  world.Step(1);
  EXPECT_EQ(core->yAxis, 0);
  EXPECT_EQ(cam->cameraXAxis, yaw);
  core->isAttacking = false;
  controls->istalkingCon = true;
  world.Step(1);
  EXPECT_EQ(core->yAxis, 0);
  EXPECT_EQ(cam->cameraXAxis, yaw);
  controls->istalkingCon = false;
  world.Step(1);
  EXPECT_EQ(core->yAxis, 1);
  // The held pad value 2 times the sensitivity 3 gives 6. It is added once, so the blocked frames
  // were dropped and not saved up.
  EXPECT_EQ(cam->cameraXAxis, yaw + 6);
}

TEST_F(TouchYardRun, ShootFiresOncePerTapWithAGunAndOnThePressUnarmed) {
  struct Case {
    const char* name;
    bool armed;
    int shotsAfterPress, shotsAfterRelease;
    bool attackOnPress;
  };
  // The armed case comes first because it expects CanAttack to be false, and the unarmed press
  // sets it without the loop clearing it.
  const Case cases[] = {
      {"gun drawn", true, 0, 1, false},
      {"unarmed", false, 0, 0, true},
  };
  // The gun is carried in both cases. Unarmed means it is not drawn, so its shot count must stay
  // 0.
  TestWeapon* gun = GiveGuns(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ToggleWeapon only flips the state, so it is called just when the state differs from the
    // case.
    if (core->equippedWeapon != c.armed) core->ToggleWeapon();
    gun->shots = 0;
    kit->PressButton("Shoot", true);
    world.Step(1);
    EXPECT_EQ(gun->shots, c.shotsAfterPress);
    EXPECT_EQ(core->playerAnimator->GetBool("CanAttack"), c.attackOnPress);
    // Holding the button neither fires the gun nor repeats anything, as the shot belongs to the
    // release.
    world.Step(5);  // held
    EXPECT_EQ(gun->shots, c.shotsAfterPress);
    kit->PressButton("Shoot", false);
    world.Step(1);
    EXPECT_EQ(gun->shots, c.shotsAfterRelease);
  }
}

TEST_F(TouchYardRun, AimButtonActsAsAToggleInBothAimModes) {
  for (auto mode : {ThirdPersonControls::AimMode::Hold, ThirdPersonControls::AimMode::Toggle}) {
    SCOPED_TRACE(static_cast<int>(mode));
    controls->aimMode = mode;
    Tap("Aim");
    EXPECT_TRUE(controls->Aiming);
    EXPECT_TRUE(core->isAiming);
    // With the button up for ten steps the aim must last, even in Hold mode. The second tap then
    // leaves the next mode to start without aiming.
    world.Step(10);
    EXPECT_TRUE(core->isAiming);
    Tap("Aim");
    EXPECT_FALSE(controls->Aiming);
    EXPECT_FALSE(core->isAiming);
  }
}

TEST_F(TouchYardRun, SprintTogglesRunOnlyInToggleMode) {
  // The touch button is a toggle by nature, so in Hold mode a tap must leave running off.
  controls->runMode = ThirdPersonControls::RunMode::Hold;
  Tap("Sprint");
  EXPECT_FALSE(core->isRunning);
  controls->runMode = ThirdPersonControls::RunMode::Toggle;
  Tap("Sprint");
  EXPECT_TRUE(core->isRunning);
  Tap("Sprint");
  EXPECT_FALSE(core->isRunning);
}

TEST_F(TouchYardRun, DropDrawsTheGunReloadReloadsIt) {
  TestWeapon* gun = GiveGuns(1);
  int started = 0, shown = 0;
  // The links capture the counters by reference; they are used only by the steps inside this test.
  GameLinks::Get().shootsButtonStartOnShoot = [&] { ++started; };
  GameLinks::Get().showGunButtons = [&] { ++shown; };
  kit->PressButton("Drop", true);
  world.Step(1);
  EXPECT_FALSE(core->equippedWeapon);  // on the completed tap, not the press
  kit->PressButton("Drop", false);
  world.Step(1);
  EXPECT_TRUE(core->equippedWeapon);
  EXPECT_TRUE(gun->shown);
  // Each link is called once for the draw, and not again for the press and the release separately.
  EXPECT_EQ(started, 1);
  EXPECT_EQ(shown, 1);
  Tap("ReloadKey");
  EXPECT_EQ(gun->reloads, 1);
  Tap("Drop");
  EXPECT_FALSE(core->equippedWeapon);
}

TEST_F(TouchYardRun, SwitchAimSideCyclesTheCarriedGuns) {
  struct Case {
    const char* name;
    int guns, selected;
    int selectedAfter;  // also the slot switched to when it changed
    bool aimReadSameFrame;
  };
  // The next slot is the selected one plus 1, or 0 when that is past the last gun. With two guns,
  // 0 goes to 1, while a stale 2 would give 3 and so returns to 0.
  const Case cases[] = {
      {"one gun at slot 0 ends the frame's buttons", 1, 0, 0, false},
      {"two guns: 0 to 1", 2, 0, 1, true},
      {"two guns left at slot 2: back to 0", 2, 2, 0, true},
      {"three guns: 1 to 2", 3, 1, 2, true},
      {"three guns: 2 to 0", 3, 2, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core->humanoidInventory->weapons.clear();
    GiveGuns(c.guns);
    // The core and the linked selection must agree on the current slot, or the core would compare
    // the new slot with the wrong one.
    core->currentWeaponID = c.selected;
    int selected = c.selected;
    GameLinks& l = GameLinks::Get();
    l.playersGameObject = [&] { return &core->gameObject(); };
    // These links refer to this case's own variable, so they have to be installed anew each time
    // round.
    l.getSelectedWeaponIndex = [&] { return selected; };
    l.setSelectedWeaponIndex = [&](int s) { selected = s; };
    controls->Aiming = false;
    // Both buttons go down in the same frame, so Aiming shows whether the aim button was still
    // read after the switch.
    kit->PressButton("SwitchAimSide", true);
    kit->PressButton("Aim", true);
    world.Step(1);
    EXPECT_EQ(selected, c.selectedAfter);
    EXPECT_EQ(controls->Aiming, c.aimReadSameFrame);
    EXPECT_EQ(core->switchingWeapons, c.selectedAfter != c.selected);
    kit->PressButton("SwitchAimSide", false);
    kit->PressButton("Aim", false);
    // Sixty steps are a full second, longer than a switch takes.
    world.Step(60);  // the switch is over
    if (core->equippedWeapon) core->ToggleWeapon();
    if (core->isAiming) core->SetAim(false);
  }
}

// Aiming with a gun: the upper body leans out past cover on the aiming side.
class LeanTest : public TestYardRun {
 protected:
  // Sets up one aiming situation: shoulder, cover and gun are in place before the aim button goes
  // down, and the button is left held for the caller to release. A failing ASSERT leaves only this
  // helper, not the calling test.
  void Aim(bool shoulderRight, bool cover, bool reloading) {
    if (!shoulderRight) controls->SwitchCameraSide();
    if (cover) {
      // A wall ahead, ending just past the aiming side; the lean ray past its edge is clear.
      const float side = shoulderRight ? -1.0f : 1.0f;
      // For the right shoulder the box is centred at x -1 and 2 wide, so it spans -2 to 0, and its
      // face is 1.1 ahead.
      AddBox(world, "Cover", {side * 1.0f, 1, 1.2f}, {2, 2, 0.2f}, engine::layers::Default);
    }
    auto* gun = world.CreateObject("Gun", core->body())->AddComponent<TestWeapon>();
    core->humanoidInventory->weapons.push_back(gun);
    core->ToggleWeapon();
    gun->reloadProgress = reloading;
    input->SetKey(KeyCode::Mouse1, true);
    world.Step(3);
    ASSERT_TRUE(core->isAiming);
  }
};

TEST_F(LeanTest, LeansAwayFromTheShoulderOnlyPastCoverWithAReadyGun) {
  struct Case {
    const char* name;
    bool shoulderRight, cover, reloading;
    float lean;
  };
  const Case cases[] = {
      {"cover, right shoulder", true, true, false, -0.2f},
      {"cover, left shoulder", false, true, false, 0.2f},
      {"cover while reloading", true, true, true, 0},
      {"no cover", true, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Aim(c.shoulderRight, c.cover, c.reloading);
    // Checking the cover on its own shows that the reloading case does see the wall and stays
    // upright because of the gun.
    EXPECT_EQ(controls->SomethingInFrontAim(2), c.cover);
    EXPECT_EQ(core->lean, c.lean);
    input->SetKey(KeyCode::Mouse1, false);
    world.Step(2);
    EXPECT_EQ(core->lean, 0);  // not aiming
    // The gun is put away before its object is destroyed, and the list is cleared after, so the
    // next case starts with no weapon.
    core->ToggleWeapon();
    if (engine::GameObject* w = world.Find("Cover")) world.DestroyImmediate(w);
    world.DestroyImmediate(world.Find("Gun"));
    core->humanoidInventory->weapons.clear();
    // Switching sides is a toggle, so a second call restores the right shoulder for the next case.
    if (!c.shoulderRight) controls->SwitchCameraSide();
  }
}

TEST_F(LeanTest, WithoutAutoLeanTheLeanIsLeftAsItIs) {
  controls->autoLean = false;
  // The cover and ready gun would otherwise give -0.2, so an unchanged 0.13 shows that the lean is
  // not written at all.
  core->lean = 0.13f;
  Aim(true, true, false);
  EXPECT_EQ(core->lean, 0.13f);
}

TEST_F(LeanTest, SpineTurnsTowardsTheAimOnlyWithAGunOrWithoutMelee) {
  struct Case {
    const char* name;
    bool gun, melee, follows;
  };
  const Case cases[] = {
      {"gun drawn", true, true, true},
      {"unarmed, melee", false, true, false},
      {"unarmed, no melee", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core->playerFeatures.canMeleeAttack = c.melee;
    if (c.gun) {
      Aim(true, false, false);
    } else {
      input->SetKey(KeyCode::Mouse1, true);
      world.Step(3);
    }
    ASSERT_TRUE(core->isAiming);
    // Taken once aiming has begun, so the unarmed melee case can show that the spine stays put
    // from here on.
    const engine::Quat before = core->aimRotationSpineAux;
    world.Step(60);
    // Camera level and ahead: f (0, 0, 1), u (0, 1, 0), so the aim is (0, -0.2, 1); no lean.
    const engine::Transform& eye = cam->cameraObject->transform();
    const Vec3 f = eye.forward(), u = eye.up();
    const Vec3 aim{f.x - u.x / 5, std::clamp(f.y - u.y / 5, -0.2f, 0.35f), f.z - u.z / 5};
    // The middle quaternion is a turn about y of 2 x atan(0.5), about 53 degrees. Its length is
    // about 1.118, not 1, hence the normalizing at the end.
    const engine::Quat target =
        (engine::Quat::LookRotation(aim) * engine::Quat{0, 0.5f, 0, 1} * core->startSpineRot)
            .Normalized();
    const engine::Quat& now = core->aimRotationSpineAux;
    if (c.follows)
      EXPECT_LT(engine::Quat::Angle(now, target), 1.0f);
    else
      EXPECT_LT(engine::Quat::Angle(now, before), 0.01f);
    // The aim helper turns with the camera either way.
    EXPECT_LT(engine::Quat::Angle(core->aimRotationAux,
                                  engine::Quat::LookRotation(f + u * (core->recoil / 10))),
              1.0f);
    input->SetKey(KeyCode::Mouse1, false);
    world.Step(2);
    if (core->equippedWeapon) core->ToggleWeapon();
    if (engine::GameObject* g = world.Find("Gun")) world.DestroyImmediate(g);
    core->humanoidInventory->weapons.clear();
  }
}

TEST_F(TestYardRun, NotAimingTheAimFollowsTheSpineAxisNamedByTheSettings) {
  using D = HumanoidCore::Direction;
  struct Case {
    const char* name;
    D direction;
  };
  const Case cases[] = {
      {"forward", D::Forward}, {"back", D::Back}, {"left", D::Left}, {"right", D::Right}};
  engine::Transform& spine = core->aimHelperSpine->transform();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core->advancedSettings.spineFacingDirection = c.direction;
    // The aim eases towards its target, so it gets 1.5 s to arrive after the axis changes.
    world.Step(90);
    Vec3 d = c.direction == D::Forward ? spine.forward()
             : c.direction == D::Back  ? -spine.forward()
             : c.direction == D::Left  ? -spine.right()
                                       : spine.right();
    // A downward tilt is levelled: (0, -0.3, 0.95) becomes (0, 0, 0.95), while an upward one is
    // kept.
    d.y = std::clamp(d.y, 0.0f, 5.0f);
    EXPECT_LT(engine::Quat::Angle(core->aimRotationAux, engine::Quat::LookRotation(d)), 3.0f);
    EXPECT_EQ(core->lean, 0);
  }
}

}  // namespace
}  // namespace humanoidtest
