// Animation events of the character's clips reach the listener on the animator's object and go
// on to the climb mover and the core.
#include <engine/log.h>

#include "display_fixture.h"
#include "humanoid/player/AnimationListener.h"

namespace humanoidtest {
namespace {

/// A climb mover that records what the events ask of it.
class RecordingPathMaker : public TransformPathMaker {
 public:
  int plays = 0, resets = 0;
  bool IsPlaying() const override { return false; }
  void Play() override { ++plays; }
  void Reset() override { ++resets; }
};

class AnimationEventsTest : public DisplayYardTest {
 protected:
  AnimationListener* Listen() {
    auto* l = parts.body->AddComponent<AnimationListener>();
    world.Step(1);
    return l;
  }
};

TEST_F(AnimationEventsTest, TheClimbClipDrivesTheMover) {
  auto* path = parts.body->AddComponent<RecordingPathMaker>();
  Listen();
  anim().Play("Climb", 0);
  Run(2.1f);
  EXPECT_EQ(path->plays, 1);
  EXPECT_EQ(path->state, 2) << "two climb steps advance the mover to its last point";
  EXPECT_EQ(path->resets, 1);
}

TEST_F(AnimationEventsTest, TheEndOfAPunchEndsTheMeleeCombo) {
  Listen();
  core->isAttacking = true;
  anim().SetBool("CanAttackCombo", true);
  anim().SetBool("CanAttackComboFinish", true);
  anim().Play("Punch 3", 0);
  Run(0.8f);
  EXPECT_FALSE(core->isAttacking);
  for (const char* p : {"CanAttack", "CanAttackCombo", "CanAttackComboFinish"}) {
    SCOPED_TRACE(p);
    EXPECT_FALSE(anim().GetBool(p));
  }
}

TEST_F(AnimationEventsTest, AMissingMoverIsReportedOnceForAllClimbEvents) {
  engine::LogCapture log;
  Listen();
  anim().Play("Climb", 0);
  Run(2.1f);
  anim().Play("Climb", 0);
  Run(2.1f);
  EXPECT_EQ(log.Count(engine::LogLevel::Warning, "no TransformPathMaker"), 1u);
}

TEST_F(AnimationEventsTest, AListenerWithoutACoreStillClearsTheAnimator) {
  // A bare animated object, as a prop or a cut-scene double would be.
  engine::GameObject* prop = world.CreateObject("Prop");
  auto* a = prop->AddComponent<engine::Animator>();
  a->SetAvatar(engine::Avatar::Humanoid(1.8f));
  engine::BuildHumanoidSkeleton(*prop, *a->avatar());
  a->SetRuntimeAnimatorController(engine::AnimatorController::Load("Humanoid"));
  auto* l = prop->AddComponent<AnimationListener>();
  world.Step(1);
  engine::LogCapture log;
  a->SetBool("CanAttackCombo", true);
  l->ResetAttackState();
  l->ResetAttackState();
  EXPECT_FALSE(a->GetBool("CanAttackCombo"));
  EXPECT_EQ(log.Count(engine::LogLevel::Warning, "no HumanoidCore"), 1u);
}

}  // namespace
}  // namespace humanoidtest
