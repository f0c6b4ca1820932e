// Parameters, state machines, cross-fades, blend trees, layers and the animator's frame step.
#include <engine/anim.h>
#include <engine/log.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "anim_fixture.h"

using namespace engine;
using animtest::Json;
using animtest::MarkerClip;
using animtest::Parse;
using B = HumanBodyBones;

namespace {

Json Params() {
  return Parse(R"([{"name": "Speed", "type": "Float"}, {"name": "Mode", "type": "Int"},
                   {"name": "On", "type": "Bool"}, {"name": "Go", "type": "Trigger"},
                   {"name": "Hop", "type": "Trigger"}])");
}

// Each clip moves a different bone, so a state's share of the pose can be read on its own: Idle on
// Spine, Walk on Chest, Hop on Neck. Hop lasts 0.5 s and plays once, for the tests that run past a
// clip's end.
Json Clips() {
  return Json::array({MarkerClip("IdleClip", "Spine"), MarkerClip("WalkClip", "Chest"),
                      MarkerClip("HopClip", "Neck", 0.5f, false)});
}

// The states name clips from the controller's own `clips` list. Their order matters to tests that
// edit the JSON by index: `states[1]` is Walk.
Json Layer(const std::string& name, Json transitions = Json::array()) {
  return Json{{"name", name},
              {"defaultState", "Idle"},
              {"states", Parse(R"([{"name": "Idle", "clip": "IdleClip", "tag": "Rest"},
                                   {"name": "Walk", "clip": "WalkClip"},
                                   {"name": "Hop", "clip": "HopClip"}])")},
              {"transitions", std::move(transitions)}};
}

Json Controller(Json transitions = Json::array()) {
  return Json{{"parameters", Params()},
              {"clips", Clips()},
              {"layers", Json::array({Layer("Base", std::move(transitions))})}};
}

struct AnimState : animtest::AnimFixture {
  // During a fade this is true of the state being left, not of the one being entered.
  bool In(const char* state, int layer = 0) {
    return animator->GetCurrentAnimatorStateInfo(layer).IsName(state);
  }
};

// ---------------------------------------------------------------- parameters

TEST_F(AnimState, ParametersReadBackByNameAndHash) {
  Use(Controller());
  animator->SetFloat("Speed", 2.5f);
  EXPECT_FLOAT_EQ(animator->GetFloat(Animator::StringToHash("Speed")), 2.5f);
  animator->SetFloat(Animator::StringToHash("Speed"), 1.5f);
  EXPECT_FLOAT_EQ(animator->GetFloat("Speed"), 1.5f);
  animator->SetInt("Mode", 3);
  EXPECT_EQ(animator->GetInt("Mode"), 3);
  animator->SetBool("On", true);
  EXPECT_TRUE(animator->GetBool("On"));
  animator->SetTrigger("Go");
  EXPECT_TRUE(animator->GetBool("Go"));
  animator->ResetTrigger("Go");
  EXPECT_FALSE(animator->GetBool("Go"));
  EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
}

TEST_F(AnimState, MisuseWarnsOncePerNameAndChangesNothing) {
  Use(Controller());
  animator->SetFloat("Speed", 1);
  animator->SetInt("Mode", 2);
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* warning;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // `Speed` and `On` turn up in several cases, and each must warn afresh, so the once-only rule
  // depends on the kind of misuse as well as on the name.
  const Case cases[] = {
      {"unknown name", [&] { animator->SetFloat("Nope", 1); }, "unknown parameter 'Nope'"},
      {"unknown hash", [&] { animator->SetBool(12345, true); }, "with hash 12345"},
      {"bool on a float", [&] { animator->SetBool("Speed", true); },
       "SetBool on parameter 'Speed'"},
      {"float on a bool", [&] { animator->SetFloat("On", 1); }, "SetFloat on parameter 'On'"},
      {"trigger on a bool", [&] { animator->SetTrigger("On"); }, "SetTrigger on parameter 'On'"},
      {"int read as float", [&] { (void)animator->GetFloat("Mode"); },
       "GetFloat on parameter 'Mode'"},
      {"not finite", [&] { animator->SetFloat("Speed", nan); }, "not finite"},
      {"unknown state", [&] { animator->Play("Nowhere"); }, "unknown state 'Nowhere'"},
      {"unknown layer", [&] { animator->SetLayerWeight(7, 1); }, "layer 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the captured log only, so the count of 1 covers this case's two calls: the first
    // warns and the second is silent.
    log.Clear();
    c.call();
    c.call();
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u)
        << ::testing::PrintToString(log.Texts(LogLevel::Warning));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, c.warning));
  }
  EXPECT_FLOAT_EQ(animator->GetFloat("Speed"), 1);
  EXPECT_EQ(animator->GetInt("Mode"), 2);
  EXPECT_FALSE(animator->GetBool("On"));
  EXPECT_TRUE(In("Idle"));
  Frames(2);  // and the animator still runs
}

// ---------------------------------------------------------------- transitions

TEST_F(AnimState, ConditionsDecideTheTransition) {
  struct Case {
    const char* name;
    const char* conditions;
    std::function<void(Animator&)> set;
    bool moves;
  };
  // Greater is strict: 0.5 against a threshold of 0.5 does not pass. The conditions of a
  // transition must hold together, so `On` alone does not move the last case, where Speed is still
  // 0.
  const Case cases[] = {
      {"greater, above", R"([{"parameter": "Speed", "mode": "Greater", "threshold": 0.5}])",
       [](Animator& a) { a.SetFloat("Speed", 0.6f); }, true},
      {"greater, equal", R"([{"parameter": "Speed", "mode": "Greater", "threshold": 0.5}])",
       [](Animator& a) { a.SetFloat("Speed", 0.5f); }, false},
      {"less", R"([{"parameter": "Speed", "mode": "Less", "threshold": -1}])",
       [](Animator& a) { a.SetFloat("Speed", -2); }, true},
      {"int equals", R"([{"parameter": "Mode", "mode": "Equals", "threshold": 2}])",
       [](Animator& a) { a.SetInt("Mode", 2); }, true},
      {"int equals, other", R"([{"parameter": "Mode", "mode": "Equals", "threshold": 2}])",
       [](Animator& a) { a.SetInt("Mode", 3); }, false},
      {"int not equal", R"([{"parameter": "Mode", "mode": "NotEqual", "threshold": 0}])",
       [](Animator&) {}, false},
      {"if", R"([{"parameter": "On", "mode": "If"}])", [](Animator& a) { a.SetBool("On", true); },
       true},
      {"if not", R"([{"parameter": "On", "mode": "IfNot"}])", [](Animator&) {}, true},
      {"all must hold",
       R"([{"parameter": "On", "mode": "If"}, {"parameter": "Speed", "mode": "Greater", "threshold": 0}])",
       [](Animator& a) { a.SetBool("On", true); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json t = Json::array({{{"from", "Idle"}, {"to", "Walk"}, {"conditions", Parse(c.conditions)}}});
    // A new controller resets parameters and state, so a case starts from Idle with `On` false
    // whatever the one before it set.
    Use(Controller(t));
    c.set(*animator);
    Frames(1);
    EXPECT_EQ(In("Walk"), c.moves);
  }
}

TEST_F(AnimState, TriggerIsConsumedByTheFirstTransitionThatUsesIt) {
  Json go = Parse(
      R"([{"from": "Any", "to": "Walk", "conditions": [{"parameter": "Go", "mode": "If"}]}])");
  Json c = Controller();
  // Both layers wait for the same trigger. They are updated in order, and the base layer clears it
  // when it moves, so the second layer finds nothing to act on in that frame.
  c["layers"] = Json::array({Layer("Base", go), Layer("Second", go)});
  Use(c);
  animator->SetTrigger("Go");
  Frames(1);
  EXPECT_TRUE(In("Walk", 0));
  EXPECT_TRUE(In("Idle", 1)) << "the base layer took the trigger";
  EXPECT_FALSE(animator->GetBool("Go"));
}

TEST_F(AnimState, TriggerWaitsThroughACrossFade) {
  Use(Controller(Parse(R"([
    {"from": "Idle", "to": "Walk", "duration": 0.5, "conditions": [{"parameter": "Go", "mode": "If"}]},
    {"from": "Walk", "to": "Hop", "conditions": [{"parameter": "Hop", "mode": "If"}]}])")));
  animator->SetTrigger("Go");
  // This frame starts the fade; the next three bring it to 0.3 s of 0.5 s, still running.
  Frames(1, 0.1f);
  animator->SetTrigger("Hop");
  Frames(3, 0.1f);
  EXPECT_TRUE(animator->IsInTransition(0));
  EXPECT_TRUE(animator->GetBool("Hop")) << "no transition starts during a fade";
  // The fade ends after two of these frames, at 0.5 s, which leaves the third for Walk to take the
  // waiting trigger to Hop.
  Frames(3, 0.1f);
  EXPECT_TRUE(In("Hop"));
  EXPECT_FALSE(animator->GetBool("Hop"));
}

TEST_F(AnimState, ExitTimeHoldsTheTransitionBack) {
  struct Case {
    const char* name;
    const char* transition;
    const char* start;
    int setOnAtFrame;  // -1: never
    int movesAtFrame;  // first frame (of 0.05 s) after which the state is Walk, -1: never
  };
  // Frames are 0.05 s long, so exit time 0.5 of a one-second clip falls on frame 10 and exit time
  // 2 on frame 40. With `On` set at frame 4 the move waits until 10; set at frame 14 (time 0.7) it
  // happens at once.
  const Case cases[] = {
      // Hop plays once for 0.5 s: at exit time 1 it leaves on the 10th frame.
      {"once-through clip", R"({"from": "Hop", "to": "Walk", "hasExitTime": true, "exitTime": 1})",
       "Hop", -1, 10},
      // Idle loops each second; exit 0.5 with a condition waits for the loop's middle...
      {"condition before exit time",
       R"({"from": "Idle", "to": "Walk", "hasExitTime": true, "exitTime": 0.5,
           "conditions": [{"parameter": "On", "mode": "If"}]})",
       "Idle", 4, 10},
      // ...and takes the condition at once later in that loop.
      {"condition after exit time",
       R"({"from": "Idle", "to": "Walk", "hasExitTime": true, "exitTime": 0.5,
           "conditions": [{"parameter": "On", "mode": "If"}]})",
       "Idle", 14, 14},
      // An exit time past 1 counts loops.
      {"after two loops", R"({"from": "Idle", "to": "Walk", "hasExitTime": true, "exitTime": 2})",
       "Idle", -1, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Use(Controller(Json::array({Parse(c.transition)})));
    animator->Play(c.start);
    int moved = -1;
    for (int f = 1; f <= 60 && moved < 0; ++f) {
      if (f == c.setOnAtFrame) animator->SetBool("On", true);
      Frames(1, 0.05f);
      if (In("Walk")) moved = f;
    }
    EXPECT_EQ(moved, c.movesAtFrame);
  }
}

TEST_F(AnimState, CrossFadeBlendsLinearlyOverItsDuration) {
  struct Case {
    const char* name;
    std::function<void(Animator&)> start;
  };
  const Case cases[] = {
      {"transition", [](Animator& a) { a.SetTrigger("Go"); }},
      {"CrossFade", [](Animator& a) { a.CrossFade("Walk", 0.5f); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Use(Controller(Parse(
        R"([{"from": "Idle", "to": "Walk", "duration": 0.5, "conditions": [{"parameter": "Go", "mode": "If"}]}])")));
    c.start(*animator);
    // A trigger is looked at during a frame, and the fade begins there at weight 0. CrossFade
    // begins it within the call, so its first frame already adds 0.05 s.
    if (std::string(c.name) == "transition") Frames(1, 0.05f);  // the frame that starts it
    // Nine of the ten frames the fade needs; at k = 3 the weight is 0.15 / 0.5 = 0.3, so Chest
    // shows 0.3 and Spine 0.7.
    for (int k = 1; k <= 9; ++k) {
      Frames(1, 0.05f);
      float w = k * 0.05f / 0.5f;
      SCOPED_TRACE(k);
      EXPECT_TRUE(animator->IsInTransition(0));
      EXPECT_NEAR(animator->GetAnimatorTransitionInfo(0).normalizedTime, w, 1e-4f);
      EXPECT_NEAR(Share(B::Chest), w, 1e-4f);
      EXPECT_NEAR(Share(B::Spine), 1 - w, 1e-4f);
      // The state being left stays current until the fade is complete.
      EXPECT_TRUE(In("Idle"));
      EXPECT_TRUE(animator->GetNextAnimatorStateInfo(0).IsName("Walk"));
    }
    Frames(1, 0.05f);
    EXPECT_FALSE(animator->IsInTransition(0));
    EXPECT_TRUE(In("Walk"));
    EXPECT_NEAR(Share(B::Chest), 1, 1e-5f);
    EXPECT_NEAR(Share(B::Spine), 0, 1e-5f);
  }
}

TEST_F(AnimState, PlayJumpsToAStateAndReportsIt) {
  Use(Controller());
  animator->Play("Walk", 0, 0.25f);
  AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(0);
  EXPECT_TRUE(info.IsName("Walk"));
  EXPECT_FLOAT_EQ(info.normalizedTime, 0.25f);
  // Thirty frames add 0.5 s to the start at 0.25 of a one-second clip, giving 0.75.
  Frames(30);
  info = animator->GetCurrentAnimatorStateInfo(0);
  EXPECT_NEAR(info.normalizedTime, 0.75f, 1e-4f);
  EXPECT_FLOAT_EQ(info.length, 1);
  EXPECT_TRUE(info.loop);
  EXPECT_FALSE(info.IsTag("Rest"));

  animator->Play(Animator::StringToHash("Hop"));
  Frames(45);  // 0.75 s of a 0.5 s clip that plays once
  info = animator->GetCurrentAnimatorStateInfo(0);
  EXPECT_TRUE(info.IsName("Hop"));
  EXPECT_FALSE(info.loop);
  // Time runs on past the end, 0.75 / 0.5 = 1.5, while the pose holds the last key, so Neck keeps
  // its full share.
  EXPECT_NEAR(info.normalizedTime, 1.5f, 1e-3f);
  EXPECT_NEAR(Share(B::Neck), 1, 1e-5f);

  animator->Play("Idle");
  Frames(1);
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsTag("Rest"));
}

// ---------------------------------------------------------------- blend trees and layers

TEST_F(AnimState, OneDimensionalBlendTreeWeighsItsNeighbours) {
  Json c = Controller();
  c["clips"].push_back(MarkerClip("NeckLoop", "Neck"));
  // Replaces the three states with one, still named Idle because the layer's `defaultState` asks
  // for it. The children are not in threshold order, so the result must not depend on the order
  // they are listed in.
  c["layers"][0]["states"] =
      Parse(R"([{"name": "Idle", "blendTree": {"type": "1D", "parameter": "Speed",
    "children": [{"clip": "WalkClip", "threshold": 1}, {"clip": "IdleClip", "threshold": 0},
                 {"clip": "NeckLoop", "threshold": 2}]}}])");
  Use(c);
  struct Case {
    float speed, spine, chest, neck;
  };
  // Speed 0.25 lies a quarter of the way from IdleClip (0) to WalkClip (1), giving 0.75 and 0.25.
  // Below 0 or above 2 the nearest end takes the full weight.
  const Case cases[] = {{-1, 1, 0, 0}, {0, 1, 0, 0},          {0.25f, 0.75f, 0.25f, 0},
                        {1, 0, 1, 0},  {1.5f, 0, 0.5f, 0.5f}, {3, 0, 0, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.speed);
    animator->SetFloat("Speed", k.speed);
    Frames(1);
    EXPECT_NEAR(Share(B::Spine), k.spine, 1e-5f);
    EXPECT_NEAR(Share(B::Chest), k.chest, 1e-5f);
    EXPECT_NEAR(Share(B::Neck), k.neck, 1e-5f);
  }
}

TEST_F(AnimState, TwoDimensionalBlendTreeWeighsByPosition) {
  Json c = Controller();
  c["parameters"].push_back(Parse(R"({"name": "Y", "type": "Float"})"));
  // Clip name and bone name are the same here, so the JSON below can name a clip by the bone it
  // moves.
  for (const char* bone : {"Neck", "LeftShoulder", "RightShoulder"})
    c["clips"].push_back(MarkerClip(bone, bone));
  c["layers"][0]["states"] = Parse(R"([{"name": "Idle", "blendTree": {"type": "2D",
    "parameters": ["Speed", "Y"], "children": [
      {"clip": "IdleClip", "position": [0, 0]}, {"clip": "WalkClip", "position": [0, 1]},
      {"clip": "Neck", "position": [0, -1]}, {"clip": "LeftShoulder", "position": [-1, 0]},
      {"clip": "RightShoulder", "position": [1, 0]}]}}])");
  Use(c);
  struct Case {
    float x, y;
    float centre, front, back, left, right;
  };
  const float third = 1.0f / 3;
  // (0.5, 0.5) is equally far from the centre, front and right children, so each gets a third. (2,
  // 0) lies outside the children's positions, and the nearest one takes the full weight.
  const Case cases[] = {
      {0, 0, 1, 0, 0, 0, 0},
      {0, 1, 0, 1, 0, 0, 0},
      {0, 0.5f, 0.5f, 0.5f, 0, 0, 0},
      {-1, 0, 0, 0, 0, 1, 0},
      {0.5f, 0.5f, third, third, 0, 0, third},
      {2, 0, 0, 0, 0, 0, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << k.x << ", " << k.y << ")");
    animator->SetFloat("Speed", k.x);
    animator->SetFloat("Y", k.y);
    Frames(1);
    EXPECT_NEAR(Share(B::Spine), k.centre, 1e-4f);
    EXPECT_NEAR(Share(B::Chest), k.front, 1e-4f);
    EXPECT_NEAR(Share(B::Neck), k.back, 1e-4f);
    EXPECT_NEAR(Share(B::LeftShoulder), k.left, 1e-4f);
    EXPECT_NEAR(Share(B::RightShoulder), k.right, 1e-4f);
  }
}

TEST_F(AnimState, LayersBlendByWeightWithinTheirMask) {
  Json c = Controller();
  // Moves Spine and Chest; the top layer's mask lets only the chest through.
  Json both = MarkerClip("Both", "Chest");
  both["positions"]["Spine"] = MarkerClip("x", "Spine")["positions"]["Spine"];
  c["clips"].push_back(both);
  // Raises the hips 0.2 m over a second; as an additive layer it adds its change from frame 0.
  c["clips"].push_back(Parse(R"({"name": "Lift", "length": 1, "loop": false,
    "positions": {"Hips": [[0, 0, 0.5, 0], [1, 0, 0.7, 0]]}})"));
  c["layers"].push_back(Parse(R"({"name": "Top", "weight": 1, "mask": ["Chest"],
    "states": [{"name": "Both", "clip": "Both"}]})"));
  c["layers"].push_back(Parse(R"({"name": "Add", "weight": 1, "blending": "Additive",
    "states": [{"name": "Lift", "clip": "Lift"}]})"));
  Use(c);
  EXPECT_EQ(animator->GetLayerIndex("Top"), 1);
  EXPECT_EQ(animator->GetLayerName(2), "Add");
  const float bindHipsY = Avatar::Humanoid()->bind(B::Hips).position.y;
  struct Case {
    float top, add;
  };
  // The base layer does not move Chest, so its offset equals the top layer's weight.
  for (const auto& k : {Case{1, 1}, Case{0.5f, 0.25f}, Case{0, 0}}) {
    SCOPED_TRACE(::testing::Message() << k.top << " / " << k.add);
    animator->SetLayerWeight(1, k.top);
    animator->SetLayerWeight(2, k.add);
    // Lift at half time has raised the hips by 0.1 from its first key, whatever height that key
    // has. With weight 0.25 the additive layer adds 0.025 to the bind height.
    animator->Play("Lift", 2, 0.5f);
    // A zero-length frame poses the bones without moving time on, so Lift is sampled at exactly
    // 0.5.
    Frames(1, 0);
    EXPECT_FLOAT_EQ(animator->GetLayerWeight(1), k.top);
    EXPECT_NEAR(Share(B::Chest), k.top, 1e-5f);
    EXPECT_NEAR(Share(B::Spine), 1, 1e-5f) << "masked out of the top layer";
    EXPECT_NEAR(Bone(B::Hips).localPosition().y, bindHipsY + 0.1f * k.add, 1e-5f);
  }
  animator->SetLayerWeight(1, 7);
  EXPECT_FLOAT_EQ(animator->GetLayerWeight(1), 1);
}

// ---------------------------------------------------------------- the animator in the frame

struct PlaysInUpdate : Component {
  Animator* animator = nullptr;
  // Starts at a value neither pose gives: the chest reads 0 in Idle and 1 in Walk.
  float seenInLate = -1;
  // The animator has to run after this for the change to be seen in the same frame's LateUpdate.
  void Update() override { animator->Play("Walk"); }
  void LateUpdate() override {
    seenInLate = animator->GetBoneTransform(B::Chest)->localPosition().x -
                 Avatar::Humanoid()->bind(B::Chest).position.x;
  }
};

TEST_F(AnimState, PosesAfterUpdateAndBeforeLateUpdate) {
  Use(Controller());
  auto* probe = character->AddComponent<PlaysInUpdate>();
  probe->animator = animator;
  Frames(1);
  EXPECT_FLOAT_EQ(probe->seenInLate, 1);
}

TEST_F(AnimState, TimeFollowsSpeedTimeScaleAndEnabledState) {
  struct Case {
    const char* name;
    float speed, timeScale;
    Animator::UpdateMode mode;
    bool enabled;
    float expected;  // normalized time after 30 frames of 1/60 s
  };
  // Thirty frames are 0.5 s, and the clip lasts one second, so the normal result is 0.5. Speed 2
  // doubles it and time scale 0.5 halves it, but unscaled mode ignores the time scale.
  const Case cases[] = {
      {"normal", 1, 1, Animator::UpdateMode::Normal, true, 0.5f},
      {"double speed", 2, 1, Animator::UpdateMode::Normal, true, 1.0f},
      {"half time scale", 1, 0.5f, Animator::UpdateMode::Normal, true, 0.25f},
      {"unscaled", 1, 0.5f, Animator::UpdateMode::UnscaledTime, true, 0.5f},
      {"disabled", 1, 1, Animator::UpdateMode::Normal, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Use(Controller());
    animator->speed = c.speed;
    animator->updateMode = c.mode;
    animator->SetEnabled(c.enabled);
    world.SetTimeScale(c.timeScale);
    Frames(30);
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, c.expected, 1e-4f);
    // These settings live on the animator and the world, which the cases share, so they are put
    // back before the next case.
    animator->SetEnabled(true);
    animator->speed = 1;
    animator->updateMode = Animator::UpdateMode::Normal;
    world.SetTimeScale(1);
  }
}

TEST_F(AnimState, SwappingTheControllerOrRebindingResetsParametersAndStates) {
  Use(Controller());
  animator->SetFloat("Speed", 3);
  animator->Play("Walk");
  // No frame runs between Rebind and the checks: parameters return to their defaults and the layer
  // to its default state within the call.
  animator->Rebind();
  EXPECT_FLOAT_EQ(animator->GetFloat("Speed"), 0);
  EXPECT_TRUE(In("Idle"));

  // This layer names no `defaultState`, so its first state is entered. Parameters of the old
  // controller are gone and the new one's default applies at once.
  animator->SetRuntimeAnimatorController(AnimatorController::FromJson(
      Parse(R"({"parameters": [{"name": "Other", "type": "Bool", "default": true}],
                "layers": [{"states": [{"name": "Solo"}]}]})"),
      "other"));
  EXPECT_FALSE(animator->HasParameter("Speed"));
  EXPECT_TRUE(animator->GetBool("Other"));
  EXPECT_TRUE(In("Solo"));
  // Null is allowed and takes the controller away; frames must still run, with no layers.
  animator->SetRuntimeAnimatorController(nullptr);
  Frames(2);
  EXPECT_EQ(animator->layerCount(), 0);
}

TEST_F(AnimState, RootMotionMovesTheCharacterOnlyWhenAsked) {
  Json c = Controller();
  c["clips"].push_back(Parse(R"({"name": "Stride", "length": 1, "loop": true,
    "positions": {"Root": [[0, 0, 0, 0], [1, 0, 0, 1]]}})"));
  // Index 1 is Walk in `Layer`, so playing Walk now plays Stride.
  c["layers"][0]["states"][1]["clip"] = "Stride";
  Use(c);
  // Stride moves the root along its own +z. Turned by 90 degrees about y, that becomes world +x,
  // which is where the checks look.
  character->transform().SetRotation(Quat::Euler(0, 90, 0));  // facing +x
  animator->Play("Walk");
  for (bool apply : {false, true}) {
    SCOPED_TRACE(apply);
    character->transform().SetPosition({});
    animator->applyRootMotion = apply;
    // Sixty frames play the one-second loop through for a distance of 1. The root curve's jump
    // from 1 back to 0 at the wrap must not count as a step backwards.
    Frames(60);
    Vec3 p = character->transform().position();
    // The step is reported in world space, 1/60 per frame, whether or not it is applied to the
    // character.
    EXPECT_NEAR(animator->deltaPosition().x, 1.0f / 60, 1e-4f);
    EXPECT_NEAR(p.x, apply ? 1.0f : 0.0f, 1e-3f);
    EXPECT_NEAR(p.z, 0, 1e-4f);
  }
}

}  // namespace
