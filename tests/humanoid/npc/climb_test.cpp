// The climb mover: key points in the reference's frame, the body kinematic while it moves, and
// a climb that would end inside geometry ending on a free spot instead.
#include "humanoid/player/TransformPathMaker.h"
#include "npc_fixture.h"

namespace npctest {
namespace {

class ClimbTest : public NpcTest {
 protected:
  ClimbTest() {
    parts = Target({0, 0.05f, 0});
    mover = parts.body->AddComponent<TransformPathMaker>();
    frame = world.CreateObject("ClimbFrame");
    frame->transform().SetPosition({1, 0, 2});
    frame->transform().SetRotation(engine::Quat::Euler(0, 90, 0));  // forward is +x
    mover->reference = frame;
    world.Step(1, kDt);
  }
  Vec3 bodyPos() const { return parts.body->transform().position(); }
  HumanoidParts parts;
  TransformPathMaker* mover = nullptr;
  engine::GameObject* frame = nullptr;
};

TEST_F(ClimbTest, CarriesTheBodyThroughTheKeyPoints) {
  mover->points = {Vec3{0.5f, 1, 0}, Vec3{0, 2, 1}, Vec3{0, 2.5f, 2}};
  mover->pointsTime = {100, 100, 100};  // each reached in one physics step
  mover->Play();
  EXPECT_TRUE(mover->IsPlaying());
  EXPECT_TRUE(parts.core->rb.Get()->isKinematic());
  struct Step {
    Vec3 at;  // x along the frame's right (-z), z along its forward (+x), y absolute
  };
  const Step steps[] = {{{1, 1, 1.5f}}, {{2, 2, 2}}, {{3, 2.5f, 2}}};
  for (const Step& s : steps) {
    world.Step(1, kDt);
    EXPECT_NEAR(Distance(bodyPos(), s.at), 0, 1e-3f);
    mover->NextState();
  }
  EXPECT_FALSE(mover->IsPlaying());
  EXPECT_EQ(mover->state, 0);
  EXPECT_FALSE(parts.core->rb.Get()->isKinematic());
}

TEST_F(ClimbTest, AClimbEndingInsideGeometryEndsOnAFreeSpot) {
  struct Case {
    const char* name;
    bool wall;     // a block where the last key point lands
    bool byReset;  // ended by the climb animation's last event rather than past the last point
    bool logged;
  };
  const Case cases[] = {
      {"open ground: ends where it was carried", false, false, false},
      {"last point inside a block: moved out of it", true, false, true},
      {"ended by the animation inside a block: moved out of it", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::LogCapture log;
    parts.body->transform().SetPosition({0, 0.05f, 0});
    engine::GameObject* block = c.wall ? Wall({2.5f, 0, 1}, {4, 3, 3}, false) : nullptr;
    engine::Physics(world).SyncTransforms();
    mover->points = {Vec3{0, 0.05f, 0}, Vec3{0, 0.05f, 1}, Vec3{0, 0.05f, 2.5f}};
    mover->pointsTime = {100, 100, 100};
    mover->Play();
    for (int i = 0; i < 3; ++i) {
      world.Step(1, kDt);
      if (i < 2 || !c.byReset)
        mover->NextState();
      else
        mover->Reset();
    }
    EXPECT_FALSE(mover->IsPlaying());
    EXPECT_TRUE(mover->IsFree(bodyPos()));
    EXPECT_EQ(log.Contains(engine::LogLevel::Warning, "the climb ended inside geometry"), c.logged);
    if (!c.wall) {
      EXPECT_NEAR(Distance(bodyPos(), Vec3{3.5f, 0.05f, 2}), 0, 1e-3f);
    }
    if (block) world.DestroyImmediate(block);
  }
}

}  // namespace
}  // namespace npctest
