// Reading clips and controllers: the shipped data, and bad input that must warn and stay usable.
#include <engine/anim.h>
#include <engine/files.h>
#include <engine/log.h>
#include <engine/paths.h>
#include <engine/prefab.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim_fixture.h"
#include "support/temp_dir.h"

using namespace engine;
using animtest::Json;
using animtest::Parse;

namespace {

using Type = AnimatorControllerParameterType;

struct ParamKind {
  const char* name;
  Type type;
};

// The names game code relies on.
struct ShippedCase {
  const char* controller;
  std::vector<ParamKind> params;
  std::vector<const char*> layer0States;
  // Compared as a complete, ordered list, while `params` and `layer0States` need only be present
  // in the controller.
  std::vector<const char*> curveDriven;
};

TEST(AnimShippedData, ControllersLoadWithoutWarningsAndKeepTheContractNames) {
  const ShippedCase cases[] = {
      {"Humanoid",
       {{"Move", Type::Float},
        {"AxisX", Type::Float},
        {"AxisY", Type::Float},
        {"Speed", Type::Float},
        {"State", Type::Float},
        {"Grounded", Type::Bool},
        {"HoldingWeapon", Type::Bool},
        {"Swimming", Type::Bool},
        {"CanAttack", Type::Bool},
        {"CanAttackCombo", Type::Bool},
        {"CanAttackComboFinish", Type::Bool},
        {"Climb", Type::Trigger},
        {"Death", Type::Trigger},
        {"Talking", Type::Trigger},
        {"ScanFace", Type::Trigger},
        {"IronRodHit", Type::Trigger},
        {"LeftFootCurve", Type::Float},
        {"RightFootCurve", Type::Float}},
       {"Grounded", "Get Up Front", "Get Up Back", "Death", "Swim", "Climb", "Punch 1", "Punch 2",
        "Punch 3", "Talking", "Scan Face"},
       {"LeftFootCurve", "RightFootCurve"}},
      {"Npc",
       {{"isWalking", Type::Bool},
        {"isRunning", Type::Bool},
        {"isAttacking", Type::Bool},
        {"isShooting", Type::Bool},
        {"walk", Type::Bool},
        {"idle", Type::Bool},
        {"Death", Type::Trigger},
        {"Talking", Type::Trigger},
        {"ScanFace", Type::Trigger}},
       {"Idle", "Walk", "Run", "Death", "Talking", "Scan Face"},
       {"LeftFootCurve", "RightFootCurve"}},
      {"Gun", {{"ShootTrigger", Type::Trigger}}, {"Idle", "Shoot", "Reload"}, {}},
      {"Talking", {{"Talking", Type::Trigger}}, {"Talking"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.controller);
    LogCapture cap;
    // Without this, a controller or clip loaded by an earlier test could be served from the cache,
    // and its load warnings would be missing from `cap`.
    AnimationClip::ClearCache();
    AnimatorController::ClearCache();
    auto ctrl = AnimatorController::Load(c.controller);
    ASSERT_TRUE(ctrl);
    EXPECT_EQ(cap.Count(LogLevel::Warning), 0u)
        << ::testing::PrintToString(cap.Texts(LogLevel::Warning));
    ASSERT_FALSE(ctrl->layers().empty());
    for (const auto& p : c.params) {
      // The result is an index into `parameters()`, negative when the name is absent, so it has to
      // be checked before it is used.
      int i = ctrl->FindParameter(StringToHash(p.name));
      ASSERT_GE(i, 0) << p.name;
      EXPECT_EQ(ctrl->parameters()[i].type, p.type) << p.name;
    }
    for (const char* s : c.layer0States)
      EXPECT_GE(ctrl->layers()[0].FindState(StringToHash(s)), 0) << s;
    std::vector<std::string> driven;
    // The controller gives indices; they are turned into names to compare. Npc's foot curves
    // appear only in this list, yet they are parameters like the others.
    for (int i : ctrl->curveDrivenParameters())
      driven.push_back(ctrl->parameters()[i].name);
    EXPECT_EQ(driven, std::vector<std::string>(c.curveDriven.begin(), c.curveDriven.end()));
  }
}

TEST(AnimShippedData, ClipsCarryTheEventsTheCharactersListenFor) {
  struct Case {
    const char* clip;
    std::vector<std::string> events;
  };
  // Order and repeats count: Climb must fire NextClimbState twice, between PlayPathMaker and
  // ResetPathMaker.
  const Case cases[] = {
      {"Climb", {"PlayPathMaker", "NextClimbState", "NextClimbState", "ResetPathMaker"}},
      {"Punch1", {"ResetAttackState"}},
      {"Punch2", {"ResetAttackState"}},
      {"Punch3", {"ResetAttackState"}},
      {"IronRodSwing", {"IronHit"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clip);
    LogCapture cap;
    auto clip = AnimationClip::Load(c.clip);
    ASSERT_TRUE(clip);
    EXPECT_EQ(cap.Count(LogLevel::Warning), 0u);
    std::vector<std::string> names;
    for (const auto& e : clip->events()) {
      names.push_back(e.functionName);
      EXPECT_GE(e.time, 0);
      EXPECT_LE(e.time, clip->length());
    }
    EXPECT_EQ(names, c.events);
  }
}

TEST(AnimShippedData, LocomotionClipsLoopAndDriveBothFeet) {
  for (const char* name : {"Idle", "Walk", "Run", "WalkBackward", "StrafeLeft", "StrafeRight"}) {
    SCOPED_TRACE(name);
    auto clip = AnimationClip::Load(name);
    ASSERT_TRUE(clip);
    EXPECT_TRUE(clip->isLooping());
    // FindCurve gives an index, negative when the curve is missing. The names match the
    // curve-driven parameters expected of the Humanoid and Npc controllers above.
    EXPECT_GE(clip->FindCurve("LeftFootCurve"), 0);
    EXPECT_GE(clip->FindCurve("RightFootCurve"), 0);
  }
}

// ---------------------------------------------------------------- bad controllers

constexpr const char* kParams = R"("parameters": [{"name": "Speed", "type": "Float"},
                                                  {"name": "On", "type": "Bool"}])";

struct BadControllerCase {
  const char* name;
  std::string json;
  const char* warning;  // fragment of the expected warning
  // What must be left after loading: the layers of the controller, then the states and transitions
  // of its first layer.
  size_t layers, states, transitions;
};

TEST(AnimControllerLoad, BadPartsWarnAndAreDropped) {
  // Wraps the two fragments in a one-layer controller with the Float `Speed` and the Bool `On`.
  // The text is pasted between brackets, so the caller has to join several entries with commas.
  auto layer = [](const std::string& states, const std::string& transitions) {
    return std::string("{") + kParams + R"(, "layers": [{"name": "L", "states": [)" + states +
           R"(], "transitions": [)" + transitions + "]}]}";
  };
  // These states name no clip, so a case that uses them brings no missing-clip warning of its own.
  const std::string idle = R"({"name": "Idle"})", walk = R"({"name": "Walk"})";
  // The loader drops the smallest broken part. A state with a bad clip or blend tree stays (1
  // state), a bad transition goes while its two states stay (2 states, 0 transitions), and the
  // second of two equal names is dropped (1 state).
  const BadControllerCase cases[] = {
      {"not an object", "[1, 2]", "is not a JSON object", 0, 0, 0},
      {"unknown clip", layer(R"({"name": "Idle", "clip": "NoSuchClip"})", ""),
       "unknown clip 'NoSuchClip'", 1, 1, 0},
      {"unknown destination",
       layer(
           idle,
           R"({"from": "Idle", "to": "Nowhere", "conditions": [{"parameter": "On", "mode": "If"}]})"),
       "unknown state", 1, 1, 0},
      {"unknown parameter",
       layer(
           idle + "," + walk,
           R"({"from": "Idle", "to": "Walk", "conditions": [{"parameter": "Nope", "mode": "If"}]})"),
       "unknown parameter 'Nope'", 1, 2, 0},
      {"mode that does not suit the parameter",
       layer(
           idle + "," + walk,
           R"({"from": "Idle", "to": "Walk", "conditions": [{"parameter": "Speed", "mode": "If"}]})"),
       "does not suit parameter 'Speed'", 1, 2, 0},
      {"neither conditions nor exit time",
       layer(idle + "," + walk, R"({"from": "Idle", "to": "Walk"})"),
       "neither conditions nor an exit time", 1, 2, 0},
      {"duplicate state", layer(idle + "," + idle, ""), "declared twice", 1, 1, 0},
      {"blend tree on a bool",
       layer(R"({"name": "Idle", "blendTree": {"type": "1D", "parameter": "On", "children": []}})",
             ""),
       "needs a Float or Int parameter", 1, 1, 0},
      {"unknown parameter type",
       R"({"parameters": [{"name": "X", "type": "Colour"}], "layers": []})",
       "unknown type 'Colour'", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture cap;
    auto ctrl = AnimatorController::FromJson(Parse(c.json), "bad");
    ASSERT_TRUE(ctrl);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, c.warning))
        << ::testing::PrintToString(cap.Texts(LogLevel::Warning));
    ASSERT_EQ(ctrl->layers().size(), c.layers);
    if (c.layers == 0) continue;
    const auto& l = ctrl->layers()[0];
    EXPECT_EQ(l.states.size(), c.states);
    // Transitions from any state are kept on the layer and the others on their source state, so
    // both places are counted; a bad one that slipped into either would show.
    size_t transitions = l.anyStateTransitions.size();
    for (const auto& s : l.states)
      transitions += s.transitions.size();
    EXPECT_EQ(transitions, c.transitions);
  }
}

TEST(AnimControllerLoad, MissingFileGivesAnEmptyControllerThatAnimatorsAccept) {
  LogCapture cap;
  AnimatorController::ClearCache();
  auto ctrl = AnimatorController::Load("NoSuchController");
  ASSERT_TRUE(ctrl);
  EXPECT_TRUE(ctrl->layers().empty());
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "NoSuchController"));

  World world;
  GameObject* o = world.CreateObject("Npc");
  BuildHumanoidSkeleton(*o, *Avatar::Humanoid());
  auto* a = o->AddComponent<Animator>();
  a->SetRuntimeAnimatorController(ctrl);
  // With no layers and no parameters these calls find nothing to act on; the animator must still
  // step on afterwards.
  a->Play("Grounded");
  a->SetFloat("Move", 1);
  world.Step(3);
  EXPECT_EQ(a->layerCount(), 0);
  // Asking for a layer that does not exist gives a state info with a zero name hash.
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).nameHash, 0);
}

// Assets in a temporary folder for the lifetime of the object.
class ScopedAssets {
 public:
  // The old path is saved by the initializer before the body replaces it. The caches are cleared
  // after the switch, so that assets already read from the old folder are not returned for the new
  // one.
  ScopedAssets() : previous_(AssetsPath()) {
    SetAssetsPath(dir_.path());
    AnimationClip::ClearCache();
    AnimatorController::ClearCache();
  }
  // Puts the path back first and then empties the caches, so later tests cannot be handed a
  // controller or clip read from the temporary folder.
  ~ScopedAssets() {
    SetAssetsPath(previous_);
    AnimationClip::ClearCache();
    AnimatorController::ClearCache();
  }
  void Write(const std::string& resource, const std::string& text) {
    auto path = dir_.path() / "Resources" / (resource + ".json");
    std::filesystem::create_directories(path.parent_path());
    // A fatal check here returns from Write alone; the calling test carries on.
    ASSERT_TRUE(WriteFileAtomic(path, text));
  }

 private:
  testsupport::TempDir dir_;
  std::filesystem::path previous_;
};

TEST(AnimControllerLoad, MalformedFilesWarnAndLeaveSafeDefaults) {
  ScopedAssets assets;
  assets.Write("Animation/Controllers/Broken", "{\"layers\": [");
  assets.Write("Animation/Controllers/UsesBrokenClip",
               R"({"layers": [{"states": [{"name": "A", "clip": "Torn"}]}]})");
  assets.Write("Animation/Clips/Torn", "not json");
  LogCapture cap;
  auto broken = AnimatorController::Load("Broken");
  ASSERT_TRUE(broken);
  EXPECT_TRUE(broken->layers().empty());
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "is not valid JSON"));
  auto uses = AnimatorController::Load("UsesBrokenClip");
  ASSERT_EQ(uses->layers().size(), 1u);
  // The state outlives its clip: `motion` is still set, with kind None, so it can be read here
  // without a null check.
  EXPECT_EQ(uses->layers()[0].states[0].motion->kind, Motion::Kind::None);
  // A clip file that is there but unreadable is reported by the controller in the same words as a
  // clip that does not exist.
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "unknown clip 'Torn'"));
}

TEST(AnimControllerLoad, StateWithUnknownClipIsPlayableAndEmpty) {
  LogCapture cap;
  World world;
  GameObject* o = world.CreateObject("Npc");
  BuildHumanoidSkeleton(*o, *Avatar::Humanoid());
  auto* a = o->AddComponent<Animator>();
  a->SetRuntimeAnimatorController(AnimatorController::FromJson(
      Parse(R"({"layers": [{"states": [{"name": "Ghost", "clip": "Missing"}]}]})"), "ghost"));
  // Ninety steps of 1/60 s make 1.5 s. Over the empty state's one-second length that is a
  // normalized time of 1.5: it counts on past 1 and does not wrap.
  world.Step(90);
  AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo(0);
  EXPECT_TRUE(info.IsName("Ghost"));
  EXPECT_NEAR(info.length, 1.0f, 1e-6f);  // an empty state lasts a second
  EXPECT_NEAR(info.normalizedTime, 1.5f, 0.02f);
  Transform* hips = a->GetBoneTransform(HumanBodyBones::Hips);
  EXPECT_EQ(hips->localPosition(), Avatar::Humanoid()->bind(HumanBodyBones::Hips).position);
}

TEST(AnimControllerLoad, PrefabEntryBuildsTheSkeletonAndLoadsTheController) {
  // Registers the component types so that the prefab entry's "Animator" can be turned into a
  // component; it has to come before Instantiate.
  RegisterAnimationComponentTypes();
  LogCapture cap;
  World world;
  GameObject* o = Instantiate(world, Parse(R"({"name": "Npc", "components": [
    {"type": "Animator", "controller": "Npc", "buildSkeleton": true, "applyRootMotion": true}]})"));
  ASSERT_TRUE(o);
  auto* a = o->GetComponent<Animator>();
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->applyRootMotion);
  ASSERT_TRUE(a->runtimeAnimatorController());
  EXPECT_EQ(a->runtimeAnimatorController()->name(), "Npc");
  // `buildSkeleton` has to produce a transform for each human bone, not just those the
  // controller's clips move.
  for (int b = 0; b < kHumanBoneCount; ++b)
    EXPECT_TRUE(a->GetBoneTransform(static_cast<HumanBodyBones>(b))) << b;
  a->SetBool("isWalking", true);
  // The current state is still the old one while a fade runs, so the half second has to cover the
  // start of the transition and its fade.
  world.Step(30);
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Walk"));
  EXPECT_EQ(cap.Count(LogLevel::Warning), 0u);
}

// ---------------------------------------------------------------- bad clips

TEST(AnimClipLoad, BadKeysAndEventsWarnWhileTheRestIsKept) {
  // Six separate faults in one clip; each must bring its own warning and cost no more than the
  // part it sits in.
  LogCapture cap;
  auto clip = AnimationClip::FromJson(Parse(R"({
    "name": "Messy", "length": 1, "loop": true,
    "rotations": {"Spine": [[0, 0, 0, 0], [0.5, "x", 0, 0], [1, 10, 0, 0]],
                  "Tail": [[0, 0, 0, 0]],
                  "Chest": [[1, 0, 0, 0], [0, 20, 0, 0]]},
    "curves": {"Lift": [[0, 0], [1]]},
    "events": [{"time": 0.5}, {"time": 3, "function": "Late"}, {"time": 0.2, "function": "Ok"}]
  })"),
                                      "Messy");
  const char* warnings[] = {
      "rotation track 'Spine' key 1", "unknown bone 'Tail'", "not in time order",
      "curve 'Lift' key 1",           "has no 'function'",   "event 'Late' lies outside the clip"};
  for (const char* w : warnings)
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, w)) << w;
  // Spine and Chest remain. Tail is not a known bone, so its whole track goes.
  ASSERT_EQ(clip->rotations().size(), 2u);
  EXPECT_EQ(clip->rotations()[0].times.size(), 2u);                   // Spine without its bad key
  EXPECT_EQ(clip->rotations()[1].times, (std::vector<float>{0, 1}));  // Chest sorted
  ASSERT_EQ(clip->events().size(), 2u);
  // Listed last at 0.2 s but first here: events are put in time order. The one without a function
  // is gone.
  EXPECT_EQ(clip->events()[0].functionName, "Ok");
  EXPECT_EQ(clip->events()[1].time, 1.0f);  // clamped to the end
}

TEST(AnimClipLoad, LengthDefaultsToTheLastKey) {
  struct Case {
    const char* name;
    const char* json;
    float length;
  };
  // A length of 0 counts as not given, so the last key decides (0.4 s). A clip without keys gets
  // one second instead, which keeps the length above zero.
  const Case cases[] = {
      {"no length", R"({"positions": {"Hips": [[0, 0, 1, 0], [0.8, 0, 1, 0]]}})", 0.8f},
      {"zero length", R"({"length": 0, "positions": {"Hips": [[0, 0, 1, 0], [0.4, 0, 1, 0]]}})",
       0.4f},
      {"empty", R"({})", 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture cap;
    EXPECT_FLOAT_EQ(AnimationClip::FromJson(Parse(c.json), c.name)->length(), c.length);
  }
}

}  // namespace
