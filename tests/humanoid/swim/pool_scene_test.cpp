// The swim-pool scene and the water-area prefab it places: the inmate starts in the drain,
// swims where the keys point, floats with his head out, and the drain's ramp leads in and out.
#include <engine/anim.h>
#include <engine/input.h>
#include <engine/log.h>
#include <engine/physics.h>
#include <engine/render.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "humanoid/player/GameLinks.h"
#include "humanoid/player/HumanoidCore.h"
#include "humanoid/player/HumanoidSwim.h"
#include "humanoid/player/SwimPool.h"
#include "humanoid/player/ThirdPersonControls.h"

namespace {

using namespace Zerezevo_Zezezo::Player;

// Loads the whole pool scene as the game would. Wire runs one frame and collects the swimmer,
// controls, core and input; tests then press keys and step the world, and read the result from
// body positions, bone heights and animator states.
class PoolSceneTest : public ::testing::Test {
 protected:
  PoolSceneTest() {
    world.MakeCurrent();
    // GameLinks holds state outside the world, so it is cleared before the scene loads and again
    // in the destructor to keep one test from reaching into the next.
    GameLinks::Reset();
    // The app registers the engine's component types at start.
    engine::RegisterPhysicsComponentTypes();
    // Registration comes before loading, because the scene's prefab creates its components by type
    // name.
    engine::RegisterRenderComponentTypes();
    RegisterSwimPoolScene(world);
    world.LoadSceneNow(kHumanoidSwimPool);
  }
  ~PoolSceneTest() override { GameLinks::Reset(); }

  /// The scene's inmate, after its first frame has wired everything.
  void Wire() {
    // The scene's objects link themselves up during this step, so the lookups come after it. A
    // failed ASSERT ends just this helper, not the calling test.
    world.Step(1);
    swim = world.FindObjectOfType<HumanoidSwim>();
    controls = world.FindObjectOfType<ThirdPersonControls>();
    ASSERT_NE(swim, nullptr);
    ASSERT_NE(controls, nullptr);
    core = swim->humanoidCore.Get();
    ASSERT_NE(core, nullptr);
    ASSERT_NE(controls->cameraCore.Get(), nullptr);
    input = engine::InputSystem::Of(world);
    ASSERT_NE(input, nullptr);
  }
  engine::Transform& body() { return core->body()->transform(); }
  void PlaceAt(engine::Vec3 feet) {
    core->rb->SetPosition(feet);
    // Clearing the velocity keeps the movement of an earlier case from carrying the body away from
    // its new place.
    core->rb->SetVelocity({});
    engine::Physics(world).SyncTransforms();
  }
  /// The camera's forward and right over the ground, as the controls read the keys.
  engine::Vec3 CameraFlat(bool right) {
    const engine::Transform& eye = controls->cameraCore->cameraObject->transform();
    const engine::Vec3 v = right ? eye.right() : eye.forward();
    // Dropping y and normalising again keeps the direction at length 1 even when the camera looks
    // downward.
    return engine::Vec3{v.x, 0, v.z}.Normalized();
  }
  float BoneHeight(engine::HumanBodyBones bone) {
    engine::Transform* t = core->playerAnimator->GetBoneTransform(bone);
    // A missing bone reports -100, low enough to fail the minimum checks on head and shoulders
    // instead of crashing.
    return t ? t->position().y : -100.0f;
  }
  // Adding 0.5 before the cast rounds to the nearest whole frame, so that 2 s gives 120 frames
  // even if the product falls slightly short.
  void Run(float seconds) { world.Step(static_cast<int>(seconds * 60 + 0.5f), 1.0f / 60); }

  engine::World world;
  HumanoidSwim* swim = nullptr;
  ThirdPersonControls* controls = nullptr;
  HumanoidCore* core = nullptr;
  engine::InputSystem* input = nullptr;
};

TEST_F(PoolSceneTest, TheInmateSwimsInTheDrain) {
  engine::LogCapture log;
  // This test leaves out Wire, so the log capture also covers the first frame, in which the
  // scene's objects are linked.
  world.Step(120);
  EXPECT_TRUE(log.Texts(engine::LogLevel::Error).empty());
  auto* swim = world.FindObjectOfType<HumanoidSwim>();
  ASSERT_NE(swim, nullptr);
  EXPECT_TRUE(swim->isSwimming);
  HumanoidCore* core = swim->humanoidCore.Get();
  ASSERT_NE(core, nullptr);
  EXPECT_TRUE(core->playerAnimator->GetCurrentAnimatorStateInfo(0).IsName("Swim"));
  EXPECT_GT(core->body()->transform().position().y, -1.5f) << "afloat, off the drain floor";
  engine::GameObject* water = world.Find("WaterArea");
  ASSERT_NE(water, nullptr);
  engine::Transform* nav = water->transform().Find("WaterNavSurface");
  ASSERT_NE(nav, nullptr);
  // The navigation surface remains in the scene but is switched off once the game runs.
  EXPECT_FALSE(nav->gameObject().activeSelf());
}

TEST_F(PoolSceneTest, TheRampRisesToTheYardFloor) {
  struct Case {
    const char* name;
    float x;
    float floorY;
  };
  const Case cases[] = {{"deep end", -0.7f, -1.4f}, {"shallow end", 3.9f, 0.05f}};
  world.Step(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::RaycastHit hit;
    // The ray starts at y 3, above the yard, and is limited to the Ground layer, so it passes
    // through the water and reports the ramp or drain floor beneath it.
    ASSERT_TRUE(engine::Physics(world).Raycast({c.x, 3, -2.25f}, {0, -1, 0}, hit, 10,
                                               1u << engine::layers::Ground));
    EXPECT_NEAR(hit.point.y, c.floorY, 0.15f);
  }
}

TEST_F(PoolSceneTest, TheSwimmerTurnsAndSwimsWhereTheKeysPoint) {
  struct Case {
    const char* name;
    engine::KeyCode key;
    float right, forward;  // the wanted direction in the camera's terms
  };
  const Case cases[] = {
      {"away from the camera", engine::KeyCode::W, 0, 1},
      {"to the camera's right", engine::KeyCode::D, 1, 0},
      {"toward the camera", engine::KeyCode::S, 0, -1},
      {"to the camera's left", engine::KeyCode::A, -1, 0},
  };
  Wire();
  // Two seconds let the inmate settle in the water before his direction is measured.
  Run(2);
  ASSERT_TRUE(swim->isSwimming);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every direction starts from the same spot, keeping the present floating height so that no
    // drop or rise disturbs the swim.
    PlaceAt({-1, body().position().y, 1});
    // The wanted direction is taken before the key is pressed, since the camera may move along
    // with the swimmer.
    const engine::Vec3 want = CameraFlat(true) * c.right + CameraFlat(false) * c.forward;
    const engine::Vec3 from = body().position();
    input->SetKey(c.key, true);
    Run(0.75f);
    input->SetKey(c.key, false);
    world.Step(1);
    EXPECT_TRUE(swim->isSwimming);
    const engine::Vec3 f = body().forward();
    // A dot product of 0.95 allows about 18 degrees between facing and wanted direction.
    EXPECT_GT(engine::Dot(engine::Vec3{f.x, 0, f.z}.Normalized(), want), 0.95f)
        << "faces where he swims";
    // Projecting the path on the wanted direction counts progress that way alone; drifting
    // sideways doesn't help.
    EXPECT_GT(engine::Dot(body().position() - from, want), 1.0f) << "and gets there";
    EXPECT_EQ(controls->cameraCore->targetDistanceModifier, controls->swimCameraDifference)
        << "the camera stands back from a swimmer";
    Run(0.5f);
  }
}

TEST_F(PoolSceneTest, HeadAndShouldersRideAboveTheSurface) {
  struct Case {
    const char* name;
    bool swimAlong;
  };
  const Case cases[] = {{"floating still", false}, {"swimming along", true}};
  using B = engine::HumanBodyBones;
  Wire();
  Run(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaceAt({-3, body().position().y, 0});
    Run(1);
    // For the still case this sets the key to not pressed, so both cases share the same steps.
    input->SetKey(engine::KeyCode::D, c.swimAlong);
    // Over a few strokes: the lowest the head and the shoulders get, and the highest the hips.
    float head = 100, shoulders = 100, hips = -100;
    bool swimmingThroughout = true;
    // 24 rounds of 5 frames make 120 frames, or 2 s. Keeping the extremes over that time catches a
    // head that dips under for part of a stroke, which one reading at the end could miss.
    for (int i = 0; i < 24; ++i) {
      world.Step(5, 1.0f / 60);
      swimmingThroughout = swimmingThroughout && swim->isSwimming;
      head = std::min(head, BoneHeight(B::Head));
      shoulders = std::min({shoulders, BoneHeight(B::LeftUpperArm), BoneHeight(B::RightUpperArm)});
      hips = std::max(hips, BoneHeight(B::Hips));
    }
    input->SetKey(engine::KeyCode::D, false);
    EXPECT_TRUE(swimmingThroughout) << "afloat, the feet stay deep enough to swim";
    // The surface of this pool lies at y 0, so the heights below can be read directly as distances
    // from the water.
    EXPECT_NEAR(swim->waterLevel, 0, 1e-4f);
    EXPECT_GT(head, swim->waterLevel + 0.1f);
    EXPECT_GT(shoulders, swim->waterLevel);
    EXPECT_LT(hips, swim->waterLevel + 0.1f) << "the body lies in the water, not on it";
  }
}

TEST_F(PoolSceneTest, WalksDownTheRampIntoTheWaterAndClimbsOutOnIt) {
  Wire();
  // On the yard beyond the ramp's top, the camera looking along +z (its right is +x).
  PlaceAt({6, 0.05f, -2.25f});
  Run(0.5f);
  // The keys are read relative to the camera, so A leads down the ramp only while the camera's
  // right is close to +x. If that didn't hold, the rest of the test would walk the wrong way.
  ASSERT_GT(engine::Dot(CameraFlat(true), {1, 0, 0}), 0.9f);
  ASSERT_FALSE(swim->isSwimming);

  input->SetKey(engine::KeyCode::A, true);  // west, down the ramp
  float downFor = 0;
  // Steps frame by frame until swimming begins, with a limit of 5 s so that a blocked walker fails
  // the test instead of hanging it.
  while (!swim->isSwimming && downFor < 5) {
    world.Step(1, 1.0f / 60);
    downFor += 1.0f / 60;
  }
  ASSERT_TRUE(swim->isSwimming) << "still at x " << body().position().x;
  Run(1.5f);
  input->SetKey(engine::KeyCode::A, false);
  EXPECT_LT(body().position().x, -1.5f) << "swum off the ramp's foot";
  EXPECT_TRUE(core->playerAnimator->GetCurrentAnimatorStateInfo(0).IsName("Swim"));
  // Gravity is off while he swims and must be on again once he walks out, as checked at the end.
  EXPECT_FALSE(core->playerFeatures.useGravity);

  input->SetKey(engine::KeyCode::D, true);  // back east, up the ramp
  // The time has to cover the swim back, the change to walking on the ramp and the climb to the
  // yard.
  Run(5);
  input->SetKey(engine::KeyCode::D, false);
  Run(0.5f);
  // The ramp is near yard height at x 3.9, so x beyond 5 means he has left it and stands on level
  // ground.
  EXPECT_GT(body().position().x, 5.0f) << "out on the yard";
  EXPECT_NEAR(body().position().y, 0, 0.1f);
  EXPECT_FALSE(swim->isSwimming);
  EXPECT_TRUE(core->playerFeatures.useGravity);
  EXPECT_TRUE(core->playerAnimator->GetCurrentAnimatorStateInfo(0).IsName("Grounded"));
}

}  // namespace
