// The core's ground check and the sensor, climb and swim operations a scene calls.
#include <algorithm>
#include <cmath>

#include "humanoid_fixture.h"

namespace humanoidtest {
namespace {

/// A climb mover that records what the core asks of it.
class TestPathMaker : public TransformPathMaker {
 public:
  // Stays true from Play until Reset or until a test clears it, because this mover never finishes
  // by itself. The two counters let a test see how often the core called it.
  bool playing = false;
  int plays = 0, resets = 0;
  bool IsPlaying() const override { return playing; }
  void Play() override {
    playing = true;
    ++plays;
  }
  void Reset() override {
    playing = false;
    ++resets;
  }
};

// One character held in place (kinematic), so each case puts it exactly where it wants.
class SensorTest : public YardTest {
 protected:
  // The path maker is added before the first step, so the core can find it when the components
  // start. The body becomes kinematic after that step, and from then on gravity doesn't shift the
  // placed positions.
  SensorTest() {
    Spawn({0, 0, 0});
    path = parts.body->AddComponent<TestPathMaker>();
    world.Step(1);
    body().SetIsKinematic(true);
  }
  void PlaceFeetAt(Vec3 p) {
    body().SetPosition(p);
    // The sensors query physics directly with no world step in between, so the new position has to
    // be pushed to the colliders first.
    engine::Physics(world).SyncTransforms();
  }
  // The box is centred at z 0.9 and is 1 deep, so its near face stands at 0.4. Centring it at half
  // its height puts its base on y 0 and its upper side at `top`.
  engine::GameObject* Ledge(float top, bool climbable = true, int layer = engine::layers::Ground) {
    // In front of the body (it faces +z), one metre deep.
    engine::GameObject* o = AddBox(world, "Ledge", {0, top / 2, 0.9f}, {2, top, 1}, layer);
    if (climbable) o->SetTag("Climbable");
    return o;
  }
  TestPathMaker* path = nullptr;
};

// Reach and radius together give 0.5 + 0.15 = 0.65 below the feet: at 0.6 up the sphere still
// touches the floor, at 0.7 it ends 0.05 short. The crate fails by its layer, with the real ground
// some 4 below.
TEST_F(SensorTest, GroundIsTheGroundLayersWithinReachBelowTheFeet) {
  AddBox(world, "Crate", {10, 2, 0}, {2, 4, 2}, engine::layers::Default);
  struct Case {
    const char* name;
    Vec3 feet;
    bool grounded;
  };
  // The sweep starts 2 above the feet and reaches 0.5 below them, radius 0.15.
  const Case cases[] = {
      {"standing", {0, 0.02f, 0}, true},
      {"0.6 up", {0, 0.6f, 0}, true},
      {"0.7 up", {0, 0.7f, 0}, false},
      {"on a crate of another layer", {10, 4.02f, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaceFeetAt(c.feet);
    core->GroundCheck();
    EXPECT_EQ(core->grounded, c.grounded);
  }
}

TEST_F(SensorTest, SensorsSeeTheLedgeTheWallTheCeilingAndTheFloor) {
  // Feet 0.3 above the floor give the downward sensor a distance that can be told from zero.
  PlaceFeetAt({0, 0.3f, 0});
  Ledge(1.4f);
  core->HumanoidSensors();
  ASSERT_TRUE(core->hasFrontSensorHit);
  EXPECT_NEAR(core->frontSensorHit.point.y, 1.4f, 1e-3f);
  EXPECT_NEAR(core->frontSensorHit.normal.y, 1, 1e-3f);
  ASSERT_TRUE(core->hasOutwardSensorHit);
  // The wall's near face lies at z 0.4 and the body at z 0; its normal points back at the
  // character along -z.
  EXPECT_NEAR(core->outwardSensorHit.distance, 0.4f, 1e-3f);
  EXPECT_NEAR(core->outwardSensorHit.normal.z, -1, 1e-3f);
  EXPECT_FALSE(core->hasUpwardsSensorHit);
  ASSERT_TRUE(core->hasDetectableHit);
  EXPECT_NEAR(core->detectableHit.distance, 0.3f, 1e-3f);
  EXPECT_EQ(core->detectableHit.gameObject(), world.Find("Ground"));

  // The slab is 0.2 thick around y 3.2, so its underside is at 3.1.
  AddBox(world, "Ceiling", {0, 3.2f, 0}, {4, 0.2f, 4}, engine::layers::Default);
  core->HumanoidSensors();
  ASSERT_TRUE(core->hasUpwardsSensorHit);
  EXPECT_NEAR(core->upwardsSensorHit.distance, 1.8f, 1e-3f);

  world.DestroyImmediate(world.Find("Ledge"));
  world.DestroyImmediate(world.Find("Ceiling"));
  core->HumanoidSensors();
  EXPECT_FALSE(core->hasFrontSensorHit);
  EXPECT_FALSE(core->hasOutwardSensorHit);
  EXPECT_FALSE(core->hasUpwardsSensorHit);
  // A sensor that misses must also drop its old hit, or later code could act on an object that has
  // been destroyed.
  EXPECT_EQ(core->frontSensorHit.gameObject(), nullptr);
}

// HumanoidSensors fills in the hits and ClimbLogic decides from them, so they run in that order.
// climbHit and isClimbing are separate: a low or untagged ledge still gives climbHit, but a climb
// needs the tag and enough height too. A solid ceiling denies both, while water overhead is
// ignored.
TEST_F(SensorTest, ClimbStartsOnlyForAClimbableLedgeOfTheRightHeightWithHeadroom) {
  struct Case {
    const char* name;
    float ledgeTop;
    bool climbable;
    int ceilingLayer;  // -1: none
    bool climbHit, climbing;
  };
  const Case cases[] = {
      {"chest-high climbable ledge", 1.4f, true, -1, true, true},
      {"knee-high ledge", 0.6f, true, -1, true, false},
      {"ledge not tagged", 1.4f, false, -1, true, false},
      {"ceiling above", 1.4f, true, engine::layers::Default, false, false},
      {"water above does not count", 1.4f, true, engine::layers::Water, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaceFeetAt({0, 0, 0});
    Ledge(c.ledgeTop, c.climbable);
    if (c.ceilingLayer >= 0) AddBox(world, "Ceiling", {0, 2.6f, 0}, {1, 0.2f, 1}, c.ceilingLayer);
    // The cases share one character, so the flags, the trigger and the mover from the case before
    // are cleared first.
    core->isClimbing = core->climbHit = false;
    anim().ResetTrigger("Climb");
    path->playing = false;
    // The play counter runs on through the cases, so the difference is compared rather than the
    // total.
    const int plays = path->plays;
    core->HumanoidSensors();
    core->ClimbLogic();
    EXPECT_EQ(core->climbHit, c.climbHit);
    EXPECT_EQ(core->isClimbing, c.climbing);
    EXPECT_EQ(anim().GetBool("Climb"), c.climbing);
    EXPECT_EQ(path->plays - plays, c.climbing ? 1 : 0);
    if (c.climbing) {
      EXPECT_NEAR(core->climbY, c.ledgeTop, 1e-3f);
      // The mover's points derive from the ledge height: for a top at 1.4 they lie at -0.1, 2.2
      // and 2.7.
      EXPECT_NEAR(path->points[0].y, c.ledgeTop - 1.5f, 1e-3f);
      EXPECT_NEAR(path->points[1].y, c.ledgeTop + 0.8f, 1e-3f);
      EXPECT_NEAR(path->points[2].y, c.ledgeTop + 1.3f, 1e-3f);
      EXPECT_EQ(path->pointsTime[1], 1);
      // Hands on the ledge either side, a little back from the sensor point.
      const IKControl& ik = *core->ikControl.Get();
      const Vec3 p = core->frontSensorHit.point;
      EXPECT_LT(Distance(ik.leftHandPos, p + Vec3{-0.3f, 0, -0.3f}), 1e-3f);
      EXPECT_LT(Distance(ik.rightHandPos, p + Vec3{0.3f, 0, -0.3f}), 1e-3f);
      // Turned to face the wall.
      EXPECT_GT(Dot(parts.body->transform().forward(), Vec3{0, 0, 1}), 0.999f);
    }
    world.DestroyImmediate(world.Find("Ledge"));
    // Two of the five cases build a ceiling, so it may not be there to remove.
    if (engine::GameObject* ceiling = world.Find("Ceiling")) world.DestroyImmediate(ceiling);
  }
}

TEST_F(SensorTest, AGunHolsteredForTheClimbIsDrawnAgainAfterIt) {
  auto* gun = world.CreateObject("Gun", parts.body)->AddComponent<TestWeapon>();
  core->humanoidInventory->weapons.push_back(gun);
  // The weapon has to be in the inventory before the toggle, which then draws it.
  core->ToggleWeapon();
  ASSERT_TRUE(core->equippedWeapon);
  Ledge(1.4f);
  core->HumanoidSensors();
  core->ClimbLogic();
  EXPECT_TRUE(core->isClimbing);
  // equippedBefore remembers that a weapon was out. It is what lets the end of the climb draw the
  // gun again, and it is cleared once that has happened.
  EXPECT_TRUE(core->equippedBefore);
  EXPECT_FALSE(core->equippedWeapon);
  EXPECT_FALSE(gun->shown);

  // With the ledge gone the sensors find nothing in front, and the next ClimbLogic ends the climb.
  world.DestroyImmediate(world.Find("Ledge"));
  core->HumanoidSensors();
  core->ClimbLogic();
  EXPECT_FALSE(core->isClimbing);
  EXPECT_FALSE(core->equippedBefore);
  EXPECT_TRUE(core->equippedWeapon);
  EXPECT_TRUE(gun->shown);
}

TEST_F(SensorTest, WaterBelowStartsAndEndsSwimming) {
  auto* gun = world.CreateObject("Gun", parts.body)->AddComponent<TestWeapon>();
  core->humanoidInventory->weapons.push_back(gun);
  engine::GameObject* water = AddBox(world, "Water", {40, -2, 0}, {6, 2, 6}, engine::layers::Water);
  // As a trigger the water has no solid surface, yet the sensor must still detect it.
  water->GetComponent<engine::BoxCollider>()->SetIsTrigger(true);
  // The expected counts in the table are running totals over the cases, so staying in the water
  // must not raise the enter count again.
  int enters = 0, exits = 0;
  core->OnSwimEnter.Subscribe([&] { ++enters; });
  core->OnSwimExit.Subscribe([&] { ++exits; });
  core->ToggleWeapon();
  // Aiming is switched on by hand so that its reset on entering the water can be seen.
  core->isAiming = true;

  struct Case {
    const char* name;
    Vec3 feet;
    bool swimming;
    int enters, exits;
  };
  // The water lies past the ground's edge, its top at y -1; the downward sensor reaches 5.35 and
  // swims within 3.75.
  const Case cases[] = {
      {"over ground", {0, 0.3f, 0}, false, 0, 0},
      {"just over the water", {40, 0, 0}, true, 1, 0},
      {"still there", {40, 0.5f, 0}, true, 1, 0},
      {"high over the water", {40, 3, 0}, false, 1, 1},
      {"beyond the sensor", {40, 5, 0}, false, 1, 1},
  };
  // Case order matters, since each case starts from the swim state the last one left. Feet at 3
  // have the surface 4 below: the sensor still reaches it, but it is beyond 3.75, so swimming
  // ends.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaceFeetAt(c.feet);
    core->HumanoidSensors();
    core->SwimLogic();
    EXPECT_EQ(core->isSwimming, c.swimming);
    EXPECT_EQ(enters, c.enters);
    EXPECT_EQ(exits, c.exits);
  }
  EXPECT_FALSE(core->equippedWeapon);  // holstered on entering
  EXPECT_FALSE(core->isAiming);
  // This level is taken from the object's position, the box's centre, and not from its surface at
  // -1.
  EXPECT_EQ(core->advancedSettings.swimWaterLevel, -2);  // the water object's height
}

TEST_F(SensorTest, BuoyancyHoldsUpABodyBelowTheWaterLevel) {
  body().SetIsKinematic(false);
  // Gravity is off on the body and in the core's features, so buoyancy alone can give it vertical
  // speed.
  body().SetUseGravity(false);
  PlaceFeetAt({0, 20, 0});
  core->playerFeatures.useGravity = false;
  core->isSwimming = true;
  core->advancedSettings.swimWaterLevel = 21;  // 1 above the buoyancy point
  for (int i = 0; i < 10; ++i) {
    // The force is applied anew before each physics step; the later steps leave out the call and
    // clear the flag.
    core->SwimPhysics();
    world.Step(1, 0.02f);
  }
  EXPECT_GT(body().velocity().y, 0);
  const float rising = body().velocity().y;
  core->isSwimming = false;
  world.Step(5, 0.02f);
  EXPECT_NEAR(body().velocity().y, rising, 1e-3f);  // no force without swimming
}

}  // namespace
}  // namespace humanoidtest
