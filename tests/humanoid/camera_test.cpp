/*
 * Checks where the camera rig puts its camera: behind a target, in front of a wall, and within its
 * pitch limits. The fixture builds a rig that follows a target 1.5 units up. Each test changes one
 * input, steps the world and reads the camera's position or rotation relative to the rig, or the
 * rig's stored angles.
 */
#include "humanoid/camera/CameraCore.h"

#include "humanoid_fixture.h"

namespace humanoidtest {
namespace {

using Zerezevo_Zezezo::Camera::BuildCameraRig;
using Zerezevo_Zezezo::Camera::CameraCore;

class CameraTest : public YardTest {
 protected:
  CameraTest() {
    target = world.CreateObject("Target");
    target->transform().SetPosition({0, 1.5f, 0});
    rig = BuildCameraRig(world, engine::kDefaultRaycastLayers);
    rig->useTargetOffset = true;
    rig->SetTarget(&target->transform());
  }
  Vec3 camLocal() { return rig->cameraObject->transform().localPosition(); }
  engine::GameObject* target = nullptr;
  CameraCore* rig = nullptr;
};

TEST_F(CameraTest, FollowsTheTargetWithTheShoulderOffsetWhenClear) {
  world.Step(3);
  EXPECT_EQ(rig->transform().position(), target->transform().position());
  EXPECT_NEAR(camLocal().x, 0.5f, 1e-5f);
  EXPECT_NEAR(camLocal().z, -2.0f, 1e-5f);
  rig->SetTargetDistanceModifier(0.3f);
  world.Step(1);
  // The modifier shortens the distance: -2 + 0.3 = -1.7.
  EXPECT_NEAR(camLocal().z, -1.7f, 1e-5f);
  EXPECT_EQ(CameraCore::Instance(), rig);
}

TEST_F(CameraTest, WallBehindPullsTheCameraInAndDropsTheShoulder) {
  AddBox(world, "Wall", {0, 1.5f, -0.6f}, {6, 4, 0.2f}, engine::layers::Default);
  struct Case {
    const char* name;
    float modifier;
    float localZ;  // 0.3 - d
  };
  // The near face of the wall is at -0.6 + 0.1 = -0.5, so d is 0.5. A modifier of 0.2 leaves 0.3,
  // and 1.5 would give -1, which is held at 0.1.
  const Case cases[] = {
      {"at the wall", 0, 0.3f - 0.5f},
      {"modifier pulls it nearer", 0.2f, 0.3f - 0.3f},
      {"never nearer than 0.1", 1.5f, 0.3f - 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig->targetDistanceModifier = c.modifier;
    world.Step(2);
    EXPECT_NEAR(camLocal().z, c.localZ, 0.02f);
    EXPECT_EQ(camLocal().x, 0);
    EXPECT_GE(rig->currentCamDistance, 0.1f);
  }
}

TEST_F(CameraTest, PitchIsClampedAndTheClampedValueIsKept) {
  rig->cameraZAxis = 100;
  world.Step(1, 0.02f);  // one physics step: the upward limit has barely opened
  // One step opens 16 % of the full 70 degrees, so 100 is cut to 11.2.
  EXPECT_NEAR(rig->cameraZAxis, 70 * 0.16f, 1e-3f);
  world.Step(120, 0.02f);
  rig->cameraZAxis = 100;
  world.Step(1, 0.02f);
  EXPECT_NEAR(rig->cameraZAxis, 70, 1e-2f);
  rig->SetCameraZ(-10);
  world.Step(1, 0.02f);
  // 70 - 10 = 60. A kept 100 would have become 90 and been cut to 70 again.
  EXPECT_NEAR(rig->cameraZAxis, 60, 1e-2f);  // the excess was not kept
  rig->cameraZAxis = -500;
  world.Step(1, 0.02f);
  EXPECT_EQ(rig->cameraZAxis, -60);
}

TEST_F(CameraTest, WithoutATargetNothingMovesAndBadInputIsRefused) {
  rig->SetTarget(nullptr);
  rig->transform().SetPosition({5, 5, 5});
  world.Step(3);
  EXPECT_EQ(rig->transform().position(), (Vec3{5, 5, 5}));
  engine::LogCapture cap;
  // A NaN stored here would spread into each rotation computed from the yaw.
  rig->SetCameraX(NAN);
  EXPECT_EQ(rig->cameraXAxis, 0);
  EXPECT_TRUE(cap.Contains(engine::LogLevel::Warning, "yaw input is not finite"));
}

TEST_F(CameraTest, ZeroRotationModifierKeepsTheCameraRotation) {
  world.Step(1);
  ASSERT_TRUE(rig->cameraObject);
  engine::Transform& cam = rig->cameraObject->transform();
  // Turned by hand; with a rotation modifier of zero, the rig must leave these 10 degrees alone.
  cam.SetLocalRotation(engine::Quat::Euler(0, 10, 0));
  world.Step(5);
  EXPECT_LT(engine::Quat::Angle(cam.localRotation(), engine::Quat::Euler(0, 10, 0)), 0.01f);
}

}  // namespace
}  // namespace humanoidtest
