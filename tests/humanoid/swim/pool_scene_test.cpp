// The swim-pool scene and the water-area prefab it places: the inmate starts in the drain,
// swims, and the drain's ramp leads out.
#include <engine/log.h>
#include <engine/physics.h>
#include <engine/render.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include "humanoid/player/GameLinks.h"
#include "humanoid/player/HumanoidCore.h"
#include "humanoid/player/HumanoidSwim.h"
#include "humanoid/player/SwimPool.h"

namespace {

using namespace Zerezevo_Zezezo::Player;

class PoolSceneTest : public ::testing::Test {
 protected:
  PoolSceneTest() {
    world.MakeCurrent();
    GameLinks::Reset();
    // The app registers the engine's component types at start.
    engine::RegisterPhysicsComponentTypes();
    engine::RegisterRenderComponentTypes();
    RegisterSwimPoolScene(world);
    world.LoadSceneNow(kHumanoidSwimPool);
  }
  ~PoolSceneTest() override { GameLinks::Reset(); }
  engine::World world;
};

TEST_F(PoolSceneTest, TheInmateSwimsInTheDrain) {
  engine::LogCapture log;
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
    ASSERT_TRUE(engine::Physics(world).Raycast({c.x, 3, -2.25f}, {0, -1, 0}, hit, 10,
                                               1u << engine::layers::Ground));
    EXPECT_NEAR(hit.point.y, c.floorY, 0.15f);
  }
}

}  // namespace
