// Animation events, curve-driven parameters, and the shipped humanoid controller end to end.
#include <engine/anim.h>
#include <engine/log.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "anim_fixture.h"

using namespace engine;
using animtest::Json;
using animtest::Parse;
using B = HumanBodyBones;

namespace {

// Holds its own copies of the event's fields, so a test can check them after the event itself is
// gone.
struct Heard {
  std::string name, text;
  int number = 0;
  float value = 0;
  int evaluation = 0;
};

// Takes every event through the argument channel and notes which evaluation it came in.
struct Listener : Component, AnimationEventReceiver {
  std::vector<Heard> heard;
  // Advanced by the fixture's Evaluate and not by the listener, so all events of one step carry
  // the same number.
  int evaluation = 0;
  // Becomes the return value: false means the event was heard but not handled, as though nobody
  // had received it.
  bool accept = true;
  bool OnAnimationEvent(const AnimationEvent& e) override {
    heard.push_back(
        {e.functionName, e.stringParameter, e.intParameter, e.floatParameter, evaluation});
    return accept;
  }
};

// The Beat event at 0.55 s falls between the step boundaries of the tests, so rounding cannot move
// it into a neighbouring step. Once has its events exactly on the first and last moments of the
// clip, to test the edges.
Json EventController() {
  return Parse(R"({
    "clips": [
      {"name": "Beat", "length": 1, "loop": true,
       "events": [{"time": 0.55, "function": "OnBeat", "string": "s", "int": 7, "float": 1.5}]},
      {"name": "Once", "length": 0.5, "loop": false,
       "events": [{"time": 0, "function": "Begin"}, {"time": 0.5, "function": "End"}]}],
    "layers": [{"states": [{"name": "Beat", "clip": "Beat"}, {"name": "Once", "clip": "Once"}]}]})");
}

struct AnimEvents : animtest::AnimFixture {
  AnimEvents() {
    listener = character->AddComponent<Listener>();
    Use(EventController());
  }
  void Evaluate(float dt) {
    animator->Evaluate(dt);
    // Counted after the step, so events of the first evaluation are numbered 0.
    ++listener->evaluation;
  }
  Listener* listener = nullptr;
};

TEST_F(AnimEvents, LoopingEventFiresOncePerLoopEvenWhenAFrameSkipsIt) {
  for (float dt : {0.1f, 0.3f, 0.9f, 2.7f}) {
    SCOPED_TRACE(dt);
    animator->Play("Beat");
    listener->heard.clear();
    listener->evaluation = 0;
    // The steps make 27, 9, 3 and 1 evaluations, each 2.7 s in total. Rounding is needed because a
    // quotient just under a whole number would otherwise lose a step.
    int frames = static_cast<int>(std::lround(2.7f / dt));
    for (int i = 0; i < frames; ++i)
      Evaluate(dt);
    // Loop k passes the event at 0.55 + k seconds, inside evaluation floor((0.55 + k) / dt).
    std::vector<int> expected, got;
    // With 0.3 s steps the events belong to evaluations 1, 5 and 8; with a single 2.7 s step all
    // three belong to evaluation 0.
    for (float t : {0.55f, 1.55f, 2.55f})
      expected.push_back(static_cast<int>(t / dt));
    for (const Heard& h : listener->heard) {
      got.push_back(h.evaluation);
      EXPECT_EQ(h.name, "OnBeat");
      EXPECT_EQ(h.text, "s");
      EXPECT_EQ(h.number, 7);
      EXPECT_FLOAT_EQ(h.value, 1.5f);
    }
    // Comparing whole lists catches a missed or doubled event as well as one in the wrong step.
    EXPECT_EQ(got, expected);
  }
}

TEST_F(AnimEvents, ClipThatPlaysOnceFiresItsStartAndEndOnce) {
  animator->Play("Once");
  // Three seconds is six times the clip's length, leaving ample time for a wrong second firing to
  // show.
  for (int i = 0; i < 30; ++i)
    Evaluate(0.1f);
  ASSERT_EQ(listener->heard.size(), 2u);
  EXPECT_EQ(listener->heard[0].name, "Begin");
  EXPECT_EQ(listener->heard[0].evaluation, 0);
  EXPECT_EQ(listener->heard[1].name, "End");
  // The fifth step runs from 0.4 to 0.5 s, so an event on the clip's very end belongs to the step
  // that reaches it.
  EXPECT_EQ(listener->heard[1].evaluation, 4);
}

struct NamedMethod : Component {
  int calls = 0;
  void Awake() override {
    // Registered under the event's function name, which is how an event finds a component that is
    // not an AnimationEventReceiver.
    RegisterMethod("OnBeat", [this] { ++calls; });
  }
};

TEST_F(AnimEvents, EventsReachNamedMethodsAndAMissingReceiverWarnsOncePerName) {
  auto* named = character->AddComponent<NamedMethod>();
  animator->Play("Beat");
  for (int i = 0; i < 30; ++i)
    Evaluate(0.1f);
  // Three seconds pass 0.55, 1.55 and 2.55, and both receivers get every event: one of them
  // handling it does not keep it from the other.
  EXPECT_EQ(named->calls, 3);
  EXPECT_EQ(listener->heard.size(), 3u);
  EXPECT_EQ(log.Count(LogLevel::Warning), 0u);

  // With the method's component disabled and the listener declining, nobody handles the next three
  // events, yet only one warning is logged for the name.
  named->SetEnabled(false);
  listener->accept = false;  // heard but not handled
  for (int i = 0; i < 30; ++i)
    Evaluate(0.1f);
  EXPECT_EQ(named->calls, 3);
  EXPECT_EQ(log.Count(LogLevel::Warning, "'OnBeat'"), 1u);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "no receiver"));
}

struct StopsOnEvent : Component, AnimationEventReceiver {
  Animator* animator = nullptr;
  int calls = 0;
  bool OnAnimationEvent(const AnimationEvent&) override {
    ++calls;
    // Both changes happen while the animator is still delivering the events of its current step,
    // which is the case under test.
    animator->Play("Once");
    animator->SetEnabled(false);
    return true;
  }
};

TEST_F(AnimEvents, AReceiverMayChangeOrDisableTheAnimator) {
  auto* stop = character->AddComponent<StopsOnEvent>();
  stop->animator = animator;
  animator->Play("Beat");
  Evaluate(2.7f);  // three loops pass in this step
  EXPECT_EQ(stop->calls, 1) << "events after the animator was disabled are dropped";
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Once"));
  Frames(3);
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Once"));
  // Once is still at its very start: neither the rest of the 2.7 s step nor the three later frames
  // moved the disabled animator.
  EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0);
}

struct DestroysOnEvent : Component, AnimationEventReceiver {
  bool OnAnimationEvent(const AnimationEvent&) override {
    // Destroy and not DestroyImmediate: the animator is still in the middle of its own update when
    // this is called.
    world().Destroy(&gameObject());
    return true;
  }
};

TEST_F(AnimEvents, ACharacterDestroyedByItsOwnEventGoesAtTheFrameEnd) {
  character->AddComponent<DestroysOnEvent>();
  // The handle turns false once the animator is gone, which the fixture's raw pointer could not
  // show; that pointer must not be used after the frames below.
  Handle<Animator> handle(animator);
  animator->Play("Beat");
  Frames(40);  // the event at 0.55 s destroys the character
  EXPECT_FALSE(handle);
  // Another character takes the freed slots and animates normally.
  GameObject* next = world.CreateObject("Next");
  BuildHumanoidSkeleton(*next, *Avatar::Humanoid());
  auto* a = next->AddComponent<Animator>();
  a->SetRuntimeAnimatorController(AnimatorController::FromJson(EventController(), "again"));
  Frames(30);
  // 30 frames of 1/60 s are half of the one-second Beat, the first state, which starts without a
  // Play call.
  EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-3f);
}

// ---------------------------------------------------------------- curves

TEST_F(AnimEvents, CurvesDriveFloatParametersOfTheSameName) {
  Use(Parse(R"({
    "parameters": [{"name": "LeftFootCurve", "type": "Float", "default": 0.2},
                   {"name": "Mix", "type": "Float"}],
    "clips": [{"name": "Feet", "length": 1, "loop": true, "curves": {"LeftFootCurve": [[0, 0], [1, 1]]}},
              {"name": "Still", "length": 1, "loop": true}],
    "layers": [{"states": [
      {"name": "Feet", "clip": "Feet"},
      {"name": "Half", "blendTree": {"type": "1D", "parameter": "Mix", "children": [
        {"clip": "Feet", "threshold": 0}, {"clip": "Still", "threshold": 1}]}},
      {"name": "Still", "clip": "Still"}]}]})"));
  struct Case {
    const char* state;
    float mix, expected;
  };
  // The Feet curve rises evenly from 0 to 1 over a second, so it reads 0.25 after the 0.25 s step.
  // Half expects 0.125 + 0.1 = 0.225, and Still falls back to the default 0.2, not to the 9
  // written before.
  const Case cases[] = {
      {"Feet", 0, 0.25f},
      {"Half", 0.5f, 0.5f * 0.25f + 0.5f * 0.2f},  // a clip without the curve counts as default
      {"Still", 0, 0.2f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    animator->Play(c.state);
    animator->SetFloat("Mix", c.mix);
    animator->SetFloat("LeftFootCurve", 9);  // the curve wins at the next evaluation
    animator->Evaluate(0.25f);
    EXPECT_NEAR(animator->GetFloat("LeftFootCurve"), c.expected, 1e-4f);
  }
}

// ---------------------------------------------------------------- the shipped humanoid

// Stands in for the character's animation-event receiver: clears the combo as the game does.
struct ComboListener : Component {
  Animator* animator = nullptr;
  std::vector<std::string> calls;
  void Awake() override {
    // Only recorded, for the order to be checked. Capturing the name as a pointer is fine, since
    // it points to a string literal that outlives the loop.
    for (const char* n : {"PlayPathMaker", "NextClimbState", "ResetPathMaker", "IronHit"})
      RegisterMethod(n, [this, n] { calls.push_back(n); });
    // The bools are cleared by this method, so the combo test finds CanAttack false only if the
    // clip's event really arrived.
    RegisterMethod("ResetAttackState", [this] {
      calls.push_back("ResetAttackState");
      for (const char* b : {"CanAttack", "CanAttackCombo", "CanAttackComboFinish"})
        animator->SetBool(b, false);
    });
  }
};

struct ShippedHumanoid : animtest::AnimFixture {
  ShippedHumanoid() {
    animator->SetRuntimeAnimatorController(AnimatorController::Load("Humanoid"));
    listener = character->AddComponent<ComboListener>();
    // The reset method reads this pointer only when its event comes, so it may be set after the
    // component was added, but before any frame runs.
    listener->animator = animator;
  }
  std::string State() {
    for (const char* s : {"Grounded", "Punch 1", "Punch 2", "Punch 3", "Climb", "Death",
                          "Get Up Back", "Swim", "Iron Rod Hit"})
      if (animator->GetCurrentAnimatorStateInfo(0).IsName(s)) return s;
    // A state missing from the list shows as "?" in the recorded sequence, so an unexpected one
    // fails the comparison instead of going unseen.
    return "?";
  }
  // Runs up to `seconds`, noting each new base-layer state.
  std::vector<std::string> Run(float seconds, std::vector<std::string> seen = {}) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      Frames(1);
      // Repeats are folded into one entry. Passing in an earlier list continues it, so a state
      // carried over from the previous call is not noted twice.
      if (seen.empty() || seen.back() != State()) seen.push_back(State());
    }
    return seen;
  }
  ComboListener* listener = nullptr;
};

TEST_F(ShippedHumanoid, WalkingSwingsTheFeetAndTheirCurves) {
  animator->SetFloat("Move", 1);
  // Each minimum starts at 1 and each maximum at 0, so the sampled values have to push them apart;
  // a curve that stayed flat would fail one of its two limits.
  float minL = 1, maxL = 0, minR = 1, maxR = 0, spread = 0;
  for (int i = 0; i < 90; ++i) {
    Frames(1);
    float l = animator->GetFloat("LeftFootCurve"), r = animator->GetFloat("RightFootCurve");
    minL = std::min(minL, l), maxL = std::max(maxL, l);
    minR = std::min(minR, r), maxR = std::max(maxR, r);
    spread =
        std::max(spread, Distance(Bone(B::LeftFoot).position(), Bone(B::RightFoot).position()));
  }
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Grounded"));
  EXPECT_LT(minL, 0.1f);
  EXPECT_GT(maxL, 0.9f);
  EXPECT_LT(minR, 0.1f);
  EXPECT_GT(maxR, 0.9f);
  EXPECT_GT(spread, 0.5f) << "a stride opens the feet";
  EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
}

TEST_F(ShippedHumanoid, ThreeHitComboEndsThroughItsEvent) {
  Frames(10);
  animator->SetBool("CanAttack", true);
  // 0.3 s is 18 frames. The later flags are set between runs while the combo is under way, and the
  // list is handed on so that the whole chain is compared at once.
  auto seen = Run(0.3f, {"Grounded"});
  animator->SetBool("CanAttackCombo", true);
  seen = Run(0.4f, seen);
  animator->SetBool("CanAttackComboFinish", true);
  seen = Run(1.5f, seen);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"Grounded", "Punch 1", "Punch 2", "Punch 3", "Grounded"}));
  // One call for the whole combo: the first two punches pass on to the next without a reset.
  EXPECT_EQ(listener->calls, std::vector<std::string>{"ResetAttackState"});
  EXPECT_FALSE(animator->GetBool("CanAttack"));
}

TEST_F(ShippedHumanoid, ClimbStepsThePathMoverInOrder) {
  animator->SetTrigger("Climb");
  auto seen = Run(3);
  EXPECT_EQ(seen, (std::vector<std::string>{"Grounded", "Climb", "Grounded"}));
  // Checks order and number: the step event comes exactly twice, between one start and one reset.
  EXPECT_EQ(listener->calls, (std::vector<std::string>{"PlayPathMaker", "NextClimbState",
                                                       "NextClimbState", "ResetPathMaker"}));
}

TEST_F(ShippedHumanoid, DeathThenGettingUpReturnsToGrounded) {
  animator->SetTrigger("Death");
  auto seen = Run(2);
  EXPECT_EQ(seen.back(), "Death");
  EXPECT_LT(Bone(B::Hips).position().y, 0.3f) << "lying on the ground";
  // Play goes straight to the state. The list already ends in Death, so getting up is added as a
  // new entry, and the hips rising from below 0.3 to above 0.9 confirm it in the pose.
  animator->Play("Get Up Back");
  seen = Run(2.5f, seen);
  EXPECT_EQ(seen, (std::vector<std::string>{"Grounded", "Death", "Get Up Back", "Grounded"}));
  EXPECT_GT(Bone(B::Hips).position().y, 0.9f);
}

}  // namespace
