// Feet standing on steps, slopes and gaps, and the pelvis lowered to the lower foot.
#include "humanoid/player/HumanoidHealth.h"
#include "ik_fixture.h"

namespace iktest {
namespace {

using B = HumanBodyBones;

// The animated pose over flat ground at height 0: ankles and hips above the body's base.
struct Rest {
  float leftAnkle, rightAnkle, hips;
  float leftX, rightX;  // the feet's sideways offsets
};

Rest MeasureRest() {
  Yard y;
  y.Spawn({}, true);
  y.ik->enableFeetIk = false;
  y.Run(0.5f);
  return {y.at(B::LeftFoot).y, y.at(B::RightFoot).y, y.at(B::Hips).y, y.at(B::LeftFoot).x,
          y.at(B::RightFoot).x};
}

TEST(IKFeet, FeetStandOnTheGroundBelowThemAndThePelvisDropsToTheLowerOne) {
  const Rest rest = MeasureRest();
  ASSERT_LT(rest.leftX, -0.03f) << "the left foot stands to the body's left";
  ASSERT_GT(rest.rightX, 0.03f);
  // A thin ramp through the origin, tilted about the body's forward axis.
  const float slope = 12;  // degrees
  const Vec3 n = Quat::Euler(0, 0, slope) * Vec3::Up();
  const float half = 0.005f;  // of the ramp's thickness
  auto ramp = [&](float x) { return (-n.x * x + half) / n.y; };
  const float rampL = ramp(rest.leftX), rampR = ramp(rest.rightX);
  struct Case {
    const char* name;
    std::vector<Box> boxes;
    bool floor;
    float bodyY;
    float leftGround, rightGround;  // NAN: no ground under that foot
    float hipsDrop;                 // metres below the animated hips, pelvis adjustment on
  };
  const float nan = std::nanf("");
  const std::vector<Case> cases = {
      {"flat ground", {}, true, 0, 0, 0, 0},
      {"left foot on a step", {{{-0.5f, 0.075f, 0}, {1, 0.15f, 2}}}, true, 0, 0.15f, 0, 0},
      {"body on a step, right foot below it",
       {{{-0.5f, 0.075f, 0}, {1, 0.15f, 2}}},
       true,
       0.15f,
       0.15f,
       0,
       0.15f},
      {"slope across the body",
       {{{0, 0, 0}, {4, 2 * half, 4}, {0, 0, slope}}},
       false,
       0,
       rampL,
       rampR,
       -std::min(rampL, rampR)},
      {"left foot over a gap", {{{1, -0.5f, 0}, {2, 1, 2}}}, false, 0, nan, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Yard y(c.boxes, c.floor);
    y.Spawn({0, c.bodyY, 0}, true);
    y.ik->enableFeetIkPelvisAdjustment = true;
    y.Run(1.5f);
    // An ankle keeps its animated height above the ground under it.
    if (std::isnan(c.leftGround)) {
      EXPECT_FALSE(y.ik->LeftFootGrounded());
      EXPECT_NEAR(y.at(B::LeftFoot).y, c.bodyY + rest.leftAnkle - c.hipsDrop, 0.01f)
          << "a foot over a gap keeps its animated height";
    } else {
      EXPECT_TRUE(y.ik->LeftFootGrounded());
      EXPECT_NEAR(y.at(B::LeftFoot).y, c.leftGround + rest.leftAnkle, 0.01f);
    }
    EXPECT_NEAR(y.at(B::RightFoot).y, c.rightGround + rest.rightAnkle, 0.01f);
    EXPECT_NEAR(y.at(B::Hips).y, c.bodyY + rest.hips - c.hipsDrop, 0.01f);
    if (c.name == std::string("slope across the body")) {
      EXPECT_GT(engine::Dot(y.bone(B::LeftFoot).up(), n), 0.995f)
          << "the foot lies along the slope";
    }
  }
}

TEST(IKFeet, ThePelvisStartsByRecordingItsHeight) {
  const Rest rest = MeasureRest();
  Yard y({{{-0.5f, 0.075f, 0}, {1, 0.15f, 2}}});
  y.Spawn({0, 0.15f, 0}, true);
  y.Run(0.5f);  // feet targets found, the pelvis left alone
  EXPECT_NEAR(y.at(B::Hips).y, 0.15f + rest.hips, 1e-3f);
  y.ik->enableFeetIkPelvisAdjustment = true;
  y.world.Step(1, kDt);
  EXPECT_NEAR(y.at(B::Hips).y, 0.15f + rest.hips, 1e-3f) << "the first pass only records";
  EXPECT_NEAR(y.ik->lastPelvisPositionY, 0.15f + rest.hips, 1e-3f);
  y.world.Step(1, kDt);
  EXPECT_LT(y.at(B::Hips).y, 0.15f + rest.hips - 0.01f) << "the second lowers";
}

// A body put somewhere else keeps its hips with it: neither the eased pelvis height nor the
// ground found at the old place pulls them back.
TEST(IKFeet, HipsFollowAMovedBody) {
  const Rest rest = MeasureRest();
  Yard y({{{0, 2.5f, 0}, {4, 1, 4}}, {{-0.5f, 0.075f, 0}, {1, 0.15f, 2}}});
  y.Spawn({0, 0.15f, 0}, true);
  y.ik->enableFeetIkPelvisAdjustment = true;
  y.Run(1.5f);
  ASSERT_NEAR(y.at(B::Hips).y, rest.hips, 0.01f) << "lowered to the foot below the step";
  y.parts.body->transform().SetPosition({0, 3, 0});  // onto the platform
  for (int i = 0; i < 20; ++i) {
    y.world.Step(1, kDt);
    ASSERT_NEAR(y.at(B::Hips).y, 3 + rest.hips, 0.16f) << "frame " << i;
  }
  EXPECT_NEAR(y.at(B::Hips).y, 3 + rest.hips, 0.01f);
}

// Riding a lift, the eased pelvis height rises with the body instead of trailing it.
TEST(IKFeet, HipsRideALiftWithTheBody) {
  const Rest rest = MeasureRest();
  Yard y({}, false);
  engine::GameObject* lift = AddBox(y.world, "Lift", {0, -0.5f, 0}, {4, 1, 4});
  y.Spawn({}, true);
  y.ik->enableFeetIkPelvisAdjustment = true;
  y.Run(0.5f);
  const float rise = 1.5f * kDt;  // metres per frame
  for (int i = 1; i <= 60; ++i) {
    lift->transform().SetPosition({0, -0.5f + rise * i, 0});
    y.parts.body->transform().SetPosition({0, rise * i, 0});
    engine::Physics(y.world).SyncTransforms();  // as a lift moved by the physics would be
    y.world.Step(1, kDt);
    ASSERT_NEAR(y.at(B::Hips).y, rise * i + rest.hips, 0.01f) << "frame " << i;
  }
}

TEST(IKFeet, ADeadBodyKeepsItsFeetTargets) {
  Yard y;
  y.Spawn({}, true);
  y.Run(0.5f);
  const Vec3 goal = y.ik->leftFootIkPosition;
  y.parts.root->GetComponent<HumanoidHealth>()->health = 0;
  AddBox(y.world, "Step", {-0.5f, 0.075f, 0}, {1, 0.15f, 2});
  y.Run(0.5f);
  EXPECT_EQ(y.ik->leftFootIkPosition.y, goal.y);
  EXPECT_TRUE(y.ik->LeftFootGrounded());
}

TEST(IKFeet, BadSettingsFallBackWithAWarning) {
  Yard y;
  engine::LogCapture log;
  y.Spawn({}, true);
  y.ik->heightFromGroundRaycast = -1;
  y.ik->feetToIkPositionSpeed = std::nanf("");
  y.Run(0.5f);
  EXPECT_EQ(y.ik->heightFromGroundRaycast, 0.5f);
  EXPECT_EQ(y.ik->feetToIkPositionSpeed, 0.5f);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "heightFromGroundRaycast"));
  EXPECT_TRUE(y.ik->LeftFootGrounded());
}

}  // namespace
}  // namespace iktest
