#include "humanoid/player/TestYard.h"
#include "humanoid/player/ThirdPersonControls.h"
#include "humanoid_fixture.h"

namespace humanoidtest {
namespace {

using engine::KeyCode;
using Zerezevo_Zezezo::Camera::CameraCore;

class TestYardRun : public ::testing::Test {
 protected:
  TestYardRun() {
    world.MakeCurrent();
    GameLinks::Reset();
    RegisterHumanoidTestScene(world);
    EXPECT_TRUE(world.LoadSceneNow("HumanoidTestYard"));
    controls = world.FindObjectOfType<ThirdPersonControls>();
    core = controls->humanoidCore.Get();
    input = engine::InputSystem::Of(world);
    world.Step(30);  // settle
    cam = CameraCore::Instance();
  }
  ~TestYardRun() override { GameLinks::Reset(); }
  Vec3 bodyPos() { return core->body()->transform().position(); }

  engine::World world;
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
  EXPECT_NEAR(bodyPos().y, 0, 0.05f);
}

TEST_F(TestYardRun, ForwardInputMovesThePlayerAwayFromTheCamera) {
  struct Case {
    const char* name;
    float yaw;
    Vec3 direction;
  };
  const Case cases[] = {
      {"camera looking north", 0, {0, 0, 1}},
      {"camera looking east", 90, {1, 0, 0}},
      {"camera looking west", -90, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core->body()->GetComponent<engine::Rigidbody>()->SetPosition({0, 0.02f, 0});
    cam->cameraXAxis = c.yaw;
    world.Step(5);
    Vec3 start = bodyPos();
    input->SetKey(KeyCode::W, true);
    world.Step(90);  // 1.5 s
    input->SetKey(KeyCode::W, false);
    Vec3 moved = bodyPos() - start;
    EXPECT_GT(Dot(moved, c.direction), 2.3f * 1.5f * 0.7f);
    EXPECT_LT((moved - c.direction * Dot(moved, c.direction)).Length(), 0.3f);
    EXPECT_GT(core->playerAnimator->GetFloat("Move"), 0.5f);
    EXPECT_NEAR(core->playerAnimator->GetFloat("AxisY"), 1, 0.05f);
    // The body has turned toward where it walks.
    EXPECT_GT(Dot(core->body()->transform().forward(), c.direction), 0.95f);
    world.Step(60);
    EXPECT_EQ(core->capsuleCollider->material().staticFriction, 3);
  }
}

TEST_F(TestYardRun, RunKeyHeldRunsAndAttackingIgnoresMovement) {
  input->SetKey(KeyCode::LeftShift, true);
  input->SetKey(KeyCode::W, true);
  world.Step(60);
  EXPECT_TRUE(core->isRunning);
  EXPECT_GT(core->rb->velocity().z, 4.0f);
  core->isAttacking = true;
  world.Step(2);
  EXPECT_EQ(core->yAxis, 0);
  EXPECT_EQ(core->xAxis, 0);
}

TEST_F(TestYardRun, BlockedShoulderFlipsWhileAimingAndReturnsAfter) {
  // A post behind the right shoulder, not on the camera's collision layers.
  Vec3 pivot = cam->cameraPivot[0]->transform().position();
  AddBox(world, "Post", pivot + Vec3{0.55f, 0, -0.75f}, {0.4f, 1, 0.4f}, engine::layers::Default);
  world.Step(2);
  ASSERT_GT(cam->targetOffset.x, 0);
  EXPECT_TRUE(controls->currentSideCollision);
  EXPECT_FALSE(controls->oppositeSideCollision);
  input->SetKey(KeyCode::Mouse1, true);
  world.Step(2);
  ASSERT_TRUE(core->isAiming);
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
  AddBox(world, "Post", pivot + Vec3{-0.55f, 0, -0.75f}, {0.4f, 1, 0.4f}, engine::layers::Default);
  world.Step(2);
  ASSERT_TRUE(controls->oppositeSideCollision);
  input->SetKey(KeyCode::T, true);
  world.Step(1);
  input->SetKey(KeyCode::T, false);
  EXPECT_GT(cam->targetOffset.x, 0);
  world.DestroyImmediate(world.Find("Post"));
  world.Step(2);
  input->SetKey(KeyCode::T, true);
  world.Step(1);
  EXPECT_LT(cam->targetOffset.x, 0);
  EXPECT_EQ(controls->originalSide, cam->targetOffset.x);
}

TEST_F(TestYardRun, CameraPullsInAgainstAWallBehindThePlayer) {
  Vec3 pivot = cam->cameraPivot[0]->transform().position();
  AddBox(world, "Wall", pivot + Vec3{0, 0, -0.8f}, {6, 3, 0.2f});
  world.Step(2);
  Vec3 local = cam->cameraObject->transform().localPosition();
  EXPECT_EQ(local.x, 0);
  EXPECT_NEAR(local.z, 0.3f - 0.7f, 0.05f);
}

TEST_F(TestYardRun, NonFiniteAxesDoNotPoisonTheBody) {
  input->SetAxisOverride("Horizontal", std::nanf(""));
  input->SetAxisOverride("Vertical", INFINITY);
  world.Step(30);
  EXPECT_TRUE(bodyPos().IsFinite());
  EXPECT_TRUE(core->rb->velocity().IsFinite());
  EXPECT_TRUE(core->moveAxis.IsFinite());
}

TEST_F(TestYardRun, ConversationStopsTheControls) {
  controls->istalkingCon = true;
  Vec3 start = bodyPos();
  input->SetKey(KeyCode::W, true);
  world.Step(60);
  EXPECT_LT((bodyPos() - start).Length(), 0.05f);
}

}  // namespace
}  // namespace humanoidtest
