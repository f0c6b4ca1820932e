// Swimming: the water test, the swim animation, buoyancy, swimming speed, leaving the water,
// the swim sounds and the water helpers.
#include <engine/audio.h>
#include <engine/log.h>

#include <vector>

#include "humanoid/core/Water.h"
#include "humanoid/humanoid_fixture.h"
#include "humanoid/player/HumanoidFootsteps.h"
#include "humanoid/player/HumanoidSwim.h"

namespace humanoidtest {
namespace {

using Zerezevo_Zezezo::Core::WaterController;
using Zerezevo_Zezezo::Core::Helpers::WaterPhysics;

/// A water volume whose object sits at the surface, its box reaching down to the yard floor.
engine::GameObject* AddWater(engine::World& w, float surface, float depth, Vec3 at = {}) {
  // The height in `at` is ignored; `surface` sets it. The box's centre sits half the depth below
  // the object, so its top is at the object's own height: surface 1.6 with depth 1.6 fills y 0 to
  // 1.6.
  engine::GameObject* o = w.CreateObject("Water");
  o->SetLayer(engine::layers::Water);
  o->transform().SetPosition({at.x, surface, at.z});
  auto* box = o->AddComponent<engine::BoxCollider>();
  box->SetIsTrigger(true);
  box->SetSize({8, depth, 6});
  box->SetCenter({0, -depth / 2, 0});
  return o;
}

// Adds an audio source and HumanoidSwim to a standing character. HumanoidSwim tests the water
// around the feet, and from that switches gravity, animation, buoyancy and sound, while the core
// keeps its own separate swim flag.
class SwimTest : public YardTest {
 protected:
  SwimTest() {
    Spawn();
    audio = parts.body->AddComponent<engine::AudioSource>();
    core->audioSource = audio;
    swim = parts.root->AddComponent<HumanoidSwim>();
    // Set before the first step, because a floatHeight that isn't positive turns buoyancy off and
    // logs a warning.
    swim->floatHeight = 1;
    swim->bounceDamp = 0.5f;
    swim->buoyancyCentreOffset = {0, 1.35f, 0};
    world.Step(1);
  }
  void HoldAt(Vec3 feet) {
    // A kinematic body stays at the given height, so the depth above the feet is exactly what the
    // case asks for.
    body().SetIsKinematic(true);
    body().SetPosition(feet);
    engine::Physics(world).SyncTransforms();
  }
  bool AnimatorSwims() { return anim().GetCurrentAnimatorStateInfo(0).IsName("Swim"); }

  // Members are initialised before the constructor's body runs, so the audio system already exists
  // when the audio source is added there.
  engine::AudioSystem audioSystem{world, {engine::AudioBackend::Manual}};
  engine::AudioSource* audio = nullptr;
  HumanoidSwim* swim = nullptr;
};

TEST_F(SwimTest, DeepWaterIsMoreThanOnePointTwoFiveAboveTheFeet) {
  struct Case {
    const char* name;
    float surfaceAboveFeet;
    bool swims;
  };
  const Case cases[] = {
      {"ankle deep", 0.3f, false},
      {"1.2 above", 1.2f, false},
      {"1.3 above", 1.3f, true},
      {"over the head", 2.5f, true},
  };
  HoldAt({0, 0.5f, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The feet are at 0.5, so 1.2 above puts the surface at 1.7. With a depth of 3 the volume
    // reaches down past the feet in all four cases.
    engine::GameObject* water = AddWater(world, 0.5f + c.surfaceAboveFeet, 3);
    engine::Physics(world).SyncTransforms();
    // CanSwim does more than answer: the same call sets isSwimming, gravity and the current
    // height, which is why the checks below need no world step.
    EXPECT_EQ(swim->CanSwim(), c.swims);
    EXPECT_EQ(swim->isSwimming, c.swims);
    EXPECT_EQ(core->playerFeatures.useGravity, !c.swims);
    EXPECT_EQ(swim->currentHeight, c.swims ? swim->swimHeight : swim->normalHeight);
    EXPECT_FALSE(core->isSwimming) << "the core's own swim flag is not this component's";
    world.DestroyImmediate(water);
  }
}

TEST_F(SwimTest, EnteringDeepWaterPlaysTheSwimAnimation) {
  // A surface 1.6 above the floor is past the 1.25 limit for someone standing on it, so he swims
  // without being placed.
  AddWater(world, 1.6f, 1.6f);
  Run(1);
  EXPECT_TRUE(swim->isSwimming);
  EXPECT_TRUE(anim().GetBool("Swimming"));
  EXPECT_TRUE(AnimatorSwims()) << "the core must not overwrite the swim flag every frame";
}

TEST_F(SwimTest, LeavingTheWaterWalksAgain) {
  engine::GameObject* water = AddWater(world, 1.6f, 1.6f);
  Run(1);
  ASSERT_TRUE(AnimatorSwims());
  // Removing the volume stands for leaving the water; the next frames find none, restore gravity
  // and return to the walking state.
  world.DestroyImmediate(water);
  Run(1);
  EXPECT_FALSE(swim->isSwimming);
  EXPECT_TRUE(core->playerFeatures.useGravity);
  EXPECT_TRUE(anim().GetCurrentAnimatorStateInfo(0).IsName("Grounded"));
}

TEST_F(SwimTest, SwitchingSwimmingOffHandsTheFlagBackToTheCore) {
  AddWater(world, 1.6f, 1.6f);
  Run(1);
  swim->SetEnabled(false);
  Run(1);
  EXPECT_TRUE(core->playerFeatures.useGravity);
  // While it runs, the swim component takes over the animator's Swimming flag. Once switched off
  // it must let the core write it again, or the flag would stay on.
  EXPECT_TRUE(core->writesSwimmingParameter);
  EXPECT_FALSE(anim().GetBool("Swimming"));
}

TEST_F(SwimTest, BuoyancyHoldsTheBodyUpWhenItHasADepthScale) {
  struct Case {
    const char* name;
    float floatHeight;
    bool floats;
    const char* warning;
  };
  const Case cases[] = {
      {"depth scale 1", 1, true, nullptr},
      {"depth scale 0 (the editor default)", 0, false, "floatHeight is 0"},
      {"negative depth scale", -1, false, "floatHeight is -1"},
  };
  // Deeper than the body, so without buoyancy it lies on the floor.
  AddWater(world, 1.6f, 1.6f);
  // The character isn't put back between cases: he floats in the first, and in the next two has to
  // sink from there to the floor.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::LogCapture log;
    swim->floatHeight = c.floatHeight;
    Run(4);
    const float feet = bodyPos().y;
    EXPECT_TRUE(std::isfinite(feet));
    if (c.floats) {
      // The buoyancy point (1.35 up) rests about at the surface.
      EXPECT_NEAR(feet, 1.6f - 1.35f, 0.15f);
    } else {
      EXPECT_LT(feet, 0.05f);
      // One warning for the whole run, although the value is met again in frame after frame. The
      // capture is new in each case, so the second bad value must be reported afresh.
      EXPECT_EQ(log.Count(engine::LogLevel::Warning, c.warning), 1u);
    }
    // Swimming depends on the depth of the water alone, so a body without buoyancy still counts as
    // swimming on the floor.
    EXPECT_TRUE(swim->isSwimming);
  }
}

TEST_F(SwimTest, SwimmingSpeedFollowsTheRunKey) {
  struct Case {
    const char* name;
    bool running;
    float fastSpeed;
    float speed;
  };
  const Case cases[] = {
      {"swimming", false, 2.3f, 2.3f},
      {"running with the defaults changes nothing", true, 2.3f, 2.3f},
      {"running with a faster stroke", true, 3.5f, 3.5f},
  };
  AddWater(world, 1.6f, 1.6f);
  Run(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    swim->fastSpeed = c.fastSpeed;
    core->isRunning = c.running;
    // An axis of length 3 with speed 2.3 must give 2.3 and not 6.9, so the axis is used as a
    // direction.
    core->moveAxis = {0, 0, 3};  // the length is not the speed
    world.Step(1);
    const Vec3 v = body().velocity();
    EXPECT_NEAR(v.z, c.speed, 0.05f);
    EXPECT_NEAR(v.x, 0, 0.05f);
    core->moveAxis = {};
    Run(0.5f);
    // The volume is 6 long in z; going back to the middle keeps the next case in the water, and
    // the floating height is left as it is.
    body().SetPosition({0, bodyPos().y, 0});
  }
}

TEST_F(SwimTest, EnteringSplashesAndSwimmingAlongStrokes) {
  AddWater(world, 1.6f, 1.6f);
  // The count is read after a few frames, while the entry sound is still playing.
  world.Step(3);
  ASSERT_TRUE(swim->isSwimming);
  EXPECT_GT(audio->PlayingOneShots(), 0u) << "a splash on entering";
  Run(2);  // the splash is over; standing still in the water is quiet
  // Sounds left over are cut off, so what is counted later must have started after this point.
  audio->Stop();
  Run(1);
  EXPECT_EQ(audio->PlayingOneShots(), 0u);
  core->moveAxis = {0, 0, 1};
  Run(1.2f);
  EXPECT_GT(audio->PlayingOneShots(), 0u) << "strokes while swimming along";
}

TEST_F(SwimTest, NoFootstepsWhileSwimming) {
  auto* steps = parts.root->AddComponent<HumanoidFootsteps>();
  engine::GameObject* l = world.CreateObject("L");
  engine::GameObject* r = world.CreateObject("R");
  steps->leftFoot = l;
  steps->rightFoot = r;
  AddWater(world, 1.6f, 1.6f);
  Run(1);
  ASSERT_TRUE(swim->isSwimming);
  l->transform().SetPosition({-0.4f, 0, 0});
  r->transform().SetPosition({0.4f, 0, 0});
  world.Step(1);
  // The right foot swings from 0.8 to 0.1 away from the left within one frame, a movement like a
  // stride, and still no footstep may sound.
  r->transform().SetPosition({-0.3f, 0, 0});
  world.Step(1);
  EXPECT_FALSE(steps->lastPlayed);
}

TEST_F(YardTest, WaterVolumeWithNoHeightGetsAThinOneUnderItsSurface) {
  engine::LogCapture log;
  Spawn();
  auto* swim = parts.root->AddComponent<HumanoidSwim>();
  // Depth 0 makes a flat box, which the controller has to replace on its first frame.
  engine::GameObject* water = AddWater(world, 1.6f, 0);
  auto* nav = world.CreateObject("WaterNav", water);
  auto* controller = water->AddComponent<WaterController>();
  controller->waterNavMesh = nav;
  world.Step(1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "the water volume has no height"));
  EXPECT_FALSE(nav->activeSelf()) << "the water's navigation surface is hidden at start";
  auto* box = water->GetComponent<engine::BoxCollider>();
  EXPECT_GT(box->size().y, 0);
  // Centre plus half the height is the box's top in local space. It must stay at 0, the object's
  // own height, or the water level would shift along with the repair.
  EXPECT_NEAR(box->center().y + box->size().y / 2, 0, 1e-5f) << "the top stays at the surface";
  body().SetIsKinematic(true);
  engine::Physics(world).SyncTransforms();
  // The thin volume starts well above the feet, yet the water test must find it and report 1.6 as
  // the level.
  EXPECT_TRUE(swim->CanSwim());
  EXPECT_NEAR(swim->waterLevel, 1.6f, 1e-5f);
}

TEST_F(YardTest, WaterPhysicsFloatsALooseBody) {
  struct Case {
    const char* name;
    float floatHeight;
    bool floats;
  };
  const Case cases[] = {{"depth scale 0.5", 0.5f, true}, {"no depth scale", 0, false}};
  AddWater(world, 1.6f, 1.6f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::LogCapture log;
    engine::GameObject* crate = world.CreateObject("Crate");
    // The crate starts at 1.0, already under the surface, so it has to rise to float and sink to
    // fail.
    crate->transform().SetPosition({0, 1.0f, 0});
    auto* rb = crate->AddComponent<engine::Rigidbody>();
    rb->SetMass(20);
    crate->AddComponent<engine::BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
    auto* floater = crate->AddComponent<WaterPhysics>();
    floater->floatHeight = c.floatHeight;
    floater->bounceDamp = 0.3f;
    Run(5);
    const float y = crate->transform().position().y;
    if (c.floats) {
      // The crate's centre comes to rest near the surface. Without a depth scale it lies on the
      // floor with its centre at 0.25, half its size, which is under the 0.3 limit.
      EXPECT_NEAR(y, 1.6f, 0.2f);
    } else {
      EXPECT_LT(y, 0.3f);
      EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "floatHeight is 0"));
    }
    // The water serves both cases; the crate is removed so that the next one doesn't land on it.
    world.DestroyImmediate(crate);
  }
}

}  // namespace
}  // namespace humanoidtest
