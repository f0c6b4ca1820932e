// Footsteps: one sound when the feet close after a stride, the clip chosen by the floor under
// the body's downward sensor.
#include <engine/log.h>

#include <string>

#include "display_fixture.h"
#include "humanoid/core/FloorType.h"
#include "humanoid/player/HumanoidFootsteps.h"

namespace humanoidtest {
namespace {

using Zerezevo_Zezezo::Core::FloorType;
using Types = FloorType::Types;

// The feet are bare objects moved by hand, so the distance between them is the only thing that
// makes a stride. The tests read the outcome from lastPlayed and groundType.
class FootstepsTest : public DisplayYardTest {
 protected:
  FootstepsTest() {
    // Held a little above a raised patch, so the downward sensor starts clear of the floor.
    body().SetIsKinematic(true);
    // The patch reaches up to 0.1, so at 0.3 the body's base hangs 0.2 above it; being kinematic,
    // the body does not fall onto it.
    PlaceBody(0.3f);
    floor = Patch(engine::layers::Ground);
    steps = parts.root->AddComponent<HumanoidFootsteps>();
    left = world.CreateObject("LeftFoot");
    right = world.CreateObject("RightFoot");
    steps->leftFoot = left;
    steps->rightFoot = right;
    auto& c = steps->audioClips;
    c.defaultAudioClip = Clip("default");
    c.dirtAudioClip = Clip("dirt");
    c.grassAudioClip = Clip("grass");
    c.woodAudioClip = Clip("wood");
    c.stoneAudioClip = Clip("stone");
    c.metalAudioClip = Clip("metal");
    c.snowAudioClip = Clip("snow");
    c.waterAudioClip = Clip("water");
    // One bit per layer. Default is included so that the floor moved to that layer further down is
    // still within the sensor's mask.
    core->detectableLayers = (1u << engine::layers::Default) | (1u << engine::layers::Ground) |
                             (1u << engine::layers::Water);
    world.Step(1);  // grounded
  }
  // A slab 0.1 thick centred at 0.05, so it spans heights 0 to 0.1. The sync lets a sensor query
  // made before the next step find it.
  engine::GameObject* Patch(int layer) {
    engine::GameObject* p = AddBox(world, "Patch", {0, 0.05f, 0}, {4, 0.1f, 4}, layer);
    engine::Physics(world).SyncTransforms();
    return p;
  }
  void PlaceBody(float y) {
    body().SetPosition({0, y, 0});
    engine::Physics(world).SyncTransforms();
  }
  // Places the feet evenly about the origin, so 0.8 puts them at x -0.4 and 0.4, then steps one
  // frame so that the component sees this distance. Two distances in a row therefore need two
  // calls.
  void Feet(float apart) {
    left->transform().SetPosition({-apart / 2, 0.1f, 0});
    right->transform().SetPosition({apart / 2, 0.1f, 0});
    world.Step(1);
  }
  /// One stride and the closing of the feet; the name of the clip played, "" for none.
  std::string Stride() {
    // Cleared first, so a clip left from an earlier stride cannot be taken for this one's.
    steps->lastPlayed.reset();
    Feet(0.8f);
    Feet(0.2f);
    return steps->lastPlayed ? steps->lastPlayed->name() : "";
  }

  engine::GameObject* floor = nullptr;
  engine::GameObject *left = nullptr, *right = nullptr;
  HumanoidFootsteps* steps = nullptr;
};

TEST_F(FootstepsTest, ClipAndNameFollowTheFloorKind) {
  struct Case {
    const char* name;
    Types type;
    const char* groundType;
    const char* clip;
  };
  const Case cases[] = {
      {"default", Types::Default, "Default", "default"},
      {"dirt", Types::Dirt, "Dirt", "dirt"},
      {"grass", Types::Grass, "Grass", "grass"},
      {"wood", Types::Wood, "Wood", "wood"},
      {"stone", Types::Stone, "Stone", "stone"},
      {"metal", Types::Metal, "Metal", "metal"},
      {"snow", Types::Snow, "Snow", "snow"},
      {"water", Types::Water, "Water", "water"},
  };
  // One component serves all cases and only its type changes, so the kind has to be read afresh
  // for each stride.
  auto* kind = floor->AddComponent<FloorType>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kind->type = c.type;
    // The sensor is run by hand for each case and its hit is checked before the stride, because
    // without a hit the default clip plays whatever the floor is.
    core->HumanoidSensors();
    ASSERT_TRUE(core->hasDetectableHit);
    EXPECT_EQ(Stride(), c.clip);
    EXPECT_EQ(steps->groundType, c.groundType);
  }
  // lastPlayed only names a clip; this shows that sounds also reached the audio source.
  EXPECT_GT(audio->PlayingOneShots(), 0u);
}

// The first two cases fall back because the kind is missing or unknown, and they warn. The last
// two do have a FloorType, but the floor is off the Ground layer or no hit was recorded.
TEST_F(FootstepsTest, FloorsWithoutAKnownKindPlayTheDefaultClip) {
  struct Case {
    const char* name;
    bool floorType;
    int type;
    int layer;
    bool sensor;
    const char* warning;  // nullptr: none expected
  };
  const Case cases[] = {
      {"no FloorType on a ground floor", false, 0, engine::layers::Ground, true, "no FloorType"},
      {"a kind outside the list", true, 12, engine::layers::Ground, true, "unknown FloorType 12"},
      {"a floor on another layer", true, 5, engine::layers::Default, true, nullptr},
      {"the sensor never ran", true, 5, engine::layers::Ground, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::LogCapture log;
    // The old patch must go at once: the new one takes the same place, and the sensor could
    // otherwise still hit the old floor.
    world.DestroyImmediate(floor);
    floor = Patch(c.layer);
    if (c.floorType) floor->AddComponent<FloorType>()->type = static_cast<Types>(c.type);
    // Drops the hit of the case before. The last case depends on this, as it strides without
    // running the sensor.
    core->hasDetectableHit = false;
    if (c.sensor) core->HumanoidSensors();
    EXPECT_EQ(Stride(), "default");
    EXPECT_EQ(steps->groundType, "Default");
    if (c.warning) {
      EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, c.warning));
    }
  }
}

// Opening to 0.8 arms a step and closing to 0.2 spends it. The later move from 0.3 to 0.1 also
// closes the feet, but no stride came before it.
TEST_F(FootstepsTest, OneSoundPerStrideWhenTheFeetClose) {
  Feet(0.8f);
  Feet(0.9f);
  EXPECT_FALSE(steps->lastPlayed) << "feet held apart play nothing until they close";
  Feet(0.2f);
  EXPECT_TRUE(steps->lastPlayed);
  steps->lastPlayed.reset();
  Feet(0.3f);
  Feet(0.1f);
  EXPECT_FALSE(steps->lastPlayed) << "closing again without a stride plays nothing";
}

// Each case sets just one of the three conditions, so each must silence the steps by itself.
TEST_F(FootstepsTest, SilentOffTheGroundClimbingOrSwimming) {
  struct Case {
    const char* name;
    bool airborne, climbing, swimming;
  };
  const Case cases[] = {
      {"airborne", true, false, false},
      {"climbing", false, true, false},
      {"swimming", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The core's ground check runs each frame, so the body is lifted to be off the ground.
    if (c.airborne) PlaceBody(5);
    core->isClimbing = c.climbing;
    core->isSwimming = c.swimming;
    EXPECT_EQ(Stride(), "");
    // Flags, height and ground check are put back before the next case, with one step so that the
    // core finds the ground again.
    core->isClimbing = core->isSwimming = false;
    PlaceBody(0.3f);
    world.Step(1);
    // A step armed while silenced would otherwise still be waiting in the next case.
    steps->leftCanStep = false;
  }
}

TEST_F(FootstepsTest, ShippedClipsLoadByResourcePath) {
  HumanoidFootsteps::AudioClips shipped;
  shipped.LoadShipped();
  // Holds the addresses of the members, hence the double dereference below. The length limits
  // catch a clip that loads with next to no samples or runs on far longer than a footstep.
  for (const auto* clip :
       {&shipped.defaultAudioClip, &shipped.dirtAudioClip, &shipped.woodAudioClip,
        &shipped.grassAudioClip, &shipped.stoneAudioClip, &shipped.metalAudioClip,
        &shipped.snowAudioClip, &shipped.waterAudioClip}) {
    ASSERT_TRUE(*clip);
    EXPECT_GT((*clip)->length(), 0.05f);
    EXPECT_LT((*clip)->length(), 1.0f);
  }
}

}  // namespace
}  // namespace humanoidtest
